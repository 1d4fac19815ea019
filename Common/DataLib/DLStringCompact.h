#pragma once
// A text as an item keeps its values. When every unit of a non-empty text is
// below 256 (plain ASCII and Latin-1, nearly every text a user types) it is
// held narrow, one byte per unit: half the memory of its UTF-16 value. Any
// other text (and an empty or null one) is held as the UTF-16 value itself.
// A narrow text gives its UTF-16 value to whoever asks for it (toString): a
// new value each time, secret when the text is.
//
// Copies share one block, and several narrow texts may lie in one block
// (DLStringPack): the block goes when the last text in it goes. A secret
// narrow block is zeroed before it is freed, as a secret DLString is.
#include "DLString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

class DLStringCompact {
public:
    DLStringCompact() = default;
    // The text narrowed when it can be (a new block, secret when the text
    // is), else shared as it is. May throw bad_alloc.
    explicit DLStringCompact(const DLString& text);
    DLStringCompact(const DLStringCompact& other) noexcept
        : m_block(other.m_block), m_length(other.m_length), m_end(other.m_end) {
        if (m_block)
            ++refs();
    }
    DLStringCompact(DLStringCompact&& other) noexcept
        : m_block(other.m_block), m_length(other.m_length), m_end(other.m_end) {
        other.m_block = 0;
        other.m_length = 0;
        other.m_end = 0;
    }
    DLStringCompact& operator=(const DLStringCompact& other) noexcept {
        DLStringCompact copy(other);
        swap(copy);
        return *this;
    }
    DLStringCompact& operator=(DLStringCompact&& other) noexcept {
        DLStringCompact moved(static_cast<DLStringCompact&&>(other));
        swap(moved);
        return *this;
    }
    ~DLStringCompact() { release(); }

    // The text as a UTF-16 value: a wide text shares its value; a narrow one
    // is widened into a new value, secret when the text is. May throw
    // bad_alloc.
    DLString toString() const;
    // The same text, secret: this one when it is secret or empty, else a
    // secret copy of the same form. May throw bad_alloc.
    DLStringCompact toSecret() const;

    bool isNull() const { return m_block == 0; }
    bool isNarrow() const { return (m_block & kNarrowTag) != 0; }
    bool isSecret() const;
    int getLength() const { return m_length; }
    // Unit i (0 <= i < getLength()).
    char16_t unitAt(int i) const {
        return isNarrow() ? char16_t(narrowUnits()[i]) : reinterpret_cast<const char16_t*>(wideUnits())[i];
    }
    // Where the text's units lie in memory (null for a null text).
    const void* address() const { return isNarrow() ? static_cast<const void*>(narrowUnits()) : wideUnits(); }
    // DLString::findNoCase on the text, without widening a narrow one.
    int findNoCase(const DLString& needle, int start = 0) const;
    void release() noexcept;

private:
    friend class DLStringPack;
    static constexpr uintptr_t kNarrowTag = 1;
    static constexpr uint32_t kSecret = 0x80000000u;
    // A narrow block: a header as a DLString's block has (references, then
    // length | kSecret), then one byte per unit. The texts in it lie one
    // after the other, without terminators.
    struct NarrowBlock {
        uint32_t refs;
        uint32_t bits;
        unsigned char units[1];
    };
    // A narrow block of length units, one reference. May throw bad_alloc.
    static NarrowBlock* allocateNarrow(int length, bool secret);
    // Takes over one reference to a narrow block whose units [end - length,
    // end) are this text.
    void adoptNarrow(NarrowBlock* block, int length, int end) {
        m_block = reinterpret_cast<uintptr_t>(block) | kNarrowTag;
        m_length = length;
        m_end = end;
    }
    // The text held wide as it is, sharing its block.
    static DLStringCompact shared(const DLString& text);
    // Unit by unit between the two forms, in loops the compiler can run many
    // units at a time: the two ranges never overlap.
    static void copyWidened(char16_t* __restrict out, const unsigned char* __restrict in, size_t n) {
        for (size_t i = 0; i < n; ++i)
            out[i] = in[i];
    }
    static void copyNarrowed(unsigned char* __restrict out, const char16_t* __restrict in, size_t n) {
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(in[i]);
    }
    NarrowBlock* narrowBlock() const { return reinterpret_cast<NarrowBlock*>(m_block & ~kNarrowTag); }
    DLString::Block* wideBlock() const { return reinterpret_cast<DLString::Block*>(m_block); }
    uint32_t& refs() const;
    const unsigned char* narrowUnits() const { return narrowBlock()->units + (m_end - m_length); }
    const void* wideUnits() const;
    void swap(DLStringCompact& other) noexcept {
        std::swap(m_block, other.m_block);
        std::swap(m_length, other.m_length);
        std::swap(m_end, other.m_end);
    }

    uintptr_t m_block = 0; // DLString's block, or a NarrowBlock with kNarrowTag
    int m_length = 0;
    int m_end = 0; // wide: the terminator's index; narrow: the end of the units
};
