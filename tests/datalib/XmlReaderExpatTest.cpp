// The reader against expat: the same accept/refuse decision and the same events
// on generated documents, and the same name characters for every BMP code point.
//
// Known, intended differences are kept out of the comparison: our reader refuses
// a DOCTYPE, keeps undefined entities as text, collapses white space in attribute
// values, drops white space between top-level markup and checks xml:space values;
// the generator writes none of these, and attribute values are compared after
// collapsing expat's.

#include "XmlNameChars.h"
#include "XmlReader.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string utf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

// ---- events as text ----

struct Log {
    std::vector<std::string> events;
    std::string text;
    void flush() {
        if (!text.empty())
            events.push_back("T " + text);
        text.clear();
    }
};

// White space runs collapsed and trimmed, as our reader delivers attribute values.
std::string collapse(const std::string& v) {
    std::string out;
    bool pending = false;
    for (char c : v) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            pending = !out.empty();
            continue;
        }
        if (pending)
            out += ' ';
        pending = false;
        out += c;
    }
    return out;
}

// expat reports names as uri \x01 local \x01 prefix (with namespace triplets).
std::string name(const std::string& uri, const std::string& local, const std::string& prefix) {
    if (uri.empty())
        return local;
    return uri + "|" + local + (prefix.empty() ? "" : "|" + prefix);
}

std::string fromExpat(const XML_Char* n) {
    std::string s(n);
    for (char& c : s)
        if (c == '\x01')
            c = '|';
    return s;
}

void XMLCALL eStart(void* u, const XML_Char* n, const XML_Char** attrs) {
    Log& l = *static_cast<Log*>(u);
    l.flush();
    std::string e = "S " + fromExpat(n);
    for (int i = 0; attrs[i]; i += 2)
        e += " " + fromExpat(attrs[i]) + "=[" + collapse(attrs[i + 1]) + "]";
    l.events.push_back(e);
}
void XMLCALL eEnd(void* u, const XML_Char* n) {
    Log& l = *static_cast<Log*>(u);
    l.flush();
    l.events.push_back("E " + fromExpat(n));
}
void XMLCALL eText(void* u, const XML_Char* s, int n) {
    static_cast<Log*>(u)->text.append(s, n);
}
void XMLCALL eComment(void* u, const XML_Char* s) {
    Log& l = *static_cast<Log*>(u);
    l.flush();
    l.events.push_back(std::string("C ") + s);
}
void XMLCALL ePi(void* u, const XML_Char* target, const XML_Char* data) {
    Log& l = *static_cast<Log*>(u);
    l.flush();
    l.events.push_back(std::string("P ") + target + " " + data);
}

// Our names split the same way: the prefix is the part of the qname before ':'.
std::string ourName(const char* uri, const char* local, const char* qname) {
    const std::string q(qname);
    const size_t colon = q.find(':');
    const std::string prefix = colon == std::string::npos ? "" : q.substr(0, colon);
    return name(uri, *local ? local : qname, prefix);
}

int oStart(void* u, const char* uri, const char* local, const char* qname, XmlArray* attrs) {
    Log& l = *static_cast<Log*>(u);
    l.flush();
    std::string e = "S " + ourName(uri, local, qname);
    for (int i = 0; i < attrs->count; ++i) {
        auto* a = static_cast<XmlAttribute*>(XmlArray_Get(attrs, i));
        e += " " + ourName(a->uri, a->localName, a->qname) + "=[" + a->value + "]";
    }
    l.events.push_back(e);
    return 0;
}
int oEnd(void* u, const char* uri, const char* local, const char* qname) {
    Log& l = *static_cast<Log*>(u);
    l.flush();
    l.events.push_back("E " + ourName(uri, local, qname));
    return 0;
}
int oText(void* u, const char* s, int n) {
    static_cast<Log*>(u)->text.append(s, n);
    return 0;
}
int oComment(void* u, const char* s, int n) {
    Log& l = *static_cast<Log*>(u);
    l.flush();
    l.events.push_back("C " + std::string(s, n));
    return 0;
}
int oPi(void* u, const char* target, const char* data) {
    Log& l = *static_cast<Log*>(u);
    l.flush();
    l.events.push_back(std::string("P ") + target + " " + data);
    return 0;
}

