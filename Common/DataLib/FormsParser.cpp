/*
 * Reads a forms document with an event-driven XML reader and keeps a stack with one state per open
 * element, so that each start tag is judged by its nearest meaningful parent. Start tags build a
 * Form or Field from their attributes into currentForm and currentField. End tags add predefined
 * values, move a finished field into its form, and hand a finished form to the owner. Character
 * data collects in one text buffer, which is cleared at each meaningful start and end tag. run
 * resets all of this for each reading and drops anything half built when the parse stops.
 */
#include "FormsParser.h"

#include "DLNumber.h"

#include "DLFont.h"
#include "DLXmlGlue.h"
#include "DataLib.h"
#include "Field.h"
#include "Form.h"
#include "XmlReader.h"

#include <climits>
#include <cstdio>
#include <new>

namespace {

// One row of the table that maps a field element's type word to a Field type.
struct TypeWord {
    const char* word;
    int type;
};

// "date" fields are text fields that the document names for the reader's benefit.
const TypeWord kTypeWords[] = {
    {"text", Field::TYPE_TEXT},         {"date", Field::TYPE_TEXT},         {"pwd", Field::TYPE_PASSWORD},
    {"checkbox", Field::TYPE_CHECKBOX}, {"combobox", Field::TYPE_COMBOBOX}, {"image", Field::TYPE_IMAGE},
    {"radiobutton", Field::TYPE_RADIO},
};

// A null attribute array counts as having no attributes, so callers need no null check of their
// own.
int attributeCount(XmlArray* attributes) {
    return attributes ? attributes->count : 0;
}

// The caller keeps i below attributeCount; the element is read through the array's untyped getter.
const XmlAttribute& attributeAt(XmlArray* attributes, int i) {
    return *static_cast<const XmlAttribute*>(XmlArray_Get(attributes, i));
}

template <size_t N> bool isAttribute(const XmlAttribute& attribute, const char (&name)[N]) {
    return XmlNameIs(attribute, name);
}

// A missing attribute value becomes an empty string, which the name checks then reject.
DLString utf8Text(const char* text) {
    return DLString(text ? text : "");
}

} // namespace

// The owner may be null; parsing still runs, but endForm then fails each form with
// DL_ERR_NO_OWNER.
FormsParser::FormsParser(DataLib* owner) : owner(owner) {}

// run frees these after each reading and sets the stack to null, so at this point they are usually
// already released.
FormsParser::~FormsParser() {
    XmlArray_Free(stateStack);
    XmlTextBuffer_Free(&text);
}

int FormsParser::parseNumber(const char* s) {
    return DLNumber::parseInt32(s);
}

// Any stop, whether from a handler's 1 or from a reader error, maps to DL_ERR_XML_PARSE; forms
// added before the stop stay in the owner.
int FormsParser::parseForms(DLBuffer* document) {
    return run(document, MODE_FORMS) ? DL_OK : DL_ERR_XML_PARSE;
}

int FormsParser::readLanguageName(DLBuffer* document, DLString* name) {
    // Cleared so that a name from an earlier reading cannot count as found.
    languageName = DLString();
    // The result is ignored because a successful reading stops on purpose. Success is judged only
    // by whether a name was taken from a language element. In this mode no form is built, so
    // ending a form, or a form's font or background element, fails for lack of a current form and
    // also stops the parse.
    run(document, MODE_LANGUAGE_NAME); // the parse ends itself at the end of <language>
    if (languageName.isEmpty())
        return DL_ERR_XML_PARSE;
    if (name)
        *name = languageName;
    return DL_OK;
}

