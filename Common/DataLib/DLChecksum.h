#pragma once
#include <cstddef>
#include <cstdint>

// The library's own Adler-32 variant: each byte is taken as a signed 8-bit
// number. Archives store it for their data block, so it is part of the format.
class DLChecksum {
public:
    static uint32_t adler32Signed(const unsigned char* data, size_t size);
};
