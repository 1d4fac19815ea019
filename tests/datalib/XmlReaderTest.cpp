// The XML reader: events, references, errors with their positions.

#include "XmlReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Records every event as one line of text.
struct EventLog {
    // Each handler appends one line to this string, so a test compares the whole event sequence,
    // in order, against one expected string.
    std::string log;
    // The default of -1 never matches, because the counter starts at 0 and only grows.
    int stopAt = -1; // event number whose handler returns 1
    // Counts the calls that go through result(). That is every handler except endDocument, which
    // returns nothing and so can neither count nor stop the parse.
    int events = 0;
    // The post-increment compares the count from before this call. With stopAt 0 the first counted
    // event returns 1. With stopAt 2 the first two return 0 and the third returns 1.
    int result() { return events++ == stopAt ? 1 : 0; }

    // The user pointer must be the EventLog stored in reader->userData; parse() and streamed() set
    // it before each parse.
    static EventLog& of(void* user) { return *static_cast<EventLog*>(user); }
    static int startDocument(void* u) {
        of(u).log += "SD\n";
        return of(u).result();
    }
    // Not counted and cannot stop the parse, so EveryHandlerCanStop expects 13 counted events for
    // a document whose log also ends with ED.
    static void endDocument(void* u) { of(u).log += "ED\n"; }
    // Writes "S qname {uri}local", then for each attribute " qname=[value]{uri}local|prefix". An
    // element without a namespace shows as "S a {}", and an unprefixed attribute as "x=[1]{}|".
    static int startElement(void* u, const char* uri, const char* local, const char* qname, XmlArray* attrs) {
        std::string& s = of(u).log;
        s += std::string("S ") + qname + " {" + uri + "}" + local;
        for (int i = 0; i < attrs->count; ++i) {
            // XmlArray_Get returns an untyped pointer, so each entry is cast to XmlAttribute.
            auto* a = static_cast<XmlAttribute*>(XmlArray_Get(attrs, i));
            s += std::string(" ") + a->qname + "=[" + a->value + "]{" + a->uri + "}" + a->localName + "|" +
                 a->prefix;
            // A stored qname length that differs from the string's real length adds " (length n)".
            // No expected log contains that suffix, so every case also checks that the two agree.
            if (a->qnameLength != std::strlen(a->qname))
                s += " (length " + std::to_string(a->qnameLength) + ")";
        }
        s += "\n";
        return of(u).result();
    }
    static int endElement(void* u, const char* uri, const char* local, const char* qname) {
        of(u).log += std::string("E ") + qname + " {" + uri + "}" + local + "\n";
        return of(u).result();
    }
    // The text is taken with its count n rather than as a C string, so runs delivered as pointer
    // and length log correctly.
    static int characters(void* u, const char* text, int n) {
        of(u).log += "T [" + std::string(text, n) + "]\n";
        return of(u).result();
    }
    // White-space-only runs come here when this handler is set. For example, "\n " between <b/>
    // and <?p in the first test is logged as W.
    static int whitespace(void* u, const char* text, int n) {
        of(u).log += "W [" + std::string(text, n) + "]\n";
        return of(u).result();
    }
    static int comment(void* u, const char* text, int n) {
        of(u).log += "C [" + std::string(text, n) + "]\n";
        return of(u).result();
    }
    // Target and data are C strings. "<?p  d ?>" logs as "P p [d ]": the space before the data is
    // dropped and the space after it is kept.
    static int pi(void* u, const char* target, const char* data) {
        of(u).log += std::string("P ") + target + " [" + data + "]\n";
        return of(u).result();
    }
    // Missing parts of the declaration come as null and print as "-". The first test has no
    // standalone, so its line ends in "-".
    static int decl(void* u, const char* v, const char* e, const char* s) {
        of(u).log += std::string("D ") + (v ? v : "-") + " " + (e ? e : "-") + " " + (s ? s : "-") + "\n";
        return of(u).result();
    }
    // The CDATA handlers are not part of setAllHandlers. Tests that want them set them separately,
    // and setting the start handler changes whether CDATA text reaches characters.
    static int startCData(void* u) {
        of(u).log += "[CDATA\n";
        return of(u).result();
    }
    static int endCData(void* u) {
        of(u).log += "CDATA]\n";
        return of(u).result();
    }
};

// Each test gets a fresh reader from XmlReader_Create, freed in TearDown. The ASSERT in SetUp ends
// the test if creation fails.
class XmlReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(XmlReader_Create(&reader)); }
    void TearDown() override { XmlReader_Free(reader); }

    // Installs every event handler except the error handler and the two CDATA handlers. Tests that
    // need those set them themselves.
    void setAllHandlers() {
        reader->startDocumentHandler = EventLog::startDocument;
        reader->endDocumentHandler = EventLog::endDocument;
        reader->startElementHandler = EventLog::startElement;
        reader->endElementHandler = EventLog::endElement;
        reader->charactersHandler = EventLog::characters;
        reader->ignorableWhitespaceHandler = EventLog::whitespace;
        reader->commentHandler = EventLog::comment;
        reader->processingInstructionHandler = EventLog::pi;
        reader->xmlDeclarationHandler = EventLog::decl;
    }

    // Passes the size explicitly, so documents with embedded NUL bytes reach the reader whole. A
    // null encoding leaves the choice to the byte-order mark and the declaration; a named one is
    // forced.
    int parse(const std::string& doc, const char* encoding = nullptr) {
        // Set before every parse. The EventLog is reassigned in place between parses, so its
        // address, and therefore this pointer, stays the same.
        reader->userData = &events;
        return XmlReader_ParseBytes(reader, doc.data(), doc.size(), encoding);
    }

    XmlReader* reader = nullptr;
    EventLog events;
};

TEST_F(XmlReaderTest, DeliversEventsInDocumentOrder) {
    setAllHandlers();
    // "t" is text and goes to characters, while "\n " holds only white space and goes to the
    // ignorable-whitespace handler. The declaration is reported after the start of the document.
    ASSERT_TRUE(parse("<?xml version=\"1.0\" encoding=\"utf-8\"?><!--c--><a x=\"1\">t<b/>\n <?p  d ?></a>"));
    EXPECT_EQ(events.log, "SD\n"
                          "D 1.0 utf-8 -\n"
                          "C [c]\n"
                          "S a {} x=[1]{}|\n"
                          "T [t]\n"
                          "S b {}\n"
                          "E b {}\n"
                          "W [\n ]\n"
                          "P p [d ]\n"
                          "E a {}\n"
                          "ED\n");
    // After a successful parse the reader exposes the root element's name.
    EXPECT_STREQ(reader->documentElement, "a");
    EXPECT_EQ(reader->errorCode, 0);
}

// What a failed parse left behind.
struct ErrorCase {
    const char* doc;
    int code;
    int line;
    int column;
    const char* message;
};

// Installing any error handler, even this empty one, makes the reader fill message, line and
// column. WithoutErrorHandlerOnlyTheCodeIsSet shows they stay empty without one.
void ignoreError(XmlReader*) {}

