#include "PlatformLargeBlock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
#if defined(__linux__) && (defined(MADV_HUGEPAGE) || defined(MADV_POPULATE_WRITE))
// The whole units (a power of two bytes) inside [p, p + n): false when none.
bool wholeUnits(const void* p, size_t n, uintptr_t unit, uintptr_t& from, uintptr_t& to) {
    from = (reinterpret_cast<uintptr_t>(p) + unit - 1) & ~(unit - 1);
    to = (reinterpret_cast<uintptr_t>(p) + n) & ~(unit - 1);
    return to > from;
}
#endif
#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr size_t kLarge = size_t(2) << 20;

// Whole small pages: the kernel backs each whole 2 MiB of the block with a
// large page and the rest with small ones, so a block a little over a large
// page does not hold a second one in memory.
size_t mappedLength(size_t n) {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) & ~(page - 1);
}
#endif
} // namespace

void* PlatformLargeBlock::allocate(size_t n, bool largePages) {
    if (n == 0)
        return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (n >= kMapped) {
        if (n > SIZE_MAX / 2)
            return nullptr;
        // Map one large page more than needed, then give back what lies
        // before the first 2 MiB boundary and after the block.
        const size_t length = mappedLength(n);
        void* base =
            mmap(nullptr, length + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return nullptr;
        const auto start = reinterpret_cast<uintptr_t>(base);
        const uintptr_t aligned = (start + kLarge - 1) & ~uintptr_t(kLarge - 1);
        if (aligned > start)
            munmap(base, aligned - start);
        if (const size_t tail = start + length + kLarge - (aligned + length))
            munmap(reinterpret_cast<void*>(aligned + length), tail);
        if (largePages)
            madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
        return reinterpret_cast<void*>(aligned);
    }
#endif
    return std::malloc(n);
}

void PlatformLargeBlock::useLargePages(void* p, size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    uintptr_t from = 0, to = 0;
    if (wholeUnits(p, n, kLarge, from, to))
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

void PlatformLargeBlock::makePresent(void* p, size_t n) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t from = 0, to = 0;
    // Fails harmlessly on kernels without it (before 5.14).
    if (wholeUnits(p, n, page, from, to))
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

void PlatformLargeBlock::release(void* p, size_t n) {
    if (!p)
        return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (n >= kMapped) {
        munmap(p, mappedLength(n));
        return;
    }
#endif
    std::free(p);
}

void* PlatformLargeBlock::reallocate(void* p, size_t oldSize, size_t newSize) {
    if (!p)
        return allocate(newSize);
    if (newSize == 0)
        return nullptr;
    if (oldSize < kMapped && newSize < kMapped)
        return std::realloc(p, newSize);
    void* grown = allocate(newSize);
    if (!grown)
        return nullptr;
    std::memcpy(grown, p, oldSize < newSize ? oldSize : newSize);
    release(p, oldSize);
    return grown;
}
