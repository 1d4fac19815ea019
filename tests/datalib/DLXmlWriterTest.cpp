// The XML text writer: layout goldens, escapes, and output that expat and our
// reader read back to the same values.

#include "DLXmlWriter.h"
#include "XmlReader.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

// Copies exactly getSize() bytes from getData() into a std::string, so the writer's output,
// including non-ASCII and NUL bytes, can be compared byte for byte.
std::string bytesOf(const DLGrowableBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.getData()), size_t(b.getSize()));
}

// Each test gets a fresh buffer and writer. SetUp points the writer at out and calls
// setContentState; a writer without that call writes nothing, as ClosedWriterWritesNothing shows.
class DLXmlWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        writer.setOutput(&out);
        writer.setContentState();
    }
    std::string text() const { return bytesOf(out); }

    DLGrowableBuffer out{1024, 1024};
    DLXmlWriter writer;
};

// The golden shows the layout rules. A first child follows its parent's '>' directly. Each later
// sibling and each end tag of an element with children starts on a new line, indented by one tab
// per open ancestor. A null attribute value is written as an empty pair of quotes. "\r\n" in text
// becomes "&rnl;&nnl;".
TEST_F(DLXmlWriterTest, WritesTheDocumentLayout) {
    writer.writeDeclaration();
    writer.startElement("data");
    writer.startElement("special");
    writer.writeAttribute("pcr", DLString());
    writer.endElement();
    writer.startElement("categories");
    writer.startElement("category");
    writer.writeIntAttribute("id", 100000001);
    writer.writeAttribute("name", DLString(u"Bank"));
    writer.endElement();
    writer.endElement();
    writer.startElement("items");
    writer.startElement("item");
    writer.writeIntAttribute("id", 200000001);
    writer.startElement("field");
    writer.writeIntAttribute("id", 400010010);
    writer.writeText(DLString(u"12\r\n34"));
    writer.endElement();
    writer.endElement();
    writer.endElement();
    writer.endElement();
    writer.writeNewline();
    writer.resetState();
    EXPECT_EQ(text(), "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><special pcr=\"\"/>\n"
                      "\t<categories><category id=\"100000001\" name=\"Bank\"/>\n"
                      "\t</categories>\n"
                      "\t<items><item id=\"200000001\"><field id=\"400010010\">12&rnl;&nnl;34</field>\n"
                      "\t\t</item>\n"
                      "\t</items>\n"
                      "</data>\n");
    // After resetState the depth is back to zero even though the counts of starts and ends already
    // matched.
    EXPECT_EQ(writer.getDepth(), 0);
}

// An element with nothing written self-closes. Writing even a null text opens content and forces a
// separate end tag, so <b> becomes "<b></b>".
TEST_F(DLXmlWriterTest, ElementForms) {
    writer.startElement("a");
    writer.endElement();
    writer.startElement("b");
    writer.writeText(DLString());
    writer.endElement();
    writer.startElement("c");
    writer.writeIntAttribute("n", -1);
    writer.endElement();
    EXPECT_EQ(text(), "<a/>\n<b></b>\n<c n=\"-1\"/>\n");
}

// Raw bytes skip escaping entirely, so '<', '&' and the newline appear as given.
TEST_F(DLXmlWriterTest, RawBufferGoesInUnchanged) {
    writer.startElement("data");
    writer.writeRawBuffer(DLBuffer(5, "a<&\n>"));
    writer.endElement();
    EXPECT_EQ(text(), "<data>a<&\n></data>\n");
}

