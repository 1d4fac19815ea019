// Feeds arbitrary bytes to the image kit: every outcome must be a clean refusal or a picture whose pixels
// can all be read.
#include "ImageKit.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<KitImage> image;
    if (ImageKit::decode(data, size, image) != 0)
        return 0;
    if (!image || !image->isValid())
        __builtin_trap();
    unsigned sum = 0;
    const unsigned char* p = image->getPixels();
    for (size_t i = 0; i < image->getByteCount(); i += 61)
        sum += p[i];
    // Touch the last byte too, so a short buffer shows up under AddressSanitizer.
    sum += p[image->getByteCount() - 1];
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