class XmlReaderErrorTest : public XmlReaderTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(XmlReaderErrorTest, ReportsCodeMessageAndPosition) {
    const ErrorCase& c = GetParam();
    reader->errorHandler = ignoreError;
    // A failed parse returns 0.
    EXPECT_EQ(parse(c.doc), 0);
    EXPECT_EQ(reader->errorCode, c.code);
    EXPECT_STREQ(reader->errorMessage, c.message);
    EXPECT_EQ(reader->errorLine, c.line);
    EXPECT_EQ(reader->errorColumn, c.column);
}

// Positions: for invalid tokens, names, misplaced white space and top-level text
// the column points at the offending character; otherwise it follows the last
// character read. Lines and columns count from 1; -1 when the reader holds no
// input any more (everything up to a final line break was consumed).
const ErrorCase kErrorCases[] = {
    {"", 11, -1, -1, "Expected 'document element'"},
    {"\n", 11, -1, -1, "Expected 'document element'"},
    {"   ", 11, 1, 4, "Expected 'document element'"},
    {"<!DOCTYPE a><a/>", 3, 1, 1, "Invalid token"},
    {"<a>]]></a>", 3, 1, 4, "Invalid token"},
    {"<a b=\"<\"/>", 3, 1, 7, "Invalid token"},
    {"<a>&", 3, 1, 4, "Invalid token"},
    {"<a>&#;</a>", 3, 1, 4, "Invalid token"},
    {"<a>&#1a;</a>", 3, 1, 4, "Invalid token"},
    {"<a>&#x", 3, 1, 4, "Invalid token"},
    {"<a b/>", 4, 1, 5, "Invalid name"},
    {"<1a/>", 4, 1, 2, "Invalid name"},
    {"<a>&a<</a>", 4, 1, 6, "Invalid name"},
    {"<xml:a/>", 4, 1, 2, "Invalid name"},
    {"</a>", 5, 1, 5, "End tag 'a' was not expected here"},
    {"< a/>", 7, 1, 2, "Whitespace not allowed here"},
    {"<a></ a>", 7, 1, 6, "Whitespace not allowed here"},
    {"<a/ >", 7, 1, 4, "Whitespace not allowed here"},
    {"<a>& x;</a>", 7, 1, 5, "Whitespace not allowed here"},
    {"<a>&a b;</a>", 7, 1, 6, "Whitespace not allowed here"},
    {"<a><? x?></a>", 7, 1, 6, "Whitespace not allowed here"},
    {"<a><?p? ></a>", 7, 1, 8, "Whitespace not allowed here"},
    {"<a><!-- x -- ></a>", 7, 1, 13, "Whitespace not allowed here"},
    {"<?xml version=\"1.0\"? ><a/>", 7, 1, 21, "Whitespace not allowed here"},
    {"<a b=\"1\"c=\"2\"/>", 8, 1, 9, "Whitespace required"},
    {"<?xml version=\"1.0\"standalone=\"yes\"?><a/>", 8, 1, 20, "Whitespace required"},
    {"<a>", 9, 1, 4, "Tag 'a' was not closed"},
    {"<a>\n", 9, -1, -1, "Tag 'a' was not closed"},
    {"<a>x\ry", 9, 2, 2, "Tag 'a' was not closed"},
    {"<a>x\r", 9, -1, -1, "Tag 'a' was not closed"},
    {"<a>\n<b>\n</b>", 9, 3, 5, "Tag 'a' was not closed"},
    {"<a></b>", 10, 1, 8, "Expected 'a', found 'b'"},
    {"<a><b></a></b>", 10, 1, 11, "Expected 'b', found 'a'"},
    {"<a", 11, 1, 3, "Expected '>'"},
    {"<a/x", 11, 1, 4, "Expected '>'"},
    {"<a b", 11, 1, 5, "Expected '='"},
    {"<a b c/>", 11, 1, 6, "Expected '='"},
    {"<a b=c/>", 11, 1, 6, "Expected 'String'"},
    {"<a b=\"", 11, 1, 7, "Expected 'String'"},
    {"<a>&;</a>", 11, 1, 5, "Expected 'Name'"},
    {"<>", 11, 1, 2, "Expected 'Name'"},
    {"<a>&#12", 11, 1, 8, "Expected ';'"},
    {"<a>&a", 11, 1, 6, "Expected ';'"},
    {"<a><!-- x --", 11, 1, 13, "Expected '-->'"},
    {"<a><!-- x -- y --></a>", 7, 1, 13, "Whitespace not allowed here"},
    {"<a><!-- x --y--></a>", 11, 1, 13, "Expected '-->'"},
    {"<a><![CDATA[x", 11, 1, 14, "Expected ']]>'"},
    {"<a><?p x", 11, 1, 9, "Expected '?>'"},
    {"<a><?p?x</a>", 11, 1, 8, "Expected '>'"},
    {"<?xml version=\"1.0\"?x<a/>", 11, 1, 21, "Expected '>'"},
    {"<a/><b/>", 12, 1, 7, "Only one top level element is allowed"},
    {"<a/>x", 13, 1, 5, "Invalid at the top level of the document"},
    {"x<a/>", 13, 1, 1, "Invalid at the top level of the document"},
    {"<![CDATA[x]]><a/>", 13, 1, 1, "Invalid at the top level of the document"},
    {"<x:a/>", 14, 1, 7, "Undefined namespace prefix 'x'"},
    {"<a p:b=\"1\"/>", 14, 1, 13, "Undefined namespace prefix 'p'"},
    {"<a b=\"1\" b=\"2\"/>", 15, 1, 15, "Duplicate attribute 'b'"},
    {"<a xmlns=\"x\" xmlns=\"y\"/>", 15, 1, 23, "Duplicate attribute 'xmlns'"},
    {"<a xmlns:p=\"x\" xmlns:p=\"y\"/>", 15, 1, 27, "Duplicate attribute 'xmlns:p'"},
    {"<a>\xC0\xAF</a>", 16, 1, 4, "Encoding error"},
    {"<a>x\xE2\x82", 16, 1, 5, "Encoding error"},
    {"<a>\xF4\x90\x80\x80</a>", 16, 1, 4, "Encoding error"},
    {"<a>\xF8\x88\x80\x80\x80</a>", 16, 1, 4, "Encoding error"},
    {"<a>\n \xFF</a>", 16, 2, 2, "Encoding error"},
    {"\xFF\xFE<a/>", 17, 1, 1, "Unsupported encoding 'UNKNOWN'"},
    {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", 17, 1, 40, "Unsupported encoding 'UTF-16'"},
    {"<?xml version=\"1.1\"?><a/>", 18, 1, 22, "Invalid xml declaration"},
    {"<?xml encoding=\"UTF-8\" version=\"1.0\"?><a/>", 18, 1, 15, "Invalid xml declaration"},
    {"<?xml?><a/>", 18, 1, 8, "Invalid xml declaration"},
    {"<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", 18, 1, 41, "Invalid xml declaration"},
    {"<a><?XmL?></a>", 18, 1, 9, "Invalid xml declaration"},
    {"<a xmlns:p=\"\"/>", 19, 1, 16, "Invalid value for attribute 'xmlns:p'"},
    {"<a xml:space=\"keep\"/>", 19, 1, 22, "Invalid value for attribute 'xml:space'"},
    {"<a>&#xD800;</a>", 21, 1, 12, "Illegal character #xD800"},
    {"<a>&#xFFFF;</a>", 21, 1, 12, "Illegal character #xFFFF"},
    {"<a>\xED\xA0\x80</a>", 21, 1, 4, "Illegal character #xD800"},
    {"<a>\x01</a>", 21, 1, 4, "Illegal character #x0001"},
    {"<a>\r\n\r\n\x0B</a>", 21, 3, 1, "Illegal character #x000B"},
};

// Runs ReportsCodeMessageAndPosition once per row of kErrorCases.
INSTANTIATE_TEST_SUITE_P(Table, XmlReaderErrorTest, ::testing::ValuesIn(kErrorCases));

TEST_F(XmlReaderTest, NulByteIsAnIllegalCharacter) {
    reader->errorHandler = ignoreError;
    // The explicit length 9 keeps the NUL byte, which a C-string constructor would treat as the
    // end.
    EXPECT_EQ(parse(std::string("<a>x\0</a>", 9)), 0);
    EXPECT_EQ(reader->errorCode, 21);
    EXPECT_STREQ(reader->errorMessage, "Illegal character #x0000");
}

TEST_F(XmlReaderTest, Utf16IsRefused) {
    reader->errorHandler = ignoreError;
    // With its explicit length of 10 the string keeps its zero bytes. The reader refuses the
    // encoding under the name 'UNKNOWN'.
    EXPECT_EQ(parse(std::string("\xFF\xFE<\0a\0/\0>\0", 10)), 0);
    EXPECT_EQ(reader->errorCode, 17);
    EXPECT_STREQ(reader->errorMessage, "Unsupported encoding 'UNKNOWN'");
    // Leading zero bytes are refused with the same code; the message is not checked here.
    EXPECT_EQ(parse(std::string("\0\0\0<\0\0\0a", 8)), 0);
    EXPECT_EQ(reader->errorCode, 17);
}

TEST_F(XmlReaderTest, LongErrorMessageIsCutTo127Characters) {
    reader->errorHandler = ignoreError;
    // The full message is "Expected '" (10 characters) plus 100 a's, then "', found '" (10 more)
    // plus 100 b's and a quote: 221 characters. The first 127 are therefore 10 + 100 + 10
    // characters followed by only 7 b's.
    const std::string a(100, 'a'), b(100, 'b');
    EXPECT_EQ(parse("<" + a + "></" + b + ">"), 0);
    EXPECT_EQ(reader->errorCode, 10);
    EXPECT_EQ(std::strlen(reader->errorMessage), 127u);
    EXPECT_EQ(std::string(reader->errorMessage), ("Expected '" + a + "', found '" + b + "'").substr(0, 127));
}

TEST_F(XmlReaderTest, WithoutErrorHandlerOnlyTheCodeIsSet) {
    // The first parse, with a handler, fills message, line and column, so the next parse must
    // clear them rather than leave them in place.
    reader->errorHandler = ignoreError;
    ASSERT_EQ(parse("<a></b>"), 0);
    // Without an error handler the failing parse still sets the code, but resets message, line and
    // column to "" and 0.
    reader->errorHandler = nullptr;
    EXPECT_EQ(parse("<a></b>"), 0);
    EXPECT_EQ(reader->errorCode, 10);
    EXPECT_STREQ(reader->errorMessage, "");
    EXPECT_EQ(reader->errorLine, 0);
    EXPECT_EQ(reader->errorColumn, 0);
}

TEST_F(XmlReaderTest, HandlerReturningOneStopsTheParse) {
    setAllHandlers();
    reader->errorHandler = ignoreError;
    // Counted events 0 and 1 are SD and "S a". Event 2, "S b", returns 1, and the reader reports
    // code 20 without calling any further handler, including endDocument.
    events.stopAt = 2; // SD, S a, then S b returns 1
    EXPECT_EQ(parse("<a><b/>text</a>"), 0);
    EXPECT_EQ(reader->errorCode, 20);
    EXPECT_STREQ(reader->errorMessage, "Parsing aborted");
    EXPECT_EQ(events.log, "SD\nS a {}\nS b {}\n"); // nothing after the stop, no end of document
}

TEST_F(XmlReaderTest, HandlerResultsOtherThanOneContinue) {
    // Only a return value of exactly 1 stops the parse; 2 and -1 let it finish with success and no
    // error code.
    reader->startElementHandler = [](void*, const char*, const char*, const char*, XmlArray*) { return 2; };
    reader->endElementHandler = [](void*, const char*, const char*, const char*) { return -1; };
    EXPECT_EQ(parse("<a><b/></a>"), 1);
    EXPECT_EQ(reader->errorCode, 0);
}

TEST_F(XmlReaderTest, EveryHandlerCanStop) {
    setAllHandlers();
    reader->startCDataHandler = EventLog::startCData;
    reader->endCDataHandler = EventLog::endCData;
    // Counted events, in order: SD, D, C, S a, W for the single space, S b, E b, T t, [CDATA, T x,
    // CDATA], P p, E a. That makes 13.
    const std::string doc = "<?xml version=\"1.0\"?><!--c--><a> <b/>t<![CDATA[x]]><?p d?></a>";
    ASSERT_TRUE(parse(doc));
    const int total = events.events;
    EXPECT_EQ(total, 13); // every event but the end of the document
    for (int stop = 0; stop < total; ++stop) {
        // Assigning a fresh EventLog clears the log and the counter while keeping the object's
        // address, so userData stays valid.
        events = EventLog{};
        events.stopAt = stop;
        EXPECT_EQ(parse(doc), 0) << stop;
        EXPECT_EQ(reader->errorCode, 20) << stop;
        // Exactly stop + 1 counted calls shows that no handler runs after the one that returned 1.
        EXPECT_EQ(events.events, stop + 1) << stop;
    }
}

TEST_F(XmlReaderTest, ReaderRunsSeveralParses) {
    reader->errorHandler = ignoreError;
    // The root's name is recorded before the mismatch is found, so a failed parse can still leave
    // documentElement set.
    ASSERT_EQ(parse("<a></b>"), 0);
    EXPECT_STREQ(reader->documentElement, "a");
    // A successful second parse clears the previous error code and message, and replaces the root
    // name.
    ASSERT_EQ(parse("<root/>"), 1);
    EXPECT_EQ(reader->errorCode, 0);
    EXPECT_STREQ(reader->errorMessage, "");
    EXPECT_STREQ(reader->documentElement, "root");
    // An empty document fails, and documentElement becomes null rather than keeping "root".
    ASSERT_EQ(parse(""), 0);
    EXPECT_EQ(reader->documentElement, nullptr);
}

// Text as the handlers receive it.
struct TextCase {
    const char* doc;
    const char* events;
};

class XmlReaderTextTest : public XmlReaderTest, public ::testing::WithParamInterface<TextCase> {};

// Only the start-element and characters handlers are set. Without a white-space handler or a CDATA
// start handler, those runs show differently than in the event tests.
TEST_P(XmlReaderTextTest, DeliversExpandedText) {
    reader->startElementHandler = EventLog::startElement;
    reader->charactersHandler = EventLog::characters;
    reader->errorHandler = ignoreError;
    // The message is streamed only when the expectation fails, to show why the document was
    // refused.
    EXPECT_EQ(parse(GetParam().doc), 1) << reader->errorMessage;
    EXPECT_EQ(events.log, GetParam().events);
}

// Each row pairs a document with the exact log produced by startElement and characters.
const TextCase kTextCases[] = {
    // Unknown entities stay as written: data.xml's own line-end escapes rely on it.
    {"<a b=\"&rnl;x  y \">&rnl;&foo;&amp;rnl;</a>", "S a {} b=[&rnl;x y]{}|\nT [&rnl;&foo;&rnl;]\n"},
    {"<a>&lt;&gt;&amp;&apos;&quot;</a>", "S a {}\nT [<>&'\"]\n"},
    {"<a>&LT;</a>", "S a {}\nT [&LT;]\n"},
    {"<a>&#x10FFFF;&#65;&#x41;&#xe9;</a>", "S a {}\nT [\xF4\x8F\xBF\xBF"
                                           "AA\xC3\xA9]\n"},
    // Attribute values: white space collapsed and trimmed, also when written as references.
    {"<a b=\"  x   y  \"/>", "S a {} b=[x y]{}|\n"},
    {"<a b=\"x&#32;\"/>", "S a {} b=[x]{}|\n"},
    {"<a b=\"&#32;x&#9;&#10;y\"/>", "S a {} b=[x y]{}|\n"},
    {"<a b=\"\t\r\n\"/>", "S a {} b=[]{}|\n"},
    {"<a b='\"' c=\"'\"/>", "S a {} b=[\"]{}| c=[']{}|\n"},
    // Line ends.
    {"<a>1\r\n2\r3\n4</a>", "S a {}\nT [1\n2\n3\n4]\n"},
    {"<a b=\"1\r\n2\"/>", "S a {} b=[1 2]{}|\n"},
    // White space only: no characters call without a white-space handler...
    {"<a>  \n\t</a>", "S a {}\n"},
    // ...but a reference makes the text count.
    {"<a>&#32; </a>", "S a {}\nT [  ]\n"},
    // CDATA reaches the characters handler only with a CDATA start handler.
    {"<a><![CDATA[x<&]]></a>", "S a {}\n"},
    // Comments and processing instructions split a run.
    {"<a>x<!--c-->y<?p?>z</a>", "S a {}\nT [x]\nT [y]\nT [z]\n"},
    {"<a>x]y]]z</a>", "S a {}\nT [x]y]]z]\n"},
    // A byte-order mark and the declaration's encoding.
    {"\xEF\xBB\xBF<a>\xC3\xA9</a>", "S a {}\nT [\xC3\xA9]\n"},
    {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\">\xE9\xFF</a>",
     "S a {} b=[\xC3\xA9]{}|\nT [\xC3\xA9\xC3\xBF]\n"},
    {"<?xml version=\"1.0\" encoding=\"us-ascii\"?><a>\xE9</a>", "S a {}\nT [\xC3\xA9]\n"},
    // Names beyond ASCII.
    {"<\xC3\xA9l\xC3\xA8ve \xE4\xB8\xAD=\"1\"/>", "S \xC3\xA9l\xC3\xA8ve {} \xE4\xB8\xAD=[1]{}|\n"},
    // Namespaces.
    {"<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:x=\"1\" y=\"2\" xml:lang=\"de\"><b xmlns=\"\"/></p:a>",
     "S p:a {urn:p}a p:x=[1]{urn:p}x|p y=[2]{}| xml:lang=[de]{http://www.w3.org/XML/1998/namespace}lang|\n"
     "S b {}\n"},
    {"<a xmlns=\"urn:d\"><b/></a>", "S a {urn:d}\nS b {urn:d}\n"},
    {"<a xmlns:p=\"urn:1\"><p:b xmlns:p=\"urn:2\"/><p:c/></a>", "S a {}\nS p:b {urn:2}b\nS p:c {urn:1}c\n"},
};

// Runs DeliversExpandedText once per row of kTextCases.
INSTANTIATE_TEST_SUITE_P(Table, XmlReaderTextTest, ::testing::ValuesIn(kTextCases));

// Long runs of text are scanned many bytes at a time: whatever stops a run
// is found wherever it lies in the run.
TEST_F(XmlReaderTest, LongRunsStopAtEachSpecialCharacterWhereverItIs) {
    reader->startElementHandler = EventLog::startElement;
    reader->charactersHandler = EventLog::characters;
    reader->errorHandler = ignoreError;
    // Each marker is written into a run of text and paired with what it contributes to the log. A
    // child element splits the run into two characters calls around the S b line, while a
    // reference, a CRLF or a lone ']' stays inside a single call.
    const struct {
        const char* written;
        const char* delivered;
    } stops[] = {{"<b/>", "]\nS b {}\nT ["}, {"&amp;", "&"}, {"\r\n", "\n"}, {"]", "]"}};
    for (const auto& stop : stops) {
        for (size_t k = 0; k < 40; ++k) {
            SCOPED_TRACE(testing::Message() << stop.written << " after " << k);
            // k places the marker at every offset from 0 to 39, and the tail length 37 - k % 5 (33
            // to 37 bytes) varies where the run ends.
            const std::string x(k, 'x'), y(37 - k % 5, 'y');
            events = EventLog{};
            ASSERT_EQ(parse("<a>" + x + stop.written + y + "</a>"), 1);
            // With k = 0 and the element marker there is no text before <b/>, and no empty "T []"
            // call is expected. The log then holds only S b and the text after it.
            const std::string before = k > 0 || stop.written[0] != '<' ? "T [" + x : "";
            const std::string joined = before + stop.delivered + y + "]\n";
            // For the other markers the log has one characters call, e.g. "x&amp;y" arrives as "T
            // [x&y]".
            EXPECT_EQ(events.log,
                      "S a {}\n" + (k > 0 || stop.written[0] != '<' ? joined : "S b {}\nT [" + y + "]\n"));
        }
    }
    // "]]>" in text is refused wherever it starts.
    for (size_t k = 0; k < 40; ++k) {
        // Labels any failure with the offset k of "]]>".
        SCOPED_TRACE(k);
        EXPECT_EQ(parse("<a>" + std::string(k, 'x') + "]]>" + std::string(20, 'y') + "</a>"), 0);
        EXPECT_EQ(reader->errorCode, XML_ERR_INVALID_TOKEN);
        // "<a>" fills columns 1 to 3 and the x's columns 4 to 3 + k, so "]]>" starts at column 4 +
        // k. This matches the rule that invalid tokens point at the offending character.
        EXPECT_EQ(reader->errorColumn, int(4 + k));
    }
}

TEST_F(XmlReaderTest, CDataWithStartHandlerReachesCharacters) {
    setAllHandlers();
    reader->startCDataHandler = EventLog::startCData;
    reader->endCDataHandler = EventLog::endCData;
    // With a CDATA start handler the section text reaches characters, with CRLF turned into "\n"
    // even inside CDATA. The empty section gives start and end events but no characters call.
    ASSERT_TRUE(parse("<a><![CDATA[x<&\r\n]]><![CDATA[]]></a>"));
    EXPECT_EQ(events.log, "SD\nS a {}\n[CDATA\nT [x<&\n]\nCDATA]\n[CDATA\nCDATA]\nE a {}\nED\n");
}

TEST_F(XmlReaderTest, NamespaceDeclarationsCanBeKept) {
    reader->startElementHandler = EventLog::startElement;
    // Options form a bit set; this adds one flag to the reader's existing options. Without it, as
    // in the namespace text cases, xmlns attributes do not appear in the attribute list.
    reader->options |= XML_OPT_KEEP_NS_DECLS;
    ASSERT_TRUE(parse("<a xmlns=\"u\" xmlns:p=\"v\"/>"));
    // Kept declarations carry the xmlns namespace URI: the default declaration has an empty local
    // name, and the prefixed one has local name p.
    EXPECT_EQ(events.log, "S a {u} xmlns=[u]{http://www.w3.org/2000/xmlns/}| "
                          "xmlns:p=[v]{http://www.w3.org/2000/xmlns/}p|\n");
}

TEST_F(XmlReaderTest, RawAttributeOptionKeepsWhiteSpace) {
    reader->startElementHandler = EventLog::startElement;
    reader->options |= XML_OPT_RAW_ATTRIBUTES;
    // The raw option keeps leading, trailing and repeated white space and tabs, but the CRLF still
    // arrives as a single "\n".
    ASSERT_TRUE(parse("<a b=\" x \t y\r\n\"/>"));
    EXPECT_EQ(events.log, "S a {} b=[ x \t y\n]{}|\n");
}

TEST_F(XmlReaderTest, ForcedEncoding) {
    reader->charactersHandler = EventLog::characters;
    reader->errorHandler = ignoreError;
    // The forced single-byte encoding turns the byte into its UTF-8 form before delivery.
    EXPECT_EQ(parse("<a>\xE9</a>", "iso-8859-1"), 1);
    EXPECT_EQ(events.log, "T [\xC3\xA9]\n");
    // A forced encoding wins over the declaration.
    events.log.clear();
    // The forced encoding beats the UTF-8 declaration, so the byte is still read as a single-byte
    // character.
    EXPECT_EQ(parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE9</a>", "ISO-8859-1"), 1);
    EXPECT_EQ(events.log, "T [\xC3\xA9]\n");
    // Forcing UTF-8 on a byte that is not valid UTF-8 fails with encoding error 16, whatever the
    // declaration says.
    EXPECT_EQ(parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", "UTF-8"), 0);
    EXPECT_EQ(reader->errorCode, 16);
    // A forced encoding the reader does not support fails with 17 and names it in the message.
    EXPECT_EQ(parse("<a/>", "UTF-16"), 0);
    EXPECT_EQ(reader->errorCode, 17);
    EXPECT_STREQ(reader->errorMessage, "Unsupported encoding 'UTF-16'");
}

TEST_F(XmlReaderTest, ByteOrderMarkChoosesUtf8OverTheDeclaration) {
    reader->errorHandler = ignoreError;
    // The UTF-8 byte-order mark beats the declaration, so the lone byte is read as UTF-8 and fails
    // with 16.
    EXPECT_EQ(parse("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"), 0);
    EXPECT_EQ(reader->errorCode, 16);
}

// Character references: the value saturates while its digits accumulate, so a
// huge number never wraps round to a valid character.
TEST_F(XmlReaderTest, CharacterReferenceRules) {
    reader->errorHandler = ignoreError;
    const struct {
        const char* ref;
        int code;
    } cases[] = {
        {"&#x10FFFF;", 0}, {"&#x110000;", 21},    {"&#xD800;", 21},      {"&#xDFFF;", 21},
        {"&#0;", 21},      {"&#8;", 21},          {"&#9;", 0},           {"&#xFFFE;", 21},
        {"&#xFFFD;", 0},   {"&#4294967393;", 21}, {"&#x100000041;", 21}, {"&#00000000065;", 0},
    };
    // 4294967393 is 2^32 + 97 and 0x100000041 is 2^32 + 0x41. A 32-bit value that wrapped would
    // land on ordinary letters, so rejecting both shows the value saturates. Eleven digits of
    // leading zeros still give 65.
    for (const auto& c : cases) {
        // A reference with code 0 must parse (return 1); any other must fail (return 0).
        EXPECT_EQ(parse(std::string("<a>") + c.ref + "</a>"), c.code == 0 ? 1 : 0) << c.ref;
        EXPECT_EQ(reader->errorCode, c.code) << c.ref;
    }
}

TEST_F(XmlReaderTest, DepthIsLimitedWithoutRecursion) {
    reader->errorHandler = ignoreError;
    // Builds depth opening tags followed by depth closing tags, e.g. depth 2 gives
    // "<a><a></a></a>".
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<a>";
        for (int i = 0; i < depth; ++i)
            s += "</a>";
        return s;
    };
    // XML_MAX_DEPTH levels are accepted and one more is refused with XML_ERR_TOO_DEEP.
    EXPECT_EQ(parse(nested(XML_MAX_DEPTH)), 1);
    EXPECT_EQ(parse(nested(XML_MAX_DEPTH + 1)), 0);
    EXPECT_EQ(reader->errorCode, XML_ERR_TOO_DEEP);
    // A hostile document of a million open elements fails cleanly.
    std::string deep;
    // Three million bytes of unclosed tags must end with the depth error, not run out of stack or
    // memory first.
    for (int i = 0; i < 1000000; ++i)
        deep += "<a>";
    EXPECT_EQ(parse(deep), 0);
    EXPECT_EQ(reader->errorCode, XML_ERR_TOO_DEEP);
}

TEST_F(XmlReaderTest, ManyAttributesAreCheckedForDuplicates) {
    reader->errorHandler = ignoreError;
    std::string doc = "<a";
    // 5000 distinct attribute names a0 to a4999, all with empty values.
    for (int i = 0; i < 5000; ++i)
        doc += " a" + std::to_string(i) + "=\"\"";
    EXPECT_EQ(parse(doc + "/>"), 1);
    // Repeating only the last name still finds the duplicate among 5000, with code 15 and the name
    // in the message.
    EXPECT_EQ(parse(doc + " a4999=\"\"/>"), 0);
    EXPECT_EQ(reader->errorCode, 15);
    EXPECT_STREQ(reader->errorMessage, "Duplicate attribute 'a4999'");
}

// Plain start tags are read by a shortcut; every tag, plain, nearly plain
// or wrong, must come out of it as out of the general path: the same
// events, the same error, code, message and position.
TEST_F(XmlReaderTest, PlainTagShortcutMatchesTheGeneralPath) {
    const char* const tags[] = {
        "<a/>",
        "<a></a>",
        "<a x=\"1\" yy='two words' z=\"\"/>",
        "<a x=\"it's\" y='say \"hi\"'/>",
        "<a\tx=\"1\"\r\n  y=\"2\"  >t</a>",
        "<a x=\"\xC3\xA9t\xC3\xA9\" \xC3\xA9=\"1\"/>",
        "<a x=\" lead\"/>",
        "<a x=\"trail \"/>",
        "<a x=\"two  spaces\"/>",
        "<a x=\"tab\there\"/>",
        "<a x=\"line\nend\"/>",
        "<a x=\"cr\r\nlf\"/>",
        "<a x=\"&lt;&#32;b\"/>",
        "<a x=\"a&#32;b\"/>",
        "<a x = \"1\"/>",
        "<a x=1/>",
        "<a x=\"1\"y=\"2\"/>",
        "<a x=\"1\" x=\"2\"/>",
        "<a ab=\"1\" ac=\"2\" ab=\"3\"/>",
        "<a x=\"<\"/>",
        "<a x=\"1\" / >",
        "<a x=\"1\"/",
        "<a x=\"1",
        "<a x=\"1\" 9=\"2\"/>",
        "<a xmlns=\"urn:d\" x=\"1\"><b y=\"2\"/></a>",
        "<a xmlns:p=\"urn:p\" p:x=\"1\" x=\"2\"/>",
        "<p:a xmlns:p=\"urn:p\" x=\"1\"/>",
        "<a xml:space=\"preserve\" x=\"1\"/>",
        "<a xmlnsx=\"1\"/>",
        "<a x=\"1\"/><b/>",
        "<a a0=\"0\" a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\" a6=\"6\" a7=\"7\" a8=\"8\" a9=\"9\" "
        "b0=\"0\" "
        "b1=\"1\" b2=\"2\" b3=\"3\" b4=\"4\" b5=\"5\" b6=\"6\" b7=\"7\" b8=\"8\" b9=\"9\" c0=\"0\" c1=\"1\" "
        "c2=\"2\" c3=\"3\" c4=\"4\" c5=\"5\" a0=\"dup\"/>",
        // Names and values scanned sixteen bytes at a time: what stops them
        // in the first block, in a later one, or in the bytes after the last
        // whole block.
        "<a name_with-dots.and0123456789=\"v\"/>",
        "<a abcdefghijklmnopq:rstuvwxyz0123456789=\"v\"/>",
        "<a abcdefghijklmnopqrstu =\"v\"/>",
        "<a x=\"0123456789abcdefghijklmnopqrstuvwxyz 0123456789 ABCDEFGHIJKLMNOPQRSTUV\"/>",
        "<a x=\"0123456789abcdefghij  klmnop\"/>",
        "<a x=\"0123456789abcdefghijklmnop&amp;q\"/>",
        "<a x=\"0123456789abcdef\tg\"/>",
        "<a x=\"0123\t456789abcdefghijklmnopqrstuvwxyz\"/>",
        "<a x=\"0123456789abcdefghij\nklmnopqrstuvwxyz0123456789\"/>",
        "<a x=\"0123456789abcdefghijklmnopq'r\" y='0123456789abcdefghijklmnop\"q'/>",
        "<a x=\"0123456789\xC3\xA9abcdefghij\xE2\x82\xACklmnop\xF0\x9F\x98\x80q\"/>",
        "<a x=\"0123456789abcdefghijklmno<p\"/>",
    };
    setAllHandlers();
    reader->errorHandler = ignoreError;
    // Each tag is tried with the default options, with namespace processing off, and with raw
    // attributes plus kept namespace declarations.
    const int optionSets[] = {XML_OPT_DEFAULT, XML_OPT_DEFAULT & ~XML_OPT_NAMESPACES,
                              XML_OPT_DEFAULT | XML_OPT_RAW_ATTRIBUTES | XML_OPT_KEEP_NS_DECLS};
    for (const int options : optionSets) {
        for (const char* tag : tags) {
            // Inside a document, and as the whole document: a tag at the very
            // end, its last bytes read one at a time.
            for (const bool whole : {false, true}) {
                SCOPED_TRACE(std::string(tag) + " options " + std::to_string(options) +
                             (whole ? " whole" : ""));
                std::string results[2];
                for (int general = 0; general < 2; ++general) {
                    events = EventLog();
                    // XML_OPT_GENERAL_PATH forces the general path, so results[0] comes from the
                    // shortcut and results[1] from the general reader.
                    reader->options = general ? (options | XML_OPT_GENERAL_PATH) : options;
                    const int ok = parse(whole ? std::string(tag) : std::string("<r>\n") + tag + "</r>");
                    // The log, return value, code, message and line:column go into one string, so
                    // a single comparison covers the whole outcome.
                    results[general] = events.log + std::to_string(ok) + " " +
                                       std::to_string(reader->errorCode) + " " + reader->errorMessage + " " +
                                       std::to_string(reader->errorLine) + ":" +
                                       std::to_string(reader->errorColumn);
                }
                // Any difference in events or error details between the two paths fails here,
                // labelled by the trace.
                EXPECT_EQ(results[0], results[1]);
            }
        }
    }
}

TEST_F(XmlReaderTest, ManyNamespaceDeclarationsResolve) {
    std::string doc = "<a";
    // 20000 prefix declarations followed by 20000 attributes that use them, all on one element.
    for (int i = 0; i < 20000; ++i)
        doc += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    for (int i = 0; i < 20000; ++i)
        doc += " p" + std::to_string(i) + ":x=\"\"";
    // p7 is declared again on p7:b, so p7:b resolves to urn:inner. The sibling p7:c is outside
    // that declaration and resolves to the outer urn:7.
    doc += "><p7:b xmlns:p7=\"urn:inner\"/><p7:c/></a>";
    reader->startElementHandler = EventLog::startElement;
    ASSERT_EQ(parse(doc), 1);
    // Looks for the last attribute of a followed by both children, so the last of 20000 prefixes
    // and the scoping of p7 are checked together.
    EXPECT_NE(events.log.find("x=[]{urn:19999}x|p19999\nS p7:b {urn:inner}b\nS p7:c {urn:7}c\n"),
              std::string::npos);
}

// The pull interface: a delivery shorter than asked for ends the input.
struct Chunks {
    // The document handed out, how many bytes have gone so far, and how many times the reader
    // asked.
    std::string doc;
    size_t at = 0;
    int calls = 0;
};

// Copies up to size bytes from the current position and reports the count through got.
int readChunks(unsigned char* buffer, int size, int* got, void* source) {
    auto* c = static_cast<Chunks*>(source);
    c->calls++;
    const size_t n = std::min(size_t(size), c->doc.size() - c->at);
    std::memcpy(buffer, c->doc.data() + c->at, n);
    c->at += n;
    *got = int(n);
    // Returns nonzero once it delivers fewer bytes than asked for, including 0 at the end, which
    // the pull interface takes as the end of input.
    return n < size_t(size);
}

TEST_F(XmlReaderTest, ParsePullsTheWholeDocument) {
    // Stores grown on the heap, with and without secrets, and one past the
    // size where the store is mapped pages of its own.
    const struct {
        size_t size;
        bool wipe;
    } cases[] = {{300000, false}, {300000, true}, {(size_t(33) << 20) + 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Options are assigned, not or-ed, so the wipe flag of one case does not carry into the
        // next.
        reader->options = c.wipe ? (XML_OPT_DEFAULT | XML_OPT_WIPE) : XML_OPT_DEFAULT;
        reader->charactersHandler = EventLog::characters;
        Chunks source;
        source.doc = "<a>" + std::string(c.size, 'x') + "</a>";
        events = EventLog{};
        reader->userData = &events;
        // Passes the pull function, its source and no forced encoding; userData was set just above
        // because parse() is not used here.
        ASSERT_EQ(XmlReader_Parse(reader, readChunks, &source, nullptr), 1);
        // The whole run of x's must arrive in one characters call. Using EXPECT_TRUE means a
        // failure does not print the multi-megabyte strings.
        EXPECT_TRUE(events.log == "T [" + std::string(c.size, 'x') + "]\n");
        // More than one call shows the document was pulled in several pieces.
        EXPECT_GT(source.calls, 1);
    }
}

// The streamed interface: a source that hands out a few bytes at a time, and
// can fail after a given number of bytes.
struct Trickle {
    // The document, the most bytes one call may give, the byte count at which the source fails
    // (none by default), bytes given so far, and whether everything was given.
    std::string doc;
    size_t piece = 1;
    size_t failAt = SIZE_MAX;
    size_t at = 0;
    bool ended = false;
    // Set by noteReport when an error is reported while the source still holds bytes.
    bool reportedBeforeTheEnd = false;
};

// Gives the smallest of the reader's buffer size, the piece size, the bytes left and the bytes
// left before failAt. The inner min keeps that last difference at 0 instead of wrapping once at
// reaches failAt.
int trickle(unsigned char* buffer, size_t size, size_t* got, void* source) {
    auto* t = static_cast<Trickle*>(source);
    const size_t n =
        std::min({size, t->piece, t->doc.size() - t->at, t->failAt - std::min(t->failAt, t->at)});
    std::memcpy(buffer, t->doc.data() + t->at, n);
    t->at += n;
    *got = n;
    // Failure is reported on the call that reaches failAt. With failAt 0 the first call gives 0
    // bytes and fails.
    if (t->at == t->failAt)
        return XML_STREAM_FAILED;
    t->ended = t->at == t->doc.size();
    // A 10-byte document in pieces of 4 is given as 4, 4 and 2 bytes, the last call returning
    // XML_STREAM_END.
    return t->ended ? XML_STREAM_END : XML_STREAM_MORE;
}

// What one parse showed: its result, events, error fields and document element.
struct Outcome {
    int ok;
    std::string log;
    int code, line, column;
    std::string message, root;
    // The defaulted comparison checks every field, so EXPECT_EQ on two outcomes covers result,
    // log, error fields and root together.
    bool operator==(const Outcome&) const = default;
};

// Lets gtest print an Outcome when two of them differ.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "ok " << o.ok << " code " << o.code << " at " << o.line << ":" << o.column << " ["
              << o.message << "] root [" << o.root << "]\n"
              << o.log;
}

// The error handler receives only the reader, so it reaches the current source through this
// pointer.
Trickle* reportingSource = nullptr;

// Flags any error report made before the source has handed out its last byte.
void noteReport(XmlReader*) {
    if (reportingSource && !reportingSource->ended)
        reportingSource->reportedBeforeTheEnd = true;
}

class XmlReaderStreamTest : public XmlReaderTest {
protected:
    // Stream tests start with every handler set, CDATA included. Their error handler fills message
    // and position like ignoreError, and also notes when the report came.
    void SetUp() override {
        XmlReaderTest::SetUp();
        setAllHandlers();
        reader->startCDataHandler = EventLog::startCData;
        reader->endCDataHandler = EventLog::endCData;
        reader->errorHandler = noteReport;
    }
    void TearDown() override {
        // Cleared so a later test's error reports do not touch a source that no longer exists.
        reportingSource = nullptr;
        XmlReaderTest::TearDown();
    }
    Outcome outcome(int ok) const {
        // A null documentElement becomes "(none)", so a std::string is never built from null.
        return {ok,
                events.log,
                reader->errorCode,
                reader->errorLine,
                reader->errorColumn,
                reader->errorMessage,
                reader->documentElement ? reader->documentElement : "(none)"};
    }
    // Parses the document in one buffer with the same handlers and stop point, giving the
    // reference outcome.
    Outcome whole(const std::string& doc, int stopAt = -1) {
        events = EventLog{};
        events.stopAt = stopAt;
        return outcome(parse(doc));
    }
    Outcome streamed(Trickle& source, int stopAt = -1) {
        events = EventLog{};
        events.stopAt = stopAt;
        reader->userData = &events;
        reportingSource = &source;
        // The streamed parse takes the source function, its state and no forced encoding.
        const int ok = XmlReader_ParseStream(reader, trickle, &source, nullptr);
        reportingSource = nullptr; // source goes before the next parse reports
        // Errors must be reported only after the whole input has been read, never while bytes
        // remain.
        EXPECT_FALSE(source.reportedBeforeTheEnd);
        return outcome(ok);
    }
    // Every piece size gives what the whole document gives.
    void expectSameInPieces(const std::string& doc, const std::vector<size_t>& pieces, int stopAt = -1) {
        const Outcome expected = whole(doc, stopAt);
        for (size_t piece : pieces) {
            SCOPED_TRACE(piece);
            Trickle source{doc, piece};
            // Equal outcomes mean equal events, result, code, message, line, column and root name.
            EXPECT_EQ(streamed(source, stopAt), expected);
            EXPECT_EQ(source.at, doc.size()); // read to its end, also after an error
        }
    }
};

TEST_F(XmlReaderStreamTest, ShowsWhatTheWholeDocumentShows) {
    std::vector<std::string> docs = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><!--c--><a x=\"1\">t<b/>\n <?p  d ?></a>",
        "<a><!-- <b> < --><![CDATA[<x><]]><?p <q> ?>x&lt;y<b c=\"&amp;\"/></a>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\">\xE9<c/>\xFF</a>",
        "\xEF\xBB\xBF<a>\xC3\xA9<b/></a>",
        "<a>\r\n<b>\r\n</b>\r<c>\n</c>\r\n</a>\r\n",
    };
    // Every error-table and text-table document is also streamed, so their codes and positions
    // must not depend on where the pieces break.
    for (const ErrorCase& c : kErrorCases)
        docs.push_back(c.doc);
    for (const TextCase& c : kTextCases)
        docs.push_back(c.doc);
    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc);
        // Sizes from 1 to 8 split every token at every point; 4096 also covers documents arriving
        // in one piece.
        expectSameInPieces(doc, {1, 2, 3, 5, 8, 4096});
    }
}