// Returns whether the document was read to its end without a stop.
int FormsParser::run(DLBuffer* document, int readingMode) {
    // The counters restart for each reading, so the first form of every document gets 300010000 +
    // 10 = 300010010.
    formIdCounter = kFirstFormIdCounter;
    fieldIdCounter = kFirstFieldIdCounter;
    mode = readingMode;
    currentForm.reset();
    currentField.reset();
    state = STATE_NONE;

    XmlReader* reader = nullptr;
    if (!XmlReader_Create(&reader)) {
        std::printf("Error creating parser!\n");
        return 0;
    }
    // Any stack left from an earlier reading is dropped before a new one with room for 8 int32
    // states is made.
    XmlArray_Free(stateStack);
    stateStack = nullptr;
    if (!XmlArray_Create(&stateStack, 8, sizeof(int32_t))) {
        std::printf("Error creating stateStack in main()\n");
        XmlReader_Free(reader);
        return 0;
    }
    XmlTextBuffer_Free(&text);
    XmlTextBuffer_Init(&text, 256, 0);
    // The static handlers get this parser back through userData.
    reader->userData = this;
    reader->errorHandler = DLXmlPrintError;
    reader->startElementHandler = onStartElement;
    reader->endElementHandler = onEndElement;
    reader->charactersHandler = onCharacters;
    // A null document is parsed as zero bytes from an empty string, so the reader is never handed
    // a null pointer.
    const unsigned char* bytes = document ? document->getData() : nullptr;
    const int size = document ? document->getSize() : 0;
    const int ok = XmlReader_ParseBytes(reader, bytes ? bytes : reinterpret_cast<const unsigned char*>(""),
                                        static_cast<size_t>(size), nullptr);
    // The reader, stack and buffer are released after every reading, so nothing carries over to
    // the next one.
    XmlReader_Free(reader);
    XmlArray_Free(stateStack);
    stateStack = nullptr;
    XmlTextBuffer_Free(&text);
    // Whatever is still being read when the parse stops is not added.
    currentField.reset();
    currentForm.reset();
    return ok;
}

// Returns 1 so that a handler can pass the result straight back and stop the parse.
int FormsParser::outOfMemory(int line) {
    std::printf("Out of memory! Line: %d\n", line);
    return 1;
}

// The value is copied into the stack; false means the append could not allocate.
bool FormsParser::pushState(int32_t value) {
    return XmlArray_Append(stateStack, &value) != nullptr;
}

// A std::bad_alloc from building forms, fields or strings is turned into a stop result, so it does
// not unwind through the reader.
int FormsParser::onStartElement(void* user, const char*, const char*, const char* qname,
                                XmlArray* attributes) {
    auto* self = static_cast<FormsParser*>(user);
    try {
        return self->startElement(qname, attributes);
    } catch (const std::bad_alloc&) {
        return self->outOfMemory(__LINE__);
    }
}

int FormsParser::onEndElement(void* user, const char*, const char*, const char*) {
    auto* self = static_cast<FormsParser*>(user);
    try {
        return self->endElement();
    } catch (const std::bad_alloc&) {
        return self->outOfMemory(__LINE__);
    }
}

int FormsParser::onCharacters(void* user, const char* chars, int length) {
    return static_cast<FormsParser*>(user)->characters(chars, length);
}

// The reader can deliver an element's text in several chunks; each one is appended, and an empty
// chunk is skipped.
int FormsParser::characters(const char* chars, int length) {
    if (length > 0 && !XmlTextBuffer_Append(&text, reinterpret_cast<const unsigned char*>(chars), length))
        return outOfMemory(__LINE__);
    return 0;
}

