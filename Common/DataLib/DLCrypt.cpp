#include "DLCrypt.h"

#include "DLDeflater.h"

#include "DLBase64.h"
#include "DLError.h"
#include "DLRijndael.h"
#include "DLUtf.h"
#include "PlatformSecure.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// Every buffer and chunk is enciphered on its own from a zero vector.
int setUpCipher(DLRijndael& cipher, int direction, const uint8_t* key) {
    return cipher.init(DLRijndael::CBC, direction, key, DLRijndael::Key32Bytes, nullptr);
}

// Deflate cannot expand more than 1032 to 1, so a stream of n bytes never
// inflates past this; larger room would only be allocated and left unused.
long long maxInflatedSize(int compressedSize) {
    return 1032LL * compressedSize + 4096;
}

char g_emptyUtf8[1] = {'\0'};

} // namespace

DLCrypt::~DLCrypt() {
    PlatformSecure::wipe(key, sizeof key);
}

int DLCrypt::formKey(const DLString& password, uint8_t (&out)[kKeySize]) {
    if (password.isEmpty())
        return DL_ERR_PASSWORD;
    const int units = password.getLength();
    std::string utf8 = DLUtf::utf16ToUtf8(password.view());
    const int n = std::min({units, kKeySize, static_cast<int>(utf8.size())});
    for (int i = 0; i < kKeySize; ++i)
        out[i] = i < n ? static_cast<uint8_t>(utf8[static_cast<size_t>(i)]) : static_cast<uint8_t>(0x20 + i);
    PlatformSecure::wipe(utf8.data(), utf8.size());
    return DL_OK;
}

int DLCrypt::setKey(const DLString& password) {
    const int rc = formKey(password, key);
    keySet = rc == DL_OK;
    if (!keySet)
        PlatformSecure::wipe(key, sizeof key);
    return rc;
}

int DLCrypt::encrypt(const DLString& password, const DLBuffer& plain, DLBuffer& output) {
    uint8_t localKey[kKeySize];
    if (formKey(password, localKey) != DL_OK)
        return fail(DL_ERR_PASSWORD);
    int rc = DL_OK;
    try {
        DLRijndael cipher;
        const int n = plain.getSize();
        if (n <= 0 || setUpCipher(cipher, DLRijndael::Encrypt, localKey) != 0) {
            rc = fail(DL_ERR_ENCRYPT);
        } else {
            DLBuffer result;
            result.setSize((n / 16 + 1) * 16);
            const int written = cipher.padEncrypt(plain.getData(), n, result.getData());
            if (written != result.getSize())
                rc = fail(DL_ERR_ENCRYPT);
            else
                output = std::move(result);
        }
    } catch (const std::bad_alloc&) {
        rc = fail(DL_ERR_NO_MEMORY);
    }
    PlatformSecure::wipe(localKey, sizeof localKey);
    return rc;
}

int DLCrypt::decrypt(const DLString& password, const DLBuffer& cipherText, DLBuffer& output) {
    uint8_t localKey[kKeySize];
    if (formKey(password, localKey) != DL_OK)
        return fail(DL_ERR_PASSWORD);
    int rc = DL_OK;
    try {
        DLRijndael cipher;
        const int n = cipherText.getSize();
        if (n <= 0 || setUpCipher(cipher, DLRijndael::Decrypt, localKey) != 0) {
            rc = fail(DL_ERR_DECRYPT);
        } else {
            // The cipher writes only the plain bytes, so shrinking leaves no
            // plain text behind in the unused room.
            DLBuffer result;
            result.setSize(n);
            const int plainLength = cipher.padDecrypt(cipherText.getData(), n, result.getData(), n);
            if (plainLength <= 0) {
                rc = fail(DL_ERR_DECRYPT);
            } else {
                result.resize(plainLength);
                output = std::move(result);
            }
        }
    } catch (const std::bad_alloc&) {
        rc = fail(DL_ERR_NO_MEMORY);
    }
    PlatformSecure::wipe(localKey, sizeof localKey);
    return rc;
}

