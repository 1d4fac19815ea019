#include "DLCrypt.h"

#include "DLDeflater.h"

#include "DLBase64.h"
#include "DLError.h"
#include "DLRijndael.h"
#include "DLUtf.h"
#include "PlatformSecure.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// zlib's allocator for inflating a secret: each block carries its size and is
// zeroed before it is freed (the window holds the last 32 KB of plain text).
// The inflate state of an item (about 7 KB) comes from one store per thread
// that is reused from item to item, so unlocking many items does not ask the
// C library for it every time.
struct InflateStore {
    static constexpr size_t kSize = 16384;
    size_t* block = nullptr;
    bool inUse = false;
    ~InflateStore() { std::free(block); } // wiped whenever it was given back
};
thread_local InflateStore t_inflateStore;

voidpf wipingAlloc(voidpf, uInt items, uInt size) {
    const size_t n = static_cast<size_t>(items) * size;
    size_t* p = nullptr;
    InflateStore& store = t_inflateStore;
    if (!store.inUse && n <= InflateStore::kSize - sizeof(size_t) * 2) {
        if (!store.block)
            store.block = static_cast<size_t*>(std::malloc(InflateStore::kSize));
        if (store.block) {
            store.inUse = true;
            p = store.block;
        }
    }
    if (!p)
        p = static_cast<size_t*>(std::malloc(n + sizeof(size_t) * 2));
    if (!p)
        return Z_NULL;
    p[0] = n;
    return p + 2; // keeps the 16-byte alignment of malloc
}

void wipingFree(voidpf, voidpf block) {
    if (!block)
        return;
    size_t* p = static_cast<size_t*>(block) - 2;
    PlatformSecure::wipe(block, p[0]);
    InflateStore& store = t_inflateStore;
    if (p == store.block) {
        store.inUse = false;
        return;
    }
    std::free(p);
}

// zlib's uncompress, step for step, on a stream set up with the wiping
// allocator and reset here: the same result as a new stream.
int inflateWiping(z_stream& z, Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen) {
    Bytef spare[1];
    uLong left, len = sourceLen;
    if (*destLen) {
        left = *destLen;
        *destLen = 0;
    } else {
        left = 1;
        dest = spare;
    }
    int rc = inflateReset(&z);
    if (rc != Z_OK)
        return rc;
    z.next_in = const_cast<Bytef*>(source);
    z.avail_in = 0;
    z.next_out = dest;
    z.avail_out = 0;
    do {
        if (z.avail_out == 0) {
            z.avail_out = left > UINT_MAX ? UINT_MAX : static_cast<uInt>(left);
            left -= z.avail_out;
        }
        if (z.avail_in == 0) {
            z.avail_in = len > UINT_MAX ? UINT_MAX : static_cast<uInt>(len);
            len -= z.avail_in;
        }
        // With all of the input and all of the room handed over, Z_FINISH
        // lets a stream that ends in this call do without the 32 KB window
        // (which would be allocated, wiped and freed for every item).
        rc = inflate(&z, left == 0 && len == 0 ? Z_FINISH : Z_NO_FLUSH);
    } while (rc == Z_OK);
    if (dest != spare)
        *destLen = z.total_out;
    else if (z.total_out && rc == Z_BUF_ERROR)
        left = 1;
    const uInt avail = z.avail_out;
    z.next_in = nullptr;
    z.next_out = nullptr;
    PlatformSecure::wipe(spare, sizeof spare);
    return rc == Z_STREAM_END                       ? Z_OK
           : rc == Z_NEED_DICT                      ? Z_DATA_ERROR
           : rc == Z_BUF_ERROR && left + avail != 0 ? Z_DATA_ERROR
                                                    : rc;
}

} // namespace

DLCrypt::~DLCrypt() {
    PlatformSecure::wipe(key, sizeof key);
}

