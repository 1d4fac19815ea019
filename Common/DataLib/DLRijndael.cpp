/*
 * Enciphers and deciphers 16-byte blocks with AES (Rijndael) in ECB or CBC, adding padding when
 * enciphering and checking it when deciphering. init expands a key into round keys, stored both as
 * 32-bit words for the table path and as 16-byte rows for the AES-instruction paths. padEncrypt
 * and padDecrypt then pass whole blocks to encryptBlocks or decryptBlocks, which pick the widest
 * path the CPU offers and the process-wide limit allows. A chain buffer carries the previous
 * cipher block across block calls, and the pad functions refuse to work until init has succeeded
 * and set state to 0.
 */
#include "DLRijndael.h"

#include "PlatformSecure.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define DL_HAVE_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// ---------------------------------------------------------------------------
// Tables, computed at compile time from the field arithmetic.

constexpr uint8_t xtime(uint8_t x) {
    // Multiplies by 2 in the byte field: the shift drops the top bit, and when that bit was set
    // the field polynomial's low byte is folded back in.
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

// Multiplies a by b by shift and add: for each set bit of b, a's current doubling is added by xor;
// e.g. gmul(s, 3) is s ^ xtime(s).
constexpr uint8_t gmul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    while (b) {
        if (b & 1)
            p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

constexpr uint8_t rotl8(uint8_t x, int s) {
    return uint8_t((x << s) | (x >> (8 - s)));
}
// The s == 0 case avoids a shift by 32, which C++ leaves undefined for a 32-bit value.
constexpr uint32_t rotr32(uint32_t x, int s) {
    return s == 0 ? x : (x >> s) | (x << (32 - s));
}

// sbox and inverse are the byte substitution and its inverse; te[k] and td[k] combine substitution
// with the column mix for one byte position, each being table 0 rotated right by 8*k bits so every
// state byte has its own lookup.
struct Tables {
    uint8_t sbox[256];
    uint8_t inverse[256];
    uint32_t te[4][256];
    uint32_t td[4][256];
};

constexpr Tables makeTables() {
    Tables t{};
    // Walk the multiplicative group with generator 3 and its inverse together.
    uint8_t p = 1, q = 1;
    // p runs through every nonzero byte as powers of 3 (p ^ xtime(p) is p times 3), and q steps
    // the opposite way so it stays p's inverse; the affine step over q's rotations gives the entry
    // at p. The loop ends when p returns to 1, after 255 steps.
    do {
        p = uint8_t(p ^ xtime(p));
        q ^= uint8_t(q << 1);
        q ^= uint8_t(q << 2);
        q ^= uint8_t(q << 4);
        if (q & 0x80)
            q ^= 0x09;
        uint8_t x = uint8_t(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4));
        t.sbox[p] = uint8_t(x ^ 0x63);
    } while (p != 1);
    // 0 has no inverse, so the walk never reaches it and its entry is set alone.
    t.sbox[0] = 0x63;
    for (int i = 0; i < 256; ++i)
        t.inverse[t.sbox[i]] = uint8_t(i);
    // Each te entry is the column (2s, s, s, 3s) of one substituted byte, and each td entry the
    // column (14v, 9v, 13v, 11v) of an inverse-substituted byte, high byte first.
    for (int i = 0; i < 256; ++i) {
        uint8_t s = t.sbox[i];
        uint32_t e = (uint32_t(gmul(s, 2)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) | gmul(s, 3);
        uint8_t v = t.inverse[i];
        uint32_t d = (uint32_t(gmul(v, 14)) << 24) | (uint32_t(gmul(v, 9)) << 16) |
                     (uint32_t(gmul(v, 13)) << 8) | gmul(v, 11);
        for (int k = 0; k < 4; ++k) {
            t.te[k][i] = rotr32(e, 8 * k);
            t.td[k][i] = rotr32(d, 8 * k);
        }
    }
    return t;
}

constexpr Tables T = makeTables();
// Checks a few known entries, so a change to the table generation fails to compile.
static_assert(T.sbox[0x00] == 0x63 && T.sbox[0x53] == 0xed && T.inverse[0x63] == 0x00);

// Big-endian, so the first block byte lands in the high byte that te[0] and the >> 24 lookups
// address.
inline uint32_t load32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void store32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t subWord(uint32_t w) {
    return (uint32_t(T.sbox[w >> 24]) << 24) | (uint32_t(T.sbox[(w >> 16) & 0xff]) << 16) |
           (uint32_t(T.sbox[(w >> 8) & 0xff]) << 8) | T.sbox[w & 0xff];
}

// td is built on inverse[i], so td[k][sbox[x]] is the inverse column mix of x alone: the sbox
// lookup cancels the inverse substitution built into td.
inline uint32_t invMixColumn(uint32_t w) {
    return T.td[0][T.sbox[w >> 24]] ^ T.td[1][T.sbox[(w >> 16) & 0xff]] ^ T.td[2][T.sbox[(w >> 8) & 0xff]] ^
           T.td[3][T.sbox[w & 0xff]];
}

inline void xor16(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < 16; ++i)
        dst[i] = uint8_t(a[i] ^ b[i]);
}

// ---------------------------------------------------------------------------
// Table implementation, one block at a time.

void tableEncrypt(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
    // The first four words are added before any round; rk then moves on four words per round.
    uint32_t s0 = load32(in) ^ rk[0], s1 = load32(in + 4) ^ rk[1];
    uint32_t s2 = load32(in + 8) ^ rk[2], s3 = load32(in + 12) ^ rk[3];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        // t0 takes row 0 from s0, row 1 from s1, row 2 from s2 and row 3 from s3; this diagonal
        // pick is the row shift, and the tables do the substitution and the column mix.
        uint32_t t0 = T.te[0][s0 >> 24] ^ T.te[1][(s1 >> 16) & 0xff] ^ T.te[2][(s2 >> 8) & 0xff] ^
                      T.te[3][s3 & 0xff] ^ rk[0];
        uint32_t t1 = T.te[0][s1 >> 24] ^ T.te[1][(s2 >> 16) & 0xff] ^ T.te[2][(s3 >> 8) & 0xff] ^
                      T.te[3][s0 & 0xff] ^ rk[1];
        uint32_t t2 = T.te[0][s2 >> 24] ^ T.te[1][(s3 >> 16) & 0xff] ^ T.te[2][(s0 >> 8) & 0xff] ^
                      T.te[3][s1 & 0xff] ^ rk[2];
        uint32_t t3 = T.te[0][s3 >> 24] ^ T.te[1][(s0 >> 16) & 0xff] ^ T.te[2][(s1 >> 8) & 0xff] ^
                      T.te[3][s2 & 0xff] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // The final round has no column mix, so only the S-box is applied, with the same diagonal pick
    // as the rounds above.
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return (uint32_t(T.sbox[a >> 24]) << 24) | (uint32_t(T.sbox[(b >> 16) & 0xff]) << 16) |
               (uint32_t(T.sbox[(c >> 8) & 0xff]) << 8) | T.sbox[d & 0xff];
    };
    store32(out, last(s0, s1, s2, s3) ^ rk[0]);
    store32(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
    store32(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
    store32(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

// rk holds the keys in the equivalent-inverse form, used from the last round down.
void tableDecrypt(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
    // Deciphering starts with the last round key at word 4*rounds and walks back four words per
    // round.
    const uint32_t* k = rk + 4 * rounds;
    uint32_t s0 = load32(in) ^ k[0], s1 = load32(in + 4) ^ k[1];
    uint32_t s2 = load32(in + 8) ^ k[2], s3 = load32(in + 12) ^ k[3];
    for (int r = rounds - 1; r > 0; --r) {
        k -= 4;
        // The picks run s0, s3, s2, s1, which undoes the row shift that tableEncrypt uses.
        uint32_t t0 = T.td[0][s0 >> 24] ^ T.td[1][(s3 >> 16) & 0xff] ^ T.td[2][(s2 >> 8) & 0xff] ^
                      T.td[3][s1 & 0xff] ^ k[0];
        uint32_t t1 = T.td[0][s1 >> 24] ^ T.td[1][(s0 >> 16) & 0xff] ^ T.td[2][(s3 >> 8) & 0xff] ^
                      T.td[3][s2 & 0xff] ^ k[1];
        uint32_t t2 = T.td[0][s2 >> 24] ^ T.td[1][(s1 >> 16) & 0xff] ^ T.td[2][(s0 >> 8) & 0xff] ^
                      T.td[3][s3 & 0xff] ^ k[2];
        uint32_t t3 = T.td[0][s3 >> 24] ^ T.td[1][(s2 >> 16) & 0xff] ^ T.td[2][(s1 >> 8) & 0xff] ^
                      T.td[3][s0 & 0xff] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    k -= 4;
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return (uint32_t(T.inverse[a >> 24]) << 24) | (uint32_t(T.inverse[(b >> 16) & 0xff]) << 16) |
               (uint32_t(T.inverse[(c >> 8) & 0xff]) << 8) | T.inverse[d & 0xff];
    };
    // The final step undoes the substitution with inverse and adds the first round key, which init
    // left without the inverse column mix.
    store32(out, last(s0, s3, s2, s1) ^ k[0]);
    store32(out + 4, last(s1, s0, s3, s2) ^ k[1]);
    store32(out + 8, last(s2, s1, s0, s3) ^ k[2]);
    store32(out + 12, last(s3, s2, s1, s0) ^ k[3]);
}

void tableEncryptBlocks(const uint32_t* rk, int rounds, int mode, const uint8_t* in, uint8_t* out, int blocks,
                        uint8_t* chain) {
    uint8_t block[16];
    for (int b = 0; b < blocks; ++b, in += 16, out += 16) {
        // In CBC each plain block is xored with the previous cipher block before enciphering, and
        // chain takes the new cipher block; ECB leaves chain untouched.
        if (mode == DLRijndael::CBC) {
            xor16(block, in, chain);
            tableEncrypt(rk, rounds, block, out);
            std::memcpy(chain, out, 16);
        } else {
            tableEncrypt(rk, rounds, in, out);
        }
    }
    PlatformSecure::wipe(block, sizeof block);
}

void tableDecryptBlocks(const uint32_t* rk, int rounds, int mode, const uint8_t* in, uint8_t* out, int blocks,
                        uint8_t* chain) {
    uint8_t cipher[16], plain[16];
    for (int b = 0; b < blocks; ++b, in += 16, out += 16) {
        // Keep the cipher block: in and out may be the same bytes.
        std::memcpy(cipher, in, 16);
        tableDecrypt(rk, rounds, cipher, plain);
        if (mode == DLRijndael::CBC) {
            xor16(out, plain, chain);
            std::memcpy(chain, cipher, 16);
        } else {
            std::memcpy(out, plain, 16);
        }
    }
    PlatformSecure::wipe(plain, sizeof plain);
}

// ---------------------------------------------------------------------------
// AES instructions. Compiled per function so that the program still runs on
// CPUs without them; only called after the cpuid check.

#ifdef DL_HAVE_X86

#define DL_AESNI __attribute__((target("aes,sse4.1")))

// The aligned load needs each roundKeys row on a 16-byte boundary.
template <int R> DL_AESNI inline void loadKeys(const uint8_t (*roundKeys)[16], __m128i* k) {
    for (int i = 0; i <= R; ++i)
        k[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys[i]));
}

template <int R> DL_AESNI inline __m128i encOne(__m128i b, const __m128i* k) {
    b = _mm_xor_si128(b, k[0]);
    for (int i = 1; i < R; ++i)
        b = _mm_aesenc_si128(b, k[i]);
    return _mm_aesenclast_si128(b, k[R]);
}

template <int R> DL_AESNI inline __m128i decOne(__m128i b, const __m128i* k) {
    b = _mm_xor_si128(b, k[R]);
    for (int i = R - 1; i > 0; --i)
        b = _mm_aesdec_si128(b, k[i]);
    return _mm_aesdeclast_si128(b, k[0]);
}

// Eight independent blocks per group, so the latency of each AES instruction overlaps with the
// others.
constexpr int kLanes = 8;

// The lanes must live in registers: "#pragma GCC unroll" makes every loop over
// lanes and rounds straight code at -O2 as well as -O3, so the speed does not
// hang on the optimisation level.
template <int R>
DL_AESNI void niEncryptBlocks(const uint8_t (*roundKeys)[16], int mode, const uint8_t* in, uint8_t* out,
                              int blocks, uint8_t* chain) {
    __m128i k[R + 1];
    loadKeys<R>(roundKeys, k);
    auto ld = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto st = [](uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
    if (mode == DLRijndael::CBC) {
        // Chaining makes enciphering serial.
        __m128i c = ld(chain);
        for (int b = 0; b < blocks; ++b) {
            c = encOne<R>(_mm_xor_si128(ld(in + 16 * b), c), k);
            st(out + 16 * b, c);
        }
        st(chain, c);
        return;
    }
    // ECB runs groups of eight and then the leftover blocks one at a time; e.g. 20 blocks give two
    // groups and four single blocks.
    int b = 0;
    for (; b + kLanes <= blocks; b += kLanes) {
        __m128i x[kLanes];
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j)
            x[j] = _mm_xor_si128(ld(in + 16 * (b + j)), k[0]);
#pragma GCC unroll 14
        for (int i = 1; i < R; ++i)
#pragma GCC unroll 8
            for (int j = 0; j < kLanes; ++j)
                x[j] = _mm_aesenc_si128(x[j], k[i]);
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j)
            st(out + 16 * (b + j), _mm_aesenclast_si128(x[j], k[R]));
    }
    for (; b < blocks; ++b)
        st(out + 16 * b, encOne<R>(ld(in + 16 * b), k));
}

template <int R>
DL_AESNI void niDecryptBlocks(const uint8_t (*roundKeys)[16], int mode, const uint8_t* in, uint8_t* out,
                              int blocks, uint8_t* chain) {
    __m128i k[R + 1];
    loadKeys<R>(roundKeys, k);
    auto ld = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto st = [](uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
    const bool cbc = mode == DLRijndael::CBC;
    // prev carries the cipher block before the current group; in ECB it is only written back to
    // chain unchanged.
    __m128i prev = ld(chain);
    int b = 0;
    // Deciphering chains only through cipher blocks, so blocks run side by side.
    // Every group is loaded before it is stored: in and out may be the same bytes.
    for (; b + kLanes <= blocks; b += kLanes) {
        __m128i c[kLanes], x[kLanes];
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) {
            c[j] = ld(in + 16 * (b + j));
            x[j] = _mm_xor_si128(c[j], k[R]);
        }
#pragma GCC unroll 14
        for (int i = R - 1; i > 0; --i)
#pragma GCC unroll 8
            for (int j = 0; j < kLanes; ++j)
                x[j] = _mm_aesdec_si128(x[j], k[i]);
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j)
            x[j] = _mm_aesdeclast_si128(x[j], k[0]);
        if (cbc) {
            // Block 0 of the group takes prev, and each other block takes the cipher block loaded
            // just before it.
            x[0] = _mm_xor_si128(x[0], prev);
#pragma GCC unroll 8
            for (int j = 1; j < kLanes; ++j)
                x[j] = _mm_xor_si128(x[j], c[j - 1]);
            prev = c[kLanes - 1];
        }
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j)
            st(out + 16 * (b + j), x[j]);
    }
    for (; b < blocks; ++b) {
        __m128i c = ld(in + 16 * b);
        __m128i x = decOne<R>(c, k);
        if (cbc) {
            x = _mm_xor_si128(x, prev);
            prev = c;
        }
        st(out + 16 * b, x);
    }
    // In CBC, chain now holds the last cipher block, so a following call continues the chain.
    st(chain, prev);
}

