#pragma once
// The template of a kind of record: ordered typed fields plus the look of the
// items that use it. Owns its fields.
#include "DLArray.h"
#include "DLFont.h"
#include "DLObject.h"
#include "DLStatistics.h"

#include <memory>
#include <vector>

class DLXmlWriter;
class Field;

class Form : public DLObject {
public:
    // Where field names stand.
    static constexpr int DISPLAY_LEFT = 1;
    static constexpr int DISPLAY_RIGHT = 2;
    static constexpr int DISPLAY_NONE = 3;
    static constexpr int DISPLAY_ABOVE = 4;
    // moveField directions.
    static constexpr int MOVE_UP = 1;
    static constexpr int MOVE_DOWN = 2;

    explicit Form(DataLib* owner);
    ~Form() override;

    // Null for id 0 or an id not held; a form without fields records 6.
    Field* findField(int id);
    bool hasField(int id) const;
    // A new array of the field pointers in order (the form keeps ownership).
    DLArray<Field*> getFields() const;
    int getFieldCount() const { return static_cast<int>(m_fields.size()); }
    Field* getFieldAt(int index) const { return m_fields[static_cast<size_t>(index)].get(); }
    // Checks the id against every form of the archive; takes ownership on 0.
    int addField(Field* field);
    // Takes ownership and appends without any check (readers, clone).
    void appendField(Field* field);
    int removeField(int id);
    int moveField(int id, int direction);
    int moveFieldTo(int id, int index);

    int getSound();                            // 0 unless the archive holds that attached-file record
    int getSoundId() const { return m_sound; } // the stored id, unchecked (writers)
    int setSound(int id);
    DLString getSoundName(int* code);
    int removeSound();
    int getPlacement() const { return m_placement; }
    int setPlacement(int value);
    int getBackgroundColor() const { return m_backgroundColor; }
    int setBackgroundColor(int colorRef);
    int getBackgroundImage() const { return m_backgroundImage; }
    int setBackgroundImage(int id);
    // Marks the picture's record deleted (when nothing else uses it) and
    // clears the id; the owner's code (0 or 4), 37 without owner.
    int removeBackgroundImage();
    int getIcon() const { return m_icon; }
    int setIcon(int index);
    int getFieldDisplay() const { return m_fieldDisplay; }
    int setFieldDisplay(int value);
    DLFont getNameFont() const { return m_nameFont; }
    int setNameFont(const DLFont& font);
    DLFont getValueFont() const { return m_valueFont; }
    int setValueFont(const DLFont& font);

    // uses = items of the archive with this form, lockedUses = those not plain.
    int getStatistics(DLStatistics* out);
    // A deep copy (fields included) with the same owner and id; dates -1.
    Form* clone(int* code) const;

    // data.xml element with its fields (written by the XML layer: FormXml.cpp).
    int writeXml(DLXmlWriter* writer);

protected:
    // Marks an attached-file record deleted unless another record still uses it.
    int releaseFile(int fileId);

    int m_sound = 0;
    int m_placement = 0;
    int m_backgroundColor = 0x00FFFFFF;
    int m_backgroundImage = 0;
    int m_icon = 0;
    int m_fieldDisplay = DISPLAY_LEFT;
    DLFont m_nameFont;
    DLFont m_valueFont;
    std::vector<std::unique_ptr<Field>> m_fields;
};
