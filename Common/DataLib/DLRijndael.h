#pragma once

#include <cstdint>

// AES (FIPS-197) block cipher with ECB and CBC chaining and PKCS#7 padding.
// Uses the AES instructions when the CPU has them (checked at run time) and a
// table implementation elsewhere; both give the same bytes.
class DLRijndael {
public:
    enum Mode { ECB = 0, CBC = 1, CFB1 = 2 };
    enum Direction { Encrypt = 0, Decrypt = 1 };
    enum KeyLength { Key16Bytes = 0, Key24Bytes = 1, Key32Bytes = 2 };
    enum Result {
        RE_UNSUPPORTED_MODE = -1,
        RE_UNSUPPORTED_DIRECTION = -2,
        RE_UNSUPPORTED_KEY_LENGTH = -3,
        RE_BAD_KEY = -4,
        RE_NOT_INITIALIZED = -5,
        RE_BAD_DIRECTION = -6,
        RE_CORRUPTED_DATA = -7,
        RE_NO_ROOM = -8,
    };

    DLRijndael();
    ~DLRijndael();
    DLRijndael(const DLRijndael&) = delete;
    DLRijndael& operator=(const DLRijndael&) = delete;

    // 0 when ready; a null vector means sixteen zero bytes.
    int init(int mode, int direction, const uint8_t* key, int keyLength, const uint8_t* initVector = nullptr);

    // Output receives (n / 16 + 1) * 16 bytes, which is returned; 0 for no input.
    int padEncrypt(const uint8_t* input, int n, uint8_t* output);
    // Returns the plain length n - pad; 0 for no input or when only padding was
    // left; -7 for a length that is not a multiple of 16 or a bad pad. The
    // output receives exactly the plain bytes; with outputRoom >= 0 a plain text
    // longer than that is refused with -8 before anything is written.
    int padDecrypt(const uint8_t* input, int n, uint8_t* output, int outputRoom = -1);

    // The implementations, narrowest first: tables, the AES instructions on one
    // block per register, and the AES instructions on four blocks per 512-bit
    // register (deciphering only; enciphering in CBC is serial).
    enum Path { Tables = 0, AesNi = 1, Wide = 2 };
    // The widest path this CPU offers (checked once at run time).
    static Path widestPath();
    // Tests and benchmarks limit every object to a narrower path.
    static void limitPath(Path widest);
    // The path blocks take right now.
    static Path currentPath();

private:
    void clear();
    void encryptBlocks(const uint8_t* in, uint8_t* out, int blocks, uint8_t* chain);
    void decryptBlocks(const uint8_t* in, uint8_t* out, int blocks, uint8_t* chain);

    int state;
    int mode;
    int direction;
    alignas(16) uint8_t initVector[16];
    int rounds;
    // Byte form of the round keys (deciphering form when direction is 1) and
    // the same keys as big-endian words for the table implementation.
    alignas(16) uint8_t roundKeys[15][16];
    uint32_t roundWords[60];
};
