#include "Field.h"

#include "DataLib.h"
#include "File.h"
#include "Item.h"

#include <new>
#include <unordered_map>

namespace {
// The text an image field's value shows for its picture: the record's name, else its id.
DLString shownName(const File& file) {
    return file.getName().isEmpty() ? DLString(file.getId()) : file.getName();
}

// Calls fn(item, value) for the value of field `fieldId` of each item that has one.
template <class Fn> void forEachValueOf(const DataLib& owner, int fieldId, Fn fn) {
    const DLArray<Item*> items = owner.getItems();
    for (Item* item : items) {
        if (FieldValue* value = item->findFieldValue(fieldId))
            fn(item, value);
    }
}
} // namespace

Field::Field(DataLib* owner) : DLObject(owner, KIND_FIELD), m_hidingChar(u"*") {}

Field::~Field() = default;

int Field::setType(int type) {
    if (type < 0 || type > 7)
        return fail(DL_ERR_BAD_TYPE);
    const int before = m_type;
    m_type = type;
    markModified();
    // A field that becomes or stops being an image field (a new one has type
    // 0): its values take the form in which the new type reads back.
    if (before != 0 && before != type && (before == TYPE_IMAGE || type == TYPE_IMAGE))
        fitValuesToType(before == TYPE_IMAGE);
    return DL_OK;
}

void Field::fitValuesToType(bool wasImage) {
    if (!m_owner)
        return;
    // The pictures this field held, by item: a value that still shows its
    // picture's name (the field was an image field earlier in this edit, or
    // since the last save) gets the picture back. Their records stay until a
    // save finds nothing that refers to them.
    std::unordered_map<int, const File*> pictures;
    if (!wasImage) {
        for (int i = 0; i < m_owner->getFileCount(); ++i) {
            const File* file = m_owner->getFileAt(i);
            if (file->type == File::TYPE_PICTURE && file->itemFieldID == m_id &&
                file->state != File::STATE_DELETED)
                pictures.emplace(file->itemID, file);
        }
    }
    forEachValueOf(*m_owner, m_id, [this, wasImage, &pictures](Item* item, FieldValue* value) {
        const DLString text = value->getValue();
        const int fileId = value->getFileId();
        if (wasImage) {
            // The picture's name stays as the text. The picture record, which
            // nothing refers to any more, goes at the next save.
            if (fileId == 0)
                return;
            value->setFileId(0);
        } else if (const auto it = pictures.find(item->getId());
                   fileId == 0 && it != pictures.end() && shownName(*it->second).equals(text)) {
            value->setFileId(it->second->getId());
        } else {
            // An image field's text names its picture's record: a text that
            // reads as a number would be taken for one when the archive opens.
            if (fileId != 0 || text.toInt(10) == 0)
                return;
            value->setValue(DLString());
        }
        // With the old text and file: a cancel of the forms edit puts them back.
        if (m_owner->formsEditActive)
            m_owner->noteValueEmptied(item->getId(), m_id, text, fileId);
        item->valuesChanged();
    });
}

int Field::setLinesEdit(int n) {
    m_linesEdit = n;
    markModified();
    return DL_OK;
}

int Field::getLinesShow() const {
    if (m_linesShow != 0)
        return m_linesShow;
    return (m_type == TYPE_COMBOBOX || m_type == TYPE_RADIO) ? 1 : 0;
}

int Field::setLinesShow(int n) {
    m_linesShow = n;
    markModified();
    return DL_OK;
}

int Field::setHidingChar(const DLString& text) {
    m_hidingChar = text;
    markModified();
    return DL_OK;
}

int Field::setAllowInsert(bool allow) {
    m_allowInsert = allow;
    markModified();
    return DL_OK;
}

int Field::setPutInNewLine(bool newLine) {
    m_putInNewLine = newLine;
    markModified();
    return DL_OK;
}

int Field::addPredefinedValue(const DLString& text) {
    if (text.isEmpty())
        return DL_ERR_EMPTY_CHOICE;
    for (const DLString& choice : m_predefinedValues) {
        if (choice.equals(text))
            return fail(DL_ERR_DUPLICATE_CHOICE);
    }
    m_predefinedValues.add(text);
    markModified();
    return DL_OK;
}

int Field::clearPredefinedValues() {
    m_predefinedValues.release();
    markModified();
    return DL_OK;
}

int Field::dropValuesNotInChoices() {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    if (!(m_type == TYPE_RADIO || (m_type == TYPE_COMBOBOX && !m_allowInsert)))
        return DL_OK;
    bool changed = false;
    try {
        forEachValueOf(*m_owner, m_id, [this, &changed](Item* item, FieldValue* value) {
            const DLString text = value->getValue();
            if (text.isEmpty() || m_predefinedValues.indexOf(text) >= 0)
                return;
            // Noted before the value changes: a cancel of the forms edit needs the old text.
            if (m_owner->formsEditActive)
                m_owner->noteValueEmptied(item->getId(), m_id, text);
            value->setValue(DLString());
            item->valuesChanged();
            changed = true;
        });
    } catch (const std::bad_alloc&) {
        if (changed)
            markModified();
        return fail(DL_ERR_NO_MEMORY);
    }
    if (changed)
        markModified();
    return DL_OK;
}

int Field::getStatistics(DLStatistics* out) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    if (!out)
        return fail(DL_ERR_NULL_OUTPUT);
    int uses = 0;
    const DLArray<FieldValue*> values = m_owner->getFieldValues(m_id, nullptr);
    for (FieldValue* value : values) {
        if (!value->getValue().isEmpty())
            ++uses;
    }
    out->totalSize = -1;
    out->items = -1;
    out->subcategories = -1;
    out->uses = uses;
    return DL_OK;
}

Field* Field::clone(int* code) const {
    Field* copy = new Field(m_owner);
    copy->m_id = m_id;
    copy->m_name = m_name;
    copy->m_kind = m_kind;
    copy->m_type = m_type;
    copy->m_linesEdit = m_linesEdit;
    copy->m_linesShow = m_linesShow;
    copy->m_hidingChar = m_hidingChar;
    copy->m_allowInsert = m_allowInsert;
    copy->m_putInNewLine = m_putInNewLine;
    copy->m_predefinedValues = m_predefinedValues;
    if (code)
        *code = DL_OK;
    return copy;
}
