// data.xml and an item's plain XML as the records write them: goldens built
// by hand from the layout rules, and write -> read -> write round trips.
#include "DLXmlWriter.h"
#include "DataLib.h"
#include "DataXmlPieces.h"
#include "DataXmlTestModel.h"
#include "XmlDataParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies exactly getSize() bytes starting at getData(), so no terminator is needed and the result
// compares byte for byte.
std::string toString(const DLGrowableBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.getData()),
                       static_cast<size_t>(buffer.getSize()));
}

// Reads a data.xml text into a fresh archive.
int readInto(DataLib& lib, const std::string& text) {
    // Returns the status of parseArchive, and callers require 0 before comparing anything.
    DLBuffer buffer(static_cast<int>(text.size()), text.data());
    XmlDataParser parser(&lib);
    return parser.parseArchive(&buffer);
}

} // namespace

// Even an empty archive writes the pcr attribute, empty, and all four sections in the order forms,
// categories, items, files. The first child follows the declaration on the same line, and each
// later element starts on a new tab-indented line.
TEST(DataXmlWriter, EmptyArchive) {
    DataLib lib;
    EXPECT_EQ(toString(lib.buildDataXml()),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><special pcr=\"\"/>\n"
              "\t<forms/>\n"
              "\t<categories/>\n"
              "\t<items/>\n"
              "\t<files/>\n"
              "</data>\n");
}

// Shows the default look of an item (Arial 12 fonts with colours 255 and 65280, background
// 16777215) and that an empty value is written as an open and close pair, not a self-closing tag.
TEST(DataXmlWriter, PlainItemXmlOfDefaultItem) {
    DataLib lib;
    DataXmlTestModel::addForm(lib, 300010000, u"F", {{400010010, 1}, {400010020, 1}});
    DataXmlTestModel::addCategory(lib, 100000001, u"C", 0, 300010000, 0);
    Item* item = DataXmlTestModel::addItem(lib, 200000001, u"I", 100000001, 300010000);
    ASSERT_EQ(item->setFieldValue(400010010, DLString(u"12")), 0);
    ASSERT_EQ(item->setFieldValue(400010020, DLString(u"")), 0);
    EXPECT_EQ(
        toString(item->buildPlainXml()),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><item><nameFont name=\"Arial\" size=\"12\" color=\"255\" "
        "effect=\"0\"/>\n"
        "\t<valueFont name=\"Arial\" size=\"12\" color=\"65280\" effect=\"1\"/>\n"
        "\t<background color=\"16777215\" image=\"0\" placement=\"0\" sound=\"0\"/>\n"
        "\t<fields><field id=\"400010010\">12</field>\n"
        "\t\t<field id=\"400010020\"></field>\n"
        "\t</fields>\n"
        "</item>\n");
}

// With no owning library, buildPlainXml returns an empty buffer and records DL_ERR_NO_OWNER as the
// last error.
TEST(DataXmlWriter, PlainItemXmlWithoutOwnerIsEmpty) {
    Item item(nullptr);
    EXPECT_EQ(item.buildPlainXml().getSize(), 0);
    EXPECT_EQ(item.getLastErrorCode(), DL_ERR_NO_OWNER);
}

TEST(DataXmlWriter, ItemWithoutOwnerWritesNothing) {
    Item item(nullptr);
    DLGrowableBuffer buffer(100, 100);
    DLXmlWriter writer;
    writer.setOutput(&buffer);
    writer.setContentState();
    // The failure must leave the buffer untouched: no bytes at all, not even a partial start tag.
    EXPECT_EQ(item.writeXml(&writer), DL_ERR_NO_OWNER);
    EXPECT_EQ(buffer.getSize(), 0);
}

