#include "FieldValue.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

FieldValueList& FieldValueList::operator=(FieldValueList&& other) noexcept {
    if (this != &other) {
        clear();
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

FieldValueList::Block* FieldValueList::newBlock(size_t valueCount) {
    void* memory = ::operator new(sizeof(Block) + valueCount * sizeof(FieldValue));
    return ::new (memory) Block{0, 0, nullptr};
}

void FieldValueList::adopt(FieldValue* value) {
    if (!m_block)
        m_block = newBlock(0);
    const uint32_t count = m_block->addedCount;
    // The room is the next power of two: full when count is one (or 0).
    if ((count & (count - 1)) == 0) {
        auto* room = new FieldValue*[count == 0 ? 1 : size_t(count) * 2];
        std::copy(m_block->added, m_block->added + count, room);
        delete[] m_block->added;
        m_block->added = room;
    }
    m_block->added[count] = value;
    m_block->addedCount = count + 1;
}

void FieldValueList::takeAll(std::vector<FieldValue>& values) {
    if (values.empty())
        return;
    if (m_block) {
        for (FieldValue& value : values) {
            auto own = std::make_unique<FieldValue>(std::move(value));
            adopt(own.get());
            own.release();
        }
    } else {
        Block* block = newBlock(values.size());
        FieldValue* at = block->values();
        for (FieldValue& value : values)
            ::new (static_cast<void*>(at++)) FieldValue(std::move(value));
        block->blockCount = static_cast<uint32_t>(values.size());
        m_block = block;
    }
    values.clear();
}

void FieldValueList::clear() noexcept {
    Block* block = m_block;
    if (!block)
        return;
    m_block = nullptr;
    for (uint32_t i = 0; i < block->blockCount; ++i)
        block->values()[i].~FieldValue();
    for (uint32_t i = 0; i < block->addedCount; ++i)
        delete block->added[i];
    delete[] block->added;
    ::operator delete(block);
}