struct Outcome {
    bool ok;
    int expatError = 0;
    Log log;
};

Outcome runExpat(const std::string& doc) {
    Outcome o;
    XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetReturnNSTriplet(p, 1);
    XML_SetUserData(p, &o.log);
    XML_SetElementHandler(p, eStart, eEnd);
    XML_SetCharacterDataHandler(p, eText);
    XML_SetCommentHandler(p, eComment);
    XML_SetProcessingInstructionHandler(p, ePi);
    o.ok = XML_Parse(p, doc.data(), int(doc.size()), 1) == XML_STATUS_OK;
    o.expatError = XML_GetErrorCode(p);
    XML_ParserFree(p);
    o.log.flush();
    return o;
}

Outcome runOurs(XmlReader* reader, const std::string& doc) {
    Outcome o;
    reader->userData = &o.log;
    o.ok = XmlReader_ParseBytes(reader, doc.data(), doc.size(), nullptr) != 0;
    o.log.flush();
    return o;
}

XmlReader* makeReader() {
    XmlReader* r = nullptr;
    XmlReader_Create(&r);
    r->startElementHandler = oStart;
    r->endElementHandler = oEnd;
    r->charactersHandler = oText;
    r->ignorableWhitespaceHandler = oText;
    r->commentHandler = oComment;
    r->processingInstructionHandler = oPi;
    return r;
}

// ---- document generator ----

class Generator {
public:
    explicit Generator(uint32_t seed) : rng(seed) {}

    std::string document() {
        std::string d;
        if (pick(3) == 0)
            d += pick(2) ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         : "<?xml version='1.0' standalone='yes'?>";
        d += misc();
        std::vector<std::string> prefixes;
        element(d, 0, prefixes);
        d += misc();
        return d;
    }

    uint32_t pick(uint32_t n) { return rng() % n; }

private:
    std::string misc() {
        std::string s;
        for (uint32_t i = pick(3); i > 0; --i) {
            switch (pick(3)) {
            case 0:
                s += "\n ";
                break;
            case 1:
                s += "<!--" + text(false) + "-->";
                break;
            default:
                s += "<?pi " + text(false) + "?>";
                break;
            }
        }
        return s;
    }

    std::string nameText() {
        static const char* const starts[] = {"a", "b", "Item", "_x", "\xC3\xA9", "\xE4\xB8\xAD", "field"};
        static const char* const rest[] = {"", "1", "-x", ".y", "\xCC\x81", "\xC2\xB7", "name"};
        return std::string(starts[pick(7)]) + rest[pick(7)];
    }

    // Text without markup; references only of the kinds both readers share.
    std::string text(bool references) {
        static const char* const pieces[] = {
            "x", " ", "  ", "\t", "\n", "\r\n", "\r",  "\xC3\xA9", "\xF0\x9F\x98\x80",
            ">", "]", "'",  "\"", "-a", "?",    "word"};
        static const char* const refs[] = {"&amp;",      "&lt;",  "&gt;",   "&quot;", "&apos;", "&#65;",
                                           "&#x10FFFF;", "&#32;", "&#xe9;", "&#13;",  "&#9;"};
        std::string s;
        for (uint32_t i = pick(6); i > 0; --i) {
            s += (references && pick(4) == 0) ? refs[pick(11)] : pieces[pick(16)];
            // No piece may end a comment, a processing instruction or a CDATA section.
            for (const char* end : {"]]>", "?>"})
                if (s.size() >= std::strlen(end) &&
                    s.compare(s.size() - std::strlen(end), std::string::npos, end) == 0)
                    s.insert(s.size() - 1, " ");
        }
        return s;
    }