// Points the golden fixes: a form writes <background> before its fonts, while an item writes its
// fonts first. Items default to icon 2. Background image 600000009 is kept although no record has
// that id. Field 400000007 is written empty because file 500000077 does not exist.
TEST(DataXmlWriter, RichArchiveGolden) {
    DataLib lib;
    DataXmlTestModel::buildGoldenArchive(lib);
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><special pcr=\"\"/>\n"
        "\t<forms><form id=\"300000001\" name=\"Bank &amp; Co &lt;1&gt;\" icon=\"5\" fieldDisplay=\"2\">"
        "<background color=\"12345\" image=\"600000009\" placement=\"1\" sound=\"600000001\"/>\n"
        "\t\t\t<nameFont name=\"Times\" size=\"10\" color=\"0\" effect=\"2\"/>\n"
        "\t\t\t<valueFont name=\"Courier New\" size=\"9\" color=\"255\" effect=\"6\"/>\n"
        "\t\t\t<fields><field id=\"400000001\" name=\"Number\" type=\"1\"><properties linesEdit=\"1\" "
        "linesShow=\"3\"/>\n"
        "\t\t\t\t</field>\n"
        "\t\t\t\t<field id=\"400000002\" name=\"PIN\" type=\"2\"><properties hidingChar=\"#\" "
        "linesEdit=\"2\" "
        "linesShow=\"0\"/>\n"
        "\t\t\t\t</field>\n"
        "\t\t\t\t<field id=\"400000003\" name=\"Active\" type=\"3\"/>\n"
        "\t\t\t\t<field id=\"400000004\" name=\"Kind\" type=\"4\"><properties allowInsert=\"1\">"
        "<predefinedValues><value>Visa</value>\n"
        "\t\t\t\t\t\t\t<value>M&amp;M</value>\n"
        "\t\t\t\t\t\t</predefinedValues>\n"
        "\t\t\t\t\t</properties>\n"
        "\t\t\t\t</field>\n"
        "\t\t\t\t<field id=\"400000005\" name=\"Other\" type=\"4\"><properties allowInsert=\"0\"/>\n"
        "\t\t\t\t</field>\n"
        "\t\t\t\t<field id=\"400000006\" name=\"Photo\" type=\"5\"/>\n"
        "\t\t\t\t<field id=\"400000007\" name=\"Colour\" type=\"6\"><properties putInNewLine=\"1\">"
        "<predefinedValues><value>Red</value>\n"
        "\t\t\t\t\t\t\t<value>Blue</value>\n"
        "\t\t\t\t\t\t</predefinedValues>\n"
        "\t\t\t\t\t</properties>\n"
        "\t\t\t\t</field>\n"
        "\t\t\t\t<field id=\"400000008\" name=\"Combo\" type=\"6\"><properties putInNewLine=\"0\"/>\n"
        "\t\t\t\t</field>\n"
        "\t\t\t</fields>\n"
        "\t\t</form>\n"
        "\t\t<form id=\"300000002\" name=\"Empty\" icon=\"0\" fieldDisplay=\"1\">"
        "<background color=\"16777215\" image=\"0\" placement=\"0\" sound=\"0\"/>\n"
        "\t\t\t<nameFont name=\"Arial\" size=\"12\" color=\"255\" effect=\"0\"/>\n"
        "\t\t\t<valueFont name=\"Arial\" size=\"12\" color=\"65280\" effect=\"1\"/>\n"
        "\t\t\t<fields/>\n"
        "\t\t</form>\n"
        "\t</forms>\n"
        "\t<categories><category id=\"100000001\" name=\"Bank\" icon=\"3\" parentCategory=\"0\" "
        "defaultForm=\"300000001\" encrypted=\"0\" dateCreated=\"1000\" dateLastModified=\"2000\"/>\n"
        "\t\t<category id=\"100000002\" name=\"Safe\" icon=\"1\" parentCategory=\"100000001\" "
        "defaultForm=\"300000001\" encrypted=\"1\" dateCreated=\"1100\" dateLastModified=\"2100\"/>\n"
        "\t</categories>\n"
        "\t<items><item id=\"200000001\" name=\"Card\" icon=\"2\" category=\"100000001\" form=\"300000001\" "
        "encrypted=\"0\" originalSize=\"0\" dateCreated=\"1500\" dateLastModified=\"1600\" "
        "fieldDisplay=\"1\">"
        "<nameFont name=\"Arial\" size=\"12\" color=\"255\" effect=\"0\"/>\n"
        "\t\t\t<valueFont name=\"Arial\" size=\"12\" color=\"65280\" effect=\"1\"/>\n"
        "\t\t\t<background color=\"16777215\" image=\"0\" placement=\"0\" sound=\"0\"/>\n"
        "\t\t\t<fields><field id=\"400000001\">12&rnl;&nnl;34</field>\n"
        "\t\t\t\t<field id=\"400000002\">a&amp;&lt;&gt;&quot;&apos;b</field>\n"
        "\t\t\t\t<field id=\"400000003\">1</field>\n"
        "\t\t\t\t<field id=\"400000006\">500000001</field>\n"
        "\t\t\t\t<field id=\"400000007\"></field>\n"
        "\t\t\t\t<field id=\"400000004\"></field>\n"
        "\t\t\t</fields>\n"
        "\t\t\t<files><file id=\"600000002\"/>\n"
        "\t\t\t\t<file id=\"600000003\"/>\n"
        "\t\t\t</files>\n"
        "\t\t</item>\n"
        "\t\t<item id=\"200000002\" name=\"Locked\" icon=\"2\" category=\"100000002\" form=\"300000001\" "
        "encrypted=\"1\" originalSize=\"123\" dateCreated=\"1500\" dateLastModified=\"1600\" "
        "fieldDisplay=\"1\">"
        "<data>QUJD</data>\n"
        "\t\t\t<files/>\n"
        "\t\t</item>\n"
        "\t</items>\n"
        "\t<files><file id=\"500000001\" name=\"x.png\" originalName=\"C:\\pics\\x.png\" type=\"5\" "
        "encrypted=\"0\" itemID=\"200000001\" itemFieldID=\"400000006\" dateCreated=\"1700\"/>\n"
        "\t\t<file id=\"600000001\" name=\"ring.wav\" originalName=\"/home/u/ring.wav\" type=\"6\" "
        "encrypted=\"0\" itemID=\"0\" itemFieldID=\"0\" dateCreated=\"1800\"/>\n"
        "\t\t<file id=\"600000002\" name=\"doc.pdf\" originalName=\"/home/u/doc.pdf\" type=\"6\" "
        "encrypted=\"1\" itemID=\"200000001\" itemFieldID=\"0\" dateCreated=\"1900\"/>\n"
        "\t</files>\n"
        "</data>\n";
    // The whole text is compared, so any change in whitespace, attribute order or escaping fails
    // here.
    EXPECT_EQ(toString(lib.buildDataXml()), expected);
}

