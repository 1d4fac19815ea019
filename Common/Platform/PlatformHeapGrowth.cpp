#include "PlatformHeapGrowth.h"

#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <sys/mman.h>
#include <unistd.h>
#if defined(MADV_POPULATE_WRITE) && defined(MADV_HUGEPAGE)
#define QV_HEAP_GROWTH 1
#endif
#endif

namespace {
#if defined(QV_HEAP_GROWTH)
uintptr_t heapEnd() {
    void* end = sbrk(0); // no system call: the C library keeps the value
    return end == reinterpret_cast<void*>(-1) ? 0 : reinterpret_cast<uintptr_t>(end);
}

void populate(uintptr_t from, uintptr_t to) {
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    from &= ~(page - 1);
    // Fails harmlessly on kernels without it (before 5.14) or when the heap
    // shrank meanwhile.
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}
#endif
} // namespace

PlatformHeapGrowth::PlatformHeapGrowth(size_t expected) {
#if defined(QV_HEAP_GROWTH)
    m_end = heapEnd();
    if (m_end != 0)
        reserve(expected);
#else
    (void)expected;
#endif
}

void PlatformHeapGrowth::reserve(size_t expected) {
#if defined(QV_HEAP_GROWTH)
    // The C library raises its threshold only for blocks up to 32 MiB.
    constexpr size_t kMost = size_t(30) << 20;
    // Large pages are only asked for on the whole 2 MiB parts inside the
    // room, which the blocks will surely fill (a large page is held whole
    // once touched).
    const size_t n = expected < kMost ? expected : kMost;
    m_remaining = expected - n;
    if (n < kLarge)
        return;
    // glibc: a block of n from a mapping of its own, given back, raises the
    // size below which blocks come from the heap to n; a block a little
    // smaller then grows the heap by about n at once, and given back it stays
    // there as free room for the small blocks to come. Called through
    // volatile pointers: the compiler may drop a block freed unused.
    static void* (*volatile heapAllocate)(size_t) = std::malloc;
    static void (*volatile heapFree)(void*) = std::free;
    heapFree(heapAllocate(n));
    void* room = heapAllocate(n - 65536);
    if (!room)
        return;
    const uintptr_t from = reinterpret_cast<uintptr_t>(room);
    const uintptr_t end = heapEnd();
    heapFree(room);
    if (from + (n - 65536) > end) // mapped apart: the heap did not take it
        return;
    // Whole large pages from the first 2 MiB boundary on; what lies before it
    // is made present by prefault, what lies after the last whole one is
    // left to fault as it is used.
    const uintptr_t start = (from + kLarge - 1) & ~uintptr_t(kLarge - 1);
    const uintptr_t stop = (from + n - 65536) & ~uintptr_t(kLarge - 1);
    if (stop > start && madvise(reinterpret_cast<void*>(start), stop - start, MADV_HUGEPAGE) == 0) {
        m_largeFrom = start;
        m_largeTo = end;
    }
#else
    (void)expected;
#endif
}

void PlatformHeapGrowth::prefault() {
#if defined(QV_HEAP_GROWTH)
    const uintptr_t end = heapEnd();
    if (m_end != 0 && end > m_end) {
        if (m_largeTo > m_largeFrom && m_end < m_largeTo && end > m_largeFrom) {
            populate(m_end, m_largeFrom);
            populate(m_largeTo, end);
        } else {
            populate(m_end, end);
        }
        // The room asked for is used up: the next part of what is expected.
        if (m_largeTo != 0 && end > m_largeTo && m_remaining >= kLarge) {
            m_largeFrom = m_largeTo = 0;
            reserve(m_remaining);
        }
    }
    m_end = end;
#endif
}
