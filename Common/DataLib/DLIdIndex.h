#pragma once
// Finds a record of an owned list by id without scanning the list. Records are
// only appended between look-ups; whoever removes records from the list (or
// changes a listed record's id) calls invalidate(). Each hit is checked
// against the list, and a stale index is built again once.
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

template <class T> class DLIdIndex {
public:
    T* find(const std::vector<std::unique_ptr<T>>& list, int id) const {
        if (m_indexed > list.size())
            invalidate();
        for (int pass = 0; pass < 2; ++pass) {
            for (; m_indexed < list.size(); ++m_indexed)
                m_positions.emplace(list[m_indexed]->getId(), m_indexed); // the first of equal ids wins
            const auto it = m_positions.find(id);
            if (it == m_positions.end())
                return nullptr;
            if (it->second < list.size() && list[it->second]->getId() == id)
                return list[it->second].get();
            invalidate();
        }
        for (const auto& record : list) {
            if (record->getId() == id)
                return record.get();
        }
        return nullptr;
    }

    void invalidate() const {
        m_positions.clear();
        m_indexed = 0;
    }

private:
    mutable std::unordered_map<int, size_t> m_positions;
    mutable size_t m_indexed = 0;
};
