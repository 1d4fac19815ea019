// An item's plain XML read by the parser's layout path and by the XML reader
// alone: the same item (or none) either way, and the path taken only for the
// writer's own layout.
#include "ItemLayoutCompare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The only declaration among the cases that the layout path takes; texts without it, with no
// encoding, with the encoding in upper case or after a byte-order mark are expected to be
// declined.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// Fonts and background as the writer emits them, each ending in a line feed and a tab, so that
// text from item() follows the writer's layout.
const std::string kLooks =
    "<nameFont name=\"Arial\" size=\"12\" color=\"255\" effect=\"0\"/>\n\t"
    "<valueFont name=\"Times New Roman\" size=\"10\" color=\"65280\" effect=\"1\"/>\n\t"
    "<background color=\"16777215\" image=\"0\" placement=\"0\" sound=\"0\"/>\n\t";

// An item as the writer lays it out, with these fields.
std::string item(const std::string& fields) {
    // item("") gives the declaration, <item>, kLooks, then "<fields>\n\t</fields>\n</item>".
    // Callers pass fields that start right after <fields>, and separate them with a line feed and
    // two tabs as in the writer-layout case.
    return kDeclaration + "<item>" + kLooks + "<fields>" + fields + "\n\t</fields>\n</item>";
}

// depth elements, each in the last.
std::string nested(int depth) {
    // Opening tags come first and then as many closing tags, so nested(2) gives "<a><a></a></a>".
    // With the declaration, 16 levels is the deepest text the path is expected to take, and 17 is
    // declined.
    std::string text;
    for (int k = 0; k < depth; ++k)
        text += "<a>";
    for (int k = 0; k < depth; ++k)
        text += "</a>";
    return text;
}

// One text to read with both parsers, and whether the layout path must take it.
struct LayoutCase {
    const char* name;
    std::string text;
    bool layout; // the layout path reads it
};

// gtest finds this by argument-dependent lookup and prints only the case's name, so a failure does
// not dump texts such as the one holding 100000 'd' bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own; each instance reads its text with fresh parsers.
class ItemLayoutPath : public testing::TestWithParam<LayoutCase> {};

TEST_P(ItemLayoutPath, ReadsAsTheXmlReaderDoes) {
    const LayoutCase& c = GetParam();
    // Reads the text with the layout path on and then off, each time as a detached item after the
    // warm-up text and as a cipher-text check. Each side is joined into one description.
    const itemlayout::Reads reads = itemlayout::readBothWays(c.text);
    // The descriptions cover the item's lock, attributes, fonts, background, values and files, the
    // parser's recorded errors in order and the check's code. A declined or stopped read must
    // therefore end the same way on both sides.
    EXPECT_EQ(reads.layout, reads.general);
    // tookLayout comes only from the detached read with the path enabled. Accepted texts must
    // really go through the path, and declined ones must fall back to the XML reader.
    EXPECT_EQ(reads.tookLayout, c.layout);
}

