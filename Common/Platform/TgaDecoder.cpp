/*
 * Turns Targa bytes into an RGBA KitImage. readHeader pulls the 18-byte header apart, and
 * headerValid accepts only field combinations that fit together; that check is all probe does.
 * decode skips the image ID, converts any colour map into an RGBA table and checks that enough
 * bytes remain before allocating. It then reads raw pixel data or run-length packets, and one
 * store step places each pixel where the descriptor's origin bits say it belongs.
 */
#include "TgaDecoder.h"

#include <cstring>
#include <vector>

namespace {

// Fixed header length; the image ID and the colour map follow it.
constexpr size_t kHeaderSize = 18;

struct Header {
    int idLength = 0;
    int mapType = 0;
    int imageType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int64_t width = 0;
    int64_t height = 0;
    int depth = 0;
    int descriptor = 0;

    bool colourMapped() const { return imageType == 1 || imageType == 9; }
    bool grey() const { return imageType == 3 || imageType == 11; }
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3; headerValid rejects every other
    // type.
    bool rle() const { return imageType >= 9; }
    int pixelBytes() const { return (depth + 7) / 8; }
};

Header readHeader(const ImageBytes& in) {
    Header h;
    h.idLength = in.u8(0);
    h.mapType = in.u8(1);
    h.imageType = in.u8(2);
    h.mapFirst = in.le16(3);
    h.mapLength = in.le16(5);
    h.mapEntryBits = in.u8(7);
    h.width = in.le16(12);
    h.height = in.le16(14);
    h.depth = in.u8(16);
    h.descriptor = in.u8(17);
    return h;
}

bool headerValid(const ImageBytes& in, const Header& h) {
    // Also requires the whole header, a map type of 0 or 1, the top two descriptor bits clear and
    // a non-empty picture.
    if (!in.has(0, kHeaderSize) || h.mapType > 1 || (h.descriptor & 0xC0) != 0 || h.width == 0 ||
        h.height == 0)
        return false;
    if (h.mapType == 1 && h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 &&
        h.mapEntryBits != 32)
        return false;
    switch (h.imageType) {
    case 1:
    case 9:
        return h.mapType == 1 && h.depth == 8 && h.mapLength > 0;
    case 2:
    case 10:
        return h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    case 3:
    case 11:
        return h.depth == 8 || h.depth == 16;
    default:
        return false;
    }
}

// A 16-bit pixel is 1-5-5-5 (attribute, red, green, blue); the attribute bit is ignored, as most writers
// leave it 0 on opaque pictures.
void from555(uint32_t v, uint8_t* out) {
    uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    // Widening 5 bits to 8 repeats the top bits in the low ones, so 31 becomes 255 and 16 becomes
    // 132.
    out[0] = uint8_t((r << 3) | (r >> 2));
    out[1] = uint8_t((g << 3) | (g >> 2));
    out[2] = uint8_t((b << 3) | (b >> 2));
    out[3] = 255;
}

void fromTrueColour(const unsigned char* p, int bits, bool useAlpha, uint8_t* out) {
    if (bits <= 16) {
        from555(uint32_t(p[0]) | (uint32_t(p[1]) << 8), out);
        return;
    }
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
    out[3] = (bits == 32 && useAlpha) ? p[3] : 255;
}

} // namespace

bool TgaDecoder::probe(const ImageBytes& in) {
    return headerValid(in, readHeader(in));
}

bool TgaDecoder::decode(const ImageBytes& in, KitImage& image) {
    Header h = readHeader(in);
    if (!headerValid(in, h) || !KitImage::sizeAllowed(h.width, h.height))
        return false;
    size_t pos = kHeaderSize + size_t(h.idLength);
    // Alpha counts only when the descriptor says the pixel carries 8 attribute bits.
    bool useAlpha = (h.descriptor & 0x0F) >= 8;

    std::vector<uint8_t> map;
    if (h.mapType == 1) {
        size_t entryBytes = size_t(h.mapEntryBits + 7) / 8;
        if (!in.has(pos, size_t(h.mapLength) * entryBytes))
            return false;
        // Entries are widened to four bytes each, whatever their stored size, so store can copy
        // one entry per pixel.
        map.resize(size_t(h.mapLength) * 4);
        for (int i = 0; i < h.mapLength; ++i)
            fromTrueColour(in.data() + pos + size_t(i) * entryBytes, h.mapEntryBits, useAlpha,
                           &map[size_t(i) * 4]);
        pos += size_t(h.mapLength) * entryBytes;
    }

    size_t pixels = size_t(h.width) * size_t(h.height);
    size_t pixelBytes = size_t(h.pixelBytes());
    // For example, 300 run-length pixels of 3 bytes need at least 3 packets of 4 bytes, 12 bytes
    // in all.
    size_t available = in.remaining(pos);
    // Refuse before allocating when the bytes cannot hold the picture: a raw picture needs every pixel, a
    // run-length one at least one packet byte and one pixel per 128 pixels.
    if (h.rle() ? (pixels + 127) / 128 * (1 + pixelBytes) > available : pixels * pixelBytes > available)
        return false;
    if (!image.allocate(h.width, h.height))
        return false;

    bool top = (h.descriptor & 0x20) != 0;
    bool rightToLeft = (h.descriptor & 0x10) != 0;
    auto store = [&](size_t i, const unsigned char* p) {
        // Pixel i counts along stored rows. Unless bit 0x20 is set, the first stored row is the
        // bottom one, so with width 10 and height 8, i = 23 lands in column 3 of image row 5.
        int64_t row = int64_t(i) / h.width;
        int64_t col = int64_t(i) % h.width;
        unsigned char* out = image.getRow(int(top ? row : h.height - 1 - row)) +
                             size_t(rightToLeft ? h.width - 1 - col : col) * 4;
        if (h.colourMapped()) {
            // An index outside the map fails the whole decode.
            int index = p[0] - h.mapFirst;
            if (index < 0 || index >= h.mapLength)
                return false;
            std::memcpy(out, &map[size_t(index) * 4], 4);
        } else if (h.grey()) {
            out[0] = out[1] = out[2] = p[0];
            // 16-bit grey carries its alpha in the second byte.
            out[3] = h.depth == 16 ? p[1] : 255;
        } else {
            fromTrueColour(p, h.depth, useAlpha, out);
        }
        return true;
    };

    if (!h.rle()) {
        for (size_t i = 0; i < pixels; ++i)
            if (!store(i, in.data() + pos + i * pixelBytes))
                return false;
        return true;
    }
    // Packets may cross rows but not the end of the picture.
    size_t i = 0;
    while (i < pixels) {
        if (!in.has(pos, 1))
            return false;
        uint32_t packet = in.u8(pos++);
        // The low seven bits give 1 to 128 pixels: 0x83 repeats the next pixel 4 times, and 0x03
        // is followed by 4 raw pixels.
        size_t count = (packet & 0x7F) + 1;
        bool run = (packet & 0x80) != 0;
        if (count > pixels - i || !in.has(pos, run ? pixelBytes : count * pixelBytes))
            return false;
        for (size_t k = 0; k < count; ++k, ++i)
            if (!store(i, in.data() + pos + (run ? 0 : k * pixelBytes)))
                return false;
        pos += run ? pixelBytes : count * pixelBytes;
    }
    return true;
}
