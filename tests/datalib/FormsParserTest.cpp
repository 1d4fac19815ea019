/*
 * Tests FormsParser against DataLib, using the built-in forms resource and small documents made on
 * the spot. The first test walks every built-in form and compares it with kBuiltInForms, counting
 * field ids as it goes. The other tests wrap a snippet with formsDocument, turn it into a DLBuffer
 * with documentOf, and pass it to parseForms or readLanguageName. Failures come back as 19, and
 * hasError looks for the expected code and description in the parser's error list. Each case uses
 * a fresh DataLib, so the form counts and ids it checks start from nothing.
 */
#include "FormsParser.h"
#include "DataLib.h"
#include "PlatformResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One field of a built-in form that is not a one-line text field. index is the field's position in
// its form, type is a word that typeOf maps to a Field type, and lines is the expected line count
// for text and password fields.
struct NonText {
    int index;
    const char* type; // "text", "date", "pwd", "checkbox", "image", "radiobutton"
    int lines;
};

// fieldCount must match the loaded form exactly. exceptions is searched by index for each field,
// and a field not listed is expected to be one-line text.
struct BuiltInForm {
    const char* name;
    int fieldCount;
    std::vector<NonText> exceptions; // fields that are not one-line text fields
};

// The built-in forms: name, number of fields, and every field that is not a one-line text field.
const BuiltInForm kBuiltInForms[] = {
    {"Bank account", 12, {{3, "pwd", 1}, {11, "text", 3}}},
    {"Contact", 18, {{0, "image", 1}, {17, "text", 5}}},
    {"Credit Card", 13, {{4, "pwd", 1}, {12, "text", 3}}},
    {"Dining", 22, {{0, "radiobutton", 1}, {5, "checkbox", 1}, {6, "checkbox", 1}}},
    {"Emergency Numbers", 13, {{11, "text", 3}, {12, "text", 3}}},
    {"Event", 15, {{12, "checkbox", 1}, {13, "date", 1}, {14, "text", 5}}},
    {"Exercise", 15, {{1, "date", 1}, {14, "text", 5}}},
    {"Gift Ideas", 25, {{23, "text", 3}, {24, "text", 3}}},
    {"Home Service", 21, {}},
    {"ID/Account Number", 16, {{5, "pwd", 1}}},
    {"Insurance Policy", 17, {}},
    {"Internet Service Provider", 22, {{3, "pwd", 1}}},
    {"Library Card", 7, {{2, "pwd", 1}}},
    {"Local Government", 23, {}},
    {"Lock Combination", 5, {{1, "pwd", 1}, {3, "pwd", 1}}},
    {"Notes", 3, {{0, "text", 5}, {1, "date", 1}, {2, "text", 3}}},
    {"Online Shopping Account",
     11,
     {{2, "pwd", 1}, {4, "date", 1}, {6, "checkbox", 1}, {7, "text", 3}, {8, "text", 3}}},
    {"Passport", 17, {{6, "date", 1}, {10, "date", 1}, {16, "text", 3}}},
    {"Password", 9, {{3, "pwd", 1}, {8, "text", 5}}},
    {"Personal Insurance", 13, {}},
    {"Prescription", 18, {}},
    {"Purchase", 8, {{4, "pwd", 1}, {7, "text", 5}}},
    {"Security System", 8, {{1, "pwd", 1}, {2, "pwd", 1}, {4, "pwd", 1}}},
    {"Social Security Card", 3, {{1, "pwd", 1}}},
    {"Stock/Investment", 16, {{8, "pwd", 1}}},
    {"Travel Car Rental", 20, {{18, "checkbox", 1}, {19, "date", 1}}},
    {"Travel Flight Detail", 25, {{0, "date", 1}, {22, "checkbox", 1}, {23, "checkbox", 1}, {24, "date", 1}}},
    {"Travel Ground Transportation", 15, {{13, "checkbox", 1}, {14, "date", 1}}},
    {"Travel Hotel", 27, {{25, "checkbox", 1}, {26, "date", 1}}},
    {"Travel Long-term Parking", 16, {{14, "checkbox", 1}, {15, "date", 1}}},
    {"Travel Places", 13, {}},
    {"Vehicle Dealer", 17, {}},
    {"Vehicle Drivers' License", 14, {{6, "date", 1}}},
    {"Vehicle Maintenance", 17, {}},
    {"Vehicle Profile", 13, {}},
    {"Vehicle Mail Codes", 30, {{2, "pwd", 1}}},
    {"Warranty", 12, {}},
    {"Web Favourites", 3, {{2, "pwd", 1}}},
    {"Web hosting", 23, {{3, "pwd", 1}, {19, "pwd", 1}}},
    {"Website", 11, {{2, "pwd", 1}, {10, "text", 5}}},
};

