#pragma once

#include "ImageBytes.h"
#include "KitImage.h"

// Windows and OS/2 bitmaps: 1, 4, 8, 16, 24 and 32 bits per pixel, RLE4 and RLE8, bit fields, bottom-up and
// top-down rows.
class BmpDecoder {
public:
    static bool probe(const ImageBytes& in);
    static bool decode(const ImageBytes& in, KitImage& image);
};
