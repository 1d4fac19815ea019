#pragma once
// Key-to-text table: keys compared with case; the first of two equal keys wins.
#include "DLArray.h"
#include "DLStringPair.h"

#include <memory>
#include <string>
#include <unordered_map>

class DLStringMap {
public:
    DLStringMap() = default;
    virtual ~DLStringMap() = default;
    DLStringMap(const DLStringMap&) = default;
    DLStringMap& operator=(const DLStringMap&) = default;

    int add(const DLString& key, const DLString& text);
    bool find(const DLString& key, DLString& text) const;
    void clear();
    int getCount() const { return m_pairs.getCount(); }
    const DLStringPair& getAt(int i) const { return m_pairs[i]; }

private:
    DLArray<DLStringPair> m_pairs;
    // First index of each key; shared between copies like the pairs.
    std::shared_ptr<std::unordered_map<std::u16string, int>> m_index;
};
