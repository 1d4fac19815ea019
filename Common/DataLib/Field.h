#pragma once
// One typed field of a form. The form that holds it owns it.
#include "DLArray.h"
#include "DLObject.h"
#include "DLStatistics.h"

class Field : public DLObject {
public:
    // Field types.
    static constexpr int TYPE_TEXT = 1;
    static constexpr int TYPE_PASSWORD = 2;
    static constexpr int TYPE_CHECKBOX = 3;
    static constexpr int TYPE_COMBOBOX = 4;
    static constexpr int TYPE_IMAGE = 5;
    static constexpr int TYPE_RADIO = 6;

    explicit Field(DataLib* owner);
    ~Field() override;

    int getType() const { return m_type; }
    // 0 to 7 accepted; else 34. A field that becomes an image field empties
    // the values that would read back as a picture's id; one that stops
    // being one keeps each picture's name as the text, without the picture.
    int setType(int type);
    int getLinesEdit() const { return m_linesEdit; }
    int setLinesEdit(int n);
    // 0 stands for one line for combo boxes and radio buttons.
    int getLinesShow() const;
    // The stored value without the 0 rule (for writers).
    int getLinesShowRaw() const { return m_linesShow; }
    int setLinesShow(int n);
    DLString getHidingChar() const { return m_hidingChar; }
    int setHidingChar(const DLString& text);
    bool getAllowInsert() const { return m_allowInsert; }
    int setAllowInsert(bool allow);
    bool getPutInNewLine() const { return m_putInNewLine; }
    int setPutInNewLine(bool newLine);

    // A copy of the choices.
    DLArray<DLString> getPredefinedValues() const { return m_predefinedValues; }
    int getPredefinedValueCount() const { return m_predefinedValues.getCount(); }
    // 15 empty (not recorded), 39 already a choice (exact case), else appended.
    int addPredefinedValue(const DLString& text);
    int clearPredefinedValues();
    // Empties every item value of this field that is no longer a choice, for
    // radio buttons and for combo boxes that allow no other text. Run after
    // the choices were replaced; item dates are not touched.
    int dropValuesNotInChoices();

    // uses = items holding a non-empty value for the field.
    int getStatistics(DLStatistics* out);
    // Deep copy with the same owner and id (dates -1); *code 0.
    Field* clone(int* code) const;

private:
    void fitValuesToType(bool wasImage);

    int m_type = 0;
    int m_linesEdit = 1;
    int m_linesShow = 3;
    DLString m_hidingChar;
    bool m_allowInsert = true;
    DLArray<DLString> m_predefinedValues;
    bool m_putInNewLine = false;
};
