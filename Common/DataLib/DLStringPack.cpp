/*
 * Gathers texts end to end in one unit vector, with m_ends holding where each text ends, and
 * copies them into one shared block when sealed. Sealing fills a member vector and clears the
 * pack, so its result lasts until the next seal. m_wide, set once a unit exceeds 0xFF, chooses
 * between a wide and a narrow block. For a secret pack, the old room on growth, a trimmed tail,
 * the converted copy of UTF-8 input and the gathered units on clear are zeroed.
 */
#include "DLStringPack.h"

#include "DLUtf.h"
#include "PlatformSecure.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

DLStringPack::~DLStringPack() {
    clear();
}

char16_t* DLStringPack::room(size_t n) {
    // Returns where n more units go; the caller then adds n to m_used, which is an int, hence the
    // INT_MAX limit. With room 10, 8 used and n = 5, need is 13 and the room doubles to 20.
    const size_t need = static_cast<size_t>(m_used) + n;
    if (need > static_cast<size_t>(INT_MAX))
        throw std::bad_alloc();
    if (need > m_units.size()) {
        // Grown by hand, so that the old room is zeroed before it is given back.
        std::vector<char16_t> bigger(need > 2 * m_units.size() ? need : 2 * m_units.size());
        if (m_used > 0)
            std::memcpy(bigger.data(), m_units.data(), static_cast<size_t>(m_used) * sizeof(char16_t));
        if (m_secret)
            PlatformSecure::wipe(m_units.data(), m_units.size() * sizeof(char16_t));
        m_units.swap(bigger);
    }
    return m_units.data() + m_used;
}

void DLStringPack::addUtf8(std::string_view bytes) {
    m_ends.push_back(m_used); // an empty text until its units are in
    // The end is pushed first and popped again if conversion or growth throws, so a failed add
    // leaves the earlier texts as they were.
    try {
        const auto* const in = reinterpret_cast<const unsigned char*>(bytes.data());
        const size_t n = bytes.size();
        unsigned char any = 0;
        for (size_t i = 0; i < n; ++i)
            any |= in[i];
        if (any < 0x80) {
            // Plain ASCII, the common case, is the same units without a conversion.
            DLStringCompact::copyWidened(room(n), in, n);
            m_used += static_cast<int>(n);
        } else {
            std::u16string text = DLUtf::utf8ToUtf16(bytes);
            // Zeroes the converted copy's whole capacity on scope exit, even when room throws.
            struct Wipe {
                std::u16string& text;
                bool secret;
                ~Wipe() {
                    if (secret)
                        PlatformSecure::wipe(text.data(), text.capacity() * sizeof(char16_t));
                }
            } wipe{text, m_secret};
            for (const char16_t unit : text)
                m_wide = m_wide || unit > 0xFF;
            std::memcpy(room(text.size()), text.data(), text.size() * sizeof(char16_t));
            m_used += static_cast<int>(text.size());
        }
    } catch (...) {
        m_ends.pop_back();
        throw;
    }
    m_ends.back() = m_used;
}

void DLStringPack::shortenLast(int length) {
    const int start = lastStart();
    // Only a strictly shorter length acts. A last text at 10..16 cut to 4 ends at 14, and units 14
    // and 15 are zeroed when the pack is secret.
    if (m_ends.empty() || length < 0 || length >= m_used - start)
        return;
    const int end = start + length;
    if (m_secret)
        PlatformSecure::wipe(m_units.data() + end, static_cast<size_t>(m_used - end) * sizeof(char16_t));
    m_used = end;
    m_ends.back() = end;
}

std::vector<DLString>& DLStringPack::sealAll() {
    m_sealed.clear();
    m_sealed.resize(m_ends.size());
    size_t total = 0;
    uint32_t texts = 0;
    int start = 0;
    // Counts the nonempty texts and their units plus one terminator each: ends {3, 3, 7} give 2
    // texts and 3+1+4+1 = 9.
    for (const int end : m_ends) {
        if (end > start) {
            total += static_cast<size_t>(end - start) + 1;
            ++texts;
        }
        start = end;
    }
    if (texts > 0) {
        if (total - 1 > static_cast<size_t>(INT_MAX))
            throw std::bad_alloc();
        DLString::Block* block = DLString::allocate(static_cast<int>(total - 1), m_secret);
        // One reference per nonempty text; empty texts stay default values.
        block->refs = texts;
        int at = 0;
        start = 0;
        for (size_t i = 0; i < m_ends.size(); ++i) {
            const int length = m_ends[i] - start;
            if (length > 0) {
                std::memcpy(block->chars + at, m_units.data() + start,
                            static_cast<size_t>(length) * sizeof(char16_t));
                at += length;
                block->chars[at] = 0;
                // at is the terminator's index, so the example's texts at 0..2 and 4..7 are
                // adopted as (3, 3) and (4, 8).
                m_sealed[i].adopt(block, length, at);
                ++at;
            }
            start = m_ends[i];
        }
    }
    clear();
    return m_sealed;
}

std::vector<DLStringCompact>& DLStringPack::sealAllCompact() {
    m_sealedCompact.clear();
    // Units above 0xFF cannot be narrowed, so the wide block is built and each text in it is
    // wrapped.
    if (m_wide) {
        std::vector<DLString>& texts = sealAll();
        m_sealedCompact.reserve(texts.size());
        for (DLString& text : texts)
            m_sealedCompact.push_back(DLStringCompact::shared(text));
        texts.clear();
        return m_sealedCompact;
    }
    // The texts lie one after the other in the room, as they will in the
    // block: its units are the room's, narrowed, each text ending where it
    // ends there.
    m_sealedCompact.resize(m_ends.size());
    uint32_t texts = 0;
    int start = 0;
    for (const int end : m_ends) {
        texts += end > start ? 1 : 0;
        start = end;
    }
    if (texts > 0) {
        // No terminators here: the block holds exactly m_used narrowed units, and ends {3, 3, 7}
        // give texts adopted as (3, 3) and (4, 7).
        DLStringCompact::NarrowBlock* block = DLStringCompact::allocateNarrow(m_used, m_secret);
        block->refs = texts;
        DLStringCompact::copyNarrowed(block->units, m_units.data(), static_cast<size_t>(m_used));
        start = 0;
        for (size_t i = 0; i < m_ends.size(); ++i) {
            if (m_ends[i] > start)
                m_sealedCompact[i].adoptNarrow(block, m_ends[i] - start, m_ends[i]);
            start = m_ends[i];
        }
    }
    clear();
    return m_sealedCompact;
}

void DLStringPack::clear() {
    // Only the used units are zeroed; the room's capacity stays for the next record.
    if (m_secret && m_used > 0)
        PlatformSecure::wipe(m_units.data(), static_cast<size_t>(m_used) * sizeof(char16_t));
    m_used = 0;
    m_wide = false;
    m_ends.clear();
}
