#pragma once

#include "ImageBytes.h"
#include "KitImage.h"

// PNG through libpng: every colour type and depth, interlaced or not, transparency kept.
class PngDecoder {
public:
    static bool probe(const ImageBytes& in);
    static bool decode(const ImageBytes& in, KitImage& image);
};