    void element(std::string& d, int depth, std::vector<std::string>& prefixes) {
        const size_t inScope = prefixes.size();
        std::string decls;
        if (pick(5) == 0) {
            const std::string p = "p" + std::to_string(pick(3));
            decls += " xmlns:" + p + "=\"urn:" + p + "\"";
            prefixes.push_back(p);
        }
        if (pick(6) == 0)
            decls += pick(3) ? " xmlns=\"urn:default\"" : " xmlns=\"\"";
        std::string qname = nameText();
        if (!prefixes.empty() && pick(3) == 0)
            qname = prefixes[pick(uint32_t(prefixes.size()))] + ":" + qname;
        d += "<" + qname + decls;
        std::vector<std::string> used;
        for (uint32_t i = pick(4); i > 0; --i) {
            std::string an = nameText() + std::to_string(i);
            if (!prefixes.empty() && pick(3) == 0)
                an = prefixes[pick(uint32_t(prefixes.size()))] + ":" + an;
            if (pick(8) == 0)
                an = "xml:lang";
            bool dup = false;
            for (auto& u : used)
                dup |= u == an;
            if (dup)
                continue;
            used.push_back(an);
            const char q = pick(2) ? '"' : '\'';
            std::string v = text(true);
            for (char& c : v)
                if (c == q)
                    c = 'q';
            d += std::string(pick(2) ? " " : "\n  ") + an + (pick(4) ? "=" : " = ") + q + v + q;
        }
        if (depth > 6 || pick(4) == 0) {
            d += "/>";
        } else {
            d += ">";
            for (uint32_t i = pick(5); i > 0; --i) {
                switch (pick(6)) {
                case 0:
                case 1:
                    d += text(true);
                    break;
                case 2:
                    d += "<![CDATA[" + text(false) + "<&]]>";
                    break;
                case 3:
                    d += "<!--" + text(false) + "-->";
                    break;
                default:
                    element(d, depth + 1, prefixes);
                    break;
                }
            }
            d += "</" + qname + (pick(4) ? ">" : " >");
        }
        prefixes.resize(inScope);
    }

    std::mt19937 rng;
};

// A colon in a processing-instruction target or an entity name.
bool nameWithoutPrefixHasColon(const std::string& doc) {
    for (const char* start : {"<?", "&"}) {
        const size_t n = std::strlen(start);
        for (size_t at = doc.find(start); at != std::string::npos; at = doc.find(start, at + n)) {
            const size_t end = doc.find_first_of(" \t\r\n?;<>&", at + n);
            if (doc.substr(at + n, end - (at + n)).find(':') != std::string::npos)
                return true;
        }
    }
    return false;
}

bool hasTwoColonToken(const std::string& doc) {
    int colons = 0;
    for (char c : doc) {
        if (std::strchr(" \t\r\n<>=\"'/?!&;", c))
            colons = 0;
        else if (c == ':' && ++colons == 2)
            return true;
    }
    return false;
}

// expat tells CDATA apart only through its own handlers: our reader sends the
// section's text to the characters handler only with a CDATA handler set.
int startCData(void*) {
    return 0;
}

TEST(XmlReaderExpatTest, SameEventsOnGeneratedDocuments) {
    XmlReader* reader = makeReader();
    reader->startCDataHandler = startCData;
    Generator gen(2024);
    for (int i = 0; i < 3000; ++i) {
        const std::string doc = gen.document();
        const Outcome e = runExpat(doc);
        const Outcome o = runOurs(reader, doc);
        ASSERT_TRUE(e.ok) << doc << "\nexpat: " << XML_ErrorString(XML_Error(e.expatError));
        ASSERT_TRUE(o.ok) << doc << "\nours: " << reader->errorCode;
        ASSERT_EQ(o.log.events, e.log.events) << doc;
    }
    XmlReader_Free(reader);
}