// The same on four blocks per 512-bit register, sixteen blocks per group; the
// blocks left over go through the 128-bit path.
#define DL_VAES __attribute__((target("aes,sse4.1,avx512f,vaes")))
// GCC 12's own 512-bit intrinsics start from an undefined register and warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
constexpr int kWideRegs = 4;

template <int R>
DL_VAES void wideDecryptBlocks(const uint8_t (*roundKeys)[16], int mode, const uint8_t* in, uint8_t* out,
                               int blocks, uint8_t* chain) {
    __m512i k[R + 1];
#pragma GCC unroll 15
    // Each round key is copied into all four 128-bit lanes of the wide register.
    for (int i = 0; i <= R; ++i)
        k[i] = _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys[i])));
    const bool cbc = mode == DLRijndael::CBC;
    // The cipher block before the group, in the top lane.
    __m512i prev = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)));
    int b = 0;
    for (; b + 4 * kWideRegs <= blocks; b += 4 * kWideRegs) {
        __m512i c[kWideRegs], x[kWideRegs];
#pragma GCC unroll 4
        for (int j = 0; j < kWideRegs; ++j) {
            c[j] = _mm512_loadu_si512(in + 16 * (b + 4 * j));
            x[j] = _mm512_xor_si512(c[j], k[R]);
        }
#pragma GCC unroll 14
        for (int i = R - 1; i > 0; --i)
#pragma GCC unroll 4
            for (int j = 0; j < kWideRegs; ++j)
                x[j] = _mm512_aesdec_epi128(x[j], k[i]);
#pragma GCC unroll 4
        for (int j = 0; j < kWideRegs; ++j)
            x[j] = _mm512_aesdeclast_epi128(x[j], k[0]);
        if (cbc) {
            // Each block takes the cipher block before it: the register's own
            // blocks moved up one lane, the lowest from the register before.
            x[0] = _mm512_xor_si512(x[0], _mm512_alignr_epi64(c[0], prev, 6));
#pragma GCC unroll 4
            for (int j = 1; j < kWideRegs; ++j)
                x[j] = _mm512_xor_si512(x[j], _mm512_alignr_epi64(c[j], c[j - 1], 6));
            prev = c[kWideRegs - 1];
        }
#pragma GCC unroll 4
        for (int j = 0; j < kWideRegs; ++j)
            _mm512_storeu_si512(out + 16 * (b + 4 * j), x[j]);
    }
    // prev holds a new cipher block in its top lane only after at least one group; the leftover
    // blocks then continue from chain.
    if (b > 0)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), _mm512_extracti32x4_epi32(prev, 3));
    if (b < blocks)
        niDecryptBlocks<R>(roundKeys, mode, in + 16 * b, out + 16 * b, blocks - b, chain);
}
#pragma GCC diagnostic pop

