#include "DLChecksum.h"

uint32_t DLChecksum::adler32Signed(const unsigned char* data, size_t size) {
    uint32_t a = 1, b = 0;
    size_t i = 0;
    while (i < size) {
        const size_t run = (size - i) < 5552 ? (size - i) : 5552;
        for (size_t k = 0; k < run; ++k, ++i) {
            a += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(data[i])));
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return b * 65536u + a;
}
