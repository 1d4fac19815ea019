#pragma once
// Many small byte strings that live as long as the records holding them (the
// cipher texts of locked items read from an archive): copied one after the
// other into blocks that never move, each string viewed by a DLBuffer that
// keeps its block alive. One allocation per block instead of two per string,
// and from the first few hundred KiB on the blocks are large enough for large
// pages (PlatformLargeBlock): a page fault is dear on some machines, and a
// large page takes one where small pages take 512.
#include "DLBuffer.h"

#include <cstddef>
#include <memory>

class DLByteStore {
public:
    DLByteStore() = default;
    DLByteStore(const DLByteStore&) = delete;
    DLByteStore& operator=(const DLByteStore&) = delete;

    // A view of a copy of the n bytes (an empty buffer for n <= 0); may throw
    // bad_alloc.
    DLBuffer add(const void* bytes, int n);
    // Starts afresh: what was added stays alive in the buffers viewing it.
    void clear();

    // The first blocks double from kFirstBlock up to kSmallPart in all; the
    // blocks after them (kLargeBlock) are mapped with large pages.
    static constexpr size_t kFirstBlock = size_t(64) << 10;
    static constexpr size_t kSmallPart = size_t(512) << 10;
    static constexpr size_t kLargeBlock = size_t(4) << 20;

private:
    struct Block;
    std::shared_ptr<Block> m_block;
    size_t m_used = 0;
    size_t m_total = 0; // bytes of all blocks made since the last clear
};