int DLCrypt::encryptToBase64(const DLString& password, const DLBuffer& plain, DLBuffer& output) {
    DLBuffer cipherText;
    const int rc = encrypt(password, plain, cipherText);
    try {
        output = base64Encode(cipherText);
    } catch (const std::bad_alloc&) {
        output.release();
        return fail(DL_ERR_NO_MEMORY);
    }
    return rc;
}

int DLCrypt::decryptFromBase64(const DLString& password, const DLBuffer& text, DLBuffer& output) {
    DLBuffer cipherText;
    try {
        cipherText = base64Decode(text);
    } catch (const std::bad_alloc&) {
        return fail(DL_ERR_NO_MEMORY);
    }
    return decrypt(password, cipherText, output);
}

int DLCrypt::encryptChunk(const unsigned char* source, int length, unsigned char* destination,
                          int destinationRoom, int& outLength) {
    if (!keySet || !source || !destination || length <= 0 || destinationRoom < (length / 16 + 1) * 16)
        return fail(DL_ERR_ENCRYPT);
    DLRijndael cipher;
    if (setUpCipher(cipher, DLRijndael::Encrypt, key) != 0)
        return fail(DL_ERR_ENCRYPT);
    const int written = cipher.padEncrypt(source, length, destination);
    if (written <= 0)
        return fail(DL_ERR_ENCRYPT);
    outLength = written;
    return DL_OK;
}

int DLCrypt::decryptChunk(const unsigned char* source, int length, unsigned char* destination,
                          int destinationRoom, int& outLength) {
    if (!keySet || !source || !destination || length <= 0)
        return fail(DL_ERR_DECRYPT);
    DLRijndael cipher;
    if (setUpCipher(cipher, DLRijndael::Decrypt, key) != 0)
        return fail(DL_ERR_DECRYPT);
    const int plainLength = cipher.padDecrypt(source, length, destination, std::max(destinationRoom, 0));
    if (plainLength <= 0)
        return fail(DL_ERR_DECRYPT);
    outLength = plainLength;
    return DL_OK;
}

DLBuffer DLCrypt::base64Encode(const DLBuffer& data) {
    const int n = data.getSize();
    DLBuffer text;
    text.setSize(DLBase64::encodedSize(n));
    DLBase64::encode(data.getData(), n, reinterpret_cast<char*>(text.getData()));
    return text;
}

DLBuffer DLCrypt::base64Decode(const DLBuffer& text) {
    const char* chars = reinterpret_cast<const char*>(text.getData());
    const int size = text.getSize();
    // The text ends at its NUL; a buffer without one is read to its end.
    const void* nul = size > 0 ? std::memchr(chars, '\0', static_cast<size_t>(size)) : nullptr;
    const int length = nul ? static_cast<int>(static_cast<const char*>(nul) - chars) : size;
    // Every group of four characters gives at most three bytes: one pass into
    // room for that many, then the size of what was really written.
    DLBuffer bytes;
    bytes.setSize(3 * (length / 4));
    const int decoded =
        bytes.isEmpty() ? 0 : DLBase64::decode(chars, length, bytes.getData(), bytes.getSize());
    bytes.resize(decoded);
    return bytes;
}

int DLCrypt::zlibFailure(int zlibCode) {
    return fail(DL_ERR_ZLIB, DLString(("ZLIB returned: " + std::to_string(zlibCode)).c_str()));
}

