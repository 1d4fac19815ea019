#pragma once

#include "ImageBytes.h"
#include "KitImage.h"

// TIFF through libtiff, read from memory: the first page, turned upright by its orientation tag.
class TiffDecoder {
public:
    static bool probe(const ImageBytes& in);
    static bool decode(const ImageBytes& in, KitImage& image);
};
