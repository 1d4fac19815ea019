#include "DLStringArena.h"

#include "DLUtf.h"

#include <string>

namespace {
// 4 KiB blocks; a text over an eighth of one gets a block of its own, so at
// most that much of a block is left unused when the next text does not fit.
constexpr int kBlockUnits = 2040; // with the 8-byte header and malloc's 8 bytes, 4 KiB
constexpr int kLongest = kBlockUnits / 8;
} // namespace

void DLStringArena::letGo() {
    if (m_block && --m_block->refs == 0)
        DLString::destroy(m_block);
    m_block = nullptr;
    m_used = 0;
}

template <class Fill> DLString DLStringArena::place(int length, Fill&& fill) {
    if (!m_block || m_used + length + 1 > kBlockUnits) {
        DLString::Block* block = DLString::allocate(kBlockUnits - 1);
        letGo();
        m_block = block; // the arena's own hold, until it lets go
    }
    fill(m_block->chars + m_used);
    m_block->chars[m_used + length] = 0;
    ++m_block->refs;
    DLString text;
    text.adopt(m_block, length, m_used + length);
    m_used += length + 1;
    return text;
}

DLString DLStringArena::fromUtf8(std::string_view bytes) {
    if (bytes.empty())
        return {};
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    if (any < 0x80) {
        if (bytes.size() > static_cast<size_t>(kLongest))
            return DLString::fromUtf8(bytes);
        // Plain ASCII, the common case, is the same units without a conversion.
        return place(static_cast<int>(bytes.size()), [&](char16_t* out) {
            for (const char c : bytes)
                *out++ = static_cast<unsigned char>(c);
        });
    }
    const std::u16string units = DLUtf::utf8ToUtf16(bytes);
    if (units.empty() || units.size() > static_cast<size_t>(kLongest))
        return DLString::fromUtf16(units);
    return place(static_cast<int>(units.size()), [&](char16_t* out) { units.copy(out, units.size()); });
}