// Documents larger than the window: markup, comments and text cut anywhere,
// errors with their lines counted across what was dropped.
TEST_F(XmlReaderStreamTest, LargeDocumentsAreReadThroughTheWindow) {
    std::string body;
    // Every seventh item has a comment, every fifth has text with CRLF, a lone CR and references,
    // and the rest have non-ASCII text. This puts lines and mixed markup at every piece boundary.
    for (int i = 0; i < 6000; ++i) {
        body += "<item id=\"" + std::to_string(i) + "\" name=\"n&amp;" + std::to_string(i) + "\">";
        body += i % 7 == 0 ? "<!-- a <comment> -->" : "";
        body += i % 5 == 0 ? "text\r\nwith &lt;lines&gt;\r" : "\xC3\xA9t\xC3\xA9";
        body += "</item>\n";
    }
    const std::string big(200000, 'x'); // one run of text larger than the window
    // The documents cover a valid end, a wrong end tag, an encoding error after the long run, an
    // unclosed comment, a 200000-byte attribute value, and a refused DOCTYPE near the start.
    const std::vector<std::string> docs = {
        "<data>\n" + body + "<t>" + big + "</t></data>\n",
        "<data>\n" + body + "<t>" + big + "</t></oops>",
        "<data>\n" + body + "<t>" + big + "\xFF</t></data>",
        "<data>\n" + body + "<!-- " + big + " <unclosed>",
        "<data>\n" + body + "<t a=\"" + big + "\"/></data>",
        "<data>\n<!DOCTYPE t>" + body + "</data>", // refused with more to come too
    };
    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc.substr(doc.size() - 20));
        // Piece sizes range from 1000 bytes to 1 MiB, so the long run and the items cross piece
        // boundaries at many points.
        expectSameInPieces(doc, {1000, 65536, 100000, 1 << 20});
    }
    // A handler stop in the middle.
    expectSameInPieces(docs[0], {1000, 100000}, 5000);
}

