#pragma once
// One item's value for one form field. Owned by its item. Kept at 24 bytes
// (no virtual members): every item holds one for each filled field.
#include "DLString.h"

class FieldValue {
public:
    FieldValue() = default;
    FieldValue(int fieldId, const DLString& text, int fileId = 0)
        : m_valueText(text), m_fieldId(fieldId), m_fileId(fileId) {}

    DLString getValue() const { return m_valueText; }
    void setValue(const DLString& text) { m_valueText = text; }
    int getFieldId() const { return m_fieldId; }
    void setFieldId(int id) { m_fieldId = id; }
    // Attached-file record of an image field's picture; 0 when none.
    int getFileId() const { return m_fileId; }
    void setFileId(int id) { m_fileId = id; }

private:
    DLString m_valueText;
    int m_fieldId = 0;
    int m_fileId = 0;
};