// Integers are written in plain decimal, including both INT_MIN and INT_MAX. A 120-byte attribute
// name is written as its first 100 bytes only.
TEST(DLXmlWriterInt, AttributesInDecimalWithTheNameCutAt100Bytes) {
    const std::string longName(120, 'n');
    const struct {
        const char* name;
        int value;
        std::string out;
    } cases[] = {{"id", 0, " id=\"0\""},
                 {"date", -1, " date=\"-1\""},
                 {"min", INT_MIN, " min=\"-2147483648\""},
                 {"max", INT_MAX, " max=\"2147483647\""},
                 {longName.c_str(), 7, " " + std::string(100, 'n') + "=\"7\""}};
    for (const auto& c : cases) {
        DLGrowableBuffer buffer(64, 64);
        DLXmlWriter w;
        w.setOutput(&buffer);
        w.setContentState();
        w.startElement("e");
        w.writeIntAttribute(c.name, c.value);
        w.endElement();
        EXPECT_EQ(bytesOf(buffer), "<e" + c.out + "/>\n");
    }
}

// A writer that never had setContentState produces zero bytes for every call. The fixture writer,
// after resetState, drops every later call too, so its open start tag is left as the bare "<a".
TEST_F(DLXmlWriterTest, ClosedWriterWritesNothing) {
    DLXmlWriter closed;
    closed.setOutput(&out);
    closed.writeDeclaration();
    closed.startElement("a");
    closed.writeAttribute("b", DLString(u"c"));
    closed.writeIntAttribute("d", 1);
    closed.writeText(DLString(u"t"));
    closed.endElement();
    EXPECT_EQ(out.getSize(), 0);
    writer.startElement("a");
    writer.resetState();
    writer.writeText(DLString(u"t"));
    writer.endElement();
    writer.writeDeclaration();
    EXPECT_EQ(text(), "<a");
}

// With flags set to 1 the tabs disappear, but the newline after each end or self-closing tag
// stays.
TEST_F(DLXmlWriterTest, NoIndentationWithFlags) {
    writer.setFlags(1);
    writer.startElement("a");
    writer.startElement("b");
    writer.endElement();
    writer.startElement("c");
    writer.endElement();
    writer.endElement();
    EXPECT_EQ(text(), "<a><b/>\n<c/>\n</a>\n");
}

// '&' is escaped without looking for an existing entity, so "&amp;" becomes "&amp;amp;". CR and LF
// get the writer's own &rnl; and &nnl; references. Non-ASCII characters pass through unchanged.
TEST(DLXmlWriterEscape, EscapesInOrder) {
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"", u""},
        {u"a&b<c", u"a&amp;b&lt;c"},
        {u"&amp;", u"&amp;amp;"},
        {u"\r\n", u"&rnl;&nnl;"},
        {u"\n", u"&nnl;"},
        {u"<>\"'", u"&lt;&gt;&quot;&apos;"},
        {u"\u00e9\u4e2d", u"\u00e9\u4e2d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DLXmlWriter::escape(DLString(c.in)).view(), std::u16string_view(c.out));
}

// Text the reader would refuse never reaches the document.
TEST_F(DLXmlWriterTest, UnreadableCharactersBecomeReplacementCharacters) {
    writer.startElement("a");
    // The trailing 0 ends the DLString. Expected mapping, in order: 0x01, 0xFFFE, the lone 0xD800
    // and the lone 0xDC00 each become U+FFFD. The pair 0xD83D 0xDE00 becomes one 4-byte character.
    // 0x1F becomes U+FFFD, and the tab is kept, even inside the attribute.
    const char16_t raw[] = {u'x', 0x01, 0xFFFE, 0xD800, u'y', 0xDC00, 0xD83D, 0xDE00, 0x1F, u'\t', 0};
    writer.writeAttribute("v", DLString(raw));
    writer.writeText(DLString(raw));
    writer.endElement();
    const std::string clean =
        "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD\t";
    EXPECT_EQ(text(), "<a v=\"" + clean + "\">" + clean + "</a>\n");
}