// Cases the path must take come first, among them unknown references and elements, a whole
// archive's records, a read where the handler stops, and 100000-byte text. Then come texts it must
// decline, from carriage returns and character references through unusual spacing in tags, bad
// UTF-8, 17 nested levels, an 1100-byte attribute value and 17 attributes on one field.
INSTANTIATE_TEST_SUITE_P(
    Texts, ItemLayoutPath,
    testing::Values(
        LayoutCase{"writer layout",
                   item("<field id=\"400000001\">a@b.example</field>\n\t\t"
                        "<field id=\"400000004\">Note 1.&rnl;&nnl;Note 2.</field>"),
                   true},
        LayoutCase{"references", item("<field id=\"1\">94&amp;cP&lt;V&gt;&quot;&apos;x</field>"), true},
        LayoutCase{"unknown reference kept", item("<field id=\"1\">a &foo.b-1; b</field>"), true},
        LayoutCase{"non-ASCII text and value",
                   kDeclaration + "<item><nameFont name=\"D\xC3\xA9j\xC3\xA0\" size=\"1\"/><fields>"
                                  "<field id=\"1\">\xE2\x82\xAC \xF0\x9F\x98\x80</field></fields></item>",
                   true},
        LayoutCase{"empty item and empty value",
                   kDeclaration + "<item><fields><field id=\"1\"></field><field id=\"2\"/></fields></item>",
                   true},
        LayoutCase{"files", kDeclaration + "<item><files><file id=\"7\"/><file id=\"8\"/></files></item>",
                   true},
        LayoutCase{"unknown element and attribute", item("<field id=\"1\" x=\"y\"><b>t</b>u</field><z/>"),
                   true},
        LayoutCase{"value greater-than and quote", item("<field id=\"1\" x=\"a>b'c\">t</field>"), true},
        LayoutCase{"item attributes (not detached)", kDeclaration + "<item id=\"5\"><fields/></item>", true},
        LayoutCase{"handler stops: field outside an item",
                   kDeclaration + "<item><fields><field/></fields></item>", true},
        LayoutCase{"trailing white space", item("") + "\n\t \n", true},
        LayoutCase{"references across sixteen-byte blocks",
                   item("<field id=\"1\">" + std::string(15, 'a') + "&amp;" + std::string(16, 'b') + "&lt;]" +
                        std::string(14, 'c') + "]&rnl;" + std::string(100000, 'd') + "&gt;</field>"),
                   true},
        LayoutCase{"white-space-only values", item("<field id=\"1\"> </field><field id=\"2\">\n\t</field>"),
                   true},
        LayoutCase{"every item attribute",
                   kDeclaration +
                       "<item id=\"5\" name=\"N\xC3\xA9\" icon=\"3\" fieldDisplay=\"1\" category=\"7\" "
                       "form=\"8\" encrypted=\"1\" originalSize=\"99\" dateCreated=\"100\" "
                       "dateLastModified=\"200\"><fields><field id=\"1\">v</field></fields></item>",
                   true},
        // An item's text that holds an archive's records: none is read (no
        // archive to take them), and an item in them is read as ever.
        LayoutCase{"archive records in an item's text",
                   kDeclaration +
                       "<data><categories><category id=\"1\" name=\"c\"/></categories>"
                       "<forms><form id=\"2\" name=\"f\"><fields><field id=\"3\"/></fields></form>"
                       "</forms><files><file id=\"4\" name=\"a\"/></files><special pcr=\"x\"/></data>",
                   true},
        LayoutCase{"item in a root data element",
                   kDeclaration +
                       "<data><items><item><fields><field id=\"1\">v</field></fields></item></items></data>",
                   true},
        // Declined: the XML reader reads these.
        LayoutCase{"no declaration", "<item><fields/></item>", false},
        LayoutCase{"other declaration", "<?xml version=\"1.0\"?><item/>", false},
        LayoutCase{"upper-case encoding", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><item/>", false},
        LayoutCase{"byte-order mark", "\xEF\xBB\xBF" + kDeclaration + "<item/>", false},
        LayoutCase{"carriage return in text", item("<field id=\"1\">a\r\nb</field>"), false},
        LayoutCase{"carriage return between elements", item("") + "\r\n", false},
        LayoutCase{"character reference", item("<field id=\"1\">&#65;&#x42;</field>"), false},
        LayoutCase{"bad character reference", item("<field id=\"1\">&#0;</field>"), false},
        LayoutCase{"prefixed reference", item("<field id=\"1\">&a:b;</field>"), false},
        LayoutCase{"bare ampersand", item("<field id=\"1\">a & b</field>"), false},
        LayoutCase{"unterminated reference", item("<field id=\"1\">&amp</field>"), false},
        LayoutCase{"cdata end in text", item("<field id=\"1\">a]]>b</field>"), false},
        LayoutCase{"cdata section", item("<field id=\"1\"><![CDATA[x]]></field>"), false},
        LayoutCase{"comment", item("<!-- c --><field id=\"1\">t</field>"), false},
        LayoutCase{"processing instruction", item("<?pi x?>"), false},
        LayoutCase{"doctype", kDeclaration + "<!DOCTYPE item><item/>", false},
        LayoutCase{"single quotes", item("<field id='1'>t</field>"), false},
        LayoutCase{"space around equals", item("<field id = \"1\">t</field>"), false},
        LayoutCase{"space before end of tag", item("<field id=\"1\" >t</field>"), false},
        LayoutCase{"space in end tag", item("<field id=\"1\">t</field >"), false},
        LayoutCase{"tab between attributes", item("<field\tid=\"1\">t</field>"), false},
        LayoutCase{"no space between attributes", item("<field id=\"1\"x=\"2\">t</field>"), false},
        LayoutCase{"leading space in value", item("<field id=\" 1\">t</field>"), false},
        LayoutCase{"trailing space in value", item("<field id=\"1 \">t</field>"), false},
        LayoutCase{"double space in value", item("<field id=\"1\" x=\"a  b\">t</field>"), false},
        LayoutCase{"line feed in value", item("<field id=\"1\" x=\"a\nb\">t</field>"), false},
        LayoutCase{"reference in value", item("<field id=\"1\" x=\"a&amp;b\">t</field>"), false},
        LayoutCase{"duplicate attribute", item("<field id=\"1\" id=\"2\">t</field>"), false},
        LayoutCase{"namespace declaration", item("<field xmlns=\"u\" id=\"1\">t</field>"), false},
        LayoutCase{"prefixed name", item("<a:field id=\"1\">t</a:field>"), false},
        LayoutCase{"non-ASCII name", item("<f\xC3\xA9 id=\"1\">t</f\xC3\xA9>"), false},
        LayoutCase{"mismatched end tag", item("<field id=\"1\">t</fields>"), false},
        LayoutCase{"unclosed element", kDeclaration + "<item><fields>", false},
        LayoutCase{"end tag at top level", kDeclaration + "<item/></item>", false},
        LayoutCase{"two roots", kDeclaration + "<item/><item/>", false},
        LayoutCase{"text outside the root", kDeclaration + "<item/>x", false},
        LayoutCase{"no root", kDeclaration + "\n", false},
        LayoutCase{"lone less-than at the end", kDeclaration + "<item/><", false},
        LayoutCase{"slash without greater-than", kDeclaration + "<item/ >", false},
        LayoutCase{"bad UTF-8", item("<field id=\"1\">\xC3(</field>"), false},
        LayoutCase{"control character", item("<field id=\"1\">a\x01</field>"), false},
        LayoutCase{"too deep", kDeclaration + nested(17), false},
        LayoutCase{"deepest read", kDeclaration + nested(16), true},
        LayoutCase{"tag too long", item("<field id=\"1\" x=\"" + std::string(1100, 'v') + "\">t</field>"),
                   false},
        LayoutCase{
            "too many attributes",
            item("<field a0=\"\" a1=\"\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\" a7=\"\" a8=\"\" a9=\"\" "
                 "b0=\"\" b1=\"\" b2=\"\" b3=\"\" b4=\"\" b5=\"\" b6=\"\">t</field>"),
            false}));

} // namespace
