/*
 * Keeps key/text pairs in insertion order, plus a hash index from each key's UTF-16 units to its
 * pair's position. The index is built on the first add and dropped by clear.
 */
#include "DLStringMap.h"

int DLStringMap::add(const DLString& key, const DLString& text) {
    if (!m_index)
        m_index = std::make_shared<std::unordered_map<std::u16string, int>>();
    else if (m_index.use_count() > 1)
        m_index = std::make_shared<std::unordered_map<std::u16string, int>>(*m_index);
    m_index->emplace(std::u16string(key.view()), m_pairs.getCount());
    m_pairs.add(DLStringPair{key, text});
    return 0;
}

bool DLStringMap::find(const DLString& key, DLString& text) const {
    if (!m_index)
        return false;
    const auto it = m_index->find(std::u16string(key.view()));
    if (it == m_index->end())
        return false;
    text = m_pairs[it->second].text;
    return true;
}

void DLStringMap::clear() {
    m_pairs.release();
    m_index.reset();
}