TEST_F(XmlReaderStreamTest, FailingSourceStopsTheParseQuietly) {
    const std::string doc = "<a>" + std::string(300000, 'x') + "<b/></a>";
    // The source fails at once, early, in the middle of the long run, and one byte before the end.
    // Each case uses 65536-byte pieces.
    for (size_t failAt : {size_t(0), size_t(10), size_t(200000), doc.size() - 1}) {
        SCOPED_TRACE(failAt);
        Trickle source{doc, 65536, failAt};
        const Outcome o = streamed(source);
        EXPECT_EQ(o.ok, 0);
        // A failing source ends the parse with XML_ERR_ABORTED and an empty message, and
        // endDocument is never called.
        EXPECT_EQ(o.code, XML_ERR_ABORTED);
        EXPECT_EQ(o.message, "");
        EXPECT_EQ(o.log.find("ED"), std::string::npos);
    }
    // Also when the document had already failed: nothing is reported.
    const std::string bad = "<a></b>" + std::string(300000, ' ');
    // The end-tag mismatch lies in the first 1000 bytes, but the source fails at its last byte.
    // The outcome is the abort with no message, not the earlier code 10.
    Trickle source{bad, 1000, bad.size() - 1};
    const Outcome o = streamed(source);
    EXPECT_EQ(o.code, XML_ERR_ABORTED);
    EXPECT_EQ(o.message, "");
}