// Text given as bytes is written exactly as the same text given as a string:
// copied where it is plain ASCII, escaped and converted where it is not.
TEST(DLXmlWriterAscii, WritesWhatTheStringFormWrites) {
    // The inputs cover plain ASCII, empty and blank text, markup characters, line ends, a control
    // byte, valid UTF-8 and invalid bytes. Both forms must give the same bytes.
    const std::string cases[] = {"QUJD+/9=",  "",     " x",      "   ",         "\t",       "a&b<c>\"'d",
                                 "line\nend", "cr\r", "\x01bad", "caf\xC3\xA9", "\xFF\xFE", "x y z"};
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        std::string written[2];
        for (int form = 0; form < 2; ++form) {
            DLGrowableBuffer buffer(64, 64);
            DLXmlWriter w;
            w.setOutput(&buffer);
            w.setContentState();
            w.startElement("data");
            if (form == 0)
                w.writeAsciiText(c.data(), c.size());
            else
                w.writeText(DLString::fromUtf8(c));
            w.endElement();
            written[form] = bytesOf(buffer);
        }
        EXPECT_EQ(written[0], written[1]);
    }
}

// Text made only of blanks has its first unit written as a numeric reference and the rest
// literally. Text with any other unit stays literal: " \n" gives " &nnl;" because the newline is
// escaped instead.
TEST_F(DLXmlWriterTest, BlankTextIsMarkedWithAReference) {
    const struct {
        const char16_t* in;
        const char* out;
    } cases[] = {
        {u" ", "&#32;"}, {u"  ", "&#32; "}, {u"\t ", "&#9; "}, {u" x ", " x "}, {u" \n", " &nnl;"},
    };
    for (const auto& c : cases) {
        DLGrowableBuffer buffer(64, 64);
        DLXmlWriter w;
        w.setOutput(&buffer);
        w.setContentState();
        w.startElement("f");
        w.writeText(DLString(c.in));
        w.endElement();
        EXPECT_EQ(bytesOf(buffer), std::string("<f>") + c.out + "</f>\n");
    }
}

// ---- round trip through expat and through our reader ----

struct Tree {
    // The values are collected flat, two per element in document order, so element k's attribute
    // sits at 2k and its text at 2k+1.
    std::vector<std::string> values; // attribute value, then text, per element
    bool open = false;               // text after an end tag is layout: not kept
    void addText(const char* s, int n) {
        if (open)
            values.back().append(s, n);
    }
};

// Only the first attribute is kept, or "" when there is none. The root <data> therefore adds two
// entries of its own, which is why the checks expect 2 * values.size() + 2.
void XMLCALL expatStart(void* u, const XML_Char*, const XML_Char** attrs) {
    auto* t = static_cast<Tree*>(u);
    t->values.push_back(attrs[0] ? attrs[1] : "");
    t->values.emplace_back();
    t->open = true;
}
void XMLCALL expatEnd(void* u, const XML_Char*) {
    static_cast<Tree*>(u)->open = false;
}
void XMLCALL expatText(void* u, const XML_Char* s, int n) {
    static_cast<Tree*>(u)->addText(s, n);
}

// Does the same as expatStart for the project's reader, reading the first attribute through
// XmlArray_Get. Returning 0 lets parsing go on.
int ourStart(void* u, const char*, const char*, const char*, XmlArray* attrs) {
    auto* t = static_cast<Tree*>(u);
    t->values.push_back(attrs->count ? static_cast<XmlAttribute*>(XmlArray_Get(attrs, 0))->value : "");
    t->values.emplace_back();
    t->open = true;
    return 0;
}
int ourEnd(void* u, const char*, const char*, const char*) {
    static_cast<Tree*>(u)->open = false;
    return 0;
}
int ourText(void* u, const char* s, int n) {
    static_cast<Tree*>(u)->addText(s, n);
    return 0;
}

