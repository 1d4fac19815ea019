/*
 * Decodes type 0 wireless bitmaps into an opaque black-and-white KitImage. readHeader checks the
 * two zero header bytes, reads width and height, and confirms that the size is allowed and every
 * row is present. Because of that, probe needs nothing more, and decode can read rows without
 * further checks.
 */
#include "WbmpDecoder.h"

namespace {

// Multi-byte integer: 7 bits a byte, high bit set on every byte but the last.
bool readVarInt(const ImageBytes& in, size_t& pos, int64_t& value) {
    value = 0;
    // At most five bytes are read; a fifth byte with its high bit set fails. Bytes 0x81 0x00 give
    // 128.
    for (int i = 0; i < 5; ++i) {
        if (!in.has(pos, 1))
            return false;
        uint8_t b = in.u8(pos++);
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

// Type 0 with no extension headers, then width and height; the rows must all be there.
bool readHeader(const ImageBytes& in, int64_t& width, int64_t& height, size_t& pos) {
    pos = 2;
    if (!in.has(0, 2) || in.u8(0) != 0 || in.u8(1) != 0)
        return false;
    if (!readVarInt(in, pos, width) || !readVarInt(in, pos, height) || width < 1 || height < 1)
        return false;
    size_t rowBytes = size_t(width + 7) / 8;
    return KitImage::sizeAllowed(width, height) && in.has(pos, rowBytes * size_t(height));
}

} // namespace

bool WbmpDecoder::probe(const ImageBytes& in) {
    int64_t w, h;
    size_t pos;
    return readHeader(in, w, h, pos);
}

bool WbmpDecoder::decode(const ImageBytes& in, KitImage& image) {
    int64_t width, height;
    size_t pos;
    if (!readHeader(in, width, height, pos) || !image.allocate(width, height))
        return false;
    size_t rowBytes = size_t(width + 7) / 8;
    for (int64_t y = 0; y < height; ++y) {
        const unsigned char* src = in.data() + pos + size_t(y) * rowBytes;
        unsigned char* out = image.getRow(int(y));
        for (int64_t x = 0; x < width; ++x, out += 4) {
            // Rows are padded to whole bytes and the leftmost pixel is the high bit: x = 9 is bit
            // 6 of byte 1.
            uint8_t v = ((src[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
            out[0] = out[1] = out[2] = v;
            out[3] = 255;
        }
    }
    return true;
}