int FormsParser::startElement(const char* name, XmlArray* attributes) {
    // With nothing open yet, the document's root element is judged as if under STATE_NONE.
    const int32_t top = stateStack->count > 0
                            ? *static_cast<int32_t*>(XmlArray_Get(stateStack, stateStack->count - 1))
                            : STATE_NONE;
    // Dropping the flag makes a skipped element's children match against its nearest meaningful
    // ancestor. For example, in <form><extra><field>, extra pushes STATE_FORM|kSkipped, and field
    // then sees STATE_FORM and becomes STATE_FIELD.
    const int32_t parent = top & ~kSkipped;
    // By default an unrecognized element inherits its parent's state with the skipped flag set.
    int32_t next = parent | kSkipped;
    int result = 0;
    auto is = [name](const char* element) { return XmlStrCmp(name, element) == 0; };
    switch (parent) {
    case STATE_NONE:
        if (is("data"))
            next = STATE_DATA;
        break;
    case STATE_DATA:
        if (is("language"))
            next = STATE_LANGUAGE;
        else if (is("forms"))
            next = STATE_FORMS;
        break;
    case STATE_FORMS:
        if (is("form")) {
            next = STATE_FORM;
            // Only in forms mode is a Form built; the element still becomes STATE_FORM, so its
            // children are recognized either way.
            if (mode == MODE_FORMS)
                result = readForm(attributes);
        }
        break;
    case STATE_FORM:
        if (is("nameFont") || is("valueFont")) {
            // The chosen state tells readFont which of the form's fonts to update. Under a field,
            // it only selects the error text.
            next = is("nameFont") ? STATE_FORM_NAME_FONT : STATE_FORM_VALUE_FONT;
            result = readFont(attributes, next);
        } else if (is("background")) {
            next = STATE_BACKGROUND;
            result = readBackground(attributes);
        } else if (is("field")) {
            next = STATE_FIELD;
            if (mode == MODE_FORMS)
                result = readField(attributes);
        }
        break;
    case STATE_FIELD:
        if (is("nameFont") || is("valueFont")) {
            next = is("nameFont") ? STATE_FIELD_NAME_FONT : STATE_FIELD_VALUE_FONT;
            result = readFont(attributes, next);
        } else if (is("properties")) {
            next = STATE_PROPERTIES;
            result = readProperties(attributes);
        } else if (is("predefinedValues") && mode == MODE_FORMS) {
            next = STATE_PREDEFINED_VALUES;
        }
        break;
    case STATE_PREDEFINED_VALUES:
        if (is("value"))
            next = STATE_VALUE;
        break;
    default:
        break;
    }
    // A state is pushed for every start tag, matched or not, so each end tag pops exactly one
    // entry.
    if (!pushState(next))
        return outOfMemory(__LINE__);
    // An element's text is what it holds, skipped elements' text included, and not what stood before it.
    if (!(next & kSkipped))
        XmlTextBuffer_SetLength(&text, 0);
    return result;
}

int FormsParser::endElement() {
    // An end tag with nothing on the stack is ignored.
    if (stateStack->count == 0)
        return 0;
    // Kept in a member, so the last ended element's state stays readable after the pop.
    state = *static_cast<int32_t*>(XmlArray_Get(stateStack, stateStack->count - 1));
    XmlArray_Remove(stateStack, stateStack->count - 1);
    // A skipped element ends nothing; its text stays with the element around it.
    if (state & kSkipped)
        return 0;
    int result = 0;
    switch (state) {
    case STATE_LANGUAGE:
        // The buffer holds the language element's text, skipped children's text included. In
        // language mode the 1 stops the parse right here.
        languageName = takeText();
        if (mode == MODE_LANGUAGE_NAME)
            result = 1;
        break;
    case STATE_VALUE:
        result = endValue();
        break;
    case STATE_FIELD:
        result = endField();
        break;
    case STATE_FORM:
        result = endForm();
        break;
    default:
        break;
    }
    // Cleared after each meaningful end, so one value's text does not run into the next.
    XmlTextBuffer_SetLength(&text, 0);
    return result;
}

// Decodes the buffer as UTF-8 without emptying it; endElement clears the buffer afterwards.
DLString FormsParser::takeText() const {
    return DLString::fromUtf8(reinterpret_cast<const char*>(text.data), static_cast<size_t>(text.length));
}

int FormsParser::readForm(XmlArray* attributes) {
    // fail records the reason in the error list, and the 1 stops the parse.
    if (attributeCount(attributes) == 0) {
        fail(DL_ERR_NO_ATTRIBUTES, DLString(u"No attributes for Form"));
        return 1;
    }
    // Held in a unique_ptr, so each early return below frees the unfinished form.
    auto form = std::make_unique<Form>(owner);
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute& a = attributeAt(attributes, i);
        if (isAttribute(a, "name")) {
            if (form->setName(utf8Text(a.value)) != DL_OK) {
                fail(DL_ERR_EMPTY_NAME, DLString(u"Parsing Form.name"));
                return 1;
            }
        } else if (isAttribute(a, "icon")) {
            form->setIcon(parseNumber(a.value));
        }
    }
    // A form must have a name that reads back: no name attribute is an empty name.
    if (form->getName().isEmpty()) {
        fail(DL_ERR_EMPTY_NAME, DLString(u"Parsing Form.name"));
        return 1;
    }
    // Incremented before use and only for a form that passed its checks, so forms get 300010010,
    // 300010020 and so on, with no gaps.
    formIdCounter += kIdStep;
    form->setId(formIdCounter);
    currentForm = std::move(form);
    return 0;
}

