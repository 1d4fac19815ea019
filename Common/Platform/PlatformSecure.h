#pragma once
#include <cstddef>

// Wiping secrets in a way the compiler cannot drop as a dead store.
class PlatformSecure {
public:
    static void wipe(void* data, size_t size);
    // Constant-time equality of two byte ranges of equal length.
    static bool equal(const void* a, const void* b, size_t size);
};
