#include "PlatformHeapGrowth.h"

#include <cstdlib>
#include <utility>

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

PlatformHeapGrowth::PlatformHeapGrowth(size_t expected, size_t step) : m_step(step < kLarge ? kLarge : step) {
#if defined(QV_HEAP_GROWTH)
    m_end = heapEnd();
    if (m_end != 0)
        reserve(expected, true);
#else
    (void)expected;
#endif
}

PlatformHeapGrowth::~PlatformHeapGrowth() {
    std::free(m_filler);
}

PlatformHeapGrowth::PlatformHeapGrowth(PlatformHeapGrowth&& other) noexcept {
    *this = std::move(other);
}

PlatformHeapGrowth& PlatformHeapGrowth::operator=(PlatformHeapGrowth&& other) noexcept {
    if (this != &other) {
        std::free(m_filler);
        m_step = other.m_step;
        m_remaining = other.m_remaining;
        m_end = other.m_end;
        m_largeFrom = other.m_largeFrom;
        m_largeTo = other.m_largeTo;
        m_filler = std::exchange(other.m_filler, nullptr);
        m_readyFrom = other.m_readyFrom;
        m_readied = other.m_readied;
    }
    return *this;
}

void PlatformHeapGrowth::reserve(size_t expected, bool align) {
#if defined(QV_HEAP_GROWTH)
    // The C library raises its threshold only for blocks up to 32 MiB.
    constexpr size_t kMost = size_t(30) << 20;
    // Large pages are only asked for on the whole 2 MiB parts inside the
    // room, which the blocks will surely fill (a large page is held whole
    // once touched).
    const size_t most = m_step < kMost ? m_step : kMost;
    const size_t n = expected < most ? expected : most;
    m_remaining = expected - n;
    if (n < kLarge)
        return;
    // Room for a filler up to the next 2 MiB boundary too (see below), where
    // the room holds a whole large page past it.
    const size_t pad = align && n >= kLarge + 65536 && n + kLarge <= kMost ? kLarge : 0;
    // glibc: a block of n from a mapping of its own, given back, raises the
    // size below which blocks come from the heap to n; a block a little
    // smaller then grows the heap by about n at once, and given back it stays
    // there as free room for the small blocks to come. Called through
    // volatile pointers: the compiler may drop a block freed unused.
    static void* (*volatile heapAllocate)(size_t) = std::malloc;
    static void (*volatile heapFree)(void*) = std::free;
    heapFree(heapAllocate(n + pad));
    void* room = heapAllocate(n - 65536 + pad);
    if (!room)
        return;
    const uintptr_t from = reinterpret_cast<uintptr_t>(room);
    const uintptr_t end = heapEnd();
    heapFree(room);
    if (from + (n - 65536 + pad) > end) // mapped apart: the heap did not take it
        return;
    // The blocks to come are cut from the room in order, from its start. A
    // block up to the first 2 MiB boundary, never touched (so it takes no
    // memory) and given back with this object, has them start there
    // instead, so that the room's first whole large page is filled whatever
    // the heap's alignment. It is not made present either.
    uintptr_t first = from;
    const uintptr_t boundary = (from + kLarge - 1) & ~uintptr_t(kLarge - 1);
    if (pad != 0 && boundary - from >= 4096) {
        void* filler = heapAllocate(boundary - from - sizeof(size_t));
        if (filler == room) {
            m_filler = filler;
            first = boundary;
            m_end = boundary;
        } else {
            heapFree(filler);
        }
    }
    // Whole large pages from the first 2 MiB boundary on; what lies before it
    // is made present by prefault, what lies after the last whole one is
    // left to fault as it is used.
    const uintptr_t filled = first + n - 65536;
    const uintptr_t start = (first + kLarge - 1) & ~uintptr_t(kLarge - 1);
    const uintptr_t stop = filled & ~uintptr_t(kLarge - 1);
    if (stop > start && madvise(reinterpret_cast<void*>(start), stop - start, MADV_HUGEPAGE) == 0) {
        m_largeFrom = start;
        m_largeTo = end;
        // Past the last whole large page, what the blocks fill is made
        // present now.
        if (pad != 0)
            populate(stop, filled);
    } else if (pad != 0) {
        // No large page after all: the filler's room past what the blocks
        // fill is not made present either.
        m_largeFrom = filled;
        m_largeTo = end;
    }
#else
    (void)expected;
    (void)align;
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
            reserve(m_remaining, false);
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