TEST_F(XmlReaderStreamTest, SecretDocumentsAreNotStreamed) {
    // With XML_OPT_WIPE the streamed interface refuses to start and returns XML_ERR_FATAL, while
    // the pull interface accepted the same flag above.
    reader->options |= XML_OPT_WIPE;
    Trickle source{"<a/>", 4};
    EXPECT_EQ(XmlReader_ParseStream(reader, trickle, &source, nullptr), 0);
    EXPECT_EQ(reader->errorCode, XML_ERR_FATAL);
}

TEST(XmlStrCmpTest, ComparesBytesAndAsciiCase) {
    EXPECT_EQ(XmlStrCmp("field", "field"), 0);
    // The plain comparison goes byte by byte, and 'F' sorts before 'f'.
    EXPECT_LT(XmlStrCmp("Field", "field"), 0);
    EXPECT_EQ(XmlStrICmp("FieldDisplay", "fielddisplay"), 0);
    // The folding comparison treats 'a' and 'B' as 'a' and 'b'.
    EXPECT_LT(XmlStrICmp("a", "B"), 0);
    // After an equal prefix the longer string compares greater.
    EXPECT_GT(XmlStrICmp("ab", "A"), 0);
    EXPECT_NE(XmlStrICmp("\xC3\x89", "\xC3\xA9"), 0); // only A-Z fold
}

