#include "BmpDecoder.h"

#include <bit>
#include <cstring>

namespace {

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// One channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    bool set(uint32_t m) {
        mask = m;
        if (m == 0)
            return true;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
        // The bits of one channel must be contiguous.
        return (m >> shift) == (bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1));
    }
    uint8_t get(uint32_t v, uint8_t absent) const {
        if (mask == 0)
            return absent;
        uint32_t c = (v & mask) >> shift;
        if (bits >= 8)
            return uint8_t(c >> (bits - 8));
        uint32_t max = (1u << bits) - 1;
        return uint8_t((c * 255 + max / 2) / max);
    }
};

struct Header {
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t colorsUsed = 0;
    size_t paletteOffset = 0;
    int paletteEntrySize = 4;
    size_t pixelOffset = 0;
    Channel red, green, blue, alpha;
};

bool readHeader(const ImageBytes& in, Header& h) {
    if (!in.has(0, 18) || in.u8(0) != 'B' || in.u8(1) != 'M')
        return false;
    h.pixelOffset = in.le32(10);
    uint32_t infoSize = in.le32(14);
    if (infoSize == 12) {
        // OS/2 1.x core header: 16-bit sizes, 3-byte palette entries.
        if (!in.has(14, 12))
            return false;
        h.width = in.le16(18);
        h.height = in.le16(20);
        h.bitCount = in.le16(24);
        h.paletteEntrySize = 3;
        h.paletteOffset = 14 + 12;
        return true;
    }
    if (infoSize < 16 || infoSize > 4096 || !in.has(14, infoSize))
        return false;
    h.width = int32_t(in.le32(18));
    int32_t height = int32_t(in.le32(22));
    if (height == INT32_MIN)
        return false;
    h.topDown = height < 0;
    h.height = height < 0 ? -int64_t(height) : height;
    h.bitCount = in.le16(28);
    if (infoSize >= 20)
        h.compression = in.le32(30);
    if (infoSize >= 36)
        h.colorsUsed = in.le32(46);
    h.paletteOffset = 14 + size_t(infoSize);
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
        // The masks live in the header from its 52-byte form on; after a 40-byte header they follow it.
        size_t masks = 14 + 40;
        int count = h.compression == kAlphaBitFields ? 4 : 3;
        if (infoSize == 40)
            h.paletteOffset += size_t(count) * 4;
        else if (infoSize >= 56)
            count = 4;
        else if (infoSize < 52)
            return false;
        if (!in.has(masks, size_t(count) * 4))
            return false;
        if (!h.red.set(in.le32(masks)) || !h.green.set(in.le32(masks + 4)) || !h.blue.set(in.le32(masks + 8)))
            return false;
        if (count == 4 && !h.alpha.set(in.le32(masks + 12)))
            return false;
    }
    return true;
}

struct Palette {
    uint8_t rgba[256][4];
    uint32_t count = 0;
};

bool readPalette(const ImageBytes& in, const Header& h, Palette& pal) {
    uint32_t full = 1u << h.bitCount;
    pal.count = (h.colorsUsed == 0 || h.colorsUsed > full) ? full : h.colorsUsed;
    size_t entry = size_t(h.paletteEntrySize);
    // Writers that store fewer colours than the depth allows may leave the count 0: the palette then ends
    // where the pixels begin.
    if (h.pixelOffset > h.paletteOffset && (h.pixelOffset - h.paletteOffset) / entry < pal.count)
        pal.count = uint32_t((h.pixelOffset - h.paletteOffset) / entry);
    if (!in.has(h.paletteOffset, pal.count * entry))
        return false;
    for (uint32_t i = 0; i < pal.count; ++i) {
        size_t o = h.paletteOffset + i * entry;
        pal.rgba[i][0] = in.u8(o + 2);
        pal.rgba[i][1] = in.u8(o + 1);
        pal.rgba[i][2] = in.u8(o);
        pal.rgba[i][3] = 255;
    }
    return true;
}

// Output row for the y-th row stored in the file.
unsigned char* rowFor(KitImage& image, const Header& h, int64_t y) {
    return image.getRow(int(h.topDown ? y : h.height - 1 - y));
}

bool decodeIndexedRows(const ImageBytes& in, const Header& h, const Palette& pal, size_t stride,
                       KitImage& image) {
    int bits = h.bitCount;
    uint32_t mask = (1u << bits) - 1;
    for (int64_t y = 0; y < h.height; ++y) {
        const unsigned char* src = in.data() + h.pixelOffset + size_t(y) * stride;
        unsigned char* dst = rowFor(image, h, y);
        for (int64_t x = 0; x < h.width; ++x) {
            size_t bit = size_t(x) * bits;
            uint32_t index = (src[bit / 8] >> (8 - bits - bit % 8)) & mask;
            if (index >= pal.count)
                return false;
            std::memcpy(dst + x * 4, pal.rgba[index], 4);
        }
    }
    return true;
}

