#pragma once
// compress2 with the same output, but each level's zlib stream is kept and
// reset between calls. Locking thousands of items compresses each one on its
// own; setting up and freeing a fresh 256 KB deflate state every time made the
// C library grow and trim its heap on each call.
#include <cstddef>
#include <zlib.h>

class DLDeflater {
public:
    // As compress2: Z_OK, Z_BUF_ERROR when the room is too small, Z_MEM_ERROR,
    // Z_STREAM_ERROR for a bad level. With secret, the kept stream's window and
    // buffers are zeroed afterwards, so they hold no copy of the source.
    static int compress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level,
                        bool secret = false);
    // Zeroes every page of the block that holds a byte other than zero, and
    // only those: a text smaller than the window reaches only the start of the
    // window, of the chains and of the pending output, and a page that was
    // never written stays one the process never touched (reading it costs no
    // memory). The block ends up all zeros either way.
    static void wipeWritten(void* block, size_t size);
};