// Maps a table word to the Field type the parser should produce. "date" and any word not listed
// give TYPE_TEXT, because the parser reads a date field as a text field (see the date case in
// PropertiesByFieldType).
int typeOf(const char* word) {
    const std::string w = word;
    if (w == "pwd")
        return Field::TYPE_PASSWORD;
    if (w == "checkbox")
        return Field::TYPE_CHECKBOX;
    if (w == "image")
        return Field::TYPE_IMAGE;
    if (w == "radiobutton")
        return Field::TYPE_RADIO;
    return Field::TYPE_TEXT; // text and date
}

// The length passed is the string's own size, so the DLBuffer never includes the terminating null.
DLBuffer documentOf(const std::string& xml) {
    return DLBuffer(static_cast<int>(xml.size()), xml.data());
}

// A document with the given forms markup inside <forms>.
std::string formsDocument(const std::string& forms,
                          const std::string& language = "<language>Test</language>") {
    // Passing an empty language string leaves the <language> element out, which LanguageName uses
    // to test a document without one.
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<data>" + language + "<forms>" + forms +
           "</forms></data>\n";
}

// The order of errors does not matter and other errors may also be present; a match needs both the
// code and the UTF-8 description to agree.
bool hasError(const DLErrorHolder& holder, int code, const char* description) {
    for (int i = 0; i < holder.getErrorCount(); ++i) {
        if (holder.getError(i).code == code && holder.getError(i).description.toUtf8() == description)
            return true;
    }
    return false;
}

} // namespace

// Loads resource 168 named XMLFORMS and checks all 40 forms in order against the table. It then
// parses the same bytes again into the same library, and finally reads the language name from
// them.
TEST(FormsParser, BuiltInFormsMatchTheirTable) {
    DataLib lib;
    ASSERT_EQ(lib.loadFormsFromResource(168, DLString(u"XMLFORMS")), 0);
    ASSERT_EQ(lib.getFormCount(), 40);
    // Field ids run on across forms, going up by 10 for each field. After all 606 fields the
    // counter stands at kFirstFieldIdCounter + 6060, which the final check puts at 400016060.
    int fieldId = FormsParser::kFirstFieldIdCounter;
    int totalFields = 0;
    for (int f = 0; f < 40; ++f) {
        const BuiltInForm& expected = kBuiltInForms[f];
        const Form* form = lib.getFormAt(f);
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(form->getName().toUtf8(), expected.name);
        // Form ids step by 10 from kFirstFormIdCounter, so form 0 is kFirstFormIdCounter + 10 and
        // form 39 is kFirstFormIdCounter + 400.
        EXPECT_EQ(form->getId(), FormsParser::kFirstFormIdCounter + 10 * (f + 1));
        EXPECT_EQ(form->getIcon(), 0);
        ASSERT_EQ(form->getFieldCount(), expected.fieldCount);
        for (int i = 0; i < form->getFieldCount(); ++i) {
            const Field* field = form->getFieldAt(i);
            fieldId += 10;
            ++totalFields;
            EXPECT_EQ(field->getId(), fieldId);
            // Every field defaults to one-line text unless its index appears in the form's
            // exceptions.
            int type = Field::TYPE_TEXT, lines = 1;
            for (const NonText& e : expected.exceptions) {
                if (e.index == i) {
                    type = typeOf(e.type);
                    lines = e.lines;
                }
            }
            EXPECT_EQ(field->getType(), type) << field->getName().toUtf8();
            // Line counts are only compared for text and password fields. Every other type is
            // expected to keep 1 edit line and 3 raw show lines, whatever the table says.
            if (type == Field::TYPE_TEXT || type == Field::TYPE_PASSWORD) {
                EXPECT_EQ(field->getLinesEdit(), lines) << field->getName().toUtf8();
                EXPECT_EQ(field->getLinesShowRaw(), lines) << field->getName().toUtf8();
            } else {
                EXPECT_EQ(field->getLinesEdit(), 1);
                EXPECT_EQ(field->getLinesShowRaw(), 3);
            }
            // Field 0 of form 3 ("Dining") is the only built-in field with predefined values, and
            // it has two.
            const bool dining = f == 3 && i == 0;
            EXPECT_EQ(field->getPredefinedValueCount(), dining ? 2 : 0);
        }
    }
    EXPECT_EQ(totalFields, 606);
    EXPECT_EQ(fieldId, 400016060);

    const DLArray<DLString> choices = lib.getFormAt(3)->getFieldAt(0)->getPredefinedValues();
    ASSERT_EQ(choices.getCount(), 2);
    EXPECT_EQ(choices[0].toUtf8(), "Restaurant");
    EXPECT_EQ(choices[1].toUtf8(), "Take-out");
    // Names are kept as written, typos and repeated names within a form included.
    EXPECT_EQ(lib.getFormAt(3)->getFieldAt(5)->getName().toUtf8(), "Reservetion Required?");
    EXPECT_EQ(lib.getFormAt(25)->getFieldAt(11)->getName().toUtf8(), "Address");
    EXPECT_EQ(lib.getFormAt(32)->getName().toUtf8(), "Vehicle Drivers' License");

    // Loading the same forms again is refused by the archive: the ids are taken.
    FormsParser again(&lib);
    const unsigned char* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(PlatformResources::find("XMLFORMS", "#168", data, size));
    // The buffer holds one byte less than the resource that PlatformResources::find located.
    DLBuffer document(static_cast<int>(size - 1), data);
    // The second parse fails with 19 at the first form, and the library still holds exactly the 40
    // forms from the first load.
    EXPECT_EQ(again.parseForms(&document), 19);
    EXPECT_TRUE(hasError(again, 11, "Inserting form failed"));
    EXPECT_EQ(lib.getFormCount(), 40);

    DLString language;
    // readLanguageName works on the same bytes without adding forms and yields "English" for the
    // built-in resource.
    EXPECT_EQ(FormsParser(&lib).readLanguageName(&document, &language), 0);
    EXPECT_EQ(language.toUtf8(), "English");
}

