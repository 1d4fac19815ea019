/*
 * Keeps a growable byte string that starts in the struct's 128-byte inline store and moves to the
 * heap once the text outgrows it. Appends go through reserve, which grows the store by half again,
 * rounded up to a whole block. setHeapStore does every move and resize. A secret buffer copies
 * into a fresh allocation and wipes the old one rather than calling realloc, and Free wipes both
 * stores.
 */
#include "XmlTextBuffer.h"

#include "PlatformSecure.h"

#include <cstdlib>
#include <cstring>

namespace {

// Equals the size of inlineStore: reserve and SetLength test lengths against it.
constexpr int kInlineSize = 128;

// A size of zero or less still gets one block, so a heap store never shrinks to nothing; n 300
// with block 256 gives 512.
int64_t roundToBlock(int64_t n, int64_t block) {
    if (n <= 0)
        return block;
    return (n + block - 1) / block * block;
}

int blockOf(const XmlTextBuffer* buffer) {
    return buffer->blockSize > 0 ? buffer->blockSize : 256;
}

// Moves the text to (or resizes) a heap store of exactly `bytes` bytes.
bool setHeapStore(XmlTextBuffer* buffer, int64_t bytes) {
    // capacity is int32_t, so sizes above INT32_MAX are refused before anything is allocated.
    if (bytes <= 0 || bytes > INT32_MAX)
        return false;
    if (buffer->inlineUsed) {
        auto* p = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(bytes)));
        if (!p)
            return false;
        std::memcpy(p, buffer->inlineStore, buffer->length < bytes ? buffer->length : bytes);
        buffer->data = p;
        buffer->inlineUsed = 0;
    } else if (buffer->secret) {
        // realloc would give the old store back as it is.
        auto* p = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(bytes)));
        if (!p)
            return false;
        std::memcpy(p, buffer->data, buffer->length < bytes ? buffer->length : bytes);
        // The whole old capacity is wiped, not just length, since SetLength can leave earlier text
        // past length.
        PlatformSecure::wipe(buffer->data, static_cast<size_t>(buffer->capacity));
        std::free(buffer->data);
        buffer->data = p;
    } else {
        void* p = std::realloc(buffer->data, static_cast<size_t>(bytes));
        if (!p)
            return false;
        buffer->data = static_cast<unsigned char*>(p);
    }
    buffer->capacity = static_cast<int32_t>(bytes);
    return true;
}

// Makes room for `needed` bytes in total, growing geometrically.
bool reserve(XmlTextBuffer* buffer, int64_t needed) {
    if (buffer->inlineUsed) {
        buffer->data = buffer->inlineStore; // the struct may have been moved
        if (needed <= kInlineSize)
            return true;
    } else if (needed <= buffer->capacity) {
        return true;
    }
    // With inline text needing 129 bytes, grown is 192 and the block of 256 makes 256; a 256-byte
    // heap store needing 300 grows to 384, then 512.
    int64_t grown = buffer->inlineUsed ? kInlineSize : buffer->capacity;
    grown += grown / 2;
    return setHeapStore(buffer, roundToBlock(needed > grown ? needed : grown, blockOf(buffer)));
}

} // namespace

unsigned char* XmlTextBuffer_Init(XmlTextBuffer* buffer, int blockSize, int initialSize) {
    buffer->blockSize = blockSize > 0 ? blockSize : 256;
    buffer->length = 0;
    buffer->inlineUsed = 1;
    buffer->secret = 0;
    buffer->data = buffer->inlineStore;
    buffer->capacity = kInlineSize;
    // On failure the buffer is still inline and usable.
    if (initialSize > kInlineSize && !setHeapStore(buffer, roundToBlock(initialSize, buffer->blockSize)))
        return nullptr;
    return buffer->data;
}

unsigned char* XmlTextBuffer_Append(XmlTextBuffer* buffer, const unsigned char* bytes, int n) {
    if (n < 0)
        return nullptr;
    // The sum is taken in 64 bits so length + n cannot overflow; setHeapStore refuses anything
    // past INT32_MAX.
    if (!reserve(buffer, int64_t(buffer->length) + n))
        return nullptr;
    if (n > 0)
        std::memcpy(buffer->data + buffer->length, bytes, n);
    buffer->length += n;
    return buffer->data;
}

unsigned char* XmlTextBuffer_AppendChar(XmlTextBuffer* buffer, unsigned char c) {
    return XmlTextBuffer_Append(buffer, &c, 1);
}

int XmlTextBuffer_SetLength(XmlTextBuffer* buffer, int n) {
    if (n < 0)
        return 0;
    if (buffer->inlineUsed) {
        buffer->data = buffer->inlineStore;
        if (n > kInlineSize)
            return 0;
        buffer->length = n;
        return 1;
    }
    // The heap store is always resized to n rounded up, even when shrinking: n 0 leaves one block.
    if (!setHeapStore(buffer, roundToBlock(n, blockOf(buffer))))
        return 0;
    buffer->length = n;
    return 1;
}

int XmlTextBuffer_Clear(XmlTextBuffer* buffer, int keep) {
    // A store larger than keep shrinks through SetLength, whose secret path wipes the old store.
    if (buffer->inlineUsed || buffer->capacity > keep)
        return XmlTextBuffer_SetLength(buffer, 0);
    if (buffer->secret)
        PlatformSecure::wipe(buffer->data, static_cast<size_t>(buffer->length));
    buffer->length = 0;
    return 1;
}

unsigned char* XmlTextBuffer_Terminate(XmlTextBuffer* buffer) {
    // Inline text of exactly 128 bytes has no room for the NUL and moves to a 256-byte heap store.
    if (!reserve(buffer, int64_t(buffer->length) + 1))
        return nullptr;
    buffer->data[buffer->length] = 0;
    return buffer->data;
}

void XmlTextBuffer_MarkSecret(XmlTextBuffer* buffer) {
    buffer->secret = 1;
}

void XmlTextBuffer_Free(XmlTextBuffer* buffer) {
    if (buffer->secret) {
        // The inline store is wiped even when the heap is in use, because text leaving it was
        // copied, not cleared.
        PlatformSecure::wipe(buffer->inlineStore, sizeof buffer->inlineStore);
        if (!buffer->inlineUsed)
            PlatformSecure::wipe(buffer->data, static_cast<size_t>(buffer->capacity));
    }
    if (!buffer->inlineUsed)
        std::free(buffer->data);
    buffer->inlineUsed = 1;
    buffer->data = buffer->inlineStore;
    buffer->length = 0;
    buffer->capacity = 0;
}
