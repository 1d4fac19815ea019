#pragma once
// XmlReader: the library's own event-driven (push) XML 1.0 reader.
//
// Use:
//
//     XmlReader* reader = nullptr;
//     if (!XmlReader_Create(&reader)) { /* out of memory */ }
//     reader->userData = this;                       // passed to every handler
//     reader->startElementHandler = &MyParser::onStart; // set only what you need
//     reader->endElementHandler = &MyParser::onEnd;
//     reader->charactersHandler = &MyParser::onText;
//     reader->errorHandler = DLXmlPrintError;       // optional (DLXmlGlue.h)
//     int ok = XmlReader_Parse(reader, DLXmlReadBuffer, &buffer, nullptr);
//     // or: XmlReader_ParseBytes(reader, bytes, size, nullptr);
//     XmlReader_Free(reader);
//
// Handlers are plain functions (static members work) and are called in document
// order. All text they receive is UTF-8, whatever the document's encoding, and
// belongs to the reader: it is valid only during the call. `text`/`length`
// arguments are NOT NUL-terminated; names, URIs, targets, data, declaration
// values and attribute fields are. An absent URI, local name or prefix is "",
// never null.
//
// Character data: text between two pieces of markup arrives in one call
// (comments and processing instructions split a run), but an element's content
// may arrive in several calls (text, then a child, then more text), so clients
// accumulate it, typically in an XmlTextBuffer, and use it at the end tag.
// A run made only of white space (no reference, nothing non-ASCII) goes to
// ignorableWhitespaceHandler inside an element and is dropped outside; the
// characters handler never sees it. CR and CR LF arrive as LF.
//
// References: the five predefined entities and character references are
// expanded; any other entity reference ("&rnl;", "&nnl;", "&foo;") is kept in the
// text as written. Attribute values are expanded and then normalised: leading
// and trailing white space dropped, each inner run of white space becomes one
// space.
//
// Stopping: a handler with an int result stops the parse by returning exactly 1;
// the parse then fails with XML_ERR_ABORTED (20) and no further handler but the
// error handler is called. Any other result continues.
//
// Errors: the first error ends the parse; XmlReader_Parse returns 0 and
// errorCode holds the code. Only when an errorHandler is set are errorMessage,
// errorLine and errorColumn filled (line and column count from 1, the column in
// bytes of UTF-8; both -1 when no input was held at that point) and the handler
// called once. Documents with a DOCTYPE are refused (code 3); nothing is ever
// fetched from outside. Elements may nest XML_MAX_DEPTH deep; deeper is
// XML_ERR_TOO_DEEP. The reader never recurses.
//
// A reader may run several parses one after the other; each clears the error
// fields and the document element first. Handlers must not free the reader or
// start another parse on it. One reader serves one thread.

#include "XmlArray.h"
#include <cstddef>
#include <cstdint>
#include <cstring>

struct XmlReader;
struct XmlInput;
struct XmlParseState;

// Error codes in XmlReader::errorCode (the numbers are fixed: the messages are a
// positional table).
enum XmlReaderError : int {
    XML_OK = 0,
    XML_ERR_NO_MEMORY = 1,              // "Out of memory"
    XML_ERR_FATAL = 2,                  // "Fatal error (code: %d)"
    XML_ERR_INVALID_TOKEN = 3,          // "Invalid token"
    XML_ERR_INVALID_NAME = 4,           // "Invalid name"
    XML_ERR_UNEXPECTED_END_TAG = 5,     // "End tag '%s' was not expected here"
    XML_ERR_UNDEFINED_ENTITY = 6,       // never raised
    XML_ERR_WHITESPACE_NOT_ALLOWED = 7, // "Whitespace not allowed here"
    XML_ERR_WHITESPACE_REQUIRED = 8,    // "Whitespace required"
    XML_ERR_TAG_NOT_CLOSED = 9,         // "Tag '%s' was not closed"
    XML_ERR_TAG_MISMATCH = 10,          // "Expected '%s', found '%s'"
    XML_ERR_EXPECTED = 11,              // "Expected '%s'"
    XML_ERR_TWO_ROOTS = 12,             // "Only one top level element is allowed"
    XML_ERR_TOP_LEVEL = 13,             // "Invalid at the top level of the document"
    XML_ERR_UNDEFINED_PREFIX = 14,      // "Undefined namespace prefix '%s'"
    XML_ERR_DUPLICATE_ATTRIBUTE = 15,   // "Duplicate attribute '%s'"
    XML_ERR_ENCODING = 16,              // "Encoding error"
    XML_ERR_UNSUPPORTED_ENCODING = 17,  // "Unsupported encoding '%s'"
    XML_ERR_INVALID_DECLARATION = 18,   // "Invalid %s declaration"
    XML_ERR_INVALID_ATTRIBUTE = 19,     // "Invalid value for attribute '%s'"
    XML_ERR_ABORTED = 20,               // "Parsing aborted"
    XML_ERR_ILLEGAL_CHAR = 21,          // "Illegal character #x%04X"
    XML_ERR_RECURSIVE_ENTITY = 22,      // never raised
    XML_ERR_TOO_DEEP = 23,              // "Elements nested too deeply"
};