// Each case is a single field inside form "F". The expected type codes are text 1, password 2,
// checkbox 3, combobox 4, image 5 and radiobutton 6. Type words and attribute names are matched
// regardless of case. An unknown or missing type reads as text. lines sets both counts, and an
// absent show count is 3. A password field takes lines but ignores linesEdit and linesShow.
// hidingChar is kept only for passwords. A combobox ignores lines and putInNewLine.
TEST(FormsParser, PropertiesByFieldType) {
    struct Case {
        const char* field;
        int result;
        // result is the expected return of parseForms. The remaining fields are the expected
        // values read back from the single field.
        int type, linesEdit, linesShow;
        const char* hidingChar;
        bool allowInsert, putInNewLine;
    };
    const Case cases[] = {
        {R"(<field name="a" type="text"><properties lines="3"/></field>)", 0, 1, 3, 3, "*", true, false},
        {R"(<field name="a" type="text"/>)", 0, 1, 1, 3, "*", true, false},
        {R"(<field name="a" type="text"><properties linesEdit="2" linesShow="4"/></field>)", 0, 1, 2, 4, "*",
         true, false},
        {R"(<field name="a" type="date"><properties LINES="2"/></field>)", 0, 1, 2, 2, "*", true, false},
        {R"(<field name="a" type="pwd"><properties lines="2" hidingChar="#"/></field>)", 0, 2, 2, 2, "#",
         true, false},
        {R"(<field name="a" type="PWD"><properties linesEdit="5" linesShow="5"/></field>)", 0, 2, 1, 3, "*",
         true, false},
        {R"(<field name="a" type="text"><properties hidingChar="#"/></field>)", 0, 1, 1, 3, "*", true, false},
        {R"(<field name="a" type="fancy"><properties lines="2"/></field>)", 0, 1, 2, 2, "*", true, false},
        {R"(<field name="a"><properties lines="2"/></field>)", 0, 1, 2, 2, "*", true, false},
        {R"(<field name="a" type="combobox"><properties allowInsert="0" putInNewLine="1" lines="4"/></field>)",
         0, 4, 1, 3, "*", false, false},
        {R"(<field name="a" type="ComboBox"><properties allowInsert="2"/></field>)", 0, 4, 1, 3, "*", false,
         false},
        {R"(<field name="a" type="combobox"><properties allowInsert="1"/></field>)", 0, 4, 1, 3, "*", true,
         false},
        {R"(<field name="a" type="radiobutton"><properties putInNewLine="1"/></field>)", 0, 6, 1, 3, "*",
         true, true},
        {R"(<field name="a" type="radiobutton"><properties putInNewLine="yes"/></field>)", 0, 6, 1, 3, "*",
         true, false},
        {R"(<field name="a" type="checkbox"><properties/></field>)", 0, 3, 1, 3, "*", true, false},
        {R"(<field name="a" type="image"><properties/></field>)", 0, 5, 1, 3, "*", true, false},
        {R"(<field name="a" type="radiobutton"><properties/></field>)", 19, 0, 0, 0, "", true, false},
        {R"(<field name="a" type="text"><properties/></field>)", 19, 0, 0, 0, "", true, false},
    };
    // A fresh library and parser for each case keep the form count and ids from leaking between
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        DataLib lib;
        FormsParser parser(&lib);
        DLBuffer document = documentOf(formsDocument(std::string("<form name=\"F\">") + c.field + "</form>"));
        ASSERT_EQ(parser.parseForms(&document), c.result);
        // A rejected field drops its whole form. An empty <properties/> is refused for text and
        // radiobutton but accepted for checkbox and image.
        if (c.result != 0) {
            EXPECT_TRUE(hasError(parser, 7, "No attributes for Form.Field.properties"));
            EXPECT_EQ(lib.getFormCount(), 0);
            continue;
        }
        ASSERT_EQ(lib.getFormCount(), 1);
        ASSERT_EQ(lib.getFormAt(0)->getFieldCount(), 1);
        const Field* field = lib.getFormAt(0)->getFieldAt(0);
        EXPECT_EQ(field->getType(), c.type);
        EXPECT_EQ(field->getLinesEdit(), c.linesEdit);
        EXPECT_EQ(field->getLinesShowRaw(), c.linesShow);
        EXPECT_EQ(field->getHidingChar().toUtf8(), c.hidingChar);
        // allowInsert is false for "0" and "2" and true for "1", and it stays true when the
        // attribute is absent.
        EXPECT_EQ(field->getAllowInsert(), c.allowInsert);
        // putInNewLine becomes true only for a radiobutton with "1"; "yes" leaves it false.
        EXPECT_EQ(field->getPutInNewLine(), c.putInNewLine);
    }
}

