#include "DLDeflater.h"

#include "PlatformCpu.h"
#include "PlatformSecure.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
// Whether any of the n bytes at p is not zero; n is a multiple of kLine.
constexpr size_t kLine = 256;

bool anyByteSet(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; i += kLine) {
#if defined(__x86_64__)
        __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        for (size_t k = 16; k < kLine; k += 16)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF)
            return true;
#else
        uint64_t any = 0;
        for (size_t k = 0; k < kLine; k += sizeof any) {
            uint64_t word;
            std::memcpy(&word, p + i + k, sizeof word);
            any |= word;
        }
        if (any != 0)
            return true;
#endif
    }
    return false;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool anyByteSetWide(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; i += kLine) {
        __m256i any = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        for (size_t k = 32; k < kLine; k += 32)
            any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + k)));
        if (!_mm256_testz_si256(any, any))
            return true;
    }
    return false;
}
#endif

// The blocks of one deflate stream, so that its buffers can be zeroed after
// it has compressed a secret.
struct Stream {
    static constexpr int kMaxBlocks = 8;
    z_stream z{};
    bool ready = false;
    void* blocks[kMaxBlocks] = {};
    size_t sizes[kMaxBlocks] = {};

    static voidpf allocate(voidpf opaque, uInt items, uInt size) {
        auto* self = static_cast<Stream*>(opaque);
        const size_t n = static_cast<size_t>(items) * size;
        void* p = std::malloc(n);
        if (!p)
            return Z_NULL;
        for (int i = 0; i < kMaxBlocks; ++i) {
            if (!self->blocks[i]) {
                self->blocks[i] = p;
                self->sizes[i] = n;
                break;
            }
        }
        return p;
    }
    static void release(voidpf opaque, voidpf p) {
        auto* self = static_cast<Stream*>(opaque);
        for (int i = 0; i < kMaxBlocks; ++i) {
            if (self->blocks[i] == p) {
                PlatformSecure::wipe(p, self->sizes[i]);
                self->blocks[i] = nullptr;
                break;
            }
        }
        std::free(p);
    }
    // Zeroes the window, hash chains and pending output; the state record
    // itself stays, and deflateReset sets up everything again before use.
    void wipeBuffers() {
        for (int i = 0; i < kMaxBlocks; ++i) {
            if (blocks[i] && blocks[i] != static_cast<void*>(z.state))
                DLDeflater::wipeWritten(blocks[i], sizes[i]);
        }
    }
    ~Stream() {
        if (ready)
            deflateEnd(&z);
    }
};
} // namespace

int DLDeflater::compress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level,
                         bool secret) {
    if (level == Z_DEFAULT_COMPRESSION)
        level = 6;
    if (level < 0 || level > 9)
        return Z_STREAM_ERROR;
    if (sourceLen > UINT_MAX || *destLen > UINT_MAX)
        return compress2(dest, destLen, source, sourceLen, level); // never for a secret: sizes are int
    thread_local Stream streams[10];
    Stream& s = streams[level];
    if (!s.ready) {
        s.z.zalloc = &Stream::allocate;
        s.z.zfree = &Stream::release;
        s.z.opaque = &s;
        if (deflateInit(&s.z, level) != Z_OK)
            return Z_MEM_ERROR;
        s.ready = true;
    } else if (deflateReset(&s.z) != Z_OK) {
        return Z_STREAM_ERROR;
    }
    s.z.next_in = const_cast<Bytef*>(source);
    s.z.avail_in = static_cast<uInt>(sourceLen);
    s.z.next_out = dest;
    s.z.avail_out = static_cast<uInt>(*destLen);
    const int rc = deflate(&s.z, Z_FINISH);
    *destLen = s.z.total_out;
    if (secret)
        s.wipeBuffers();
    if (rc == Z_STREAM_END)
        return Z_OK;
    return rc == Z_OK ? Z_BUF_ERROR : rc;
}

void DLDeflater::wipeWritten(void* block, size_t size) {
    constexpr size_t kPage = 4096;
    auto* p = static_cast<unsigned char*>(block);
    // The spans follow the pages, so that wiping one touches no other page.
    size_t n = kPage - reinterpret_cast<uintptr_t>(p) % kPage;
    for (size_t at = 0; at < size; at += n, n = kPage) {
        if (n > size - at)
            n = size - at;
        const size_t lines = n / kLine * kLine;
#if defined(__x86_64__)
        bool written = PlatformCpu::hasAvx2() ? anyByteSetWide(p + at, lines) : anyByteSet(p + at, lines);
#else
        bool written = anyByteSet(p + at, lines);
#endif
        for (size_t i = lines; !written && i < n; ++i)
            written = p[at + i] != 0;
        if (written)
            PlatformSecure::wipe(p + at, n);
    }
}
