// The XML reader: events, references, errors with their positions.

#include "XmlReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Records every event as one line of text.
struct EventLog {
    std::string log;
    int stopAt = -1; // event number whose handler returns 1
    int events = 0;
    int result() { return events++ == stopAt ? 1 : 0; }

    static EventLog& of(void* user) { return *static_cast<EventLog*>(user); }
    static int startDocument(void* u) {
        of(u).log += "SD\n";
        return of(u).result();
    }
    static void endDocument(void* u) { of(u).log += "ED\n"; }
    static int startElement(void* u, const char* uri, const char* local, const char* qname, XmlArray* attrs) {
        std::string& s = of(u).log;
        s += std::string("S ") + qname + " {" + uri + "}" + local;
        for (int i = 0; i < attrs->count; ++i) {
            auto* a = static_cast<XmlAttribute*>(XmlArray_Get(attrs, i));
            s += std::string(" ") + a->qname + "=[" + a->value + "]{" + a->uri + "}" + a->localName + "|" +
                 a->prefix;
        }
        s += "\n";
        return of(u).result();
    }
    static int endElement(void* u, const char* uri, const char* local, const char* qname) {
        of(u).log += std::string("E ") + qname + " {" + uri + "}" + local + "\n";
        return of(u).result();
    }
    static int characters(void* u, const char* text, int n) {
        of(u).log += "T [" + std::string(text, n) + "]\n";
        return of(u).result();
    }
    static int whitespace(void* u, const char* text, int n) {
        of(u).log += "W [" + std::string(text, n) + "]\n";
        return of(u).result();
    }
    static int comment(void* u, const char* text, int n) {
        of(u).log += "C [" + std::string(text, n) + "]\n";
        return of(u).result();
    }
    static int pi(void* u, const char* target, const char* data) {
        of(u).log += std::string("P ") + target + " [" + data + "]\n";
        return of(u).result();
    }
    static int decl(void* u, const char* v, const char* e, const char* s) {
        of(u).log += std::string("D ") + (v ? v : "-") + " " + (e ? e : "-") + " " + (s ? s : "-") + "\n";
        return of(u).result();
    }
    static int startCData(void* u) {
        of(u).log += "[CDATA\n";
        return of(u).result();
    }
    static int endCData(void* u) {
        of(u).log += "CDATA]\n";
        return of(u).result();
    }
};

void noteError(XmlReader*) {}

class XmlReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(XmlReader_Create(&reader)); }
    void TearDown() override { XmlReader_Free(reader); }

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

    int parse(const std::string& doc, const char* encoding = nullptr) {
        reader->userData = &events;
        return XmlReader_ParseBytes(reader, doc.data(), doc.size(), encoding);
    }

    XmlReader* reader = nullptr;
    EventLog events;
};

TEST_F(XmlReaderTest, DeliversEventsInDocumentOrder) {
    setAllHandlers();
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
    EXPECT_STREQ(reader->documentElement, "a");
    EXPECT_EQ(reader->errorCode, 0);
}

} // namespace
