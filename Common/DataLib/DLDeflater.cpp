#include "DLDeflater.h"

#include <climits>

namespace {
struct Stream {
    z_stream z{};
    bool ready = false;
    ~Stream() {
        if (ready)
            deflateEnd(&z);
    }
};
} // namespace

int DLDeflater::compress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level) {
    if (level == Z_DEFAULT_COMPRESSION)
        level = 6;
    if (level < 0 || level > 9)
        return Z_STREAM_ERROR;
    if (sourceLen > UINT_MAX || *destLen > UINT_MAX)
        return compress2(dest, destLen, source, sourceLen, level);
    thread_local Stream streams[10];
    Stream& s = streams[level];
    if (!s.ready) {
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
    if (rc == Z_STREAM_END)
        return Z_OK;
    return rc == Z_OK ? Z_BUF_ERROR : rc;
}
