#pragma once
// One item's value for one form field. Owned by its item. Kept at 24 bytes
// (no virtual members): every item holds one for each filled field. The text
// is kept compact (one byte a unit where every unit fits, DLStringCompact);
// getValue gives it as a UTF-16 value.
#include "DLString.h"
#include "DLStringCompact.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

class FieldValue {
public:
    FieldValue() = default;
    FieldValue(int fieldId, const DLString& text, int fileId = 0)
        : m_valueText(text), m_fieldId(fieldId), m_fileId(fileId) {}

    DLString getValue() const { return m_valueText.toString(); }
    const DLStringCompact& compactValue() const { return m_valueText; }
    int getValueLength() const { return m_valueText.getLength(); }
    void setValue(const DLString& text) { m_valueText = DLStringCompact(text); }
    void setValue(DLStringCompact&& text) { m_valueText = std::move(text); }
    // The text becomes secret (zeroed when given up), in the form it has.
    void protectValue() { m_valueText = m_valueText.toSecret(); }
    int getFieldId() const { return m_fieldId; }
    void setFieldId(int id) { m_fieldId = id; }
    // Attached-file record of an image field's picture; 0 when none.
    int getFileId() const { return m_fileId; }
    void setFileId(int id) { m_fileId = id; }

private:
    DLStringCompact m_valueText;
    int m_fieldId = 0;
    int m_fileId = 0;
};
static_assert(sizeof(FieldValue) == 24);

// An item's values in their order, one pointer while there are none. Values
// that arrive together (an item read from XML, a copy) share one block made
// for exactly that many; a value added on its own later keeps the allocation
// it came in. Either way a value never moves while the list holds it, so a
// FieldValue* stays valid until the list is cleared or destroyed.
class FieldValueList {
public:
    FieldValueList() = default;
    FieldValueList(const FieldValueList&) = delete;
    FieldValueList& operator=(const FieldValueList&) = delete;
    FieldValueList(FieldValueList&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    FieldValueList& operator=(FieldValueList&& other) noexcept;
    ~FieldValueList() { clear(); }

    size_t size() const {
        if (!m_block)
            return 0;
        const uintptr_t word = m_block->word;
        return (word & 1) ? word >> 1 : m_block->added()->blockCount + size_t(m_block->added()->count);
    }
    bool empty() const { return size() == 0; }
    FieldValue* operator[](size_t i) const {
        const uintptr_t word = m_block->word;
        if ((word & 1) || i < m_block->added()->blockCount)
            return m_block->values() + i;
        return m_block->added()->list[i - m_block->added()->blockCount];
    }

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FieldValue*;
        using difference_type = std::ptrdiff_t;
        using pointer = FieldValue* const*;
        using reference = FieldValue*;
        Iterator() = default;
        Iterator(const FieldValueList* list, size_t index) : m_list(list), m_index(index) {}
        FieldValue* operator*() const { return (*m_list)[m_index]; }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const Iterator& other) const { return m_index != other.m_index; }

    private:
        const FieldValueList* m_list = nullptr;
        size_t m_index = 0;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }

    // Appends a value made with new; the list deletes it. On bad_alloc the
    // caller still owns it.
    void adopt(FieldValue* value);
    // Appends the values moved out of values, in their order, and empties it.
    void takeAll(std::vector<FieldValue>& values);
    // Destroys every value.
    void clear() noexcept;

private:
    // Values adopted one by one, listed after the block's count.
    struct Added {
        uint32_t blockCount;
        uint32_t count;
        FieldValue* list[1]; // room for the next power of two of count
    };
    // The header is one word, 8 bytes of every item's block: the block's
    // count times two plus one until a value is adopted, then the Added list.
    struct Block {
        uintptr_t word;
        FieldValue* values() { return reinterpret_cast<FieldValue*>(this + 1); }
        Added* added() const { return reinterpret_cast<Added*>(word); }
        uint32_t blockCount() const { return (word & 1) ? uint32_t(word >> 1) : added()->blockCount; }
    };
    static_assert(sizeof(Block) % alignof(FieldValue) == 0);
    static_assert(alignof(Added) >= 2);
    static Block* newBlock(size_t valueCount);
    Block* m_block = nullptr;
};
