#include "DLBase64.h"

#include "PlatformCpu.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#define DL_BASE64_AVX2 1
#include <immintrin.h>
#endif

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kSkip = -1;
constexpr int8_t kPad = 64;

struct Tables {
    // Two characters for every 12 bits of input.
    char pairs[4096][2];
    // Value of each byte: 0-63, kPad for '=', kSkip outside the alphabet.
    int8_t value[256];
    // The 24 bits each of the four characters of a group adds; anything but an
    // alphabet character sets bits above them.
    uint32_t quad[4][256];
};

constexpr Tables makeTables() {
    Tables t{};
    for (int i = 0; i < 4096; ++i) {
        t.pairs[i][0] = kAlphabet[i >> 6];
        t.pairs[i][1] = kAlphabet[i & 63];
    }
    for (int i = 0; i < 256; ++i)
        t.value[i] = kSkip;
    for (int i = 0; i < 64; ++i)
        t.value[static_cast<unsigned char>(kAlphabet[i])] = int8_t(i);
    t.value[static_cast<unsigned char>('=')] = kPad;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i)
            t.quad[k][i] =
                t.value[i] >= 0 && t.value[i] < 64 ? uint32_t(t.value[i]) << (18 - 6 * k) : 0xff000000u;
    return t;
}

constexpr Tables T = makeTables();

// Bytes a complete group of four accepted characters decodes to.
inline int groupBytes(const int8_t* q) {
    if (q[3] != kPad)
        return 3;
    return q[2] == kPad ? 1 : 2;
}

// The bits of four alphabet characters at p, or a value above 24 bits when
// any of them is something else ('=', a line break, a stray byte).
inline uint32_t plainGroup(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return T.quad[0][u[0]] | T.quad[1][u[1]] | T.quad[2][u[2]] | T.quad[3][u[3]];
}

#ifdef DL_BASE64_AVX2
// 32 characters of the alphabet at a time into 24 bytes, 32 stored (the
// caller leaves room for 8 more). Stops at the first block holding anything
// else ('=', a line break, a stray byte), which the caller then reads group
// by group. Returns the characters read; *written the bytes made.
// Compiled for AVX2 alone: only called where the processor has it.
__attribute__((target("avx2"))) int decodeAlphabetBlocks(const char* text, int len, unsigned char* output,
                                                         int* written) {
    // The high and low nibble of each byte select bits that meet only for
    // bytes outside the alphabet.
    const __m256i lowBits = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13,
                                             0x1A, 0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11,
                                             0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highBits = _mm256_setr_epi8(
        0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
        0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // What to add to a character of each high nibble for its value ('/'
    // has a slot of its own).
    const __m256i shift = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16,
                                           19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8(0x2F);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6,
                                           5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    int i = 0;
    int made = 0;
    for (; i + 32 <= len; i += 32, made += 24) {
        const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(chars, 4), nibble);
        const __m256i low = _mm256_and_si256(chars, nibble);
        const __m256i bad =
            _mm256_and_si256(_mm256_shuffle_epi8(lowBits, low), _mm256_shuffle_epi8(highBits, high));
        if (!_mm256_testz_si256(bad, bad))
            break;
        const __m256i isSlash = _mm256_cmpeq_epi8(chars, slash);
        const __m256i values =
            _mm256_add_epi8(chars, _mm256_shuffle_epi8(shift, _mm256_add_epi8(high, isSlash)));
        // Four 6-bit values to 24 bits in each 32-bit lane, then the three
        // bytes of each lane in order, the lanes' 12 bytes together.
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, order), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + made), bytes);
    }
    *written = made;
    return i;
}

#endif

} // namespace

int DLBase64::encodedSize(int n) {
    if (n <= 0)
        return 1;
    return 4 * (n / 3 + (n % 3 != 0)) + 1;
}

int DLBase64::decodedSize(const char* text) {
    if (!text)
        return 0;
    const size_t len = std::strlen(text);
    if (len == 0)
        return 0;
    long long size = 3 * static_cast<long long>(len / 4);
    if (len >= 2 && text[len - 1] == '=' && text[len - 2] == '=')
        size -= 2;
    else if (text[len - 1] == '=')
        size -= 1;
    if (size < 0)
        return 0;
    return size > INT32_MAX ? INT32_MAX : static_cast<int>(size);
}

void DLBase64::encode(const unsigned char* input, int n, char* output) {
    char* out = output;
    int i = 0;
    // Six bytes (read as eight, while eight remain) give eight characters.
    for (; i + 8 <= n; i += 6) {
        uint64_t v;
        std::memcpy(&v, input + i, 8);
        if constexpr (std::endian::native == std::endian::little)
            v = __builtin_bswap64(v);
        v >>= 16;
        char quad[8];
        std::memcpy(quad, T.pairs[(v >> 36) & 0xfff], 2);
        std::memcpy(quad + 2, T.pairs[(v >> 24) & 0xfff], 2);
        std::memcpy(quad + 4, T.pairs[(v >> 12) & 0xfff], 2);
        std::memcpy(quad + 6, T.pairs[v & 0xfff], 2);
        std::memcpy(out, quad, 8);
        out += 8;
    }
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t(input[i]) << 16) | (uint32_t(input[i + 1]) << 8) | input[i + 2];
        std::memcpy(out, T.pairs[v >> 12], 2);
        std::memcpy(out + 2, T.pairs[v & 0xfff], 2);
        out += 4;
    }
    const int rest = n - i;
    if (rest > 0) {
        const uint32_t v = (uint32_t(input[i]) << 16) | (rest == 2 ? uint32_t(input[i + 1]) << 8 : 0);
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out[3] = '=';
        out += 4;
    }
    *out = '\0';
}

