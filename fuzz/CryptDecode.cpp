// Base64 text, cipher text and zlib streams come from archive files: any bytes
// must decode, decipher and inflate without a crash, an over-read or an
// over-write, and deciphered bytes must match what was enciphered.
#include "DLCrypt.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    const int n = static_cast<int>(size);
    const DLBuffer input(n, data);
    DLCrypt crypt;

    // The Base64 layer of a locked item and the password check record.
    DLBuffer plain;
    crypt.decryptFromBase64(DLString(u"fuzz"), input, plain);
    DLCrypt::base64Decode(input);

    // The data block of an archive: plain size taken from the first bytes.
    if (size >= 2) {
        const int plainSize = (data[0] << 8) | data[1];
        DLBuffer text;
        crypt.uncompressBuffer(DLBuffer(n - 2, data + 2), text, plainSize);
    }

    // A chunk of an attached file, in the readers' fixed buffers.
    if (crypt.setKey(DLString(u"fuzz")) == 0 && n > 0 && n <= 55020) {
        std::vector<unsigned char> deciphered(55000), piece(50000);
        int length = 0;
        if (crypt.decryptChunk(data, n, deciphered.data(), static_cast<int>(deciphered.size()), length) ==
            0) {
            int room = static_cast<int>(piece.size());
            crypt.uncompressChunk(deciphered.data(), length, piece.data(), room);
        }
        int room = static_cast<int>(piece.size());
        crypt.uncompressChunk(data, n, piece.data(), room);

        // Round trip: what is enciphered deciphers to the same bytes. The
        // writer cuts files into pieces of at most 50,000 bytes, and the
        // reader rightly refuses a chunk whose plain text overflows its
        // 55,000-byte buffer, so only what a chunk can hold goes round.
        if (n > static_cast<int>(piece.size()))
            return 0;
        std::vector<unsigned char> cipher(static_cast<size_t>((n / 16 + 1) * 16));
        int cipherLength = 0, plainLength = 0;
        if (crypt.encryptChunk(data, n, cipher.data(), static_cast<int>(cipher.size()), cipherLength) != 0 ||
            crypt.decryptChunk(cipher.data(), cipherLength, deciphered.data(),
                               static_cast<int>(deciphered.size()), plainLength) != 0 ||
            plainLength != n || std::memcmp(deciphered.data(), data, size) != 0)
            __builtin_trap();
    }
    return 0;
}
