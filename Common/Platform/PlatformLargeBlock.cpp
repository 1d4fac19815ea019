#include "PlatformLargeBlock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
#if defined(__linux__)
size_t pageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

size_t mappedLength(size_t n) {
    return (n + pageSize() - 1) & ~(pageSize() - 1);
}
#endif
} // namespace

void* PlatformLargeBlock::allocate(size_t n) {
    return n >= kMapped ? allocateMapped(n) : n == 0 ? nullptr : std::malloc(n);
}

void* PlatformLargeBlock::allocateMapped(size_t n) {
    if (n == 0 || n > SIZE_MAX / 2)
        return nullptr;
#if defined(__linux__)
    void* base = mmap(nullptr, mappedLength(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
#else
    return std::malloc(n);
#endif
}

void PlatformLargeBlock::releaseMapped(void* p, size_t n) {
    if (!p)
        return;
#if defined(__linux__)
    munmap(p, mappedLength(n));
#else
    (void)n;
    std::free(p);
#endif
}

void PlatformLargeBlock::makePresent(void* p, size_t n) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // The whole small pages inside [p, p + n).
    const uintptr_t page = pageSize();
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    // Fails harmlessly on kernels without it (before 5.14).
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

void PlatformLargeBlock::release(void* p, size_t n) {
    if (!p)
        return;
    if (n >= kMapped)
        releaseMapped(p, n);
    else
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