// Written, read into a fresh archive and written again: the same bytes, for
// a model holding every kind of record and every awkward value.
TEST(DataXmlWriter, RoundTripIsByteIdentical) {
    DataLib first;
    DataXmlTestModel::buildRichArchive(first);
    const std::string written = toString(first.buildDataXml());

    DataLib second;
    // ASSERT stops the test if parsing fails, so a partly read archive is never compared.
    ASSERT_EQ(readInto(second, written), 0);
    EXPECT_EQ(second.getFormCount(), first.getFormCount());
    EXPECT_EQ(second.getCategoryCount(), first.getCategoryCount());
    EXPECT_EQ(second.getItemCount(), first.getItemCount());
    EXPECT_EQ(second.getFileCount(), first.getFileCount() - 1); // the deleted record is not written
    // Reading and writing again must give the same bytes, so reading may neither drop nor reorder
    // anything the writer puts out.
    EXPECT_EQ(toString(second.buildDataXml()), written);
    // The check record of a locked archive is written back as it was read.
    EXPECT_NE(written.find("<special pcr=\"luObT3ouGep8sN+pf1cDyA==\"/>"), std::string::npos);
}

// A save takes the text in pieces of at least the size asked for (but the
// last): joined, they are the whole text.
TEST(DataXmlWriter, PiecesJoinedAreTheWholeText) {
    DataLib lib;
    DataXmlTestModel::buildRichArchive(lib);
    const std::string whole = toString(lib.buildDataXml());
    // The sizes cover one byte, sizes far below the text, exactly its length and twice its length.
    for (size_t pieceSize : {size_t(1), size_t(100), size_t(1000), whole.size(), whole.size() * 2}) {
        SCOPED_TRACE(pieceSize);
        DataXmlPieces pieces(lib, pieceSize);
        std::string joined;
        int count = 0;
        while (!pieces.complete()) {
            const std::string piece = toString(pieces.next());
            // Only pieces before the last must reach the requested size; the final one may be
            // shorter.
            if (!pieces.complete())
                EXPECT_GE(piece.size(), pieceSize);
            joined += piece;
            ++count;
        }
        // Once complete, next keeps returning an empty buffer.
        EXPECT_TRUE(pieces.next().getSize() == 0);
        EXPECT_EQ(joined, whole);
        // With pieceSize 1 the text must come in more than one piece; with whole.size() or twice
        // that, the condition is false and one piece is enough.
        EXPECT_GT(count, pieceSize < whole.size() ? 1 : 0);
    }
}