int DLCrypt::compressBytes(const unsigned char* input, int n, DLBuffer& output, int level) {
    static const unsigned char kNothing = 0;
    if (n < 0)
        n = 0;
    const int room = static_cast<int>(n * 1.05) + 12;
    DLBuffer result;
    try {
        result.setSize(room);
    } catch (const std::bad_alloc&) {
        return fail(DL_ERR_NO_MEMORY);
    }
    uLongf produced = static_cast<uLongf>(room);
    const int rc = DLDeflater::compress(result.getData(), &produced, n > 0 ? input : &kNothing,
                                        static_cast<uLong>(n), level);
    if (rc != Z_OK)
        return zlibFailure(rc);
    result.resize(static_cast<int>(produced));
    output = std::move(result);
    return DL_OK;
}

int DLCrypt::compressXml(const DLGrowableBuffer& input, DLBuffer& output, int level) {
    return compressBytes(input.getData(), input.getSize(), output, level);
}

int DLCrypt::compressBuffer(const DLBuffer& input, DLBuffer& output, int level) {
    return compressBytes(input.getData(), input.getSize(), output, level);
}

int DLCrypt::uncompressBuffer(const DLBuffer& input, DLBuffer& output, int plainSize) {
    if (plainSize < 0)
        return fail(DL_ERR_NO_MEMORY);
    const int room = static_cast<int>(std::min<long long>(plainSize, maxInflatedSize(input.getSize())));
    DLBuffer result;
    try {
        result.setSize(room);
    } catch (const std::bad_alloc&) {
        return fail(DL_ERR_NO_MEMORY);
    }
    unsigned char spare = 0;
    uLongf produced = static_cast<uLongf>(room);
    const int rc = uncompress(room > 0 ? result.getData() : &spare, &produced, input.getData(),
                              static_cast<uLong>(input.getSize()));
    if (rc != Z_OK)
        return zlibFailure(rc);
    result.resize(static_cast<int>(produced));
    output = std::move(result);
    return DL_OK;
}

int DLCrypt::compressChunkRoom(int n) {
    return static_cast<int>(n * 1.1 + 12);
}

int DLCrypt::compressChunk(const unsigned char* source, int length, int level, unsigned char* destination,
                           int destinationRoom, int& outLength) {
    static const unsigned char kNothing = 0;
    if (length < 0 || (length > 0 && !source) || !destination || destinationRoom <= 0)
        return zlibFailure(Z_STREAM_ERROR);
    uLongf produced = static_cast<uLongf>(std::min(compressChunkRoom(length), destinationRoom));
    const int rc = DLDeflater::compress(destination, &produced, length > 0 ? source : &kNothing,
                                        static_cast<uLong>(length), level);
    if (rc != Z_OK)
        return zlibFailure(rc);
    outLength = static_cast<int>(produced);
    return DL_OK;
}

int DLCrypt::uncompressChunk(const unsigned char* source, int length, unsigned char* destination,
                             int& inOutLength) {
    if (!source || length <= 0 || !destination || inOutLength < 0)
        return zlibFailure(Z_STREAM_ERROR);
    uLongf produced = static_cast<uLongf>(inOutLength);
    const int rc = uncompress(destination, &produced, source, static_cast<uLong>(length));
    if (rc != Z_OK)
        return zlibFailure(rc);
    inOutLength = static_cast<int>(produced);
    return DL_OK;
}

DLString DLCrypt::utf8ToString(const char* utf8) {
    if (!utf8)
        return {};
    return DLString::fromUtf16(DLUtf::utf8ToUtf16(utf8));
}

char* DLCrypt::stringToUtf8(const char16_t* text, int& outLength) {
    outLength = 0;
    if (!text)
        return g_emptyUtf8;
    try {
        const std::string utf8 = DLUtf::utf16ToUtf8(text);
        char* copy = new char[utf8.size() + 1];
        std::memcpy(copy, utf8.c_str(), utf8.size() + 1);
        outLength = static_cast<int>(utf8.size());
        return copy;
    } catch (const std::bad_alloc&) {
        outLength = -1;
        return nullptr;
    }
}

void DLCrypt::releaseUtf8(char* utf8) {
    if (utf8 != g_emptyUtf8)
        delete[] utf8;
}
