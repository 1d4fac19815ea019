#pragma once
#include <cstddef>
#include <cstdint>

// Fresh heap pages for a loop that makes many small records. A first touch
// of a page is dear on some machines (tens of microseconds in some virtual
// machines), and such a loop touches one fresh page after another.
// - Told how much it will make, it has the C library's heap grow by that much
//   at once and asks for large pages on the new part, which is then touched
//   in one fault per 2 MiB instead of 512.
// - prefault(), called now and then (every record), makes the pages the heap
//   grew by since the last call present in one system call each time.
// The pages are the heap's own and their contents do not change. Large pages
// are asked for only where the blocks expected will fill them (a large page is
// held whole once touched); what is expected past 30 MiB is asked for when the
// room before is used up. Asking raises the C library's threshold for blocks
// mapped apart to that size, as giving back any such block does. Where this
// cannot be done (another system or C library, another heap) it does nothing.
class PlatformHeapGrowth {
public:
    static constexpr size_t kLarge = size_t(2) << 20;

    // expected: about how many bytes of small blocks will be made; under
    // kLarge nothing is asked for ahead. step: the most asked for at once
    // (not under kLarge); the rest is asked for as the room before is used
    // up, so that a forecast that proves high costs no more than a step of
    // room made present and never filled.
    explicit PlatformHeapGrowth(size_t expected = 0, size_t step = SIZE_MAX);
    // Gives back the block that aligned the room (see reserve).
    ~PlatformHeapGrowth();
    PlatformHeapGrowth(PlatformHeapGrowth&& other) noexcept;
    PlatformHeapGrowth& operator=(PlatformHeapGrowth&& other) noexcept;
    PlatformHeapGrowth(const PlatformHeapGrowth&) = delete;
    PlatformHeapGrowth& operator=(const PlatformHeapGrowth&) = delete;
    // Makes the pages between the heap's end last noted and its end now
    // present, except the part given large pages, and notes the new end.
    void prefault();
    // For blocks made one after the other: prefault, then, when recent (a
    // block just made) lies inside the heap and fewer than kLow bytes after
    // it were readied, makes the kStep bytes after it present in one call.
    // Blocks are cut in order from free room left inside the heap too (room
    // an earlier loop asked for and did not fill), which prefault does not
    // reach.
    void readyAfter(const void* recent);
    static constexpr size_t kStep = size_t(128) << 10;
    static constexpr size_t kLow = size_t(32) << 10;

private:
    // align: the first room may start the blocks at a 2 MiB boundary.
    void reserve(size_t expected, bool align);

    size_t m_step = SIZE_MAX;
    size_t m_remaining = 0;
    uintptr_t m_end = 0;
    uintptr_t m_largeFrom = 0;
    uintptr_t m_largeTo = 0;
    void* m_filler = nullptr;  // untouched, up to the room's first boundary
    uintptr_t m_readyFrom = 0; // the block readyAfter last readied after
    uintptr_t m_readied = 0;   // the end of the pages it readied
};
