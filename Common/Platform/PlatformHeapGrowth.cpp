#include "PlatformHeapGrowth.h"

#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <sys/mman.h>
#include <unistd.h>
#if defined(MADV_POPULATE_WRITE)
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

PlatformHeapGrowth::PlatformHeapGrowth(size_t expected, size_t step) : m_step(step < kLeast ? kLeast : step) {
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
    const size_t most = m_step < kMost ? m_step : kMost;
    const size_t n = expected < most ? expected : most;
    m_remaining = expected - n;
    if (n < kLeast)
        return;
    // glibc: a block of n from a mapping of its own, given back, raises the
    // size below which blocks come from the heap to n; a block a little
    // smaller then grows the heap by about n at once, and given back it stays
    // there as free room for the small blocks to come. Called through
    // volatile pointers: the compiler may drop a block freed unused.
    static void* (*volatile heapAllocate)(size_t) = std::malloc;
    static void (*volatile heapFree)(void*) = std::free;
    const uintptr_t before = heapEnd();
    heapFree(heapAllocate(n));
    void* room = heapAllocate(n - 65536);
    if (!room)
        return;
    const uintptr_t from = reinterpret_cast<uintptr_t>(room);
    const uintptr_t end = heapEnd();
    heapFree(room);
    if (from + (n - 65536) > end) // mapped apart: the heap did not take it
        return;
    m_roomFrom = before;
    m_roomTo = end;
#else
    (void)expected;
#endif
}

void PlatformHeapGrowth::prefault() {
#if defined(QV_HEAP_GROWTH)
    const uintptr_t end = heapEnd();
    if (m_end != 0 && end > m_end) {
        // Not the room asked for: readyAfter makes it present as the blocks
        // fill it, so that what a forecast too high leaves unfilled is never
        // touched.
        if (m_roomTo > m_roomFrom && m_end < m_roomTo && end > m_roomFrom) {
            populate(m_end, m_roomFrom);
            populate(m_roomTo, end);
        } else {
            populate(m_end, end);
        }
        // The room asked for is used up: the next part of what is expected.
        if (m_roomTo != 0 && end > m_roomTo && m_remaining >= kLeast) {
            m_roomFrom = m_roomTo = 0;
            reserve(m_remaining);
        }
    }
    m_end = end;
#endif
}

void PlatformHeapGrowth::readyAfter(const void* recent) {
    prefault();
#if defined(QV_HEAP_GROWTH)
    const uintptr_t at = reinterpret_cast<uintptr_t>(recent);
    const uintptr_t end = heapEnd();
    // Only blocks of this heap (not of a mapping of their own, nor of a
    // second thread's heap), and only pages inside it: they are its own and
    // their contents do not change. The blocks follow the recent one, which
    // need not be the highest: free room lower down is filled first.
    if (at == 0 || at >= end || (at >= m_readyFrom && at + kLow <= m_readied))
        return;
    const uintptr_t from = at >= m_readyFrom && at < m_readied ? m_readied : at;
    const uintptr_t to = at + kStep < end ? at + kStep : end;
    populate(from, to);
    m_readyFrom = at;
    m_readied = to;
#else
    (void)recent;
#endif
}
