#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

// Memory for large byte blocks that are filled once (a document being built,
// a compressed stream). Below kMapped it comes from the C library's heap; from
// there on (Linux) it is mapped apart, and given back whole when released.
// No large pages are asked for: in a virtual machine that hands free memory
// back to its host, the first touch of a large page costs some milliseconds
// (the host backs its 2 MiB afresh), several times what its 512 small pages
// cost, and a large page is held whole once touched. A part about to be
// filled is better made present in one call (makePresent). Nothing is zeroed
// on the way: not for secrets.
class PlatformLargeBlock {
public:
    static constexpr size_t kMapped = size_t(4) << 20;

    // n bytes, or null. n = 0 gives null.
    static void* allocate(size_t n);
    // n bytes mapped apart whatever their size (where the system can), so
    // that releaseMapped gives them back at once; null for n = 0 or no memory.
    static void* allocateMapped(size_t n);
    static void releaseMapped(void* p, size_t n);
    // Makes the whole small pages of [p, p + n) of a mapped block present in
    // one call, as if they had been written (their contents do not change),
    // for a part about to be filled.
    static void makePresent(void* p, size_t n);
    // p and n as allocate gave and was asked.
    static void release(void* p, size_t n);
    // A block of newSize (> 0) bytes holding the first min(oldSize, newSize)
    // bytes of p, which is released; null (p kept) when there is no memory.
    static void* reallocate(void* p, size_t oldSize, size_t newSize);
};

// A standard allocator over PlatformLargeBlock, for containers of bytes.
template <class T> struct PlatformLargeBlockAllocator {
    using value_type = T;
    PlatformLargeBlockAllocator() = default;
    template <class U> PlatformLargeBlockAllocator(const PlatformLargeBlockAllocator<U>&) {}
    T* allocate(size_t n) {
        void* p = n <= SIZE_MAX / sizeof(T) ? PlatformLargeBlock::allocate(n * sizeof(T)) : nullptr;
        if (!p && n > 0)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) { PlatformLargeBlock::release(p, n * sizeof(T)); }
    template <class U> bool operator==(const PlatformLargeBlockAllocator<U>&) const { return true; }
};