// Returns Tables unless CPUID leaf 1 reports both AES and SSE4.1, and returns Wide only when
// AVX-512F and VAES are present too.
DLRijndael::Path detectPath() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return DLRijndael::Tables;
    if (!(ecx & bit_AES) || !(ecx & bit_SSE4_1))
        return DLRijndael::Tables;
    // The library checks that the system saves the 512-bit registers.
    __builtin_cpu_init();
    // VAES from CPUID leaf 7 (ECX bit 9): clang 14 has no "vaes" for the builtin.
    unsigned eax7 = 0, ebx7 = 0, ecx7 = 0, edx7 = 0;
    const bool vaes = __get_cpuid_count(7, 0, &eax7, &ebx7, &ecx7, &edx7) && (ecx7 & (1u << 9));
    if (__builtin_cpu_supports("avx512f") && vaes)
        return DLRijndael::Wide;
    return DLRijndael::AesNi;
}

#else

DLRijndael::Path detectPath() {
    return DLRijndael::Tables;
}

#endif

// Found once during static initialisation and shared by every object.
const DLRijndael::Path g_cpuPath = detectPath();
// A process-wide cap set by limitPath; it starts at Wide, so by default the CPU alone decides.
std::atomic<int> g_pathLimit{DLRijndael::Wide};

} // namespace