// Option bits of XmlReader::options.
enum : int32_t {
    XML_OPT_NAMESPACES = 0x01,     // resolve prefixes to namespace URIs
    XML_OPT_KEEP_NS_DECLS = 0x02,  // keep xmlns attributes in the attribute list
    XML_OPT_RAW_ATTRIBUTES = 0x20, // keep attribute white space as written
    XML_OPT_WIPE = 0x100,          // secret document: zero every buffer of the reader that
                                   // held its bytes or text before giving it back
    XML_OPT_GENERAL_PATH = 0x200,  // read every start tag the general way, without the
                                   // shortcut for plain tags (the same events: for tests)
    XML_OPT_DEFAULT = 0x45,        // what XmlReader_Create sets
};

// Deepest element nesting accepted.
constexpr int XML_MAX_DEPTH = 4096;

// One attribute of a start tag, every field NUL-terminated UTF-8 owned by the
// reader (valid during the start-element call only).
struct XmlAttribute {
    const char* qname;     // the name as written, prefix and colon included
    const char* value;     // after reference expansion and normalisation
    const char* uri;       // namespace of the prefix; the XML namespace for "xml:"; else ""
    const char* localName; // the part after the colon for a prefixed name, else ""
    const char* prefix;    // the part before the colon (not "xml"/"xmlns"), else ""
    uint32_t qnameLength;  // strlen(qname)
};

typedef int (*XmlStartDocumentHandler)(void* user);
typedef void (*XmlEndDocumentHandler)(void* user);
typedef int (*XmlCDataHandler)(void* user);
typedef int (*XmlTextHandler)(void* user, const char* text, int length);
// attributes: XmlArray of XmlAttribute in document order; read item i with
// XmlArray_Get(attributes, i), the count from attributes->count.
// localName is "" for an unprefixed name; uri is the prefix's namespace, or for an
// unprefixed name the default namespace in scope, else "".
typedef int (*XmlStartElementHandler)(void* user, const char* uri, const char* localName, const char* qname,
                                      XmlArray* attributes);
// Also called right after the start-element call of an empty-element tag.
typedef int (*XmlEndElementHandler)(void* user, const char* uri, const char* localName, const char* qname);
typedef int (*XmlProcessingInstructionHandler)(void* user, const char* target, const char* data);
// Each argument is null when the declaration lacks it.
typedef int (*XmlDeclarationHandler)(void* user, const char* version, const char* encoding,
                                     const char* standalone);
typedef void (*XmlErrorHandler)(XmlReader* reader);
// Copies up to size bytes into buffer and stores their number through got. A
// delivery shorter than size is taken as the end of the input; the result is not
// used.
typedef int (*XmlReadFn)(unsigned char* buffer, int size, int* got, void* source);
// Results of an XmlStreamFn.
enum : int {
    XML_STREAM_FAILED = -1, // the source cannot deliver its document
    XML_STREAM_END = 0,     // these were the last bytes (there may be none)
    XML_STREAM_MORE = 1,    // more may come
};
// Copies up to size bytes of what comes next into buffer, waiting for some
// unless the input has ended, and stores their number through got.
typedef int (*XmlStreamFn)(unsigned char* buffer, size_t size, size_t* got, void* source);

struct XmlReader {
    XmlInput* input;       // owned: the bytes of the current parse
    XmlParseState* state;  // owned: element stack, attributes, namespaces, text
    char* documentElement; // owned: qname of the root element, null until its start tag
    char errorMessage[128];
    int32_t errorCode;   // XmlReaderError, 0 = none
    int32_t errorLine;   // from 1; -1 when no input was held
    int32_t errorColumn; // from 1, in bytes; -1 when no input was held
    void* userData;      // first argument of every handler but the error handler
    int32_t options;     // XML_OPT_* bits, XML_OPT_DEFAULT after create

