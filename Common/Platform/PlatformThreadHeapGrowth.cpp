#include "PlatformThreadHeapGrowth.h"

#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <sys/mman.h>
#include <unistd.h>
#if defined(MADV_POPULATE_WRITE)
#define QV_THREAD_HEAP_GROWTH 1
#endif
#endif

void PlatformThreadHeapGrowth::readyAhead(const void* recent) {
#if defined(QV_THREAD_HEAP_GROWTH)
    const uintptr_t at = reinterpret_cast<uintptr_t>(recent);
    if (at > m_frontier)
        m_frontier = at;
    if (m_stopped || at == 0 || m_readied > m_frontier + kLow)
        return;
    // glibc: a block below its threshold for separate mappings comes from
    // the end of the thread's heap, which grows by it at once; given back,
    // it stays there as free room (a heap is only trimmed past 128 KiB free)
    // and the next small blocks are cut from it in order. Called through
    // volatile pointers: the compiler may drop a block freed unused.
    static void* (*volatile heapAllocate)(size_t) = std::malloc;
    static void (*volatile heapFree)(void*) = std::free;
    void* room = heapAllocate(kStep);
    const uintptr_t from = reinterpret_cast<uintptr_t>(room);
    // Anywhere but just past the blocks made so far, it is not the heap's
    // end: leave the heap to grow as it does.
    if (!room || from <= m_frontier || from - m_frontier > kStep) {
        heapFree(room);
        m_stopped = true;
        return;
    }
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (from + page - 1) & ~(page - 1);
    const uintptr_t last = (from + kStep) & ~(page - 1);
    // Fails harmlessly on kernels without it (before 5.14).
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    heapFree(room);
    m_readied = from + kStep;
#else
    (void)recent;
    m_stopped = true;
#endif
}