DLRijndael::DLRijndael() {
    clear();
}

DLRijndael::~DLRijndael() {
    clear();
}

// Setting state to 1 makes the object unusable until init succeeds; the IV and both forms of the
// round keys are wiped, and the destructor calls this too.
void DLRijndael::clear() {
    state = 1;
    mode = ECB;
    direction = Encrypt;
    rounds = 0;
    PlatformSecure::wipe(initVector, sizeof initVector);
    PlatformSecure::wipe(roundKeys, sizeof roundKeys);
    PlatformSecure::wipe(roundWords, sizeof roundWords);
}

DLRijndael::Path DLRijndael::widestPath() {
    return g_cpuPath;
}

void DLRijndael::limitPath(Path widest) {
    g_pathLimit.store(widest);
}

DLRijndael::Path DLRijndael::currentPath() {
    // The narrower of the CPU's path and the limit, taking the paths in rising order Tables,
    // AesNi, Wide.
    return Path(std::min<int>(g_cpuPath, g_pathLimit.load(std::memory_order_relaxed)));
}

int DLRijndael::init(int newMode, int newDirection, const uint8_t* key, int keyLength, const uint8_t* iv) {
    // clear runs first, so any refusal below leaves state 1 and the pad functions refuse to run.
    clear();
    // CFB1 is accepted here, but padEncrypt and padDecrypt run only ECB and CBC.
    if (newMode != ECB && newMode != CBC && newMode != CFB1)
        return RE_UNSUPPORTED_MODE;
    if (newDirection != Encrypt && newDirection != Decrypt)
        return RE_UNSUPPORTED_DIRECTION;
    if (keyLength < Key16Bytes || keyLength > Key32Bytes)
        return RE_UNSUPPORTED_KEY_LENGTH;
    if (!key)
        return RE_BAD_KEY;
    mode = newMode;
    direction = newDirection;
    // Without iv, the vector keeps what clear left in it.
    if (iv)
        std::memcpy(initVector, iv, 16);

    // nk key words give nk + 6 rounds, with four words per round plus four for the start; e.g. nk
    // 4 gives 10 rounds and 44 words, and nk 8 gives 14 rounds and 60 words.
    const int nk = 4 + 2 * keyLength;
    rounds = nk + 6;
    const int words = 4 * (rounds + 1);
    uint32_t* w = roundWords;
    for (int i = 0; i < nk; ++i)
        w[i] = load32(key + 4 * i);
    uint32_t rcon = 0x01;
    for (int i = nk; i < words; ++i) {
        uint32_t t = w[i - 1];
        // Every nk-th word takes the rotated, substituted previous word plus the round constant,
        // which doubles in the field each time (1, 2, 4, ...); with nk above 6, the word four
        // places into each group is also substituted.
        if (i % nk == 0) {
            t = subWord((t << 8) | (t >> 24)) ^ (rcon << 24);
            rcon = xtime(uint8_t(rcon));
        } else if (nk > 6 && i % nk == 4) {
            t = subWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    if (direction == Decrypt) {
        // Equivalent inverse cipher: InvMixColumns on the middle round keys.
        for (int i = 4; i < 4 * rounds; ++i)
            w[i] = invMixColumn(w[i]);
    }
    // The same words stored as 16-byte rows, high byte first, the layout the AES instructions
    // load.
    for (int i = 0; i < words; ++i)
        store32(&roundKeys[i / 4][4 * (i % 4)], w[i]);
    // 0 marks the object as ready for the pad functions.
    state = 0;
    return 0;
}

void DLRijndael::encryptBlocks(const uint8_t* in, uint8_t* out, int blocks, uint8_t* chain) {
#ifdef DL_HAVE_X86
    if (currentPath() >= AesNi) {
        // rounds is 10, 12 or 14 after a successful init; the default case takes 14.
        switch (rounds) {
        case 10:
            return niEncryptBlocks<10>(roundKeys, mode, in, out, blocks, chain);
        case 12:
            return niEncryptBlocks<12>(roundKeys, mode, in, out, blocks, chain);
        default:
            return niEncryptBlocks<14>(roundKeys, mode, in, out, blocks, chain);
        }
    }
#endif
    tableEncryptBlocks(roundWords, rounds, mode, in, out, blocks, chain);
}

void DLRijndael::decryptBlocks(const uint8_t* in, uint8_t* out, int blocks, uint8_t* chain) {
#ifdef DL_HAVE_X86
    const Path path = currentPath();
    // The wide path needs at least one group of 16 blocks; shorter runs go to the 128-bit
    // instructions.
    if (path == Wide && blocks >= 4 * kWideRegs) {
        switch (rounds) {
        case 10:
            return wideDecryptBlocks<10>(roundKeys, mode, in, out, blocks, chain);
        case 12:
            return wideDecryptBlocks<12>(roundKeys, mode, in, out, blocks, chain);
        default:
            return wideDecryptBlocks<14>(roundKeys, mode, in, out, blocks, chain);
        }
    }
    if (path >= AesNi) {
        switch (rounds) {
        case 10:
            return niDecryptBlocks<10>(roundKeys, mode, in, out, blocks, chain);
        case 12:
            return niDecryptBlocks<12>(roundKeys, mode, in, out, blocks, chain);
        default:
            return niDecryptBlocks<14>(roundKeys, mode, in, out, blocks, chain);
        }
    }
#endif
    tableDecryptBlocks(roundWords, rounds, mode, in, out, blocks, chain);
}

int DLRijndael::padEncrypt(const uint8_t* input, int n, uint8_t* output) {
    if (state != 0)
        return RE_NOT_INITIALIZED;
    if (direction != Encrypt)
        return RE_BAD_DIRECTION;
    if (mode != ECB && mode != CBC)
        return RE_UNSUPPORTED_MODE;
    if (!input || n <= 0)
        return 0;
    // Every call adds 1 to 16 pad bytes, each holding the pad count, so output needs 16*(n/16+1)
    // bytes; e.g. n 20 gives whole 1, rest 4, twelve bytes of 12 and a result of 32, and n 16 adds
    // a full block of sixteen 16s.
    const int whole = n / 16;
    const int rest = n - 16 * whole;
    // chain starts from the IV on each call, so the stored IV is never changed.
    alignas(16) uint8_t chain[16];
    std::memcpy(chain, initVector, 16);
    encryptBlocks(input, output, whole, chain);
    alignas(16) uint8_t last[16];
    std::memcpy(last, input + 16 * whole, rest);
    std::memset(last + rest, 16 - rest, 16 - rest);
    encryptBlocks(last, output + 16 * whole, 1, chain);
    PlatformSecure::wipe(last, sizeof last);
    return 16 * (whole + 1);
}

int DLRijndael::padDecrypt(const uint8_t* input, int n, uint8_t* output, int outputRoom) {
    if (state != 0)
        return RE_NOT_INITIALIZED;
    if (direction != Decrypt)
        return RE_BAD_DIRECTION;
    if (mode != ECB && mode != CBC)
        return RE_UNSUPPORTED_MODE;
    if (!input || n < 1)
        return 0;
    if (n % 16 != 0)
        return RE_CORRUPTED_DATA;
    // whole counts the blocks before the last one.
    const int whole = n / 16 - 1;
    // The last block first: its pad decides how many bytes the output takes,
    // and a bad pad is refused before anything is written.
    alignas(16) uint8_t chain[16];
    alignas(16) uint8_t last[16];
    // In CBC the last block chains to the cipher block before it, or to the IV when it is the only
    // block.
    std::memcpy(chain, whole > 0 ? input + 16 * (whole - 1) : initVector, 16);
    decryptBlocks(input + 16 * whole, last, 1, chain);
    const int pad = last[15];
    // Valid pads are 1 to 16, and the last pad bytes must all equal the pad; a bad pad skips the
    // loop and leaves good false. E.g. n 32 with last[15] 12 needs last[4..15] all 12 and returns
    // 20.
    bool good = pad >= 1 && pad <= 16;
    for (int i = 16 - (good ? pad : 0); i < 16; ++i)
        good = good && last[i] == pad;
    int result = RE_CORRUPTED_DATA;
    if (good) {
        result = n - pad;
        // A negative outputRoom skips the room check.
        if (outputRoom >= 0 && result > outputRoom) {
            result = RE_NO_ROOM;
        } else {
            // The leading blocks then decipher from the IV again, and the last block's plain bytes
            // come from last without its pad.
            std::memcpy(chain, initVector, 16);
            decryptBlocks(input, output, whole, chain);
            std::memcpy(output + 16 * whole, last, 16 - pad);
        }
    }
    PlatformSecure::wipe(last, sizeof last);
    PlatformSecure::wipe(chain, sizeof chain);
    return result;
}
