#pragma once
#include <cstddef>

// Wiping secrets in a way the compiler cannot drop as a dead store.
class PlatformSecure {
public:
    static void wipe(void* data, size_t size);
    // Zeroes the stack below the caller's frame, where the frames of the
    // calls it made lie dead but whole: a cipher's round keys start with the
    // key itself, which the archive's key rule makes from the password's own
    // bytes. For the moments a password is forgotten (a lock, a close).
    static void wipeStack();
    // Constant-time equality of two byte ranges of equal length.
    static bool equal(const void* a, const void* b, size_t size);
};