// parseNumber skips leading spaces, takes an optional sign and decimal digits, and stops at the
// first other character. So "12abc" gives 12 and "0x10" gives 0, while values beyond 32 bits clamp
// to INT32_MIN or INT32_MAX.
TEST(FormsParser, NumbersAreReadLikeStrtolAndSaturate) {
    const std::pair<const char*, int> cases[] = {
        {"4294967295", 2147483647},
        {"12abc", 12},
        {"x", 0},
        {"", 0},
        {"-5", -5},
        {"+7", 7},
        {"  42", 42},
        {"-99999999999999999999", INT32_MIN},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"0x10", 0},
        {"99999999999999999999999", INT32_MAX},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(FormsParser::parseNumber(text), value) << text;

    // The same number rules applied to form attributes: icon, font size and colour, and background
    // fields.
    DataLib lib;
    DLBuffer document = documentOf(formsDocument(
        R"(<form name="F" icon="4294967295"><nameFont size="12abc" color="x"/><valueFont name="Tahoma" effect="3"/>)"
        R"(<background color="255" image="7" placement="2" sound="9"/><field name="a"/></form>)"));
    ASSERT_EQ(FormsParser(&lib).parseForms(&document), 0);
    const Form* form = lib.getFormAt(0);
    // The icon "4294967295" is above INT32_MAX and clamps to 2147483647.
    EXPECT_EQ(form->getIcon(), 2147483647);
    // A font element changes only what it names.
    EXPECT_EQ(form->getNameFont(), DLFont(DLString(u"Arial"), 12, 0, 0));
    // The value font names only its face and effect, so size 12 and colour 0xFF00 are what it had
    // before. In the name font, colour "x" reads as 0 and size "12abc" reads as 12.
    EXPECT_EQ(form->getValueFont(), DLFont(DLString(u"Tahoma"), 12, 0xFF00, 3));
    EXPECT_EQ(form->getBackgroundColor(), 255);
    EXPECT_EQ(form->getBackgroundImage(), 7);
    EXPECT_EQ(form->getPlacement(), 2);
    EXPECT_EQ(form->getSoundId(), 9);
}