    XmlStartDocumentHandler startDocumentHandler; // once, before the first byte
    XmlEndDocumentHandler endDocumentHandler;     // once, after a parse without error
    XmlCDataHandler startCDataHandler;            // at each CDATA section; only when set does its text
                                                  // reach charactersHandler
    XmlCDataHandler endCDataHandler;
    XmlTextHandler charactersHandler;
    XmlTextHandler ignorableWhitespaceHandler;
    XmlTextHandler commentHandler;
    XmlStartElementHandler startElementHandler;
    XmlEndElementHandler endElementHandler;
    XmlProcessingInstructionHandler processingInstructionHandler;
    XmlDeclarationHandler xmlDeclarationHandler;
    XmlErrorHandler errorHandler;
};

// Allocates a zeroed reader (all handlers null, options XML_OPT_DEFAULT), stores it
// through out and returns nonzero; 0 when memory runs out.
int XmlReader_Create(XmlReader** out);
// Frees the reader and everything it owns; null is ignored.
void XmlReader_Free(XmlReader* reader);
// Parses one document pulled through read. encoding is null, or "UTF-8",
// "ISO-8859-1" or "US-ASCII" (no case) to force the input encoding; any other name
// fails with XML_ERR_UNSUPPORTED_ENCODING. Nonzero when the document was read
// without error, 0 otherwise.
int XmlReader_Parse(XmlReader* reader, XmlReadFn read, void* source, const char* encoding);
// The same over bytes already in memory (not copied for UTF-8 input).
int XmlReader_ParseBytes(XmlReader* reader, const void* bytes, size_t size, const char* encoding);
// The same over a document parsed as it arrives through next: only a window
// of it is held (the markup being read and what has come but is not parsed
// yet). Handlers see what XmlReader_ParseBytes over the whole document would
// show them, up to the same error with the same code, message and position.
// An error is only reported once the source has delivered its last byte: one
// that the bytes still to come might change is decided again with all of
// them. A source that fails stops the parse with XML_ERR_ABORTED, and no
// handler is called for it. Not for secret documents: with XML_OPT_WIPE it
// fails at once with XML_ERR_FATAL.
int XmlReader_ParseStream(XmlReader* reader, XmlStreamFn next, void* source, const char* encoding);

// The character one of the five predefined entities names ("lt", "gt",
// "amp", "apos", "quot": the length bytes at name), else 0.
inline char XmlPredefinedEntity(const char* name, size_t length) {
    if (length == 2 && name[1] == 't' && (name[0] == 'l' || name[0] == 'g'))
        return name[0] == 'l' ? '<' : '>';
    if (length == 3 && std::memcmp(name, "amp", 3) == 0)
        return '&';
    if (length == 4 && std::memcmp(name, "apos", 4) == 0)
        return '\'';
    if (length == 4 && std::memcmp(name, "quot", 4) == 0)
        return '"';
    return 0;
}
// Whether the size bytes at bytes are text the reader takes as UTF-8: no
// encoding fault and no character that XML does not allow.
bool XmlIsAllowedUtf8(const void* bytes, size_t size);

// strcmp's result, byte-wise (element names: case matters).
int XmlStrCmp(const char* a, const char* b);
// Comparison without ASCII case (attribute names and word values), locale-free.
int XmlStrICmp(const char* a, const char* b);
// Whether the n bytes at a and b are the same but for ASCII case, eight at a
// time.
inline bool XmlSameNoCase(const char* a, const char* b, size_t n) {
    // Each byte of x from 'A' to 'Z' gets 0x20 added.
    const auto lower = [](uint64_t x) {
        constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        const uint64_t seven = x & ~kHigh;
        const uint64_t fromA = seven + (0x80 - 'A') * kOnes;     // high bit: at least 'A'
        const uint64_t pastZ = seven + (0x80 - 'Z' - 1) * kOnes; // high bit: above 'Z'
        const uint64_t upper = fromA & ~pastZ & ~x & kHigh;
        return x | (upper >> 2);
    };
    for (; n >= 8; n -= 8, a += 8, b += 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (lower(x) != lower(y))
            return false;
    }
    for (; n > 0; --n, ++a, ++b) {
        const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
        if (x != y)
            return false;
    }
    return true;
}
// Whether an attribute's name is `name`, ASCII case ignored: the lengths
// first, which tell most names apart, then the bytes as they are (most
// names are written as the reader asks for them), then without case.
template <size_t N> inline bool XmlNameIs(const XmlAttribute& attribute, const char (&name)[N]) {
    return attribute.qnameLength == N - 1 &&
           (std::memcmp(attribute.qname, name, N - 1) == 0 || XmlSameNoCase(attribute.qname, name, N - 1));
}
