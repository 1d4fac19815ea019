#pragma once
// zlib's stream of a text, for the decoder's tests and its fuzz target.
// With flushEvery, it is flushed in turn with each kind of flush every so
// many bytes; flushes end a block where they fall, giving empty stored
// blocks at any bit, empty fixed blocks and blocks that end inside a byte.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Empty when zlib refuses the settings or fails.
inline std::vector<uint8_t> flushedDeflate(const uint8_t* text, size_t size, int level, int strategy,
                                           int windowBits = 15, int memLevel = 8, size_t flushEvery = 0) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, memLevel, strategy) != Z_OK)
        return {};
    // Neither deflateBound (short by a few bytes for stored blocks in a
    // small window) nor anything else bounds a flushed stream: the output
    // grows as it fills.
    std::vector<uint8_t> out(deflateBound(&z, uLong(size)));
    static const int kFlushes[4] = {Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK};
    size_t done = 0;
    int rc = Z_OK;
    for (int piece = 0;; ++piece) {
        const size_t take = flushEvery ? std::min(flushEvery, size - done) : size - done;
        const int flush = done + take == size ? Z_FINISH : kFlushes[piece % 4];
        z.next_in = const_cast<Bytef*>(text + done);
        z.avail_in = uInt(take);
        done += take;
        do {
            if (z.total_out == out.size())
                out.resize(out.size() + 256);
            z.next_out = out.data() + z.total_out;
            z.avail_out = uInt(out.size() - z.total_out);
            rc = deflate(&z, flush);
        } while (rc != Z_STREAM_ERROR && (flush == Z_FINISH ? rc != Z_STREAM_END : z.avail_out == 0));
        if (rc == Z_STREAM_ERROR || flush == Z_FINISH)
            break;
    }
    out.resize(rc == Z_STREAM_END ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}
