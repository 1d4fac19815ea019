#include "DLChecksum.h"

#include "PlatformCpu.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
constexpr uint32_t kBase = 65521;
constexpr size_t kBlock = 5552; // the most bytes before the unsigned sums could overflow

// One block of at most kBlock bytes, sums in wrapping 32-bit arithmetic:
// a += x; b += a for every byte x (sign-extended when Signed). The vector part
// uses a = a0 + sum(x) and b = b0 + n*a0 + sum((n - i) * x_i), which holds in
// that arithmetic too, so both paths give the same bits.
#if defined(__x86_64__)
__attribute__((target("avx2"))) uint32_t sumOfLanes(__m256i v) {
    const __m128i four = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const __m128i two = _mm_add_epi32(four, _mm_shuffle_epi32(four, 0x4E));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(two, _mm_shuffle_epi32(two, 0xB1))));
}

// The same for n, a multiple of 32, 32 bytes at a time (AVX2 alone: only
// called where the processor has it). With X_s the sum of step s's bytes and
// W the sum of each step's bytes weighted 32 down to 1:
// a += sum(X_s); b += n*a + 32 * sum over s of (X_0 + ... + X_(s-1)) + W.
// Signed bytes are summed as x + 128 (x ^ 0x80, for the unsigned sum of
// absolute differences), which adds 4096 to each X_s, taken off at the end;
// they are weighted with the weights as the unsigned operand.
template <bool Signed>
__attribute__((target("avx2"))) void wideSteps(uint32_t& a, uint32_t& b, const unsigned char* p, size_t n) {
    const size_t steps = n / 32;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                             16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    __m256i sumX = zero, before = zero, sumW = zero;
    for (size_t s = 0; s < steps; ++s) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * s));
        before = _mm256_add_epi32(before, sumX);
        if (Signed) {
            sumX = _mm256_add_epi32(sumX,
                                    _mm256_sad_epu8(_mm256_xor_si256(v, _mm256_set1_epi8(char(0x80))), zero));
            sumW = _mm256_add_epi32(sumW, _mm256_madd_epi16(_mm256_maddubs_epi16(weights, v), ones));
        } else {
            sumX = _mm256_add_epi32(sumX, _mm256_sad_epu8(v, zero));
            sumW = _mm256_add_epi32(sumW, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
        }
    }
    uint32_t x = sumOfLanes(sumX), prior = sumOfLanes(before);
    if (Signed) {
        const uint32_t k = static_cast<uint32_t>(steps);
        x -= 4096u * k;
        prior -= 4096u * (k * (k - 1) / 2);
    }
    b += static_cast<uint32_t>(n) * a + 32u * prior + sumOfLanes(sumW);
    a += x;
}
#endif

template <bool Signed> void block(uint32_t& a, uint32_t& b, const unsigned char* p, size_t n) {
#if defined(__x86_64__)
    if (n >= 32 && PlatformCpu::hasAvx2()) {
        const size_t wide = n & ~size_t(31);
        wideSteps<Signed>(a, b, p, wide);
        p += wide;
        n -= wide;
    }
#endif
    size_t i = 0;
#if defined(__SSE2__)
    const size_t chunks = n / 16;
    if (chunks > 0) {
        const __m128i zero = _mm_setzero_si128();
        __m128i sumA[4] = {zero, zero, zero, zero};
        __m128i sumP[4] = {zero, zero, zero, zero};
        for (size_t c = 0; c < chunks; ++c) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * c));
            __m128i lo16, hi16, w[4];
            if (Signed) {
                lo16 = _mm_srai_epi16(_mm_unpacklo_epi8(zero, v), 8);
                hi16 = _mm_srai_epi16(_mm_unpackhi_epi8(zero, v), 8);
                w[0] = _mm_srai_epi32(_mm_unpacklo_epi16(zero, lo16), 16);
                w[1] = _mm_srai_epi32(_mm_unpackhi_epi16(zero, lo16), 16);
                w[2] = _mm_srai_epi32(_mm_unpacklo_epi16(zero, hi16), 16);
                w[3] = _mm_srai_epi32(_mm_unpackhi_epi16(zero, hi16), 16);
            } else {
                lo16 = _mm_unpacklo_epi8(v, zero);
                hi16 = _mm_unpackhi_epi8(v, zero);
                w[0] = _mm_unpacklo_epi16(lo16, zero);
                w[1] = _mm_unpackhi_epi16(lo16, zero);
                w[2] = _mm_unpacklo_epi16(hi16, zero);
                w[3] = _mm_unpackhi_epi16(hi16, zero);
            }
            for (int k = 0; k < 4; ++k) {
                sumA[k] = _mm_add_epi32(sumA[k], w[k]);
                sumP[k] = _mm_add_epi32(sumP[k], sumA[k]);
            }
        }
        alignas(16) uint32_t laneA[16], laneP[16];
        for (int k = 0; k < 4; ++k) {
            _mm_store_si128(reinterpret_cast<__m128i*>(laneA + 4 * k), sumA[k]);
            _mm_store_si128(reinterpret_cast<__m128i*>(laneP + 4 * k), sumP[k]);
        }
        // Lane k's byte of chunk c is weighted 16 * (chunks - c) - k.
        uint32_t sumX = 0, weighted = 0;
        for (uint32_t k = 0; k < 16; ++k) {
            sumX += laneA[k];
            weighted += 16u * laneP[k] - k * laneA[k];
        }
        i = chunks * 16;
        b += static_cast<uint32_t>(i) * a + weighted;
        a += sumX;
    }
#endif
    for (; i < n; ++i) {
        a += Signed ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[i]))) : p[i];
        b += a;
    }
}

template <bool Signed> uint32_t adler(uint32_t a, uint32_t b, const unsigned char* data, size_t size) {
    while (size > 0) {
        const size_t run = size < kBlock ? size : kBlock;
        block<Signed>(a, b, data, run);
        a %= kBase;
        b %= kBase;
        data += run;
        size -= run;
    }
    return b * 65536u + a;
}
} // namespace

uint32_t DLChecksum::adler32Signed(const unsigned char* data, size_t size) {
    return adler<true>(1, 0, data, size);
}

uint32_t DLChecksum::adler32Signed(uint32_t sum, const unsigned char* data, size_t size) {
    static_assert(kSignedBlock == kBlock);
    return adler<true>(sum & 0xFFFF, sum >> 16, data, size);
}

void DLChecksum::SignedRunning::add(const unsigned char* data, size_t size) {
    if (size == 0)
        return;
    if (m_heldSize > 0) {
        const size_t take = std::min(size, kSignedBlock - m_heldSize);
        std::memcpy(m_held + m_heldSize, data, take);
        m_heldSize += take;
        data += take;
        size -= take;
        if (m_heldSize < kSignedBlock)
            return;
        m_sum = adler32Signed(m_sum, m_held, kSignedBlock);
        m_heldSize = 0;
    }
    const size_t whole = size / kSignedBlock * kSignedBlock;
    if (whole > 0)
        m_sum = adler32Signed(m_sum, data, whole);
    m_heldSize = size - whole;
    if (m_heldSize > 0)
        std::memcpy(m_held, data + whole, m_heldSize);
}

uint32_t DLChecksum::adler32(uint32_t adler32, const unsigned char* data, size_t size) {
    if (!data)
        return 1;
    return adler<false>(adler32 & 0xFFFF, adler32 >> 16, data, size);
}
