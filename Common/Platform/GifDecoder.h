#pragma once

#include "ImageBytes.h"
#include "KitImage.h"

// GIF through giflib: the first frame on its logical screen, interlaced or not, with its transparent colour.
class GifDecoder {
public:
    static bool probe(const ImageBytes& in);
    static bool decode(const ImageBytes& in, KitImage& image);
};