bool decodeDirectRows(const ImageBytes& in, const Header& h, size_t stride, KitImage& image) {
    Header d = h;
    if (h.compression == kRgb) {
        if (h.bitCount == 16) {
            d.red.set(0x7C00);
            d.green.set(0x03E0);
            d.blue.set(0x001F);
        } else {
            // The fourth byte of a plain 32-bit pixel is unused; Windows draws these opaque.
            d.red.set(0xFF0000);
            d.green.set(0x00FF00);
            d.blue.set(0x0000FF);
        }
    }
    for (int64_t y = 0; y < h.height; ++y) {
        const unsigned char* src = in.data() + h.pixelOffset + size_t(y) * stride;
        unsigned char* dst = rowFor(image, h, y);
        for (int64_t x = 0; x < h.width; ++x, dst += 4) {
            if (h.bitCount == 24) {
                const unsigned char* p = src + x * 3;
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
                dst[3] = 255;
                continue;
            }
            uint32_t v;
            if (h.bitCount == 16) {
                v = uint32_t(src[x * 2]) | (uint32_t(src[x * 2 + 1]) << 8);
            } else {
                const unsigned char* p = src + x * 4;
                v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
            }
            dst[0] = d.red.get(v, 0);
            dst[1] = d.green.get(v, 0);
            dst[2] = d.blue.get(v, 0);
            dst[3] = d.alpha.get(v, 255);
        }
    }
    return true;
}

// RLE4/RLE8. Pixels a delta skips stay transparent. A run past the end of a row or of the picture, a
// palette index out of range, or bytes ending before the end-of-bitmap mark make the picture invalid.
bool decodeRle(const ImageBytes& in, const Header& h, const Palette& pal, KitImage& image) {
    bool four = h.compression == kRle4;
    size_t pos = h.pixelOffset;
    int64_t x = 0;
    int64_t y = 0;
    auto put = [&](uint32_t index) {
        if (index >= pal.count || x >= h.width || y >= h.height)
            return false;
        std::memcpy(rowFor(image, h, y) + x * 4, pal.rgba[index], 4);
        ++x;
        return true;
    };
    while (in.has(pos, 2)) {
        uint32_t count = in.u8(pos);
        uint32_t value = in.u8(pos + 1);
        pos += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t index = four ? ((i & 1) ? (value & 15) : (value >> 4)) : value;
                if (!put(index))
                    return false;
            }
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap
            return true;
        case 2: { // delta
            if (!in.has(pos, 2))
                return false;
            x += in.u8(pos);
            y += in.u8(pos + 1);
            pos += 2;
            if (x > h.width || y > h.height)
                return false;
            break;
        }
        default: { // absolute run of `value` pixels, padded to an even byte count
            size_t bytes = four ? (value + 1) / 2 : value;
            if (!in.has(pos, bytes))
                return false;
            for (uint32_t i = 0; i < value; ++i) {
                uint32_t b = in.u8(pos + (four ? i / 2 : i));
                uint32_t index = four ? ((i & 1) ? (b & 15) : (b >> 4)) : b;
                if (!put(index))
                    return false;
            }
            pos += bytes + (bytes & 1);
            break;
        }
        }
    }
    return y >= h.height; // a missing end mark costs nothing once every row is written
}

} // namespace

bool BmpDecoder::probe(const ImageBytes& in) {
    return in.has(0, 18) && in.u8(0) == 'B' && in.u8(1) == 'M';
}

bool BmpDecoder::decode(const ImageBytes& in, KitImage& image) {
    Header h;
    if (!readHeader(in, h) || !KitImage::sizeAllowed(h.width, h.height))
        return false;
    bool indexed = h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8;
    switch (h.compression) {
    case kRgb:
        if (!indexed && h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32)
            return false;
        break;
    case kRle8:
        if (h.bitCount != 8)
            return false;
        break;
    case kRle4:
        if (h.bitCount != 4)
            return false;
        break;
    case kBitFields:
    case kAlphaBitFields:
        if (h.bitCount != 16 && h.bitCount != 32)
            return false;
        break;
    default:
        return false;
    }
    if (h.pixelOffset == 0 || h.pixelOffset >= in.size())
        return false;
    Palette pal;
    if (indexed && !readPalette(in, h, pal))
        return false;
    if (h.compression == kRle4 || h.compression == kRle8)
        return image.allocate(h.width, h.height) && decodeRle(in, h, pal, image);

    // Uncompressed rows are 4-byte aligned; the last row may lack its padding. All of them must be there
    // before anything is allocated.
    size_t stride = ((size_t(h.width) * h.bitCount + 31) / 32) * 4;
    size_t lastRow = (size_t(h.width) * h.bitCount + 7) / 8;
    if (!in.has(h.pixelOffset, stride * size_t(h.height - 1) + lastRow))
        return false;
    if (!image.allocate(h.width, h.height))
        return false;
    return indexed ? decodeIndexedRows(in, h, pal, stride, image) : decodeDirectRows(in, h, stride, image);
}
