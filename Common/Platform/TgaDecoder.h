#pragma once

#include "ImageBytes.h"
#include "KitImage.h"

// Targa pictures: colour-mapped, true-colour and grey, plain or run-length encoded, any corner as origin.
class TgaDecoder {
public:
    // Targa has no signature: the header fields must make sense together.
    static bool probe(const ImageBytes& in);
    static bool decode(const ImageBytes& in, KitImage& image);
};
