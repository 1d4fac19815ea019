#pragma once
// Many small byte strings that live as long as the records holding them (the
// cipher texts of locked items read from an archive): copied one after the
// other into blocks that never move, each string viewed by a DLBuffer that
// keeps its block alive. One allocation per block instead of two per string.
// Every block is mapped (PlatformLargeBlock), and after the first few
// hundred KiB they are small (kLargeBlock): a block is given back to the
// system as soon as the last string in it goes, so the memory of strings given up one after
// the other (the cipher texts of items as they are unlocked) goes as they
// do. Their pages are made present a little ahead of the bytes in one call
// each, rather than faulted one by one.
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
    // Starts afresh: what was added stays alive in the buffers viewing it.
    void clear();

    // The first blocks double from kFirstBlock up to kSmallPart in all; the
    // blocks after them are kLargeBlock.
    static constexpr size_t kFirstBlock = size_t(64) << 10;
    static constexpr size_t kSmallPart = size_t(512) << 10;
    static constexpr size_t kLargeBlock = size_t(256) << 10;
    // How far ahead of the bytes a mapped block's pages are made present.
    static constexpr size_t kAhead = size_t(64) << 10;

private:
    DLSharedBytes* m_block = nullptr; // the block being filled, one reference
    size_t m_used = 0;
    size_t m_present = 0; // the block's bytes up to here were made present
    size_t m_total = 0;   // bytes of all blocks made since the last clear
};
