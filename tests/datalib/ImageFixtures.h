#pragma once

// Small pictures for the image kit's tests and fuzz seeds, encoded in memory by the reference libraries
// (libpng, libjpeg, libtiff, giflib, libjbig) or built byte by byte for the formats we decode ourselves.

#include <cstdint>
#include <string>
#include <vector>

namespace ImageFixtures {

using Bytes = std::vector<unsigned char>;

// A picture and the pixels it should decode to (0xRRGGBBAA, rows top to bottom).
struct Fixture {
    std::string name;
    Bytes bytes;
    int width;
    int height;
    std::vector<uint32_t> pixels;
    int tolerance; // per channel; 0 for lossless formats
};

// Every format and bit depth the kit supports, each a 2x2 (or so) picture of known colours.
std::vector<Fixture> allFixtures();

// Builders the hostile tests reuse.
Bytes pngRgba(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);
Bytes gifWithIndices(int mapSize, const std::vector<int>& indices, int width, int height);
Bytes bmpRle8(int width, int height, const Bytes& rle);
Bytes tgaRleGrey(int width, int height, const Bytes& packets);

} // namespace ImageFixtures
