#pragma once
// Many small byte strings that live as long as the records holding them (the
// cipher texts of locked items read from an archive): copied one after the
// other into blocks that never move, each string viewed by a DLBuffer that
// keeps its block alive. One allocation per block instead of two per string,
// and from the first few hundred KiB on the blocks are mapped, where large
// pages can be had (PlatformLargeBlock): a page fault is dear on some
// machines, and a large page takes one where small pages take 512. But a
// large page is held whole once touched, so the store asks for one only on
// a 2 MiB part that the bytes still to come will surely fill, as forecast
// from how far their source has come (followSource). Parts it is not sure
// of, and every part without a source to follow, get small pages, made
// present a little ahead of the bytes in one call each, and what is never
// filled past that is never touched: the memory held follows the bytes.
#include "DLBuffer.h"
#include "DLSharedBytes.h"

#include <cstddef>
#include <memory>

class DLByteStore {
public:
    DLByteStore() = default;
    ~DLByteStore() { clear(); }
    DLByteStore(const DLByteStore&) = delete;
    DLByteStore& operator=(const DLByteStore&) = delete;

    // A view of a copy of the n bytes (an empty buffer for n <= 0); may throw
    // bad_alloc.
    DLBuffer add(const void* bytes, int n);
    // For bytes made in place: room for n > 0 bytes at the store's end
    // (valid until the next call), then keep(k) adds its first k <= n bytes
    // and answers their block with a reference for the caller (null for
    // k <= 0, and nothing is added); offsetOf gives where in it the room
    // lies. room may throw bad_alloc.
    unsigned char* room(size_t n);
    size_t offsetOf(const unsigned char* at) const { return static_cast<size_t>(at - m_block->bytes()); }
    DLSharedBytes* keep(size_t k);
    // The source of what is added has read *done of about total bytes so
    // far (done null: no source; total 0: unknown). *done is read whenever
    // the store is about to touch a fresh part of a block.
    void followSource(const size_t* done, size_t total) {
        m_sourceDone = done;
        m_sourceTotal = total;
    }
    // Starts afresh: what was added stays alive in the buffers viewing it.
    void clear();

    // The first blocks double from kFirstBlock up to kSmallPart in all; the
    // blocks after them (kLargeBlock) are mapped with large pages.
    static constexpr size_t kFirstBlock = size_t(64) << 10;
    static constexpr size_t kSmallPart = size_t(512) << 10;
    static constexpr size_t kLargeBlock = size_t(4) << 20;
    // How far ahead of the bytes a mapped block's pages are made present.
    static constexpr size_t kAhead = size_t(64) << 10;

private:
    // Asks for large pages on the parts of a mapped block from m_decided up
    // to where `end` lies that the forecast says will be filled.
    void decideParts(size_t end);

    DLSharedBytes* m_block = nullptr; // the block being filled, one reference
    size_t m_used = 0;
    size_t m_decided = 0; // the block's bytes up to here have their pages chosen
    size_t m_present = 0; // and up to here were made present
    size_t m_total = 0;   // bytes of all blocks made since the last clear
    size_t m_kept = 0;    // bytes added since the last clear
    const size_t* m_sourceDone = nullptr;
    size_t m_sourceTotal = 0;
};