// The values come back exactly, not only the bytes.
TEST(DataXmlWriter, RoundTripKeepsValues) {
    DataLib first;
    DataXmlTestModel::buildRichArchive(first);
    DataLib second;
    ASSERT_EQ(readInto(second, toString(first.buildDataXml())), 0);
    Item* a = first.findItem(DataXmlTestModel::kRichItem);
    Item* b = second.findItem(DataXmlTestModel::kRichItem);
    // Both lookups must succeed before they are dereferenced below.
    ASSERT_TRUE(a && b);
    DataXmlTestModel::expectSameLook(*a, *b);
    DataXmlTestModel::expectSameValues(*a, *b);
    Item* styled = second.findItem(DataXmlTestModel::kStyledItem);
    ASSERT_TRUE(styled);
    // first always holds kStyledItem, because buildRichArchive adds it.
    DataXmlTestModel::expectSameLook(*first.findItem(DataXmlTestModel::kStyledItem), *styled);
    EXPECT_TRUE(styled->getName().equals(u"Styled \u00e9\u6f22 \U0001F600"));
    // Expected text per field id after the round trip; 400000006 is absent because the styled item
    // sets no value for it.
    const struct {
        int field;
        const char16_t* value;
    } expected[] = {
        {400000001, u"  spaces around  "},
        {400000002, u"   "},
        {400000003, u"\t"},
        {400000004, u"tab\there \u00fc \U0001F600"},
        {400000005, u"\r\n\n\r"},
        // XML cannot hold these: they are written, and read back, as U+FFFD.
        {400000007, u"bell\uFFFD and \uFFFD"},
        {400000008, u""},
    };
    // Seven values, one for each setFieldValue call on the styled item in buildRichArchive.
    ASSERT_EQ(styled->getFieldValueCount(), 7);
    for (const auto& row : expected)
        EXPECT_TRUE(styled->getFieldText(row.field).equals(row.value))
            << row.field << ": " << styled->getFieldText(row.field).toUtf8();
    Item* locked = second.findItem(DataXmlTestModel::kLockedItem);
    ASSERT_TRUE(locked);
    // The item built with lockState 1 and cipher text "QUJD" reads back locked, and its cipher
    // text gives the same base64 text again.
    EXPECT_EQ(locked->getLockState(), Item::LOCK_LOCKED);
    EXPECT_EQ(locked->getCipherText().base64(), "QUJD");
    Item* marked = second.findItem(DataXmlTestModel::kMarkedItem);
    ASSERT_TRUE(marked);
    // The item built with lockState 2 reads back as LOCK_PENDING.
    EXPECT_EQ(marked->getLockState(), Item::LOCK_PENDING);
}
