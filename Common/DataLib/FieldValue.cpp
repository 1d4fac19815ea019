/*
 * Keeps an item's values behind one pointer to a block: a header word, then the values that
 * arrived together, and later an Added list of values adopted one at a time, which the header word
 * then points to. takeAll fills a new block of exactly the right size with one allocation, or
 * adopts value by value when a block already exists. clear destroys both parts.
 */
#include "FieldValue.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

FieldValueList& FieldValueList::operator=(FieldValueList&& other) noexcept {
    // Without this check a self-move would clear the list and then copy back the null pointer that
    // clear left.
    if (this != &other) {
        clear();
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

FieldValueList::Block* FieldValueList::newBlock(size_t valueCount) {
    void* memory = ::operator new(sizeof(Block) + valueCount * sizeof(FieldValue));
    return ::new (memory) Block{1};
}

void FieldValueList::adopt(FieldValue* value) {
    if (!m_block)
        m_block = newBlock(0);
    // A set low bit means the word still holds the count, because no list exists yet;
    // alignof(Added) >= 2 keeps the low bit of a real pointer clear.
    Added* added = (m_block->word & 1) ? nullptr : m_block->added();
    const uint32_t count = added ? added->count : 0;
    // The room is the next power of two: full when count is one (or 0).
    if ((count & (count - 1)) == 0) {
        const size_t room = count == 0 ? 1 : size_t(count) * 2;
        void* memory = ::operator new(offsetof(Added, list) + room * sizeof(FieldValue*));
        // The block's count moves into Added because the header word is about to become the
        // pointer.
        auto* bigger = ::new (memory) Added{m_block->blockCount(), count, {}};
        if (added) {
            std::copy(added->list, added->list + count, bigger->list);
            ::operator delete(added);
        }
        added = bigger;
        m_block->word = reinterpret_cast<uintptr_t>(added);
    }
    added->list[count] = value;
    added->count = count + 1;
}

void FieldValueList::takeAll(std::vector<FieldValue>& values) {
    if (values.empty())
        return;
    if (m_block) {
        for (FieldValue& value : values) {
            // Held by unique_ptr so that a bad_alloc in adopt frees the moved value; it is
            // released only after adopt succeeds.
            auto own = std::make_unique<FieldValue>(std::move(value));
            adopt(own.get());
            own.release();
        }
    } else {
        Block* block = newBlock(values.size());
        FieldValue* at = block->values();
        for (FieldValue& value : values)
            ::new (static_cast<void*>(at++)) FieldValue(std::move(value));
        // Count times two plus one; for example, 3 values give 7.
        block->word = uintptr_t(values.size()) * 2 + 1;
        m_block = block;
    }
    values.clear();
}

void FieldValueList::clear() noexcept {
    Block* block = m_block;
    if (!block)
        return;
    // The list already reads as empty before any destructor runs.
    m_block = nullptr;
    const uint32_t blockCount = block->blockCount();
    for (uint32_t i = 0; i < blockCount; ++i)
        block->values()[i].~FieldValue();
    if (!(block->word & 1)) {
        Added* added = block->added();
        for (uint32_t i = 0; i < added->count; ++i)
            delete added->list[i];
        ::operator delete(added);
    }
    ::operator delete(block);
}