// What a reader should deliver for the text the writer was given.
std::string cleanUtf8(const std::u16string& s) {
    // Models the writer's replacement rules. A high surrogate followed by a low one is kept as a
    // pair. Control units other than TAB, LF and CR, 0xFFFE, 0xFFFF and any lone surrogate become
    // U+FFFD. Example: u"\x01\tA" yields "\xEF\xBF\xBD\tA".
    std::u16string fixed;
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            fixed.push_back(c);
            fixed.push_back(s[++i]);
            continue;
        }
        if ((c < 0x20 && c != 9 && c != 10 && c != 13) || c == 0xFFFE || c == 0xFFFF ||
            (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        fixed.push_back(c);
    }
    return DLString::fromUtf16(fixed).toUtf8();
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // Scanning resumes after the inserted text, so a replacement that contains `from` is not
    // matched again and the loop always ends.
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

TEST(DLXmlWriterRoundTrip, RandomTextReadsBackThroughExpatAndOurReader) {
    // The fixed seed makes the 400 values the same on every run. Each value has 0 to 11 units
    // drawn from the alphabet, and about one in four also gets an emoji pair appended.
    std::mt19937 rng(12345);
    const char16_t alphabet[] = {u'a',   u' ',   u'\t',  u'\r',  u'\n',  u'&', u'<',
                                 u'>',   u'"',   u'\'',  0x01,   0x1F,   0xE9, 0x4E2D,
                                 0xD800, 0xDC00, 0xFFFE, 0xFFFF, 0xFFFD, u';', u'#'};
    std::vector<std::u16string> values;
    for (int i = 0; i < 400; ++i) {
        std::u16string s;
        const int n = int(rng() % 12);
        for (int k = 0; k < n; ++k)
            s.push_back(alphabet[rng() % (sizeof alphabet / sizeof alphabet[0])]);
        if (rng() % 4 == 0) // a proper surrogate pair
            s += u"\U0001F600";
        values.push_back(s);
    }
    DLGrowableBuffer out(4096, 4096);
    DLXmlWriter writer;
    writer.setOutput(&out);
    writer.setContentState();
    writer.writeDeclaration();
    writer.startElement("data");
    for (const auto& v : values) {
        writer.startElement("f");
        writer.writeAttribute("v", DLString::fromUtf16(v));
        writer.writeText(DLString::fromUtf16(v));
        writer.endElement();
    }
    writer.endElement();
    const std::string doc = bytesOf(out);

    // expat knows no "&rnl;": give it the same line ends as character references.
    const std::string forExpat = replaceAll(replaceAll(doc, "&rnl;", "&#13;"), "&nnl;", "&#10;");
    Tree expat;
    // The parser is created with a null encoding argument and fed the whole document in one call
    // with the final flag set.
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &expat);
    XML_SetElementHandler(p, expatStart, expatEnd);
    XML_SetCharacterDataHandler(p, expatText);
    ASSERT_EQ(XML_Parse(p, forExpat.data(), int(forExpat.size()), 1), XML_STATUS_OK)
        << XML_ErrorString(XML_GetErrorCode(p)) << " at line " << XML_GetCurrentLineNumber(p);
    XML_ParserFree(p);

    Tree ours;
    XmlReader* reader = nullptr;
    ASSERT_TRUE(XmlReader_Create(&reader));
    reader->userData = &ours;
    reader->startElementHandler = ourStart;
    reader->endElementHandler = ourEnd;
    reader->charactersHandler = ourText;
    // XmlReader_ParseBytes reports success as 1; on failure the reader's errorCode is printed.
    ASSERT_EQ(XmlReader_ParseBytes(reader, doc.data(), doc.size(), nullptr), 1) << reader->errorCode;
    XmlReader_Free(reader);

    // Both readers must see every element: two entries per written value plus two for the root.
    // Only then can values be indexed by position.
    ASSERT_EQ(expat.values.size(), 2 * values.size() + 2);
    ASSERT_EQ(ours.values.size(), 2 * values.size() + 2);
    // The value written i-th is read from entries 2 + 2i (attribute) and 3 + 2i (text), after the
    // root's two entries.
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string clean = cleanUtf8(values[i]);
        // expat normalises a literal TAB in an attribute to a blank.
        EXPECT_EQ(expat.values[2 + 2 * i], replaceAll(clean, "\t", " ")) << i;
        EXPECT_EQ(expat.values[3 + 2 * i], clean) << i;
        // Our reader keeps the line-end escapes for the data.xml reader to map.
        EXPECT_EQ(ours.values[3 + 2 * i], replaceAll(replaceAll(clean, "\r", "&rnl;"), "\n", "&nnl;")) << i;
    }
}

} // namespace
