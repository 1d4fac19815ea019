#include "PlatformSecure.h"

#include <string.h>

void PlatformSecure::wipe(void* data, size_t size) {
    if (data && size)
        explicit_bzero(data, size);
}

__attribute__((noinline)) void PlatformSecure::wipeStack() {
    // Deeper than the cipher's and the item cipher's frames together.
    unsigned char area[32 * 1024];
    explicit_bzero(area, sizeof area);
    asm volatile("" : : "r"(area) : "memory");
}

bool PlatformSecure::equal(const void* a, const void* b, size_t size) {
    const volatile unsigned char* x = static_cast<const volatile unsigned char*>(a);
    const volatile unsigned char* y = static_cast<const volatile unsigned char*>(b);
    unsigned char diff = 0;
    for (size_t i = 0; i < size; ++i)
        diff |= x[i] ^ y[i];
    return diff == 0;
}
