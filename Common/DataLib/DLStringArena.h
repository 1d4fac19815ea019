#pragma once
// Short texts made one after another on one thread (the names an archive is
// read with) laid out side by side in shared DLString blocks of 4 KiB, each
// with its own terminator: a name then costs its units and terminator, not a
// block of its own with a header, the allocator's overhead and rounding.
// Each text is still a value of its own; a block goes when its last text goes.
// The price: a name that is changed or deleted keeps its block until the
// other names in it go. Not for secrets (a shared block is never zeroed), and
// the texts of one block must not be copied on two threads at once.
#include "DLString.h"

#include <string_view>

class DLStringArena {
public:
    DLStringArena() = default;
    DLStringArena(const DLStringArena&) = delete;
    DLStringArena& operator=(const DLStringArena&) = delete;
    ~DLStringArena() { letGo(); }

    // The text DLString::fromUtf8 gives; a long one gets a block of its own.
    DLString fromUtf8(std::string_view bytes);
    // The block being filled goes when its texts go; the next text starts a new one.
    void letGo();

private:
    template <class Fill> DLString place(int length, Fill&& fill);

    DLString::Block* m_block = nullptr;
    int m_used = 0;
};
