// The data.xml reader: what documents give, in both modes.
#include "DataLib.h"
#include "DataXmlTestModel.h"
#include "XmlDataParser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <functional>
#include <string>

namespace {

// Table-driven tests of XmlDataParser. Archive mode runs parseArchive on a fresh DataLib. Item
// mode runs parseItemData and readItemData against an item already held in a DataLib. Each
// ReaderCase pairs a document with the expected return, last error code, last error description
// and an optional check. The parameterised test runs them in that order, then confirms
// modified-tracking is on. The fixed strings and the withItems and withFields builders put forms,
// categories and items in a document that refer to each other by the same ids. parseInt gets its
// own row table, and the ItemMode fixture rebuilds a form, category and locked item before each
// item-mode test.
const std::string kForms = "<forms><form id=\"300000001\" name=\"F\"><fields>"
                           "<field id=\"400000001\" name=\"T\" type=\"1\"/>"
                           "<field id=\"400000003\" name=\"C\" type=\"3\"/>"
                           "</fields></form></forms>";
// One category whose defaultForm is the form id in kForms, so a document needs kForms too; the "a
// category naming a missing form" case shows the insert failing without it.
const std::string kCategories = "<categories><category id=\"100000001\" name=\"C\" defaultForm=\"300000001\" "
                                "encrypted=\"0\"/></categories>";

// A document whose items element holds the given text.
std::string withItems(const std::string& items) {
    // Places kForms and kCategories ahead of the items element, so the category and form ids that
    // kItemStart names are declared earlier in the same document.
    return "<data>" + kForms + kCategories + "<items>" + items + "</items></data>";
}

// Only the opening tag of a plain item (encrypted 0) naming the category and form above; each
// caller appends children and the closing tag.
const std::string kItemStart =
    "<item id=\"200000001\" name=\"I\" category=\"100000001\" form=\"300000001\" encrypted=\"0\">";

// A document whose forms element holds one form with the given fields.
std::string withFields(const std::string& fields) {
    // Builds a document with no categories or items, so the checks can tell from getFormCount
    // alone whether the form survived reading its fields.
    return "<data><forms><form id=\"300000001\" name=\"F\"><fields>" + fields +
           "</fields></form></forms></data>";
}

// One row of the archive-mode table; the parameterised test reads it and never changes it.
struct ReaderCase {
    const char* name;
    std::string document;
    // Expected return of parseArchive, compared separately from lastCode so a case can demand both
    // a failing return and a specific recorded code.
    int result;
    int lastCode; // the parser's last recorded code, 0 for none
    // When null, the test skips comparing the last error's description; the syntax-error case
    // relies on this.
    const char16_t* lastDescription;
    // May be empty; when set it runs after parsing against the library the document was read into.
    std::function<void(DataLib&)> check;
};

// gtest calls this to print a parameter in failure output; printing only the name keeps messages
// readable instead of dumping the struct's bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Returns null both when no item was read and when more than one was, so a single ASSERT_TRUE on
// the result covers both failures.
const Item* onlyItem(DataLib& lib) {
    return lib.getItemCount() == 1 ? lib.getItemAt(0) : nullptr;
}

// Each case gets its own DataLib in the test body, so the order of rows carries no state from one
// case to the next.
std::vector<ReaderCase> readerCases() {
    return {
        {"only data", "<data/>", 0, 0, nullptr,
         [](DataLib& lib) {
             // Summing the four counts checks in one line that a bare data element adds no form,
             // category, item or file.
             EXPECT_EQ(lib.getFormCount() + lib.getCategoryCount() + lib.getItemCount() + lib.getFileCount(),
                       0);
         }},
        {"unknown element in data is transparent", "<data><extra>" + kForms + "</extra></data>", 0, 0,
         nullptr,
         [](DataLib& lib) {
             // The forms inside the unknown extra element are still read, with both of kForms'
             // fields, so unknown wrappers pass their children through.
             ASSERT_EQ(lib.getFormCount(), 1);
             EXPECT_EQ(lib.getFormAt(0)->getFieldCount(), 2);
         }},
        {"unknown element in item ends the item", withItems(kItemStart + "<extra/></item>"), 19,
         DL_ERR_NO_CURRENT_RECORD, u"Item", [](DataLib& lib) { EXPECT_EQ(lib.getItemCount(), 1); }},
        {"element names keep their case", "<Data>" + kForms + "</Data>", 0, 0, nullptr,
         [](DataLib& lib) { EXPECT_EQ(lib.getFormCount(), 0); }},
        {"root item reads nothing in archive mode", kItemStart + "<fields/></item>", 0, 0, nullptr,
         [](DataLib& lib) { EXPECT_EQ(lib.getItemCount(), 0); }},
        {"attribute names ignore case",
         "<data><forms><form ID=\"300000001\" Name=\"F\" ICON=\"7\" "
         "foo=\"1\"><fields/></form></forms></data>",
         0, 0, nullptr,
         [](DataLib& lib) {
             // Upper- and mixed-case attribute names ID, Name and ICON are still read, and the
             // unknown foo attribute is ignored without failing the form.
             ASSERT_EQ(lib.getFormCount(), 1);
             EXPECT_EQ(lib.getFormAt(0)->getId(), 300000001);
             EXPECT_EQ(lib.getFormAt(0)->getIcon(), 7);
         }},
        {"item attributes ignore case, each to its own field",
         withItems("<item ID=\"200000001\" naME=\"I\" Icon=\"3\" category=\"100000001\" FORM=\"300000001\" "
                   "Encrypted=\"0\" originalsize=\"55\" DateCreated=\"66\" dateLastModified=\"77\" "
                   "FieldDisplay=\"2\" xxxx=\"9\" fieldDisplax=\"9\"></item>"),
         0, 0, nullptr,
         [](DataLib& lib) {
             // Each mixed-case attribute lands in its own getter, while the near-miss names xxxx
             // and fieldDisplax leave fieldDisplay at the 2 read earlier.
             ASSERT_EQ(lib.getItemCount(), 1);
             const Item* item = lib.getItemAt(0);
             EXPECT_EQ(item->getId(), 200000001);
             EXPECT_EQ(item->nameRef(), DLString(u"I"));
             EXPECT_EQ(item->getIcon(), 3);
             EXPECT_EQ(item->getCategoryId(), 100000001);
             EXPECT_EQ(item->getFormId(), 300000001);
             // Encrypted="0" gives lock state 0, so the item is read as a plain one.
             EXPECT_EQ(item->getLockState(), 0);
             EXPECT_EQ(item->getOriginalSize(), 55);
             EXPECT_EQ(item->getDateCreated(), 66);
             EXPECT_EQ(item->getDateLastModified(), 77);
             EXPECT_EQ(item->getFieldDisplay(), 2);
         }},
        {"numbers saturate at the int32 limits",
         "<data><forms><form id=\"300000001\" name=\"F\" icon=\"9999999999\" fieldDisplay=\"-9999999999\">"
         "<background color=\"12abc\" image=\"abc\" placement=\" +5\" "
         "sound=\"-0\"/><fields/></form></forms></data>",
         0, 0, nullptr,
         [](DataLib& lib) {
             // Each number shows strtol-style reading: 9999999999 clamps to INT_MAX, -9999999999
             // to INT_MIN, "12abc" stops at the first non-digit giving 12, "abc" gives 0, " +5"
             // skips the blank and sign giving 5, and "-0" gives 0.
             ASSERT_EQ(lib.getFormCount(), 1);
             const Form* form = lib.getFormAt(0);
             EXPECT_EQ(form->getIcon(), INT_MAX);
             EXPECT_EQ(form->getFieldDisplay(), INT_MIN);
             EXPECT_EQ(form->getBackgroundColor(), 12);
             EXPECT_EQ(form->getBackgroundImage(), 0);
             EXPECT_EQ(form->getPlacement(), 5);
             EXPECT_EQ(form->getSoundId(), 0);
         }},
        {"properties without attributes on a check box",
         withFields("<field id=\"400000003\" name=\"C\" type=\"3\"><properties/></field>"), 0, 0, nullptr,
         [](DataLib& lib) { EXPECT_EQ(lib.getFormCount(), 1); }},
        {"properties without attributes on a text field",
         withFields("<field id=\"400000001\" name=\"T\" type=\"1\"><properties/></field>"), 19,
         DL_ERR_NO_ATTRIBUTES, u"No attributes for Form.Field.properties",
         [](DataLib& lib) { EXPECT_EQ(lib.getFormCount(), 0); }},
        {"properties by field type",
         withFields(
             "<field id=\"400000002\" name=\"P\" type=\"2\"><properties hidingChar=\" \" linesEdit=\"4\" "
             "linesShow=\"5\" allowInsert=\"0\"/></field>"
             "<field id=\"400000004\" name=\"K\" type=\"4\"><properties allowInsert=\"2\" "
             "putInNewLine=\"1\" linesEdit=\"9\"/></field>"
             "<field id=\"400000006\" name=\"R\" type=\"6\"><properties putInNewLine=\"1\"/></field>"),
         0, 0, nullptr,
         [](DataLib& lib) {
             // The properties element is read per field type: the same attribute names give
             // different results on field types 2, 4 and 6.
             ASSERT_EQ(lib.getFormCount(), 1);
             const Form* form = lib.getFormAt(0);
             ASSERT_EQ(form->getFieldCount(), 3);
             const Field* pin = form->getFieldAt(0);
             EXPECT_TRUE(pin->getHidingChar().isEmpty()); // a single blank is normalised away
             EXPECT_EQ(pin->getLinesEdit(), 4);
             // The raw getter is used so the comparison sees the 5 written in the text, with no
             // adjustment applied.
             EXPECT_EQ(pin->getLinesShowRaw(), 5);
             EXPECT_TRUE(pin->getAllowInsert());
             const Field* combo = form->getFieldAt(1);
             // For the type 4 field the case expects allowInsert false for "2", putInNewLine false
             // despite "1", and linesEdit 1 despite "9"; only the type 6 field takes putInNewLine.
             EXPECT_FALSE(combo->getAllowInsert());
             EXPECT_FALSE(combo->getPutInNewLine());
             EXPECT_EQ(combo->getLinesEdit(), 1);
             EXPECT_TRUE(form->getFieldAt(2)->getPutInNewLine());
         }},
        {"choices keep line-end escapes",
         withFields(
             "<field id=\"400000004\" name=\"K\" type=\"4\"><properties allowInsert=\"1\"><predefinedValues>"
             "<value>a&rnl;b</value><value>A&amp;B</value></predefinedValues></properties></field>"),
         0, 0, nullptr,
         [](DataLib& lib) {
             // Choices stay as written apart from XML's own references: "a&rnl;b" keeps its
             // line-end escape, while "A&amp;B" becomes "A&B". Item field values, by contrast,
             // turn &rnl; into a line end.
             ASSERT_EQ(lib.getFormCount(), 1);
             const DLArray<DLString> choices = lib.getFormAt(0)->getFieldAt(0)->getPredefinedValues();
             ASSERT_EQ(choices.getCount(), 2);
             EXPECT_TRUE(choices[0].equals(u"a&rnl;b"));
             EXPECT_TRUE(choices[1].equals(u"A&B"));
         }},
        {"a duplicate choice drops the form",
         withFields(
             "<field id=\"400000004\" name=\"K\" type=\"4\"><properties allowInsert=\"1\"><predefinedValues>"
             "<value>a</value><value>a</value></predefinedValues></properties></field>"),
         19, DL_ERR_DUPLICATE_CHOICE, u"Parsing form.fields.field.properties.predefinedValues",
         [](DataLib& lib) { EXPECT_EQ(lib.getFormCount(), 0); }},
        {"a field type outside 0 to 7", withFields("<field id=\"400000001\" name=\"T\" type=\"8\"/>"), 19,
         DL_ERR_BAD_TYPE, u"Parsing Form.type", [](DataLib& lib) { EXPECT_EQ(lib.getFormCount(), 0); }},
        // Read without an id or a name, a record would be saved with an empty
        // one that no reader takes.
        {"a field without an id", withFields("<field name=\"T\" type=\"1\"/>"), 19, DL_ERR_BAD_ID,
         u"Parsing Form.id", [](DataLib& lib) { EXPECT_EQ(lib.getFormCount(), 0); }},
        {"a form without a name", "<data><forms><form id=\"300000001\"><fields/></form></forms></data>", 19,
         DL_ERR_EMPTY_NAME, u"Parsing Form.name", [](DataLib& lib) { EXPECT_EQ(lib.getFormCount(), 0); }},
        {"a category without a name",
         "<data>" + kForms +
             "<categories><category id=\"100000001\" defaultForm=\"300000001\" encrypted=\"0\"/>"
             "</categories></data>",
         19, DL_ERR_EMPTY_NAME, u"Parsing Category.name",
         [](DataLib& lib) { EXPECT_EQ(lib.getCategoryCount(), 0); }},
        {"an item without an id", withItems("<item name=\"I\" category=\"100000001\" form=\"300000001\"/>"),
         19, DL_ERR_BAD_ID, u"Parsing Item.ID", [](DataLib& lib) { EXPECT_EQ(lib.getItemCount(), 0); }},
        {"a form without attributes", "<data><forms><form/></forms></data>", 19, DL_ERR_NO_ATTRIBUTES,
         u"No attributes for Form", nullptr},
        {"a category without attributes", "<data><categories><category/></categories></data>", 19,
         DL_ERR_NO_ATTRIBUTES, u"No attributes for Category", nullptr},
        {"a category with id 0",
         "<data>" + kForms + "<categories><category id=\"0\" name=\"C\"/></categories></data>", 19,
         DL_ERR_BAD_ID, u"Parsing Category.ID", [](DataLib& lib) { EXPECT_EQ(lib.getCategoryCount(), 0); }},
        {"a category before its parent",
         "<data>" + kForms +
             "<categories><category id=\"100000002\" name=\"B\" parentCategory=\"100000001\" "
             "defaultForm=\"300000001\" encrypted=\"0\"/><category id=\"100000001\" name=\"  A   B \" "
             "defaultForm=\"300000001\" encrypted=\"2\" dateCreated=\"5\" dateLastModified=\"6\"/>"
             "</categories></data>",
         0, 0, nullptr,
         [](DataLib& lib) {
             // Both categories are stored though the child comes first. The name "  A   B " has
             // its edges trimmed and inner blank runs collapsed to "A B", and encrypted="2" reads
             // back as 1.
             ASSERT_EQ(lib.getCategoryCount(), 2);
             const Category* a = lib.findCategory(100000001);
             ASSERT_TRUE(a);
             EXPECT_TRUE(a->getName().equals(u"A B"));
             EXPECT_EQ(a->getEncrypted(), 1);
             EXPECT_EQ(a->getDateCreated(), 5);
             EXPECT_EQ(a->getDateLastModified(), 6);
         }},
        {"a category naming a missing form",
         "<data><categories><category id=\"100000001\" name=\"C\" defaultForm=\"300000009\" "
         "encrypted=\"0\"/></categories></data>",
         19, DL_ERR_NO_DEFAULT_FORM, u"Inserting category failed", nullptr},
        {"a duplicate field value is dropped",
         withItems(
             kItemStart +
             "<fields><field id=\"400000001\">a</field><field id=\"400000001\">b</field></fields></item>"),
         0, 0, nullptr,
         [](DataLib& lib) {
             // With two values for field 400000001, the first one ("a") is kept and the second is
             // dropped without failing the item.
             const Item* item = onlyItem(lib);
             ASSERT_TRUE(item);
             EXPECT_EQ(item->getFieldValueCount(), 1);
             EXPECT_TRUE(item->getFieldText(400000001).equals(u"a"));
         }},
        {"field values: escapes, references, text before the field",
         withItems(kItemStart + "<fields>lead<field id=\"400000001\">1&rnl;&nnl;2 &amp;rnl; &#32;</field>"
                                "<field id=\"400000003\">   </field></fields></item>"),
         0, 0, nullptr,
         [](DataLib& lib) {
             // The field values case traces as: text "lead" before the first field joins that
             // field's value. Then 1, &rnl; gives \r, &nnl; gives \n, then "2 ". &amp;rnl; becomes
             // &rnl; and then \r, then a blank, and &#32; a second blank, giving "lead1\r\n2 \r
             // ".
             const Item* item = onlyItem(lib);
             ASSERT_TRUE(item);
             EXPECT_TRUE(item->getFieldText(400000001).equals(u"lead1\r\n2 \r  "));
             // A field holding only blanks yields empty text rather than the blanks.
             EXPECT_TRUE(item->getFieldText(400000003).isEmpty()); // blanks alone never arrive
         }},
        {"item fonts, background and files",
         withItems("<item id=\"200000001\" name=\"I\" icon=\"9\" category=\"100000001\" form=\"300000001\" "
                   "encrypted=\"0\" originalSize=\"44\" dateCreated=\"1\" dateLastModified=\"2\" "
                   "fieldDisplay=\"3\">"
                   "<nameFont name=\"N\" size=\"1\" color=\"2\" effect=\"3\"/>"
                   "<valueFont name=\"V\" size=\"4\" color=\"5\" effect=\"6\"/>"
                   "<background color=\"7\" image=\"8\" placement=\"9\" sound=\"10\"/>"
                   "<files><file id=\"600000001\"/><file id=\"600000002\" ID=\"600000003\"/></files></item>"),
         0, 0, nullptr,
         [](DataLib& lib) {
             // All item attributes and child elements are read into the item. The second file
             // element's id and ID both count, so three file ids come out in document order.
             const Item* item = onlyItem(lib);
             ASSERT_TRUE(item);
             EXPECT_EQ(item->getIcon(), 9);
             EXPECT_EQ(item->getOriginalSize(), 44);
             EXPECT_EQ(item->getDateCreated(), 1);
             EXPECT_EQ(item->getDateLastModified(), 2);
             EXPECT_EQ(item->getFieldDisplay(), 3);
             EXPECT_EQ(item->getNameFont(), DLFont(DLString(u"N"), 1, 2, 3));
             EXPECT_EQ(item->getValueFont(), DLFont(DLString(u"V"), 4, 5, 6));
             EXPECT_EQ(item->getBackgroundColor(), 7);
             EXPECT_EQ(item->getBackgroundImage(), 8);
             EXPECT_EQ(item->getPlacement(), 9);
             EXPECT_EQ(item->getSoundId(), 10);
             const DLArray<int> files = item->getFiles();
             ASSERT_EQ(files.getCount(), 3);
             EXPECT_EQ(files[0], 600000001);
             EXPECT_EQ(files[1], 600000002);
             EXPECT_EQ(files[2], 600000003);
         }},
        {"a locked item's cipher text",
         withItems(
             "<item id=\"200000001\" name=\"I\" category=\"100000001\" form=\"300000001\" encrypted=\"1\">"
             "<data>QUJD</data><files/></item>"),
         0, 0, nullptr,
         [](DataLib& lib) {
             // encrypted="1" makes the item locked and keeps its data element as cipher text; the
             // expected size and base64 form are checked as given.
             const Item* item = onlyItem(lib);
             ASSERT_TRUE(item);
             EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED);
             EXPECT_EQ(item->getCipherText().textSize(), 5);
             EXPECT_EQ(item->getCipherText().base64(), "QUJD");
         }},
        {"a plain item's data is dropped", withItems(kItemStart + "<data>QUJD</data></item>"), 0, 0, nullptr,
         [](DataLib& lib) {
             // For a plain item (encrypted 0) the data element is ignored, leaving the cipher text
             // empty.
             const Item* item = onlyItem(lib);
             ASSERT_TRUE(item);
             EXPECT_EQ(item->getCipherText().getSize(), 0);
         }},
        {"a locked item without data",
         withItems(
             "<item id=\"200000001\" name=\"I\" category=\"100000001\" form=\"300000001\" encrypted=\"1\">"
             "<files/></item>"),
         19, DL_ERR_NO_CIPHER_TEXT, u"Inserting item failed",
         [](DataLib& lib) { EXPECT_EQ(lib.getItemCount(), 0); }},
        {"an item without attributes", withItems("<item/>"), 19, DL_ERR_NO_ATTRIBUTES,
         u"No attributes for Item", nullptr},
        {"an item with an empty name",
         withItems("<item id=\"200000001\" name=\" \" category=\"100000001\" form=\"300000001\"/>"), 19,
         DL_ERR_EMPTY_NAME, u"Parsing Item.name", [](DataLib& lib) { EXPECT_EQ(lib.getItemCount(), 0); }},
        {"an item value without attributes",
         withItems(kItemStart + "<fields><field>x</field></fields></item>"), 19, DL_ERR_NO_ATTRIBUTES,
         u"No attributes for Item field", [](DataLib& lib) { EXPECT_EQ(lib.getItemCount(), 0); }},
        {"attached-file records",
         "<data><files><file id=\"500000001\" name=\"a.png\" originalName=\"/x/a.png\" type=\"5\" "
         "encrypted=\"2\" "
         "itemID=\"200000001\" itemFieldID=\"400000006\" dateCreated=\"77\"/></files></data>",
         0, 0, nullptr,
         [](DataLib& lib) {
             // An attached-file record keeps every attribute, and storedEncryption starts equal to
             // the encrypted value read (2).
             ASSERT_EQ(lib.getFileCount(), 1);
             const File* file = lib.getFileAt(0);
             EXPECT_EQ(file->getId(), 500000001);
             EXPECT_TRUE(file->getName().equals(u"a.png"));
             EXPECT_TRUE(file->originalName.equals(u"/x/a.png"));
             EXPECT_EQ(file->type, 5);
             EXPECT_EQ(file->encrypted, 2);
             EXPECT_EQ(file->storedEncryption, 2);
             EXPECT_EQ(file->itemID, 200000001);
             EXPECT_EQ(file->itemFieldID, 400000006);
             EXPECT_EQ(file->dateCreated, 77);
         }},
        {"a duplicate attached-file id",
         "<data><files><file id=\"600000001\" type=\"6\"/><file id=\"600000001\" type=\"6\"/></files></data>",
         19, DL_ERR_DUPLICATE_ID, u"Inserting file failed",
         [](DataLib& lib) { EXPECT_EQ(lib.getFileCount(), 1); }},
        {"a syntax error keeps what was read before it",
         "<data>" + kForms +
             "<categories><category id=\"100000001\" name=\"C\" defaultForm=\"300000001\" "
             "encrypted=\"0\"/><category id=\"100000002\"",
         19, DL_ERR_XML_PARSE, nullptr,
         [](DataLib& lib) {
             // On a truncated document the form and the first, complete category stay in the
             // library, while the unfinished second category is not added.
             EXPECT_EQ(lib.getFormCount(), 1);
             EXPECT_EQ(lib.getCategoryCount(), 1);
         }},
    };
}