TEST(XmlReaderExpatTest, SameDecisionOnDamagedDocuments) {
    XmlReader* reader = makeReader();
    Generator gen(99);
    static const char kBytes[] = "<>&;\"'/=: a#!-?]x\r\n\xC3\xA9\x80";
    int refused = 0, compared = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string doc = gen.document();
        // Damage only after a declaration: expat takes more version numbers.
        const size_t from = doc.compare(0, 5, "<?xml") == 0 ? doc.find("?>") + 2 : 0;
        for (uint32_t k = 1 + gen.pick(2); k > 0; --k) {
            const size_t at = from + gen.pick(uint32_t(doc.size() - from + 1));
            const char b = kBytes[gen.pick(sizeof kBytes - 1)];
            switch (gen.pick(3)) {
            case 0:
                doc.insert(at, 1, b);
                break;
            case 1:
                if (at < doc.size())
                    doc.erase(at, 1);
                break;
            default:
                if (at < doc.size())
                    doc[at] = b;
                break;
            }
        }
        const Outcome e = runExpat(doc);
        // Undefined entities and the declaration's place are read differently on purpose.
        if (e.expatError == XML_ERROR_UNDEFINED_ENTITY || e.expatError == XML_ERROR_MISPLACED_XML_PI)
            continue;
        // Namespaces in XML keeps colons out of targets and entity names; our reader
        // takes any name there.
        // Names with a second colon ("a::b", "a:b:c") are namespace errors for expat;
        // our reader takes the first colon as the prefix's end and goes on.
        if (nameWithoutPrefixHasColon(doc) || hasTwoColonToken(doc))
            continue;
        const Outcome o = runOurs(reader, doc);
        ++compared;
        refused += !e.ok;
        ASSERT_EQ(o.ok, e.ok) << "document: " << doc
                              << "\nexpat: " << XML_ErrorString(XML_Error(e.expatError))
                              << "\nours: " << reader->errorCode;
    }
    EXPECT_GT(refused, compared / 4); // the damage does make documents invalid
    XmlReader_Free(reader);
}

// Every byte value at every place of a text long enough to be checked in
// blocks: the same decision as expat's.
TEST(XmlReaderExpatTest, SameDecisionForEveryByteAnywhereInALongText) {
    XmlReader* reader = makeReader();
    const std::string text =
        "one two\tthree\r\nfour five six seven eight nine ten eleven twelve thirteen fourteen";
    for (size_t at = 0; at < text.size(); ++at) {
        for (int b = 0; b < 256; ++b) {
            std::string body = text;
            body[at] = char(b);
            const std::string doc = "<a>" + body + "</a>";
            const Outcome e = runExpat(doc);
            const Outcome o = runOurs(reader, doc);
            ASSERT_EQ(o.ok, e.ok) << "byte " << b << " at " << at;
        }
    }
    XmlReader_Free(reader);
}

// Every BMP code point as the first and as a later character of an element name.
TEST(XmlReaderExpatTest, NameCharactersMatchForEveryBmpCodePoint) {
    XmlReader* reader = makeReader();
    int mismatches = 0;
    for (uint32_t c = 1; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == ':')
            continue;
        const std::string ch = utf8(c);
        const std::string first = "<" + ch + "/>", later = "<a" + ch + "/>";
        const bool expatFirst = runExpat(first).ok, expatLater = runExpat(later).ok;
        const bool ourFirst = runOurs(reader, first).ok, ourLater = runOurs(reader, later).ok;
        // The table itself too, beyond ASCII (where the reader has its own classes).
        const bool tableFirst = c < 0x80 ? ourFirst : XmlNameChars::isNameStart(c);
        const bool tableLater = c < 0x80 ? ourLater : XmlNameChars::isNameChar(c);
        const bool noncharacter = c == 0xFFFE || c == 0xFFFF;
        if ((expatFirst != ourFirst || expatLater != ourLater ||
             (!noncharacter && (tableFirst != expatFirst || tableLater != expatLater))) &&
            ++mismatches < 20)
            ADD_FAILURE() << std::hex << "U+" << c << ": expat " << expatFirst << expatLater << ", reader "
                          << ourFirst << ourLater << ", table " << tableFirst << tableLater;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_FALSE(XmlNameChars::isNameStart(0x10000));
    XmlReader_Free(reader);
}

} // namespace