int FormsParser::readFont(XmlArray* attributes, int newState) {
    // Fonts need a current form even when they stand under a field.
    if (!currentForm) {
        fail(DL_ERR_NO_CURRENT_RECORD, DLString(u"Form"));
        return 1;
    }
    if (attributeCount(attributes) == 0) {
        const char16_t* description =
            newState == STATE_FIELD_NAME_FONT    ? u"No attributes for Form.Field.nameFont"
            : newState == STATE_FIELD_VALUE_FONT ? u"No attributes for Form.Field.valueFont"
                                                 : u"No attributes 2 for Form";
        fail(DL_ERR_NO_ATTRIBUTES, DLString(description));
        return 1;
    }
    // What the element leaves out keeps the form's current value.
    DLFont font =
        newState == STATE_FORM_VALUE_FONT ? currentForm->getValueFont() : currentForm->getNameFont();
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute& a = attributeAt(attributes, i);
        // Later attributes win, and unknown attributes are ignored.
        if (isAttribute(a, "name"))
            font.name = utf8Text(a.value);
        else if (isAttribute(a, "size"))
            font.size = parseNumber(a.value);
        else if (isAttribute(a, "color"))
            font.color = parseNumber(a.value);
        else if (isAttribute(a, "effect"))
            font.effect = parseNumber(a.value);
    }
    // A field's fonts are checked but not kept: fields have none of their own.
    if (newState == STATE_FORM_NAME_FONT)
        currentForm->setNameFont(font);
    else if (newState == STATE_FORM_VALUE_FONT)
        currentForm->setValueFont(font);
    return 0;
}

int FormsParser::readBackground(XmlArray* attributes) {
    if (!currentForm) {
        fail(DL_ERR_NO_CURRENT_RECORD, DLString(u"Form"));
        return 1;
    }
    // Each recognized attribute is applied at once; non-numeric values read as 0 through
    // parseNumber.
    if (attributeCount(attributes) == 0) {
        fail(DL_ERR_NO_ATTRIBUTES, DLString(u"No attributes 2 for Form"));
        return 1;
    }
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute& a = attributeAt(attributes, i);
        if (isAttribute(a, "color"))
            currentForm->setBackgroundColor(parseNumber(a.value));
        else if (isAttribute(a, "image"))
            currentForm->setBackgroundImage(parseNumber(a.value));
        else if (isAttribute(a, "placement"))
            currentForm->setPlacement(parseNumber(a.value));
        else if (isAttribute(a, "sound"))
            currentForm->setSound(parseNumber(a.value));
    }
    return 0;
}

int FormsParser::readField(XmlArray* attributes) {
    if (!currentForm) {
        fail(DL_ERR_NO_CURRENT_RECORD, DLString(u"Form"));
        return 1;
    }
    if (attributeCount(attributes) == 0) {
        fail(DL_ERR_NO_ATTRIBUTES, DLString(u"No attributes for Form field"));
        return 1;
    }
    auto field = std::make_unique<Field>(owner);
    // A field whose type is missing or unknown is a text field.
    field->setType(Field::TYPE_TEXT);
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute& a = attributeAt(attributes, i);
        if (isAttribute(a, "name")) {
            if (field->setName(utf8Text(a.value)) != DL_OK) {
                fail(DL_ERR_EMPTY_NAME, DLString(u"Parsing Form.name"));
                return 1;
            }
        } else if (isAttribute(a, "type")) {
            // Matching ignores case, so "PWD" gives a password field. A word not in the table
            // leaves the text type set above.
            for (const TypeWord& t : kTypeWords) {
                if (XmlStrICmp(a.value, t.word) == 0) {
                    field->setType(t.type);
                    break;
                }
            }
        }
    }
    if (field->getName().isEmpty()) {
        fail(DL_ERR_EMPTY_NAME, DLString(u"Parsing Form.name"));
        return 1;
    }
    // This counter is not reset per form, so field ids are unique across the whole document:
    // 400010010, 400010020 and so on.
    fieldIdCounter += kIdStep;
    field->setId(fieldIdCounter);
    currentField = std::move(field);
    return 0;
}