// A refused choice in the second form stops the reading with 19. An empty value, written either
// way, records code 15, and an exact duplicate records 39. The first form, whose choices "x" and
// "X" differ only in case, stays in the library.
TEST(FormsParser, RefusedChoicesStopTheReadingAndKeepEarlierForms) {
    struct Case {
        const char* values;
        int code;
    };
    const Case cases[] = {{"<value>A</value><value></value>", 15},
                          {"<value>A</value><value/>", 15},
                          {"<value>A</value><value>A</value>", 39}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        DataLib lib;
        FormsParser parser(&lib);
        DLBuffer document = documentOf(formsDocument(
            R"(<form name="First"><field name="a" type="combobox"><predefinedValues><value>x</value><value>X</value>)"
            R"(</predefinedValues></field></form><form name="Second"><field name="b" type="combobox"><predefinedValues>)" +
            std::string(c.values) + "</predefinedValues></field></form>"));
        // Both kinds of refusal share one description, so only the code tells them apart.
        EXPECT_EQ(parser.parseForms(&document), 19);
        EXPECT_TRUE(hasError(parser, c.code, "Parsing form.fields.field.properties.predefinedValues"));
        ASSERT_EQ(lib.getFormCount(), 1);
        EXPECT_EQ(lib.getFormAt(0)->getName().toUtf8(), "First");
        // Choices that differ only in case are two choices.
        EXPECT_EQ(lib.getFormAt(0)->getFieldAt(0)->getPredefinedValueCount(), 2);
    }
}

