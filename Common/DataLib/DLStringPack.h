#pragma once
// Gathers the texts of one record and then lays them out in one DLString
// block, each with its own terminator: one allocation and one header for all
// of them, where every text on its own would cost a header, a terminator and
// the allocator's overhead and rounding. Each text is still a value of its own
// (copies share it and outlive the record); the block goes when the last text
// in it goes, and a secret block is zeroed then as a whole.
//
// A secret pack zeroes what it gathered when it is cleared, when its room
// grows and when it goes.
#include "DLString.h"
#include "DLStringCompact.h"

#include <cstddef>
#include <string_view>
#include <vector>

class DLStringPack {
public:
    explicit DLStringPack(bool secret = false) : m_secret(secret) {}
    DLStringPack(const DLStringPack&) = delete;
    DLStringPack& operator=(const DLStringPack&) = delete;
    ~DLStringPack();

    // Drops what was gathered (zeroed if it was secret) and takes the new mark.
    void reset(bool secret) {
        clear();
        m_secret = secret;
    }
    // What was gathered and what comes is secret from now on.
    void markSecret() { m_secret = true; }
    bool isSecret() const { return m_secret; }
    size_t size() const { return m_ends.size(); }

    // Appends a text given as UTF-8 (converted as DLString::fromUtf8 does).
    void addUtf8(std::string_view bytes);
    // The last text's units, for an edit in place that can only shorten it.
    char16_t* lastUnits() { return m_units.data() + lastStart(); }
    int lastLength() const { return m_used - lastStart(); }
    void shortenLast(int length);

    // Makes one block of every text gathered and hands text i to put(i, text)
    // in order (an empty text is a null value), then clears the pack.
    template <class Put> void seal(Put&& put) {
        std::vector<DLString>& texts = sealAll();
        for (size_t i = 0; i < texts.size(); ++i)
            put(i, std::move(texts[i]));
        texts.clear();
    }
    // The same for texts kept compact: when every unit gathered fits one
    // byte, one narrow block of them all (half the memory), else one block
    // as seal makes it, each text held wide.
    template <class Put> void sealCompact(Put&& put) {
        std::vector<DLStringCompact>& texts = sealAllCompact();
        for (size_t i = 0; i < texts.size(); ++i)
            put(i, std::move(texts[i]));
        texts.clear();
    }
    // Drops every text gathered.
    void clear();

private:
    int lastStart() const { return m_ends.size() > 1 ? m_ends[m_ends.size() - 2] : 0; }
    char16_t* room(size_t n);
    std::vector<DLString>& sealAll();
    std::vector<DLStringCompact>& sealAllCompact();

    bool m_secret;
    bool m_wide = false;     // a unit above 255 was gathered
    int m_used = 0;          // units gathered
    std::vector<int> m_ends; // end of each text in m_units
    std::vector<char16_t> m_units;
    std::vector<DLString> m_sealed;
    std::vector<DLStringCompact> m_sealedCompact;
};