int FormsParser::readProperties(XmlArray* attributes) {
    if (!currentForm) {
        fail(DL_ERR_NO_CURRENT_RECORD, DLString(u"Form"));
        return 1;
    }
    if (!currentField) {
        fail(DL_ERR_NO_CURRENT_RECORD, DLString(u"Field"));
        return 1;
    }
    const int type = currentField->getType();
    // Only checkbox and image fields may have a properties element without attributes.
    if (attributeCount(attributes) == 0 && type != Field::TYPE_CHECKBOX && type != Field::TYPE_IMAGE) {
        fail(DL_ERR_NO_ATTRIBUTES, DLString(u"No attributes for Form.Field.properties"));
        return 1;
    }
    for (int i = 0; i < attributeCount(attributes); ++i) {
        const XmlAttribute& a = attributeAt(attributes, i);
        const bool textLike = type == Field::TYPE_TEXT || type == Field::TYPE_PASSWORD;
        // Attributes apply in order and only for the types named in each test. On a text field,
        // lines="2" linesShow="5" leaves edit at 2 and show at 5, while the reverse order leaves
        // both at 2.
        if (type == Field::TYPE_TEXT && isAttribute(a, "linesEdit")) {
            currentField->setLinesEdit(parseNumber(a.value));
        } else if (type == Field::TYPE_TEXT && isAttribute(a, "linesShow")) {
            currentField->setLinesShow(parseNumber(a.value));
        } else if (textLike && isAttribute(a, "lines")) {
            currentField->setLinesEdit(parseNumber(a.value));
            currentField->setLinesShow(parseNumber(a.value));
        } else if (type == Field::TYPE_PASSWORD && isAttribute(a, "hidingChar")) {
            currentField->setHidingChar(utf8Text(a.value));
        } else if (type == Field::TYPE_COMBOBOX && isAttribute(a, "allowInsert")) {
            // Only exactly 1 counts as true; "2" or "yes" gives false.
            currentField->setAllowInsert(parseNumber(a.value) == 1);
        } else if (type == Field::TYPE_RADIO && isAttribute(a, "putInNewLine")) {
            currentField->setPutInNewLine(parseNumber(a.value) == 1);
        }
    }
    return 0;
}

int FormsParser::endValue() {
    if (!currentField) {
        fail(DL_ERR_NO_CURRENT_RECORD, DLString(u"Field"));
        return 1;
    }
    // The value's text is everything inside the value element, skipped children included.
    const int code = currentField->addPredefinedValue(takeText());
    if (code != DL_OK) {
        fail(code, DLString(u"Parsing form.fields.field.properties.predefinedValues"));
        // Both the field and its form are dropped, so nothing from this form reaches the owner.
        currentField.reset();
        currentForm.reset();
        return 1;
    }
    return 0;
}

int FormsParser::endField() {
    if (!currentForm) {
        fail(DL_ERR_NO_CURRENT_RECORD, DLString(u"Form"));
        return 1;
    }
    if (!currentField) {
        fail(DL_ERR_NO_CURRENT_RECORD, DLString(u"Field"));
        return 1;
    }
    // release empties currentField, so a later properties element with no new field fails.
    currentForm->appendField(currentField.release());
    return 0;
}

int FormsParser::endForm() {
    if (!currentForm) {
        fail(DL_ERR_NO_CURRENT_RECORD, DLString(u"Form"));
        return 1;
    }
    // The owner is given the pointer while currentForm still holds it, so on failure the reset
    // below frees it.
    const int code = owner ? owner->addObject(currentForm.get()) : DL_ERR_NO_OWNER;
    if (code != DL_OK) {
        fail(code, DLString(u"Inserting form failed"));
        currentForm.reset();
        return 1;
    }
    currentForm.release(); // the archive owns it now
    // Any field still held is dropped together with its form.
    currentField.reset();
    return 0;
}
