#pragma once
#include <cstddef>
#include <cstdint>

// Adler-32 in the two variants the archive format uses.
class DLChecksum {
public:
    // The library's own variant: each byte is taken as a signed 8-bit number
    // and the sums wrap in 32 bits before each reduction (after every 5552
    // bytes and at the end). Archives store it for their data block, so it is
    // part of the format.
    static uint32_t adler32Signed(const unsigned char* data, size_t size);
    // The same continued from `adler` (1 to start): piece by piece it gives
    // the one-pass value when every piece but the last is a whole number of
    // 5552-byte blocks (kSignedBlock).
    static uint32_t adler32Signed(uint32_t adler, const unsigned char* data, size_t size);
    static constexpr size_t kSignedBlock = 5552;
    // zlib's Adler-32 (bytes unsigned), continuing from `adler` (1 to start):
    // the same values as zlib's adler32, computed 16 bytes at a time.
    static uint32_t adler32(uint32_t adler, const unsigned char* data, size_t size);

    // adler32Signed of bytes that arrive in pieces of any size: it holds back
    // what does not fill a 5552-byte block until the next piece comes.
    class SignedRunning {
    public:
        void add(const unsigned char* data, size_t size);
        // The checksum of every byte added so far.
        uint32_t value() const { return adler32Signed(m_sum, m_held, m_heldSize); }

    private:
        uint32_t m_sum = 1;
        unsigned char m_held[kSignedBlock];
        size_t m_heldSize = 0;
    };
};
