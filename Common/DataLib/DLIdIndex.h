#pragma once
// Finds a record of an owned list by id without scanning the list. Records are
// only appended between look-ups; whoever removes records from the list (or
// changes a listed record's id) calls invalidate(). Each hit is checked
// against the list, and a stale index is built again once.
//
// The index is one open-addressing table of (id, position) pairs, 8 bytes a
// slot and at most 4 of 5 slots used: no allocation per record.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

template <class T> class DLIdIndex {
public:
    T* find(const std::vector<std::unique_ptr<T>>& list, int id) const {
        if (m_indexed > list.size())
            invalidate();
        if (list.size() < kEmpty) {
            for (int pass = 0; pass < 2; ++pass) {
                for (; m_indexed < list.size(); ++m_indexed)
                    insert(list[m_indexed]->getId(), static_cast<uint32_t>(m_indexed));
                const Slot* slot = lookup(id);
                if (!slot)
                    return nullptr;
                if (slot->position < list.size() && list[slot->position]->getId() == id)
                    return list[slot->position].get();
                invalidate();
            }
        }
        for (const auto& record : list) {
            if (record->getId() == id)
                return record.get();
        }
        return nullptr;
    }

    // Forgets every position; the table keeps its size for the next build.
    void invalidate() const {
        for (size_t i = 0; i <= m_mask && m_slots; ++i)
            m_slots[i].position = kEmpty;
        m_count = 0;
        m_indexed = 0;
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        int32_t id;
        uint32_t position; // kEmpty: a free slot
    };

    size_t home(int id) const {
        // Fibonacci hashing: the top bits of the product spread ids that
        // follow each other (as record ids do) over the whole table.
        return (uint64_t(uint32_t(id)) * 0x9E3779B97F4A7C15ull) >> m_shift;
    }

    // The first of equal ids wins.
    void insert(int id, uint32_t position) const {
        if (!m_slots || (m_count + 1) * 5 > (m_mask + 1) * 4)
            grow();
        for (size_t i = home(id);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.position == kEmpty) {
                slot = Slot{id, position};
                ++m_count;
                return;
            }
            if (slot.id == id)
                return;
        }
    }

    const Slot* lookup(int id) const {
        if (!m_slots)
            return nullptr;
        for (size_t i = home(id);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.position == kEmpty)
                return nullptr;
            if (slot.id == id)
                return &slot;
        }
    }

    void grow() const {
        const size_t oldSize = m_slots ? m_mask + 1 : 0;
        const size_t size = oldSize ? oldSize * 2 : 16;
        std::unique_ptr<Slot[]> old = std::move(m_slots);
        m_slots = std::make_unique_for_overwrite<Slot[]>(size);
        m_mask = size - 1;
        m_shift = 64;
        for (size_t s = size; s > 1; s >>= 1)
            --m_shift;
        for (size_t i = 0; i < size; ++i)
            m_slots[i].position = kEmpty;
        m_count = 0;
        for (size_t i = 0; i < oldSize; ++i) {
            if (old[i].position != kEmpty)
                insert(old[i].id, old[i].position);
        }
    }

    mutable std::unique_ptr<Slot[]> m_slots;
    mutable size_t m_mask = 0;
    mutable int m_shift = 64;
    mutable size_t m_count = 0;
    mutable size_t m_indexed = 0;
};