int DLCrypt::formKey(const DLString& password, uint8_t (&out)[kKeySize]) {
    if (password.isEmpty())
        return DL_ERR_PASSWORD;
    const int units = password.getLength();
    // The first kKeySize bytes of the password's UTF-8 form (a lone surrogate
    // is U+FFFD), encoded on the stack so that no heap copy of it is made.
    const std::u16string_view pw = password.view();
    uint8_t utf8[kKeySize + 4];
    int used = 0;
    for (size_t i = 0; i < pw.size() && used < kKeySize; ++i) {
        char32_t cp = pw[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < pw.size() && pw[i + 1] >= 0xDC00 && pw[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (pw[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            utf8[used++] = static_cast<uint8_t>(cp);
        } else if (cp < 0x800) {
            utf8[used++] = static_cast<uint8_t>(0xC0 | (cp >> 6));
            utf8[used++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            utf8[used++] = static_cast<uint8_t>(0xE0 | (cp >> 12));
            utf8[used++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            utf8[used++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        } else {
            utf8[used++] = static_cast<uint8_t>(0xF0 | (cp >> 18));
            utf8[used++] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            utf8[used++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            utf8[used++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
    }
    const int n = std::min({units, kKeySize, used});
    for (int i = 0; i < kKeySize; ++i)
        out[i] = i < n ? utf8[i] : static_cast<uint8_t>(0x20 + i);
    PlatformSecure::wipe(utf8, sizeof utf8);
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
            result.setSizeForOverwrite(n);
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
    bytes.setSizeForOverwrite(3 * (length / 4));
    const int decoded =
        bytes.isEmpty() ? 0 : DLBase64::decode(chars, length, bytes.getData(), bytes.getSize());
    bytes.resize(decoded);
    return bytes;
}

int DLCrypt::zlibFailure(int zlibCode) {
    return fail(DL_ERR_ZLIB, DLString(("ZLIB returned: " + std::to_string(zlibCode)).c_str()));
}

int DLCrypt::compressBytes(const unsigned char* input, int n, DLBuffer& output, int level, bool secret) {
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
                                        static_cast<uLong>(n), level, secret);
    if (rc != Z_OK)
        return zlibFailure(rc);
    result.resize(static_cast<int>(produced));
    output = std::move(result);
    return DL_OK;
}

int DLCrypt::compressXml(const DLGrowableBuffer& input, DLBuffer& output, int level) {
    return compressBytes(input.getData(), input.getSize(), output, level, input.isSecret());
}

int DLCrypt::compressBuffer(const DLBuffer& input, DLBuffer& output, int level) {
    return compressBytes(input.getData(), input.getSize(), output, level);
}

int DLCrypt::uncompressRoom(int n, int plainSize) {
    if (plainSize < 0)
        return -1;
    return static_cast<int>(std::min<long long>(plainSize, maxInflatedSize(n)));
}

DLCrypt::SecretInflater::SecretInflater() = default;

DLCrypt::SecretInflater::~SecretInflater() {
    if (m_stream)
        inflateEnd(m_stream.get()); // every block zlib took is zeroed as it goes
}

int DLCrypt::SecretInflater::inflate(const unsigned char* input, int n, unsigned char* output, int room,
                                     int* produced, int spare) {
    if (!m_stream) {
        auto z = std::make_unique<z_stream>();
        z->zalloc = &wipingAlloc;
        z->zfree = &wipingFree;
        const int rc = inflateInit(z.get());
        if (rc != Z_OK)
            return rc;
        m_stream = std::move(z);
    }
    z_stream& z = *m_stream;
    if (room > 0) {
        // Most streams take the quick way; whatever it does not answer for
        // goes through zlib as before, which decides.
        if (!m_tables)
            m_tables = std::make_unique<DLInflate::Tables>();
        size_t made = 0;
        if (DLInflate::decodeZlib(input, static_cast<size_t>(n), output,
                                  static_cast<size_t>(room) + static_cast<size_t>(std::max(spare, 0)), &made,
                                  *m_tables) &&
            made <= static_cast<size_t>(room)) {
            *produced = static_cast<int>(made);
            return Z_OK;
        }
    }
    if (room > 0 && spare > 0) {
        // A stream that ends within the room gives the same bytes whatever
        // the room past them. Anything else (longer than the room, damaged)
        // is inflated again into the exact room, which decides the code.
        uLongf made = static_cast<uLongf>(room) + static_cast<uLongf>(spare);
        if (inflateWiping(z, output, &made, input, static_cast<uLong>(n)) == Z_OK &&
            made <= static_cast<uLongf>(room)) {
            *produced = static_cast<int>(made);
            return Z_OK;
        }
        PlatformSecure::wipe(output, static_cast<size_t>(room) + static_cast<size_t>(spare));
    }
    unsigned char spareByte = 0;
    uLongf made = static_cast<uLongf>(room);
    const int rc = inflateWiping(z, room > 0 ? output : &spareByte, &made, input, static_cast<uLong>(n));
    *produced = rc == Z_OK ? static_cast<int>(made) : 0;
    return rc;
}

int DLCrypt::inflateSecret(const unsigned char* input, int n, unsigned char* output, int room, int* produced,
                           int spare) {
    SecretInflater inflater;
    return inflater.inflate(input, n, output, room, produced, spare);
}

int DLCrypt::uncompressBuffer(const DLBuffer& input, DLBuffer& output, int plainSize) {
    const int room = uncompressRoom(input.getSize(), plainSize);
    if (room < 0)
        return fail(DL_ERR_NO_MEMORY);
    DLBuffer result;
    try {
        result.setSizeForOverwrite(room);
    } catch (const std::bad_alloc&) {
        return fail(DL_ERR_NO_MEMORY);
    }
    int produced = 0;
    const int rc = inflateSecret(input.getData(), input.getSize(), result.getData(), room, &produced);
    if (rc != Z_OK) {
        result.wipe();
        return zlibFailure(rc);
    }
    result.resize(produced);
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
