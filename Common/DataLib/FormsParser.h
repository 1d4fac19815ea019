#pragma once
// Reads a forms document: the XML file (".ifm", or the built-in resource) that defines a set of forms
// with their fields and names the language it is written in.
//
//   <data>
//     <language>English</language>
//     <forms>
//       <form name="Bank account" icon="3">
//         <nameFont name="Arial" size="12" color="255" effect="0"/>   (also valueFont)
//         <background color="16777215" image="0" placement="0" sound="0"/>
//         <field name="PIN" type="pwd">          (text date pwd checkbox combobox image radiobutton)
//           <properties lines="1" hidingChar="*"/>
//           <predefinedValues><value>A choice</value></predefinedValues>
//         </field>
//       </form>
//     </forms>
//   </data>
//
// Forms get the ids 300010010, 300010020, ... and fields 400010010, 400010020, ... in document order.
// One parser serves one reading; its error list records why a reading stopped.
#include "DLBuffer.h"
#include "DLErrorHolder.h"
#include "DLString.h"
#include "XmlArray.h"
#include "XmlTextBuffer.h"

#include <cstdint>
#include <memory>

class DataLib;
class Field;
class Form;

class FormsParser : public DLErrorHolder {
public:
    static constexpr int kFirstFormIdCounter = 300010000;
    static constexpr int kFirstFieldIdCounter = 400010000;
    static constexpr int kIdStep = 10;

    enum Mode { MODE_FORMS = 1, MODE_LANGUAGE_NAME = 3 };

    explicit FormsParser(DataLib* owner);
    ~FormsParser() override;
    FormsParser(const FormsParser&) = delete;
    FormsParser& operator=(const FormsParser&) = delete;

    // Adds the document's forms to the owner: 0, or 19 when the reading stopped (the forms added before
    // that stay in the owner).
    int parseForms(DLBuffer* document);
    // The document's language name: 0 with the name, or 19 when the document names none before the
    // first form or cannot be read. Adds nothing to the owner.
    int readLanguageName(DLBuffer* document, DLString* name);

    // The XML reader's handlers; user is the parser. A result of 1 stops the parse.
    static int onStartElement(void* user, const char* uri, const char* localName, const char* qname,
                              XmlArray* attributes);
    static int onEndElement(void* user, const char* uri, const char* localName, const char* qname);
    static int onCharacters(void* user, const char* text, int length);

    // A decimal attribute as strtol reads it (leading blanks, a sign, digits up to the first other
    // character; 0 without digits), saturated to 32 bits.
    static int parseNumber(const char* text);

private:
    enum State {
        STATE_NONE = 0,
        STATE_DATA = 3,
        STATE_LANGUAGE = 6,
        STATE_FORMS = 9,
        STATE_FORM = 10,
        STATE_BACKGROUND = 11,
        STATE_FIELD = 14,
        STATE_FIELD_NAME_FONT = 15,
        STATE_FIELD_VALUE_FONT = 16,
        STATE_PROPERTIES = 17,
        STATE_PREDEFINED_VALUES = 18,
        STATE_VALUE = 19,
        STATE_FORM_NAME_FONT = 22,
        STATE_FORM_VALUE_FONT = 23,
    };
    // Marks an element that has no meaning where it stands: its children are read as if they stood in
    // its parent, and its end tag does nothing.
    static constexpr int32_t kSkipped = 0x10000;

    int run(DLBuffer* document, int readingMode);
    int startElement(const char* name, XmlArray* attributes);
    int endElement();
    int characters(const char* text, int length);
    bool pushState(int32_t value);
    int outOfMemory(int line);

    int readForm(XmlArray* attributes);
    int readFont(XmlArray* attributes, int newState);
    int readBackground(XmlArray* attributes);
    int readField(XmlArray* attributes);
    int readProperties(XmlArray* attributes);
    int endValue();
    int endField();
    int endForm();
    DLString takeText() const;

    DLString languageName;
    int32_t fieldIdCounter = kFirstFieldIdCounter;
    int32_t formIdCounter = kFirstFormIdCounter;
    int32_t mode = MODE_FORMS;
    std::unique_ptr<Form> currentForm;
    std::unique_ptr<Field> currentField;
    DataLib* owner;
    XmlArray* stateStack = nullptr;
    int32_t state = STATE_NONE;
    XmlTextBuffer text{};
};