// Empty fixture; each run receives one ReaderCase through GetParam.
class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

// Per case: parse the document into a fresh library, compare return and last code, compare the
// last description when one is expected, require modified-tracking on, then run the case's own
// check.
TEST_P(ReaderTable, Reads) {
    const ReaderCase& c = GetParam();
    DataLib lib;
    // The buffer takes the string's size explicitly, so the parser reads exactly the document's
    // bytes.
    DLBuffer text(static_cast<int>(c.document.size()), c.document.data());
    XmlDataParser parser(&lib);
    EXPECT_EQ(parser.parseArchive(&text), c.result);
    EXPECT_EQ(parser.getLastErrorCode(), c.lastCode);
    // Only the most recent error is compared; the streamed text prints the actual description when
    // they differ.
    if (c.lastDescription && parser.getErrorCount() > 0) {
        EXPECT_TRUE(parser.getError(parser.getErrorCount() - 1).description.equals(c.lastDescription))
            << parser.getError(parser.getErrorCount() - 1).description.toUtf8();
    }
    // Every case, failing or not, must leave modified-tracking enabled after an archive parse.
    EXPECT_TRUE(lib.isModifiedTrackingEnabled());
    if (c.check)
        c.check(lib);
}

// gtest names may hold only letters, digits and underscores, so each other character becomes '_',
// e.g. "only data" becomes "only_data"; the case names must stay distinct after this mapping.
INSTANTIATE_TEST_SUITE_P(DataXml, ReaderTable, ::testing::ValuesIn(readerCases()),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) {
                             std::string name;
                             // The cast to unsigned char keeps isalnum defined for bytes above
                             // 127, which a plain char would pass as negative.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// parseInt behaves like base-10 strtol narrowed to int32. It skips leading blanks, takes one sign,
// stops at the first non-digit ("0x10" gives 0, "12abc" gives 12), and clamps out-of-range values
// to INT_MAX or INT_MIN rather than wrapping.
TEST(XmlDataParser, ParseIntIsStrtolOnInt32) {
    const struct {
        const char* text;
        int value;
    } rows[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {"  12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"9999999999", INT_MAX},
        {"4294967338", INT_MAX}, // 2^32 + 42: no 32-bit wrap
        {"12345678901", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999", INT_MIN},
        {"0x10", 0},
        {"007", 7},
        {"123456789", 123456789},
        {"999999999x", 999999999},
        {"1234567890", 1234567890},
        {"00000000000042", 42},
        {"400000001", 400000001},
    };
    // Streaming row.text names the failing input, since all rows share one EXPECT line.
    for (const auto& row : rows)
        EXPECT_EQ(XmlDataParser::parseInt(row.text), row.value) << row.text;
    // A null pointer yields 0, like the empty string.
    EXPECT_EQ(XmlDataParser::parseInt(nullptr), 0);
}

// ---- item mode ----

class ItemMode : public ::testing::Test {
protected:
    // Each item-mode test starts from a form with a type 1 field and a type 3 field, its category,
    // and one item that the later tests show starts locked.
    void SetUp() override {
        DataXmlTestModel::addForm(lib, 300000001, u"F", {{400000001, 1}, {400000003, 3}});
        DataXmlTestModel::addCategory(lib, 100000001, u"C", 0, 300000001, 1);
        target = DataXmlTestModel::addItem(lib, 200000001, u"I", 100000001, 300000001, 1, "QUJD");
        // An original size and a file id the item text never carries, so tests can see that a
        // parse leaves them alone.
        target->setOriginalSize(99);
        target->addFileId(600000001);
    }

    // Parses the text straight into target, changing it in place; returns the parser's result
    // code.
    int parse(const std::string& text) {
        DLBuffer buffer(static_cast<int>(text.size()), text.data());
        return parser.parseItemData(&buffer, target);
    }

    DataLib lib;
    // Declared after lib, so lib is constructed first and is still alive whenever the parser uses
    // it.
    XmlDataParser parser{&lib};
    // Points at the item SetUp added to lib; null until SetUp runs.
    Item* target = nullptr;
};

TEST_F(ItemMode, PutsValuesFontsAndBackgroundIntoTheItem) {
    // An XML declaration before the item element is accepted.
    ASSERT_EQ(parse("<?xml version=\"1.0\" encoding=\"utf-8\"?><item>"
                    "<nameFont name=\"N\" size=\"1\" color=\"2\" effect=\"3\"/>"
                    "<valueFont name=\"V\" size=\"4\" color=\"5\" effect=\"6\"/>"
                    "<background color=\"7\" image=\"8\" placement=\"9\" sound=\"0\"/>"
                    "<fields><field id=\"400000001\">a&rnl;&nnl;b</field><field id=\"400000003\">1</field>"
                    "</fields></item>"),
              0);
    // A successful item parse moves the item from locked to pending and empties its cipher text.
    EXPECT_EQ(target->getLockState(), Item::LOCK_PENDING);
    EXPECT_EQ(target->getCipherText().getSize(), 0);
    EXPECT_EQ(target->getNameFont(), DLFont(DLString(u"N"), 1, 2, 3));
    EXPECT_EQ(target->getValueFont(), DLFont(DLString(u"V"), 4, 5, 6));
    EXPECT_EQ(target->getBackgroundColor(), 7);
    EXPECT_EQ(target->getPlacement(), 9);
    // In item mode the raw &rnl;&nnl; in the value become \r\n.
    EXPECT_TRUE(target->getFieldText(400000001).equals(u"a\r\nb"));
    EXPECT_TRUE(target->getFieldText(400000003).equals(u"1"));
    // What the item text does not carry stays as it was.
    EXPECT_EQ(target->getId(), 200000001);
    EXPECT_TRUE(target->getName().equals(u"I"));
    EXPECT_EQ(target->getOriginalSize(), 99);
    EXPECT_EQ(target->getFiles().getCount(), 1);
    EXPECT_EQ(lib.getItemCount(), 1);
}

// Each row is XML text whose references are decoded first, then the line-end escapes.
// "&amp;&amp;nnl;;" becomes "&&nnl;;" and then "&\n;". Forms without the semicolon or with other
// letters, like "&rnl" or "&rnL;", stay literal. "&amp;amp;" gives "&amp;" since only one level is
// decoded. UTF-8 bytes arrive as their characters.
TEST_F(ItemMode, LineEndEscapesInValues) {
    const struct {
        const char* xml;
        const char16_t* value;
    } rows[] = {
        {"a&amp;rnl;b&amp;nnl;", u"a\rb\n"},
        {"&amp;rnl", u"&rnl"},
        {"&amp;&amp;nnl;;", u"&\n;"},
        {"x&amp;nnl;&amp;rnl;&amp;", u"x\n\r&"},
        {"&amp;rnL;&amp;xnl;", u"&rnL;&xnl;"},
        {"&amp;amp;", u"&amp;"},
        {"caf\xC3\xA9&amp;rnl;", u"caf\u00e9\r"},
        {"&amp;rnl;", u"\r"},
        {"\xE2\x82\xAC&amp;nnl;\xF0\x9F\x98\x80&amp;rnl;&amp;rnl;x&amp;y&amp;",
         u"\u20ac\n\U0001F600\r\rx&y&"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.xml);
        // Every row parses into the same target; each check reads the value the latest parse left.
        ASSERT_EQ(parse(std::string("<item><fields><field id=\"400000001\">") + row.xml +
                        "</field></fields></item>"),
                  0);
        EXPECT_TRUE(target->getFieldText(400000001).equals(row.value));
    }
}

// An item's values are read into one block; each is still a value of its own.
TEST_F(ItemMode, ValuesOutliveTheirItemAndEachOther) {
    // Field 400000002 is not in the form and is left empty here, giving a value of a kind distinct
    // from text.
    ASSERT_EQ(
        parse("<item><fields><field id=\"400000001\">first&rnl;&nnl;line</field>"
              "<field id=\"400000002\"></field><field id=\"400000003\">caf\xC3\xA9</field></fields></item>"),
        0);
    // Copies taken now must stay valid after the item's values change and after the library is
    // cleared.
    const DLString first = target->getFieldText(400000001), second = target->getFieldText(400000003);
    // Values read from an item's text are flagged secret.
    EXPECT_TRUE(first.isSecret());
    EXPECT_TRUE(second.isSecret());
    // An empty field element gives a null string, not an empty one.
    EXPECT_TRUE(target->getFieldText(400000002).isNull());
    // Replacing one value must leave the other value and the earlier copy of the replaced one
    // unchanged.
    ASSERT_EQ(target->setFieldValue(400000001, DLString(u"changed")), 0);
    EXPECT_TRUE(target->getFieldText(400000003).equals(u"caf\u00e9"));
    EXPECT_TRUE(first.equals(u"first\r\nline"));
    // Substring from index 2: "café" gives "fé"; it must also outlive the library's contents.
    const DLString tail = second.mid(2);
    // After clear, the copies and the substring still read their original text.
    ASSERT_EQ(lib.clear(), 0);
    EXPECT_TRUE(first.equals(u"first\r\nline"));
    EXPECT_TRUE(second.equals(u"caf\u00e9"));
    EXPECT_TRUE(tail.equals(u"f\u00e9"));
    // The substring's buffer is still terminated right after its own length, not at the end of the
    // longer text it came from.
    EXPECT_EQ(tail.getString()[tail.getLength()], u'\0');
}

// A data element inside item text stops the parse with the result 19 and a general error. The item
// stays locked with its cipher text intact.
TEST_F(ItemMode, DataInsideTheItemStops) {
    EXPECT_EQ(parse("<item><data>QUJD</data></item>"), 19);
    EXPECT_EQ(parser.getLastErrorCode(), DL_ERR_GENERAL);
    EXPECT_TRUE(
        parser.getError(parser.getErrorCount() - 1)
            .description.equals(u"Wrong call of fillEncryptedBuffer() when parse only encrypted data"));
    EXPECT_EQ(target->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(target->getCipherText().base64(), "QUJD");
}

// A truncated item text fails and leaves the item locked with no values set.
TEST_F(ItemMode, BrokenTextLeavesTheItemLocked) {
    EXPECT_EQ(parse("<item><fields><field id=\"400000001\">a</field>"), 19);
    EXPECT_EQ(target->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(target->getFieldValueCount(), 0);
}

// The failed parse adds no file id; the same files then parsed successfully add 600000002 beside
// SetUp's 600000001, giving two.
TEST_F(ItemMode, BrokenTextAfterTheFilesAddsNoFile) {
    EXPECT_EQ(parse("<item><files><file id=\"600000002\"/></files><fields><field id=\"400000001\">a"), 19);
    EXPECT_EQ(target->getFiles().getCount(), 1);
    ASSERT_EQ(parse("<item><files><file id=\"600000002\"/></files></item>"), 0);
    EXPECT_EQ(target->getFiles().getCount(), 2);
}

// An item's text is read for that item only: records of the archive in it
// are not added to the archive, nor is its password check replaced.
TEST_F(ItemMode, ArchiveRecordsInTheTextAreNotRead) {
    // Captured before parsing so the check below can show the special element did not replace it.
    const DLString check = lib.getPasswordCheckText();
    ASSERT_EQ(parse("<data><categories><category id=\"100000002\" name=\"X\"/></categories>"
                    "<forms><form id=\"300000002\" name=\"G\"></form></forms>"
                    "<files><file id=\"600000009\" name=\"f\"/></files><special pcr=\"QUJD\"/>"
                    "<items><item><fields><field id=\"400000001\">v</field></fields></item></items></data>"),
              0);
    // The counts match SetUp's one category, one form and no files, yet the item values nested in
    // data/items still reach target.
    EXPECT_EQ(lib.getCategoryCount(), 1);
    EXPECT_EQ(lib.getFormCount(), 1);
    EXPECT_EQ(lib.getFileCount(), 0);
    EXPECT_TRUE(lib.getPasswordCheckText().equals(check));
    EXPECT_TRUE(target->getFieldText(400000001).equals(u"v"));
}

// readItemData returns a separate Item carrying target's id and the parsed values, and reports its
// result through the out parameter.
TEST_F(ItemMode, ReadItemDataLeavesTheTargetAlone) {
    const std::string text = "<item><fields><field id=\"400000001\">x</field></fields></item>";
    DLBuffer buffer(static_cast<int>(text.size()), text.data());
    // Starting at -1 lets the test see that readItemData wrote a result.
    int code = -1;
    std::unique_ptr<Item> item = parser.readItemData(&buffer, target, &code);
    ASSERT_TRUE(item);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(item->getId(), 200000001);
    EXPECT_TRUE(item->getFieldText(400000001).equals(u"x"));
    // The target itself stays locked with no values, so this call never changes its argument.
    EXPECT_EQ(target->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(target->getFieldValueCount(), 0);
}

} // namespace
