#pragma once

#include "ImageBytes.h"
#include "KitImage.h"

// JBIG (".jbg") through libjbig when the build found it: bi-level pictures, and grey ones of up to 8 bit
// planes. Without the library every JBIG picture is refused.
class JbigDecoder {
public:
    static bool available();
    static bool probe(const ImageBytes& in);
    static bool decode(const ImageBytes& in, KitImage& image);
};
