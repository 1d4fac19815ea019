#pragma once
#include <cstddef>
#include <cstdint>

// Fresh pages for a second thread that makes many small blocks. The C
// library gives such a thread a heap of its own, which grows by what each
// block needs, one page at a time: a system call and a page fault per page.
// readyAhead(), called after each record with a block just made, has the
// heap grow by kStep at once when the blocks come near the end of what was
// readied, and makes those pages present in one call. The pages are the
// heap's own and their contents do not change; at most kStep + kLow bytes
// are readied ahead of the blocks. Where the heap does not behave so
// (another C library or allocator, a block from elsewhere) it stops.
class PlatformThreadHeapGrowth {
public:
    static constexpr size_t kStep = size_t(64) << 10;
    static constexpr size_t kLow = size_t(16) << 10;

    // recent: a block this thread made since the last call.
    void readyAhead(const void* recent);
    // Whether it gave up (the heap is not one it can ready).
    bool stopped() const { return m_stopped; }

private:
    uintptr_t m_frontier = 0; // the highest block seen
    uintptr_t m_readied = 0;  // the end of the pages readied
    bool m_stopped = false;
};
