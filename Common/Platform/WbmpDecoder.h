#pragma once

#include "ImageBytes.h"
#include "KitImage.h"

// Wireless bitmaps of type 0: black and white, one bit per pixel, 1 is white.
class WbmpDecoder {
public:
    static bool probe(const ImageBytes& in);
    static bool decode(const ImageBytes& in, KitImage& image);
};
