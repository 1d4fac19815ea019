#include "DLDeflater.h"

#include "PlatformSecure.h"

#include <climits>
#include <cstdlib>

namespace {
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
        void* p = std::calloc(items, size);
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
                PlatformSecure::wipe(blocks[i], sizes[i]);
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
