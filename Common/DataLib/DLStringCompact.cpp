/*
 * Implements the compact form of a text: a byte-per-unit block when every unit of a non-empty text
 * is below 256, otherwise a shared reference to the DLString's own block. The low bit of m_block
 * tells the two apart, so refs(), isSecret() and release() read the header through the matching
 * block type. toString widens a narrow text into a new value on each call, and toSecret keeps the
 * form it finds. findNoCase searches the bytes directly, with an SSE2 scan for the needle's first
 * unit when the compiler targets it.
 */
#include "DLStringCompact.h"

#include "PlatformSecure.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
inline char16_t foldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}
} // namespace

DLStringCompact::DLStringCompact(const DLString& text) {
    const int n = text.getLength();
    const char16_t* units = text.getString();
    // narrow starts false for an empty text, so an empty or null text goes to shared and is held
    // as its DLString value.
    bool narrow = n > 0;
    for (int i = 0; narrow && i < n; ++i)
        narrow = units[i] < 0x100;
    if (!narrow) {
        *this = shared(text);
        return;
    }
    NarrowBlock* block = allocateNarrow(n, text.isSecret());
    for (int i = 0; i < n; ++i)
        block->units[i] = static_cast<unsigned char>(units[i]);
    adoptNarrow(block, n, n);
}

DLStringCompact DLStringCompact::shared(const DLString& text) {
    DLStringCompact out;
    if (text.m_block) {
        // The compact value takes its own reference on the DLString block; release later drops it
        // through DLString::destroy.
        ++text.m_block->refs;
        out.m_block = reinterpret_cast<uintptr_t>(text.m_block);
        out.m_length = text.m_length;
        out.m_end = text.m_end;
    }
    return out;
}

DLStringCompact::NarrowBlock* DLStringCompact::allocateNarrow(int length, bool secret) {
    void* memory = ::operator new(offsetof(NarrowBlock, units) + static_cast<size_t>(length));
    auto* block = static_cast<NarrowBlock*>(memory);
    block->refs = 1;
    block->bits = static_cast<uint32_t>(length) | (secret ? kSecret : 0u);
    return block;
}

uint32_t& DLStringCompact::refs() const {
    if (isNarrow())
        return narrowBlock()->refs;
    return wideBlock()->refs;
}

bool DLStringCompact::isSecret() const {
    if (!m_block)
        return false;
    return isNarrow() ? (narrowBlock()->bits & kSecret) != 0 : wideBlock()->isSecret();
}

const void* DLStringCompact::wideUnits() const {
    return m_block ? wideBlock()->chars + (m_end - m_length) : nullptr;
}

void DLStringCompact::release() noexcept {
    if (m_block && --refs() == 0) {
        if (isNarrow()) {
            NarrowBlock* block = narrowBlock();
            // The length is taken with kSecret masked off, so only the block's units are wiped.
            if (block->bits & kSecret)
                PlatformSecure::wipe(block->units, block->bits & ~kSecret);
            ::operator delete(block);
        } else {
            DLString::destroy(wideBlock());
        }
    }
    m_block = 0;
    m_length = 0;
    m_end = 0;
}

DLString DLStringCompact::toString() const {
    DLString out;
    if (!m_block)
        return out;
    if (!isNarrow()) {
        ++wideBlock()->refs;
        out.adopt(wideBlock(), m_length, m_end);
        return out;
    }
    // Not cached: each call allocates and widens again, carrying the secret mark to the new block.
    DLString::Block* block = DLString::allocate(m_length, isSecret());
    copyWidened(block->chars, narrowUnits(), static_cast<size_t>(m_length));
    out.adopt(block, m_length);
    return out;
}

DLStringCompact DLStringCompact::toSecret() const {
    if (!m_block || isSecret())
        return *this;
    // A wide text is made secret by DLString::toSecret, and the result's block is then shared.
    if (!isNarrow())
        return shared(toString().toSecret());
    NarrowBlock* block = allocateNarrow(m_length, true);
    std::memcpy(block->units, narrowUnits(), static_cast<size_t>(m_length));
    DLStringCompact out;
    out.adoptNarrow(block, m_length, m_length);
    return out;
}

int DLStringCompact::findNoCase(const DLString& needle, int start) const {
    if (!isNarrow())
        return toString().findNoCase(needle, start);
    // As DLString::findNoCase: the first place from start where every unit
    // matches with A-Z folded; a needle's unit above 255 matches none.
    const int L = m_length, n = needle.getLength();
    // Example: L=5, n=2, start=4 passes this test, but last is 3, so neither loop runs and the
    // result is -1.
    if (L == 0 || n == 0 || start > L - 1)
        return -1;
    const int from = start < 0 ? 0 : start;
    const unsigned char* hay = narrowUnits();
    const char16_t* units = needle.getString();
    // Only a place whose first unit matches is looked at whole: a byte that
    // folds to the needle's first unit is that unit, or its capital.
    const char16_t first = foldAscii(units[0]);
    // Every byte folds to at most 0xFF, so a first unit above that can match no position.
    if (first > 0xFF)
        return -1;
    const auto rest = [&](int p) {
        int k = 1;
        while (k < n && foldAscii(hay[p + k]) == foldAscii(units[k]))
            ++k;
        return k == n;
    };
    const int last = L - n;
    int p = from;
#if defined(__SSE2__)
    const auto lower = static_cast<char>(first);
    // Only a-z has a capital to match as well; for first 'k', bytes 'k' and 'K' are both
    // candidates.
    const auto upper = static_cast<char>(first >= u'a' && first <= u'z' ? first - 32 : first);
    const __m128i a = _mm_set1_epi8(lower), b = _mm_set1_epi8(upper);
    // L - p >= 16 keeps each 16-byte load inside this text's own units, even when other texts
    // follow it in the block.
    for (; p <= last && L - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + p));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b))));
        for (; mask != 0; mask &= mask - 1) {
            // ctz picks the earliest candidate, and mask &= mask - 1 clears it; once one lies past
            // last, every later one does too.
            const int at = p + __builtin_ctz(mask);
            if (at > last)
                return -1;
            if (rest(at))
                return at;
        }
    }
#endif
    // Tries the positions the 16-byte loop left, or every position when SSE2 is absent.
    for (; p <= last; ++p) {
        if (foldAscii(hay[p]) == first && rest(p))
            return p;
    }
    return -1;
}