TEST(XmlStrCmpTest, SameNoCaseAnswersAsTheByteWiseComparison) {
    // Every pair of byte values at the start, the middle and the end of names
    // shorter than, as long as and longer than the eight bytes taken at once.
    for (size_t n : {1, 7, 8, 9, 16, 17}) {
        for (size_t at : {size_t(0), n / 2, n - 1}) {
            // The strings differ only in ASCII case, so the byte placed at position at decides
            // whether they match.
            std::string a(n, 'k'), b(n, 'K');
            // Byte 0 is left out, since it would end the C strings that XmlStrICmp reads.
            for (int x = 1; x < 256; ++x) {
                for (int y = 1; y < 256; ++y) {
                    a[at] = char(x);
                    b[at] = char(y);
                    // XmlSameNoCase takes an explicit length and must agree with XmlStrICmp == 0
                    // for every pair of bytes at that position.
                    ASSERT_EQ(XmlSameNoCase(a.data(), b.data(), n), XmlStrICmp(a.c_str(), b.c_str()) == 0)
                        << n << " " << at << " " << x << " " << y;
                }
            }
        }
    }
    // XmlNameIs reads the qname together with its stored length, so both are set here.
    XmlAttribute attribute{};
    attribute.qname = "OriginalSize";
    attribute.qnameLength = 12;
    // The name differs only in the case of its first letter and is accepted.
    EXPECT_TRUE(XmlNameIs(attribute, "originalSize"));
    // A name one character shorter is refused.
    EXPECT_FALSE(XmlNameIs(attribute, "originalSiz"));
    // A name one character longer is refused, so the stored length must match in full rather than
    // as a prefix.
    EXPECT_FALSE(XmlNameIs(attribute, "originalSizes"));
}

} // namespace
