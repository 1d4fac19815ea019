#pragma once

#include "ImageBytes.h"
#include "KitImage.h"

// PC Paintbrush pictures: 1 to 4 bit planes (mono, CGA, EGA), 8-bit with the 256-colour palette at the end,
// 24-bit and 32-bit in 8-bit planes; run-length encoded or plain.
class PcxDecoder {
public:
    static bool probe(const ImageBytes& in);
    static bool decode(const ImageBytes& in, KitImage& image);
};