// Each case gives the error code and description it must record and how many forms reach the
// library before reading stops. Only the third case keeps a form, "A", which was complete before
// "B" failed. A name that is whitespace or a character reference to a newline counts as missing,
// and a missing field name reports "Parsing Form.name" just as a missing form name does.
TEST(FormsParser, RecordsAndStops) {
    struct Case {
        const char* forms;
        int code;
        const char* description;
        int formsAdded;
    };
    const Case cases[] = {
        {R"(<form/>)", 7, "No attributes for Form", 0},
        {R"(<form name=""/>)", 10, "Parsing Form.name", 0},
        {R"(<form name="A"><field name="a"/></form><form name="B"><field/></form>)", 7,
         "No attributes for Form field", 1},
        {R"(<form name="A"><field name=""/></form>)", 10, "Parsing Form.name", 0},
        // Names that read back empty, or no name at all, are no names.
        {R"(<form name=" &#9; " icon="1"/>)", 10, "Parsing Form.name", 0},
        {R"(<form icon="1"><field name="a"/></form>)", 10, "Parsing Form.name", 0},
        {R"(<form name="A"><field type="text"/></form>)", 10, "Parsing Form.name", 0},
        {R"(<form name="A"><field name="&#10;"/></form>)", 10, "Parsing Form.name", 0},
        {R"(<form name="A"><nameFont/></form>)", 7, "No attributes 2 for Form", 0},
        {R"(<form name="A"><background/></form>)", 7, "No attributes 2 for Form", 0},
        {R"(<form name="A"><field name="a"><valueFont/></field></form>)", 7,
         "No attributes for Form.Field.valueFont", 0},
        {R"(<form name="A"><field name="a"><nameFont/></field></form>)", 7,
         "No attributes for Form.Field.nameFont", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forms);
        DataLib lib;
        FormsParser parser(&lib);
        DLBuffer document = documentOf(formsDocument(c.forms));
        // Every case ends reading with 19.
        EXPECT_EQ(parser.parseForms(&document), 19);
        EXPECT_TRUE(hasError(parser, c.code, c.description));
        EXPECT_EQ(lib.getFormCount(), c.formsAdded);
    }
}

// An unknown element outside a form and a <fields> wrapper around fields are both passed over.
// Markup inside a <value> contributes only its text, and an unknown element inside a field leaves
// the field at one line.
TEST(FormsParser, UnexpectedElementsAreSkipped) {
    DataLib lib;
    FormsParser parser(&lib);
    DLBuffer document = documentOf(formsDocument(
        R"(<note>ignored</note><form name="Wrapped"><fields><field name="a" type="radiobutton"><predefinedValues>)"
        R"(<value><b>Bold</b> text</value><value>A<i>B</i>C</value></predefinedValues></field>)"
        R"(<field name="b"><extra lines="9"/></field></fields></form><form name="Next"><field name="c"/></form>)"));
    ASSERT_EQ(parser.parseForms(&document), 0);
    ASSERT_EQ(lib.getFormCount(), 2);
    const Form* form = lib.getFormAt(0);
    ASSERT_EQ(form->getFieldCount(), 2);
    const DLArray<DLString> choices = form->getFieldAt(0)->getPredefinedValues();
    ASSERT_EQ(choices.getCount(), 2);
    EXPECT_EQ(choices[0].toUtf8(), "Bold text");
    EXPECT_EQ(choices[1].toUtf8(), "ABC");
    EXPECT_EQ(form->getFieldAt(1)->getLinesEdit(), 1);
    // Ids keep counting across forms: the second form is the second one created (300010020), and
    // its field is the third field overall (400010030), after the two fields of the first form.
    EXPECT_EQ(lib.getFormAt(1)->getId(), 300010020);
    EXPECT_EQ(lib.getFormAt(1)->getFieldAt(0)->getId(), 400010030);
}

// readLanguageName returns 0 and sets the name only when a non-empty <language> comes before the
// forms. A language placed after the forms, a missing or empty language, non-XML input and an
// empty buffer all give 19. A document that breaks after its language still gives the name with 0,
// even though its forms element is never closed.
TEST(FormsParser, LanguageName) {
    struct Case {
        std::string document;
        int result;
        const char* name;
    };
    const Case cases[] = {
        {formsDocument(R"(<form name="A"><field name="a"/></form>)", "<language>Fran\xC3\xA7"
                                                                     "ais</language>"),
         0,
         "Fran\xC3\xA7"
         "ais"},
        {"<data><forms><form name=\"A\"><field name=\"a\"/></form></forms><language>Late</language></data>",
         19, ""},
        {"<data><forms><form name=\"A\"><nameFont "
         "size=\"3\"/></form></forms><language>Late</language></data>",
         19, ""},
        {formsDocument(R"(<form name="A"/>)", ""), 19, ""},
        {formsDocument("", "<language></language>"), 19, ""},
        {"<data><language>Broken</language><forms></data>", 0, "Broken"},
        {"not xml", 19, ""},
        {"", 19, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        DataLib lib;
        FormsParser parser(&lib);
        DLBuffer document = documentOf(c.document);
        DLString name(u"unchanged");
        // The out-parameter starts as "unchanged" so the test can show that it is left alone on
        // every failure.
        EXPECT_EQ(parser.readLanguageName(&document, &name), c.result);
        EXPECT_EQ(name.toUtf8(), c.result == 0 ? c.name : "unchanged");
        // Reading the language never adds forms to the library.
        EXPECT_EQ(lib.getFormCount(), 0);
    }
    // A language after the forms: 12 "Form" at the first end tag inside the first form.
    DataLib lib;
    FormsParser parser(&lib);
    DLBuffer late = documentOf(cases[1].document);
    DLString name;
    // Even when the forms before the late language are well formed, the call fails.
    EXPECT_EQ(parser.readLanguageName(&late, &name), 19);
    EXPECT_TRUE(hasError(parser, 12, "Form"));
    // Without a language the forms are still read.
    DLBuffer noLanguage = documentOf(cases[3].document);
    // The same document that gave 19 from readLanguageName parses its forms with 0.
    EXPECT_EQ(FormsParser(&lib).parseForms(&noLanguage), 0);
    EXPECT_EQ(lib.getFormCount(), 1);
}

// An unclosed field inside the second form makes the document malformed. The call returns 19, but
// form "A", read before it, is kept.
TEST(FormsParser, MalformedDocumentsKeepTheFormsReadBefore) {
    DataLib lib;
    DLBuffer document = documentOf(
        formsDocument(R"(<form name="A"><field name="a"/></form><form name="B"><field name="b"></form>)"));
    EXPECT_EQ(FormsParser(&lib).parseForms(&document), 19);
    ASSERT_EQ(lib.getFormCount(), 1);
    EXPECT_EQ(lib.getFormAt(0)->getName().toUtf8(), "A");
}
