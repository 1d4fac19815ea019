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

// The look of a form or item besides its icon: sound, placement, background,
// field display and fonts.
struct FormLook {
    int sound = 0;
    int placement = 0;
    int backgroundColor = 0x00FFFFFF;
    int backgroundImage = 0;
    int fieldDisplay = 1; // Form::DISPLAY_LEFT
    DLFont nameFont;
    DLFont valueFont;
};

// One look shared by the records that have it, copied when one of them
// changes it. Most records keep the look they were made with, so the records
// of an archive hold one copy between them. The count is not atomic, as in
// DLString: an archive and its records stay on one thread.
class FormLookRef {
public:
    // A new look with the built-in fonts in that face.
    explicit FormLookRef(const DLString& faceName);
    FormLookRef(const FormLookRef& other) : m_shared(other.m_shared) { ++m_shared->refs; }
    FormLookRef& operator=(const FormLookRef& other) {
        ++other.m_shared->refs;
        release();
        m_shared = other.m_shared;
        return *this;
    }
    ~FormLookRef() { release(); }

    const FormLook& get() const { return m_shared->look; }
    // Sets one member, taking a copy of its own first when the value differs.
    template <class T> void set(T FormLook::*member, const T& value) {
        if (m_shared->look.*member == value)
            return;
        if (m_shared->refs > 1) {
            Shared* copy = new Shared{1, m_shared->look};
            release();
            m_shared = copy;
        }
        m_shared->look.*member = value;
    }

private:
    struct Shared {
        int refs;
        FormLook look;
    };
    void release() {
        if (--m_shared->refs == 0)
            delete m_shared;
    }
    Shared* m_shared;
};

// The fields of a form. Most records are items, which have none: an empty
// list is one pointer.
class FormFields {
public:
    using List = std::vector<std::unique_ptr<Field>>;

    FormFields();
    ~FormFields();
    bool empty() const { return !m_list || m_list->empty(); }
    size_t size() const { return m_list ? m_list->size() : 0; }
    std::unique_ptr<Field>& operator[](size_t i) { return (*m_list)[i]; }
    const std::unique_ptr<Field>& operator[](size_t i) const { return (*m_list)[i]; }
    List::iterator begin() { return m_list ? m_list->begin() : List::iterator(); }
    List::iterator end() { return m_list ? m_list->end() : List::iterator(); }
    List::const_iterator begin() const { return m_list ? m_list->cbegin() : List::const_iterator(); }
    List::const_iterator end() const { return m_list ? m_list->cend() : List::const_iterator(); }
    void emplace_back(Field* field);
    List::iterator erase(List::iterator at);
    List::iterator insert(List::iterator at, std::unique_ptr<Field> field);

private:
    List& list();
    std::unique_ptr<List> m_list;
};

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

    int getSound(); // 0 unless the archive holds that attached-file record
    int getSoundId() const { return m_look.get().sound; } // the stored id, unchecked (writers)
    int setSound(int id);
    DLString getSoundName(int* code);
    int removeSound();
    int getPlacement() const { return m_look.get().placement; }
    int setPlacement(int value);
    int getBackgroundColor() const { return m_look.get().backgroundColor; }
    int setBackgroundColor(int colorRef);
    int getBackgroundImage() const { return m_look.get().backgroundImage; }
    int setBackgroundImage(int id);
    // Marks the picture's record deleted (when nothing else uses it) and
    // clears the id; the owner's code (0 or 4), 37 without owner.
    int removeBackgroundImage();
    int getIcon() const { return m_icon; }
    int setIcon(int index);
    int getFieldDisplay() const { return m_look.get().fieldDisplay; }
    int setFieldDisplay(int value);
    DLFont getNameFont() const { return m_look.get().nameFont; }
    int setNameFont(const DLFont& font);
    DLFont getValueFont() const { return m_look.get().valueFont; }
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

    FormLookRef m_look;
    FormFields m_fields;
    // Last: an item's first member takes the rest of its word.
    int m_icon = 0;
};
