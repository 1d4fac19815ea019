#pragma once
#include <cstddef>
#include <cstdint>

// Fresh heap pages for a loop that makes many small records. A first touch
// of a page is dear on some machines (microseconds in some virtual
// machines), and such a loop touches one fresh page after another.
// - Told how much it will make, it has the C library's heap grow by that much
//   at once (what is expected past 30 MiB is asked for when the room before
//   is used up). Asking raises the C library's threshold for blocks mapped
//   apart to that size, as giving back any such block does.
// - prefault(), called now and then, makes the pages the heap grew by since
//   the last call present in one system call each time, but for the room
//   asked for ahead: readyAfter(), called after every record, makes that
//   present a step at a time just ahead of the records.
// The pages are the heap's own and their contents do not change. No large
// pages are asked for: in a virtual machine that hands free memory back to
// its host, the first touch of a large page costs some milliseconds, several
// times what its 512 small pages cost made present in one call. Where this
// cannot be done (another system or C library, another heap) it does nothing.
class PlatformHeapGrowth {
public:
    static constexpr size_t kLeast = size_t(2) << 20;

    // expected: about how many bytes of small blocks will be made; under
    // kLeast nothing is asked for ahead. step: the most asked for at once
    // (not under kLeast); the rest is asked for as the room before is used
    // up, so that a forecast that proves high costs no more than a step of
    // room made present and never filled.
    explicit PlatformHeapGrowth(size_t expected = 0, size_t step = SIZE_MAX);
    // Makes the pages between the heap's end last noted and its end now
    // present, except the room asked for ahead, and notes the new end.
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
    void reserve(size_t expected);

    size_t m_step = SIZE_MAX;
    size_t m_remaining = 0;
    uintptr_t m_end = 0;
    uintptr_t m_roomFrom = 0; // the room last asked for ahead
    uintptr_t m_roomTo = 0;
    uintptr_t m_readyFrom = 0; // the block readyAfter last readied after
    uintptr_t m_readied = 0;   // the end of the pages it readied
};