int DLBase64::decodedLength(const char* text, int len) {
    int8_t q[4];
    int have = 0;
    int total = 0;
    int i = 0;
    while (i < len) {
        // Whole groups of alphabet characters, the common case, four at a time.
        if (have == 0) {
            while (i + 4 <= len && plainGroup(text + i) < (1u << 24)) {
                total += 3;
                i += 4;
            }
            if (i >= len)
                break;
        }
        const int8_t v = T.value[static_cast<unsigned char>(text[i++])];
        if (v == kSkip)
            continue;
        q[have++] = v;
        if (have == 4) {
            total += groupBytes(q);
            have = 0;
        }
    }
    return total;
}

int DLBase64::decode(const char* text, int len, unsigned char* output, int outputRoom) {
    int8_t q[4];
    int have = 0;
    int written = 0;
    int i = 0;
    while (i < len) {
        if (have == 0) {
            // Two groups per step while there is room to store eight bytes.
            while (i + 8 <= len && written + 8 <= outputRoom) {
                const uint32_t a = plainGroup(text + i), b = plainGroup(text + i + 4);
                if ((a | b) >= (1u << 24))
                    break;
                const uint64_t six = (uint64_t(a) << 40) | (uint64_t(b) << 16);
                const uint64_t bytes =
                    std::endian::native == std::endian::little ? __builtin_bswap64(six) : six;
                std::memcpy(output + written, &bytes, 8);
                written += 6;
                i += 8;
            }
            uint32_t bits;
            while (i + 4 <= len && written + 3 <= outputRoom && (bits = plainGroup(text + i)) < (1u << 24)) {
                output[written] = uint8_t(bits >> 16);
                output[written + 1] = uint8_t(bits >> 8);
                output[written + 2] = uint8_t(bits);
                written += 3;
                i += 4;
            }
            if (i >= len)
                break;
        }
        const int8_t v = T.value[static_cast<unsigned char>(text[i++])];
        if (v == kSkip)
            continue;
        q[have++] = v;
        if (have < 4)
            continue;
        have = 0;
        const int count = groupBytes(q);
        if (count > outputRoom - written)
            return -1;
        // '=' inside a group counts as zero bits.
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits = (bits << 6) | uint32_t(q[k] == kPad ? 0 : q[k]);
        const unsigned char bytes[3] = {uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
        std::memcpy(output + written, bytes, count);
        written += count;
    }
    return written;
}

int DLBase64::decodeCanonical(const char* text, int len, unsigned char* output) {
    if (len <= 0 || len % 4 != 0)
        return -1;
    const int last = len - 4;
    int written = 0;
    int i = 0;
#ifdef DL_BASE64_AVX2
    // Blocks of 32; at least three groups follow the last, so the 32 bytes
    // stored for its 24 fit.
    if (last >= 44 && PlatformCpu::hasAvx2())
        i = decodeAlphabetBlocks(text, last - 12, output, &written);
#endif
    // Two groups per step; at least one group follows them, so the eight
    // bytes stored fit.
    for (; i + 8 <= last; i += 8, written += 6) {
        const uint32_t a = plainGroup(text + i), b = plainGroup(text + i + 4);
        if ((a | b) >= (1u << 24))
            return -1;
        const uint64_t six = (uint64_t(a) << 40) | (uint64_t(b) << 16);
        const uint64_t bytes = std::endian::native == std::endian::little ? __builtin_bswap64(six) : six;
        std::memcpy(output + written, &bytes, 8);
    }
    for (; i <= last; i += 4, written += 3) {
        const uint32_t bits = plainGroup(text + i);
        if (bits >= (1u << 24))
            break;
        output[written] = uint8_t(bits >> 16);
        output[written + 1] = uint8_t(bits >> 8);
        output[written + 2] = uint8_t(bits);
    }
    if (i > last)
        return written;
    // Only the last group may be filled with '=', and then the bits the
    // filling leaves out are zero: encode writes nothing else.
    if (i != last)
        return -1;
    const auto* u = reinterpret_cast<const unsigned char*>(text + i);
    const int v0 = T.value[u[0]], v1 = T.value[u[1]];
    if (v0 < 0 || v0 >= 64 || v1 < 0 || v1 >= 64 || u[3] != '=')
        return -1;
    if (u[2] == '=') {
        if (v1 & 0xF)
            return -1;
        output[written] = uint8_t((v0 << 2) | (v1 >> 4));
        return written + 1;
    }
    const int v2 = T.value[u[2]];
    if (v2 < 0 || v2 >= 64 || (v2 & 3))
        return -1;
    output[written] = uint8_t((v0 << 2) | (v1 >> 4));
    output[written + 1] = uint8_t(((v1 & 0xF) << 4) | (v2 >> 2));
    return written + 2;
}
