/*
 * Decodes PC Paintbrush pictures into RGBA. readHeader pulls the fields out of the 128-byte
 * header, and headerValid accepts only the supported mixes of bits and planes; probe and decode
 * share that check. decode then bounds the size, loads the palette from the end of the file or
 * from the header, run-length decodes each line of planes and converts it to pixels.
 */
#include "PcxDecoder.h"

#include <vector>

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kVgaPaletteSize = 769; // 0x0C and 256 RGB triples at the end of the file

struct Header {
    int version = 0;
    int encoding = 0;
    int bits = 0;
    int planes = 0;
    int64_t width = 0;
    int64_t height = 0;
    size_t bytesPerLine = 0;

    // With at most 4 bits in total, the index selects from the 16-entry palette kept in the
    // header.
    bool indexed() const { return bits * planes <= 4; }
    bool vga() const { return bits == 8 && planes == 1; }
    bool trueColour() const { return bits == 8 && (planes == 3 || planes == 4); }
};

Header readHeader(const ImageBytes& in) {
    Header h;
    h.version = in.u8(1);
    h.encoding = in.u8(2);
    h.bits = in.u8(3);
    int64_t xMin = in.le16(4), yMin = in.le16(6), xMax = in.le16(8), yMax = in.le16(10);
    // The corners are inclusive, so xMin 0 and xMax 639 give width 640; an xMax below xMin gives
    // zero or less, which sizeAllowed later refuses.
    h.width = xMax - xMin + 1;
    h.height = yMax - yMin + 1;
    h.planes = in.u8(65);
    h.bytesPerLine = in.le16(66);
    return h;
}

bool headerValid(const ImageBytes& in, const Header& h) {
    if (!in.has(0, kHeaderSize) || in.u8(0) != 0x0A || h.encoding > 1)
        return false;
    if (h.version != 0 && h.version != 2 && h.version != 3 && h.version != 4 && h.version != 5)
        return false;
    // Low-depth pictures use 1, 2 or 4 bits per plane with at most 4 bits in total, for example 1
    // bit x 4 planes or 2 bits x 1 plane.
    bool lowBits = (h.bits == 1 || h.bits == 2 || h.bits == 4) && h.bits * h.planes <= 4;
    return lowBits || (h.bits == 8 && (h.planes == 1 || h.planes == 3 || h.planes == 4));
}

} // namespace

bool PcxDecoder::probe(const ImageBytes& in) {
    return headerValid(in, readHeader(in));
}

bool PcxDecoder::decode(const ImageBytes& in, KitImage& image) {
    Header h = readHeader(in);
    if (!headerValid(in, h) || !KitImage::sizeAllowed(h.width, h.height))
        return false;
    // Each plane line must hold width*bits bits rounded up to whole bytes; 639 pixels at 1 bit
    // need 80 bytes.
    if (h.bytesPerLine < (size_t(h.width) * h.bits + 7) / 8)
        return false;

    uint8_t palette[256][3];
    int paletteCount = 0;
    size_t dataEnd = in.size();
    if (h.vga()) {
        // The palette block is the last 769 bytes of the file, starting with the 0x0C marker;
        // pixel data must stop before it.
        if (in.size() < kHeaderSize + kVgaPaletteSize || in.u8(in.size() - kVgaPaletteSize) != 0x0C)
            return false;
        dataEnd = in.size() - kVgaPaletteSize;
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                palette[i][c] = in.u8(dataEnd + 1 + size_t(i) * 3 + size_t(c));
        paletteCount = 256;
    } else if (h.indexed()) {
        // 1 bit x 4 planes gives 16 colours, and 1 bit x 1 plane gives 2.
        paletteCount = 1 << (h.bits * h.planes);
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c)
                palette[i][c] = in.u8(16 + size_t(i) * 3 + size_t(c));
        if (paletteCount == 2) {
            // Monochrome pictures are black and white whatever the header palette holds.
            palette[0][0] = palette[0][1] = palette[0][2] = 0;
            palette[1][0] = palette[1][1] = palette[1][2] = 255;
        }
    }

    size_t lineBytes = h.bytesPerLine * size_t(h.planes);
    size_t total = lineBytes * size_t(h.height);
    size_t available = dataEnd > kHeaderSize ? dataEnd - kHeaderSize : 0;
    // A run packet of two bytes gives at most 63 bytes: refuse what the bytes cannot hold before allocating.
    if (h.encoding == 1 ? total > available * 63 / 2 + 63 : total > available)
        return false;
    if (!image.allocate(h.width, h.height))
        return false;

    std::vector<uint8_t> line(lineBytes);
    size_t pos = kHeaderSize;
    // runLeft and runValue live outside the line loop, so a run can finish in the next line.
    size_t runLeft = 0;
    uint8_t runValue = 0;
    for (int64_t y = 0; y < h.height; ++y) {
        // Runs may carry over from one line to the next.
        size_t i = 0;
        while (i < lineBytes) {
            if (runLeft == 0) {
                if (pos >= dataEnd)
                    return false;
                uint8_t b = in.u8(pos++);
                // Bytes of 0xC0 and above are run headers only when encoded; in plain files they
                // are ordinary values. The low six bits give the count, 0 to 63.
                if (h.encoding == 1 && b >= 0xC0) {
                    if (pos >= dataEnd)
                        return false;
                    runLeft = b & 0x3F; // an empty run writes nothing
                    runValue = in.u8(pos++);
                    continue;
                }
                // A literal byte is treated as a run of one, so both cases share the copy below.
                runLeft = 1;
                runValue = b;
            }
            line[i++] = runValue;
            --runLeft;
        }
        unsigned char* out = image.getRow(int(y));
        for (int64_t x = 0; x < h.width; ++x, out += 4) {
            // Plane c holds channel c for the whole line; a fourth plane supplies alpha, otherwise
            // the pixel is opaque.
            if (h.trueColour()) {
                for (int c = 0; c < 3; ++c)
                    out[c] = line[size_t(c) * h.bytesPerLine + size_t(x)];
                out[3] = h.planes == 4 ? line[3 * h.bytesPerLine + size_t(x)] : 255;
                continue;
            }
            int index = 0;
            for (int p = 0; p < h.planes; ++p) {
                size_t bit = size_t(x) * h.bits;
                // Pixels are packed from the most significant bit: with 2 bits per pixel, x = 1
                // sits at bit offset 2, giving a shift of 8 - 2 - 2 = 4.
                int v = (line[size_t(p) * h.bytesPerLine + bit / 8] >> (8 - h.bits - bit % 8)) &
                        ((1 << h.bits) - 1);
                // Plane p supplies index bits from p*bits upward; with 1 bit x 4 planes, plane 0
                // gives bit 0 and plane 3 gives bit 3.
                index |= v << (p * h.bits);
            }
            if (index >= paletteCount)
                return false;
            out[0] = palette[index][0];
            out[1] = palette[index][1];
            out[2] = palette[index][2];
            out[3] = 255;
        }
    }
    return true;
}
