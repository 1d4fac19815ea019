#include "XmlReader.h"

#include "PlatformCpu.h"
#include "PlatformSecure.h"

#include "XmlNameChars.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The whole document is held in memory and read in one pass; positions (line,
// column) are worked out only when an error is raised. Bytes are checked for
// their encoding before the parse; the parse treats the first bad byte as its
// end of input and raises the encoding error only when it gets there, so errors
// come out in document order.
//
// A streamed document is held in a window instead. The parse is shown the
// window up to the last '<' that has come: a run of text always ends at a '<',
// so it is never cut short, and markup cut short fails before it is
// complete, without a handler having seen it. Such a failure may be the cut's
// doing: the rest of the document is read, and the markup is read again.

namespace {

using Byte = unsigned char;

constexpr const char* kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr const char* kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
constexpr int64_t kMaxDocument = 0x7FFFFFFF;
constexpr size_t kHashAttributesFrom = 32;

enum class Converter { None, Utf8, Latin1 };

// Character classes of the ASCII range.
enum : uint8_t {
    C_WS = 0x01,           // TAB LF CR SPACE
    C_NAME_START = 0x02,   // letters, '_' (':' handled by the name scanner)
    C_NAME = 0x04,         // name start, digits, '.', '-'
    C_TEXT_SPECIAL = 0x08, // '<' '&' CR ']' stop the fast text loop
    C_ATTR_SPECIAL = 0x10, // '<' '&' quotes and white space stop the attribute loop
};

struct CharTable {
    uint8_t c[256];
    constexpr CharTable() : c() {
        for (int i : {'\t', '\n', '\r', ' '})
            c[i] |= C_WS | C_ATTR_SPECIAL;
        for (int i = 'a'; i <= 'z'; ++i)
            c[i] |= C_NAME_START | C_NAME;
        for (int i = 'A'; i <= 'Z'; ++i)
            c[i] |= C_NAME_START | C_NAME;
        c[int('_')] |= C_NAME_START | C_NAME;
        for (int i = '0'; i <= '9'; ++i)
            c[i] |= C_NAME;
        c[int('.')] |= C_NAME;
        c[int('-')] |= C_NAME;
        for (int i : {'<', '&', '\r', ']'})
            c[i] |= C_TEXT_SPECIAL;
        for (int i : {'<', '&', '"', '\''})
            c[i] |= C_ATTR_SPECIAL;
    }
};
constexpr CharTable kClass;

// The first byte in [p, end) that stops a run of text ('<', '&', CR, ']'),
// or end. Runs of item cipher text are long: sixteen bytes at a time.
inline const Byte* skipPlainText(const Byte* p, const Byte* end) {
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&');
    const __m128i cr = _mm_set1_epi8('\r'), bracket = _mm_set1_epi8(']');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, bracket)));
        if (const int mask = _mm_movemask_epi8(hit))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && !(kClass.c[*p] & C_TEXT_SPECIAL))
        ++p;
    return p;
}

inline bool isWs(Byte b) {
    return kClass.c[b] & C_WS;
}

// The first byte in [p, end) that is no ASCII name character (letter,
// digit, '_', '.', '-'), or end; sixteen bytes at a time.
inline const Byte* skipNameChars(const Byte* p, const Byte* end) {
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi8('a'), twentyFive = _mm_set1_epi8(25);
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    const __m128i caseBit = _mm_set1_epi8(0x20), underscore = _mm_set1_epi8('_');
    const __m128i dot = _mm_set1_epi8('.'), dash = _mm_set1_epi8('-');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // x - 'a' at most 25 (unsigned) for a letter of either case; the
        // same from '0' at most 9 for a digit.
        const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, caseBit), a);
        const __m128i digit = _mm_sub_epi8(v, zero);
        const __m128i name =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(letter, twentyFive), letter),
                                      _mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, underscore),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, dot), _mm_cmpeq_epi8(v, dash))));
        if (const int stop = ~_mm_movemask_epi8(name) & 0xFFFF)
            return p + __builtin_ctz(unsigned(stop));
        p += 16;
    }
#endif
    while (p < end && (kClass.c[*p] & C_NAME))
        ++p;
    return p;
}

// The first byte in [p, end) that stops a plain run of an attribute value
// ('<', '&', a quote, white space), or end; sixteen bytes at a time. The
// input holds no control character but tab, line feed and carriage return.
inline const Byte* skipValueChars(const Byte* p, const Byte* end) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' '), lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&');
    const __m128i quot = _mm_set1_epi8('"'), apos = _mm_set1_epi8('\'');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v), _mm_cmpeq_epi8(v, lt)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, amp),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, quot), _mm_cmpeq_epi8(v, apos))));
        if (const int mask = _mm_movemask_epi8(stops))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && !(kClass.c[*p] & C_ATTR_SPECIAL))
        ++p;
    return p;
}

// Notes how far a store was written before it is cut back.
inline void noteUsed(const std::string& store, size_t& used) {
    if (store.size() > used)
        used = store.size();
}

// strchr(terminators, c) != nullptr, for the one or two characters a name
// may end at.
inline bool isTerminator(const char* terminators, Byte c) {
    if (c == 0)
        return true;
    for (; *terminators; ++terminators) {
        if (Byte(*terminators) == c)
            return true;
    }
    return false;
}

// Control characters XML 1.0 does not allow.
inline bool isIllegalControl(uint32_t c) {
    return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
}

const char* const kMessages[] = {
    "",
    "Out of memory",
    "Fatal error (code: %d)",
    "Invalid token",
    "Invalid name",
    "End tag '%s' was not expected here",
    "Reference to undefined entity '%s'",
    "Whitespace not allowed here",
    "Whitespace required",
    "Tag '%s' was not closed",
    "Expected '%s', found '%s'",
    "Expected '%s'",
    "Only one top level element is allowed",
    "Invalid at the top level of the document",
    "Undefined namespace prefix '%s'",
    "Duplicate attribute '%s'",
    "Encoding error",
    "Unsupported encoding '%s'",
    "Invalid %s declaration",
    "Invalid value for attribute '%s'",
    "Parsing aborted",
    "Illegal character #x%04X",
    "Recursive reference in entity '%s'",
    "Elements nested too deeply",
};

bool equalsNoCase(std::string_view a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

// The converter an encoding name asks for; false for a name not read.
bool converterFor(std::string_view name, Converter& out) {
    if (equalsNoCase(name, "UTF-8")) {
        out = Converter::Utf8;
        return true;
    }
    if (equalsNoCase(name, "ISO-8859-1") || equalsNoCase(name, "US-ASCII")) {
        out = Converter::Latin1;
        return true;
    }
    return false;
}

int appendUtf8(char* out, uint32_t c) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// Result of checking bytes for their encoding: where the first bad one is.
struct EncodingFault {
    size_t offset = SIZE_MAX; // SIZE_MAX: none
    int code = 0;
    uint32_t value = 0;
};

// Checks UTF-8 from `from` on: well-formed sequences of 1 to 4 bytes, no
// overlong form, nothing above U+10FFFF (16); no surrogate, U+FFFE, U+FFFF or
// control character other than TAB, LF and CR (21).
#if defined(__x86_64__)
// How far from i the bytes are ASCII and no control character but tab, line
// feed and carriage return, 32 at a time (a multiple of 32). Compiled for
// AVX2 alone: only called where the processor has it.
__attribute__((target("avx2"))) size_t plainTextRun(const Byte* data, size_t i, size_t size) {
    const size_t start = i;
    const __m256i space = _mm256_set1_epi8(0x20);
    for (; i + 32 <= size; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        // Signed: bytes from 0x80 on count as below the space too.
        const __m256i below = _mm256_cmpgt_epi8(space, v);
        const __m256i breaks = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x09)),
                                                               _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0A))),
                                               _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0D)));
        const __m256i other = _mm256_andnot_si256(breaks, below);
        if (!_mm256_testz_si256(other, other))
            break;
    }
    return i - start;
}
#endif

EncodingFault checkUtf8(const Byte* data, size_t from, size_t size) {
    EncodingFault fault;
    size_t i = from;
#if defined(__x86_64__)
    const bool wide = PlatformCpu::hasAvx2();
#endif
    while (i < size) {
#if defined(__x86_64__)
        if (wide)
            i += plainTextRun(data, i, size);
#endif
        // Eight ASCII bytes at a time while none of them is a control character.
        while (i + 8 <= size) {
            uint64_t w;
            std::memcpy(&w, data + i, 8);
            const uint64_t high = w & 0x8080808080808080ull;
            const uint64_t low = (w - 0x2020202020202020ull) & ~w & 0x8080808080808080ull;
            if (high | low)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const Byte b = data[i];
        if (b < 0x80) {
            if (isIllegalControl(b)) {
                fault = {i, XML_ERR_ILLEGAL_CHAR, b};
                return fault;
            }
            ++i;
            continue;
        }
        int n;
        uint32_t c, min;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4, c = b & 0x07, min = 0x10000;
        } else {
            fault = {i, XML_ERR_ENCODING, 0};
            return fault;
        }
        if (size - i < size_t(n)) {
            fault = {i, XML_ERR_ENCODING, 0};
            return fault;
        }
        for (int k = 1; k < n; ++k) {
            const Byte t = data[i + k];
            if ((t & 0xC0) != 0x80) {
                fault = {i, XML_ERR_ENCODING, 0};
                return fault;
            }
            c = (c << 6) | (t & 0x3F);
        }
        if (c < min || c > 0x10FFFF) {
            fault = {i, XML_ERR_ENCODING, 0};
            return fault;
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            fault = {i, XML_ERR_ILLEGAL_CHAR, c};
            return fault;
        }
        i += n;
    }
    return fault;
}

// Decodes one (already checked) UTF-8 sequence at p; sets its length.
inline uint32_t decodeUtf8(const Byte* p, const Byte* end, int& len) {
    const Byte b = p[0];
    if (b < 0x80 || b < 0xC0) {
        len = 1;
        return b;
    }
    if (b < 0xE0 && end - p >= 2) {
        len = 2;
        return ((b & 0x1F) << 6) | (p[1] & 0x3F);
    }
    if (b < 0xF0 && end - p >= 3) {
        len = 3;
        return ((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    if (end - p >= 4) {
        len = 4;
        return ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    }
    len = 1;
    return 0xFFFD;
}

} // namespace

// The bytes of one parse.
struct XmlInput {
    std::vector<Byte> owned; // the document when pulled or converted
};

// One open element. Names live in XmlParseState::names as qname\0 localName\0.
struct XmlElementEntry {
    uint32_t nameOffset;
    uint32_t qnameLength;
    uint32_t localOffset;  // into names
    int32_t uriBinding;    // index into bindings, -1 for none
    uint32_t bindingCount; // bindings in force before this element
};

// One namespace declaration in scope.
struct XmlNsBinding {
    uint32_t prefixOffset; // into nsStrings, NUL-terminated ("" for the default namespace)
    uint32_t uriOffset;    // into nsStrings, NUL-terminated ("" removes the default namespace)
    int32_t shadowed;      // the binding of the same prefix it hides, -1 for none
};

struct XmlPrefixHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// An attribute of the tag being read, by offsets into XmlParseState::tag.
struct XmlPendingAttribute {
    uint32_t qname, qnameLength, value, local, prefix;
    const char* uri; // static text or null until resolved
    int32_t uriBinding;
    bool isDeclaration;
};

struct XmlParseState {
    std::vector<XmlElementEntry> elements;
    std::string names;
    std::vector<XmlNsBinding> bindings;
    // The innermost binding of each prefix, so that a look-up does not walk every
    // declaration in scope.
    std::unordered_map<std::string, int32_t, XmlPrefixHash, std::equal_to<>> innermost;
    std::string nsStrings;
    std::vector<XmlPendingAttribute> pending;
    std::string tag;                      // strings of the tag being read
    std::string text;                     // character data that needed a copy
    std::unordered_set<std::string> seen; // attribute names of a tag with many attributes
    XmlArray* attributes = nullptr;
    // How far each store was written in this parse (its largest size): a
    // secret document's stores are zeroed that far, not through their whole
    // room.
    size_t textUsed = 0, tagUsed = 0, namesUsed = 0, nsUsed = 0;
};

namespace {

// The part of a streamed document the parse holds.
struct StreamWindow {
    XmlStreamFn next = nullptr;
    void* source = nullptr;
    Byte* bytes = nullptr;
    size_t capacity = 0;
    size_t filled = 0;
    size_t checked = 0;  // checked for its encoding, from bytes on
    bool ended = false;  // the source delivered its last byte
    bool failed = false; // the source failed

    StreamWindow() = default;
    StreamWindow(const StreamWindow&) = delete;
    StreamWindow& operator=(const StreamWindow&) = delete;
    ~StreamWindow() { std::free(bytes); }
};

// Room asked of the source at each call.
constexpr size_t kStreamRoom = 32 * 1024;

void raiseSimple(XmlReader* reader, int code, int arg);

class Parser {
public:
    Parser(XmlReader* reader) : r(reader), st(*reader->state) {}

    int run(const Byte* data, size_t size, Converter forced);
    int runStream(StreamWindow& window, Converter forced);

private:
    // ---- errors ----
    bool raise(int code, const Byte* at, ...);
    bool raisePending();
    bool raiseEnd(int code, const char* arg);
    // A handler result of exactly 1 stops the parse.
    bool stopped(int result) {
        if (result != 1)
            return false;
        committed = true;
        raise(XML_ERR_ABORTED, p);
        return true;
    }

    // ---- prolog ----
    bool readDeclaration(Converter& conv, bool chosen);
    bool prepareInput(Converter forced);

    // ---- content ----
    bool parseContent();
    bool readText();
    bool readReference(std::string& out, bool& ws);
    bool readName(const char* terminators, char lastTerminator, const Byte*& colon);
    // readName for the common name, ASCII name characters up to white space
    // or a terminator, without the call; any other goes to readName.
    bool readNameQuick(const char* terminators, char lastTerminator, const Byte*& colon) {
        const Byte* q = p;
        if (q < end && (kClass.c[*q] & C_NAME_START)) {
            ++q;
            while (q < end && (kClass.c[*q] & C_NAME))
                ++q;
            if (q < end && *q < 0x80 && *q != ':' &&
                ((kClass.c[*q] & C_WS) || isTerminator(terminators, *q))) {
                p = q;
                colon = nullptr;
                return true;
            }
        }
        return readName(terminators, lastTerminator, colon);
    }
    bool readStartTag();
    bool readAttributeValue(uint32_t& offset);
    bool readEndTag();
    bool readComment();
    bool readCData();
    bool readProcessingInstruction();
    bool readPlainStartTag(const Byte* nameStart, const Byte* nameEnd, bool& ok);
    bool finishStartTag(const Byte* nameStart, const Byte* nameEnd, const Byte* colon, bool empty);
    bool openElement(const Byte* nameStart, const Byte* nameEnd, const Byte* colon);
    bool reportStart(XmlArray* list, bool empty);
    bool endElement();
    bool atEnd(const Byte* q) const { return q >= end; }

    // ---- streamed input ----
    bool streaming() const { return in && !in->ended; }
    int64_t offsetOf(const Byte* q) const { return (q - origin) + dropped; }
    bool fetch(size_t want);
    bool fetchMarkup();
    void expose();
    void dropBefore(const Byte* keep);
    void moveWindow(Byte* to);
    bool retryWithAll(const Byte*& mark);
    bool sourceFailed();
    void drainSource();
    const char* bindingUri(int32_t index) const {
        return index < 0 ? "" : st.nsStrings.data() + st.bindings[index].uriOffset;
    }
    int32_t lookupPrefix(std::string_view prefix) const;
    void noteRunEnd(const Byte* runStart, const Byte* runEnd);

    XmlReader* r;
    XmlParseState& st;
    const Byte* doc = nullptr; // first byte after a byte-order mark
    const Byte* p = nullptr;   // read position
    const Byte* end = nullptr; // first byte not to read (an encoding fault or the end)
    const Byte* realEnd = nullptr;
    int64_t heldFrom = 0; // offset of what the pull reader would still hold
    EncodingFault fault;
    const Byte* faultAt = nullptr;
    bool rootSeen = false;
    bool failed = false;

    // Offsets count from origin, the first byte held, which is the document's
    // byte number `dropped`.
    const Byte* origin = nullptr;
    int64_t dropped = 0;
    // Positions count lines from lineFrom, which is at (line, column) of the
    // document, just after a CR when afterCr.
    const Byte* lineFrom = nullptr;
    int lineAt = 0;
    int columnAt = 0;
    bool afterCr = false;
    StreamWindow* in = nullptr;
    bool faultFound = false;
    bool committed = false; // the markup being read is whole: its errors are final
    bool retry = false;     // an error the bytes still to come might change
    bool deferred = false;  // the error handler waits for the end of the input
};

bool Parser::raise(int code, const Byte* at, ...) {
    if (failed)
        return false;
    if (streaming() && !committed) {
        retry = true;
        return false;
    }
    failed = true;
    r->errorCode = code;
    if (!r->errorHandler)
        return false;
    va_list args;
    va_start(args, at);
    const char* fmt = code > 0 && code < int(sizeof(kMessages) / sizeof(kMessages[0])) ? kMessages[code] : "";
    std::vsnprintf(r->errorMessage, sizeof(r->errorMessage), fmt, args);
    va_end(args);
    // The pull reader drops what it has read up to the last line break of each
    // run of text; with nothing held it has no position to give.
    if (!doc || !at || (heldFrom >= offsetOf(realEnd) && at >= realEnd)) {
        r->errorLine = -1;
        r->errorColumn = -1;
    } else {
        int line = lineAt, column = columnAt;
        const Byte* q = lineFrom;
        if (afterCr && q < at && *q == '\n')
            ++q;
        for (; q < at; ++q) {
            if (*q == '\r') {
                ++line, column = 0;
                if (q + 1 < at && q[1] == '\n')
                    ++q;
            } else if (*q == '\n') {
                ++line, column = 0;
            } else {
                ++column;
            }
        }
        r->errorLine = line + 1;
        r->errorColumn = column + 1;
    }
    if (streaming())
        deferred = true;
    else
        r->errorHandler(r);
    return false;
}

// The parse reached a byte that failed the encoding check.
bool Parser::raisePending() {
    if (fault.code == XML_ERR_ILLEGAL_CHAR)
        return raise(XML_ERR_ILLEGAL_CHAR, faultAt, unsigned(fault.value));
    return raise(fault.code, faultAt);
}

// The input ended where something more was needed.
bool Parser::raiseEnd(int code, const char* arg) {
    if (end < realEnd)
        return raisePending();
    return raise(code, end, arg);
}

// ---------------------------------------------------------------- prolog

bool Parser::readDeclaration(Converter& conv, bool chosen) {
    // p is just after "<?xml"; pseudo-attributes are read from the raw bytes.
    const Byte* e = realEnd;
    std::string values[3];
    bool present[3] = {false, false, false};
    static const char* const kNames[3] = {"version", "encoding", "standalone"};
    int last = -1;
    for (;;) {
        bool hadWs = false;
        while (p < e && isWs(*p))
            ++p, hadWs = true;
        if (p >= e)
            return raise(XML_ERR_INVALID_DECLARATION, p, "xml");
        if (*p == '?') {
            ++p;
            if (p < e && *p == '>') {
                ++p;
                break;
            }
            if (p < e && isWs(*p))
                return raise(XML_ERR_WHITESPACE_NOT_ALLOWED, p);
            if (p >= e)
                return raise(XML_ERR_INVALID_DECLARATION, p, "xml");
            return raise(XML_ERR_EXPECTED, p, ">");
        }
        if (!hadWs)
            return raise(XML_ERR_WHITESPACE_REQUIRED, p);
        const Byte* nameStart = p;
        while (p < e && (kClass.c[*p] & C_NAME))
            ++p;
        std::string_view name(reinterpret_cast<const char*>(nameStart), p - nameStart);
        int which = -1;
        for (int k = 0; k < 3; ++k)
            if (name == kNames[k])
                which = k;
        // version first; encoding only right after version; standalone last.
        if (which < 0 || present[which] || (which == 0 && last != -1) || (which == 1 && last != 0) ||
            (which == 2 && last < 0))
            return raise(XML_ERR_INVALID_DECLARATION, p, "xml");
        while (p < e && isWs(*p))
            ++p;
        if (p >= e || *p != '=')
            return raise(XML_ERR_INVALID_DECLARATION, p, "xml");
        ++p;
        while (p < e && isWs(*p))
            ++p;
        if (p >= e || (*p != '"' && *p != '\''))
            return raise(XML_ERR_INVALID_DECLARATION, p, "xml");
        const Byte quote = *p++;
        const Byte* valueStart = p;
        while (p < e && *p != quote)
            ++p;
        if (p >= e)
            return raise(XML_ERR_INVALID_DECLARATION, p, "xml");
        values[which].assign(reinterpret_cast<const char*>(valueStart), p - valueStart);
        ++p;
        present[which] = true;
        last = which;
    }
    if (!present[0] || values[0] != "1.0")
        return raise(XML_ERR_INVALID_DECLARATION, p, "xml");
    if (present[2] && values[2] != "yes" && values[2] != "no")
        return raise(XML_ERR_INVALID_DECLARATION, p, "xml");
    if (present[1]) {
        Converter named;
        if (!converterFor(values[1], named))
            return raise(XML_ERR_UNSUPPORTED_ENCODING, p, values[1].c_str());
        if (!chosen)
            conv = named;
    }
    if (r->xmlDeclarationHandler &&
        stopped(r->xmlDeclarationHandler(r->userData, values[0].c_str(),
                                         present[1] ? values[1].c_str() : nullptr,
                                         present[2] ? values[2].c_str() : nullptr)))
        return false;
    return true;
}

// Byte-order mark, declaration, encoding: leaves [p, end) as checked UTF-8.
bool Parser::prepareInput(Converter forced) {
    Converter conv = forced;
    bool chosen = forced != Converter::None;
    if (realEnd - p >= 4) {
        if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
            p += 3;
            doc = p;
            lineFrom = p;
            heldFrom = offsetOf(p);
            if (!chosen)
                conv = Converter::Utf8, chosen = true;
        } else if (p[0] == 0x00 || p[0] == 0xFE || p[0] == 0xFF) {
            return raise(XML_ERR_UNSUPPORTED_ENCODING, p, "UNKNOWN");
        }
    }
    if (realEnd - p >= 5 && std::memcmp(p, "<?xml", 5) == 0) {
        p += 5;
        if (!readDeclaration(conv, chosen))
            return false;
    }
    if (conv == Converter::None)
        conv = Converter::Utf8;
    if (conv == Converter::Latin1 && streaming()) {
        // Converted whole: everything is read first.
        if (!fetch(SIZE_MAX))
            return false;
        realEnd = in->bytes + in->filled;
    }
    // A forced converter reads the declaration too; otherwise it starts after it.
    const Byte* from = forced != Converter::None ? doc : p;
    if (conv == Converter::Latin1) {
        // Every byte 0x80-0xFF becomes two bytes of UTF-8: rebuild the document.
        std::vector<Byte> out;
        // A secret document is given room for its worst case: it never moves.
        out.reserve((realEnd - doc) +
                    ((r->options & XML_OPT_WIPE) ? (realEnd - from) : (realEnd - from) / 4) + 16);
        out.insert(out.end(), doc, from);
        size_t bad = SIZE_MAX;
        uint32_t badValue = 0;
        for (const Byte* q = from; q < realEnd; ++q) {
            const Byte b = *q;
            if (b < 0x80) {
                if (isIllegalControl(b)) {
                    bad = out.size();
                    badValue = b;
                    break;
                }
                out.push_back(b);
            } else {
                out.push_back(Byte(0xC0 | (b >> 6)));
                out.push_back(Byte(0x80 | (b & 0x3F)));
            }
        }
        const size_t pOffset = p - doc;
        r->input->owned.swap(out);
        doc = r->input->owned.data();
        p = doc + pOffset;
        origin = doc;
        lineFrom = doc;
        dropped = 0;
        heldFrom = 0;
        realEnd = doc + r->input->owned.size();
        if (bad != SIZE_MAX) {
            fault = {bad, XML_ERR_ILLEGAL_CHAR, badValue};
            realEnd = doc + bad + 1; // nothing after the bad byte is converted
        }
        end = bad != SIZE_MAX ? doc + bad : realEnd;
        faultAt = end;
        return true;
    }
    if (in) {
        in->checked = from - in->bytes;
        expose();
        return true;
    }
    fault = checkUtf8(doc, from - doc, realEnd - doc);
    end = fault.offset == SIZE_MAX ? realEnd : doc + fault.offset;
    faultAt = end;
    return true;
}

// ---------------------------------------------------------------- content

int Parser::run(const Byte* data, size_t size, Converter forced) {
    doc = data;
    p = data;
    realEnd = data + size;
    end = realEnd;
    origin = data;
    lineFrom = data;
    heldFrom = 0;
    if (r->startDocumentHandler && stopped(r->startDocumentHandler(r->userData)))
        return 0;
    if (!prepareInput(forced)) {
        if (!retry)
            return 0;
        // The prolog was cut short: read it again with everything.
        retry = false;
        if (!fetch(SIZE_MAX))
            return 0;
        doc = p = origin = lineFrom = in->bytes;
        end = realEnd = in->bytes + in->filled;
        heldFrom = 0;
        if (!prepareInput(forced))
            return 0;
    }
    if (!parseContent())
        return 0;
    if (r->endDocumentHandler)
        r->endDocumentHandler(r->userData);
    return 1;
}

int Parser::runStream(StreamWindow& window, Converter forced) {
    in = &window;
    // Enough for a byte-order mark and a declaration; a longer prolog is read
    // again with everything.
    if (!fetch(4096))
        return 0;
    const int ok = run(in->bytes, in->filled, forced);
    if (!ok && !in->failed && !in->ended) {
        // Nothing is reported before the source has said its last word.
        drainSource();
        if (in->failed)
            return sourceFailed(), 0;
    }
    if (deferred) {
        deferred = false;
        if (!in->failed)
            r->errorHandler(r);
    }
    return ok;
}

// Reads from the source until the window holds want bytes or the source has
// ended. False when the source failed or the document is too large.
bool Parser::fetch(size_t want) {
    for (bool once = want == 0; !in->ended && (once || in->filled < want); once = false) {
        if (in->capacity - in->filled < kStreamRoom) {
            const size_t grown = std::max(in->capacity * 2, in->filled + 2 * kStreamRoom);
            Byte* to = static_cast<Byte*>(std::malloc(grown));
            if (!to)
                throw std::bad_alloc();
            moveWindow(to);
            in->capacity = grown;
        }
        size_t got = 0;
        const size_t room = in->capacity - in->filled;
        const int rc = in->next(in->bytes + in->filled, room, &got, in->source);
        if (rc == XML_STREAM_FAILED) {
            in->failed = true;
            return sourceFailed();
        }
        in->filled += std::min(got, room);
        if (rc != XML_STREAM_MORE)
            in->ended = true;
        if (dropped + int64_t(in->filled) > kMaxDocument) {
            in->failed = true;
            failed = true;
            raiseSimple(r, XML_ERR_FATAL, -39);
            return false;
        }
    }
    return true;
}

// Reads on until a '<' past the part shown comes, or the end.
bool Parser::fetchMarkup() {
    for (;;) {
        // The byte at the end of what is shown is the '<' it stops at.
        const size_t shown = std::min(size_t(realEnd - in->bytes) + 1, in->filled);
        if (!fetch(0))
            return false;
        if (in->ended || std::memchr(in->bytes + shown, '<', in->filled - shown))
            return true;
    }
}

// Shows the parse the window up to its last '<', or all of it once the source
// has ended, and checks the encoding of what is new.
void Parser::expose() {
    const Byte* cut = in->bytes + in->filled;
    if (!in->ended) {
        const Byte* from = p;
        const void* lt = from < cut ? memrchr(from, '<', cut - from) : nullptr;
        cut = lt ? static_cast<const Byte*>(lt) : from;
    }
    realEnd = cut;
    if (!faultFound) {
        fault = checkUtf8(in->bytes, in->checked, cut - in->bytes);
        in->checked = cut - in->bytes;
        faultFound = fault.offset != SIZE_MAX;
        faultAt = faultFound ? in->bytes + fault.offset : cut;
        end = faultAt;
    }
}

// Drops the bytes before keep (the parse is done with them), counting the
// lines they hold for positions.
void Parser::dropBefore(const Byte* keep) {
    for (const Byte* q = lineFrom; q < keep;) {
        if (afterCr) {
            afterCr = false;
            if (*q == '\n') {
                ++q;
                continue;
            }
        }
        const Byte* lf = static_cast<const Byte*>(std::memchr(q, '\n', keep - q));
        const Byte* cr = static_cast<const Byte*>(std::memchr(q, '\r', (lf ? lf : keep) - q));
        const Byte* brk = cr ? cr : lf;
        if (!brk) {
            columnAt += int(keep - q);
            break;
        }
        ++lineAt;
        columnAt = 0;
        afterCr = *brk == '\r';
        q = brk + 1;
    }
    const size_t n = keep - in->bytes;
    std::memmove(in->bytes, keep, in->filled - n);
    in->filled -= n;
    in->checked -= n;
    dropped += int64_t(n);
    for (const Byte** q : {&p, &end, &realEnd, &faultAt, &lineFrom, &doc})
        *q = *q && *q >= keep ? *q - n : in->bytes;
}

// Moves the window's bytes to a larger store.
void Parser::moveWindow(Byte* to) {
    if (in->filled > 0)
        std::memcpy(to, in->bytes, in->filled);
    for (const Byte** q : {&p, &end, &realEnd, &faultAt, &lineFrom, &doc, &origin}) {
        if (*q)
            *q = to + (*q - in->bytes);
    }
    std::free(in->bytes);
    in->bytes = to;
}

// After an error the bytes still to come might change: reads them all and
// starts the markup at mark again. False when the error stands.
bool Parser::retryWithAll(const Byte*& mark) {
    if (!retry)
        return false;
    retry = false;
    dropBefore(mark);
    if (!fetch(SIZE_MAX))
        return false;
    expose();
    mark = in->bytes;
    return true;
}

// The source failed: the parse stops without a word.
bool Parser::sourceFailed() {
    failed = true;
    retry = false;
    deferred = false;
    r->errorCode = XML_ERR_ABORTED;
    r->errorMessage[0] = 0;
    r->errorLine = -1;
    r->errorColumn = -1;
    return false;
}

// Reads what is left of a source, for its last word only.
void Parser::drainSource() {
    while (!in->ended && !in->failed) {
        in->filled = 0;
        if (!fetch(0))
            return;
    }
}

bool Parser::parseContent() {
    for (;;) {
        const Byte* mark = p;
        committed = false;
        if (!readText()) {
            if (!retryWithAll(mark))
                return false;
            p = mark;
            continue;
        }
        if (p >= end) {
            if (streaming()) {
                dropBefore(p);
                if (!fetchMarkup())
                    return false;
                expose();
                continue;
            }
            break;
        }
        mark = p;
        // p is at '<'.
        const Byte* q = p + 1;
        const size_t left = end - q;
        bool ok;
        if (left >= 1 && *q == '/') {
            ok = readEndTag();
        } else if (left >= 1 && *q == '?') {
            ok = readProcessingInstruction();
        } else if (left >= 3 && q[0] == '!' && q[1] == '-' && q[2] == '-') {
            ok = readComment();
        } else if (left >= 8 && std::memcmp(q, "![CDATA[", 8) == 0) {
            ok = readCData();
        } else if (left >= 8 && std::memcmp(q, "!DOCTYPE", 8) == 0) {
            // Decided, like any error of a stream, once the source has ended.
            ok = raise(XML_ERR_INVALID_TOKEN, p);
        } else {
            ok = readStartTag();
        }
        if (!ok) {
            if (!retryWithAll(mark))
                return false;
            p = mark;
        }
    }
    if (end < realEnd)
        return raisePending();
    if (!st.elements.empty()) {
        const XmlElementEntry& e = st.elements.back();
        return raise(XML_ERR_TAG_NOT_CLOSED, end, st.names.data() + e.nameOffset);
    }
    if (!rootSeen)
        return raise(XML_ERR_EXPECTED, end, "document element");
    return true;
}

// What a pull reader that drops consumed lines would still hold after a run.
void Parser::noteRunEnd(const Byte* runStart, const Byte* runEnd) {
    if (!r->errorHandler)
        return; // no position is ever given
    // The run's last line break: its last LF or CR, whichever comes later.
    // Most runs are a few bytes of white space: looked at from the end.
    const Byte* last = nullptr;
    if (runEnd - runStart <= 32) {
        for (const Byte* q = runEnd; q > runStart;) {
            --q;
            if (*q == '\n' || *q == '\r') {
                last = q;
                break;
            }
        }
    } else {
        last = static_cast<const Byte*>(memrchr(runStart, '\n', runEnd - runStart));
        const Byte* from = last ? last + 1 : runStart;
        if (const void* cr = memrchr(from, '\r', runEnd - from))
            last = static_cast<const Byte*>(cr);
    }
    if (last) {
        heldFrom = offsetOf(last + 1);
        return;
    }
    if (offsetOf(runEnd) - heldFrom > 4096)
        heldFrom = offsetOf(runEnd);
}

bool Parser::readText() {
    const Byte* s = p;
    std::string& text = st.text;
    bool copied = false; // text holds the run so far (up to seg)
    bool onlyWs = true;
    const Byte* seg = s;
    const bool open = !st.elements.empty();
    for (;;) {
        // White space first: a run made only of it is handled apart.
        if (onlyWs) {
            while (p < end && (*p == ' ' || *p == '\n' || *p == '\t'))
                ++p;
        } else {
            p = skipPlainText(p, end);
        }
        if (p >= end || *p == '<')
            break;
        const Byte c = *p;
        if (c == '\r') {
            if (!copied)
                noteUsed(text, st.textUsed), text.clear(), copied = true;
            text.append(reinterpret_cast<const char*>(seg), p - seg);
            text.push_back('\n');
            ++p;
            if (p < end && *p == '\n')
                ++p;
            seg = p;
            continue;
        }
        if (onlyWs) {
            if (!open)
                return raise(XML_ERR_TOP_LEVEL, p);
            onlyWs = false;
            if (c != '&' && c != ']')
                continue;
        }
        if (c == ']') {
            if (end - p >= 3 && p[1] == ']' && p[2] == '>')
                return raise(XML_ERR_INVALID_TOKEN, p);
            ++p;
            continue;
        }
        // '&'
        if (!copied)
            noteUsed(text, st.textUsed), text.clear(), copied = true;
        text.append(reinterpret_cast<const char*>(seg), p - seg);
        bool dummy;
        if (!readReference(text, dummy))
            return false;
        seg = p;
    }
    // A run cut short by a byte that failed the encoding check is never delivered.
    if (p >= end && end < realEnd)
        return raisePending();
    if (p == s) {
        // At the end of what a stream has shown so far: the run starts again there.
        if (!(streaming() && p == realEnd))
            noteRunEnd(s, p);
        return true;
    }
    const char* out;
    size_t length;
    if (copied) {
        text.append(reinterpret_cast<const char*>(seg), p - seg);
        out = text.data();
        length = text.size();
    } else {
        out = reinterpret_cast<const char*>(s);
        length = p - s;
    }
    XmlTextHandler handler = onlyWs ? (open ? r->ignorableWhitespaceHandler : nullptr) : r->charactersHandler;
    if (handler && length > 0 && stopped(handler(r->userData, out, int(length))))
        return false;
    noteRunEnd(s, p);
    return true;
}

// p at '&'. Appends the expansion to out; ws tells whether it is a single white
// space character (for attribute normalisation).
bool Parser::readReference(std::string& out, bool& ws) {
    const Byte* amp = p;
    ws = false;
    ++p;
    if (p >= end) {
        if (end < realEnd)
            return raisePending();
        return raise(XML_ERR_INVALID_TOKEN, amp);
    }
    if (*p == '#') {
        ++p;
        bool hex = false;
        if (p < end && *p == 'x')
            hex = true, ++p;
        uint32_t value = 0;
        int digits = 0;
        for (;;) {
            if (p >= end) {
                if (digits == 0) {
                    if (end < realEnd)
                        return raisePending();
                    return raise(XML_ERR_INVALID_TOKEN, amp);
                }
                return raiseEnd(XML_ERR_EXPECTED, ";");
            }
            const Byte c = *p;
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else if (c == ';' && digits > 0)
                break;
            else
                return raise(XML_ERR_INVALID_TOKEN, amp);
            // Saturate: a long run of digits must not wrap round to a valid value.
            value = value * (hex ? 16 : 10) + d;
            if (value > 0x110000)
                value = 0x110000;
            ++digits;
            ++p;
        }
        ++p; // ';'
        if (value >= 0x110000 || isIllegalControl(value) || (value >= 0xD800 && value <= 0xDFFF) ||
            value == 0xFFFE || value == 0xFFFF)
            return raise(XML_ERR_ILLEGAL_CHAR, p, unsigned(value));
        char buf[4];
        out.append(buf, appendUtf8(buf, value));
        ws = isWs(Byte(value)) && value < 0x80;
        return true;
    }
    const Byte* nameStart = p;
    // The common reference, an ASCII name right before its ';', is read
    // here; any other goes to readName, which reads it or raises.
    const Byte* q = p;
    if (q < end && (kClass.c[*q] & C_NAME_START)) {
        ++q;
        while (q < end && (kClass.c[*q] & C_NAME))
            ++q;
    }
    if (q > p && q < end && *q == ';') {
        p = q;
    } else {
        const Byte* colon;
        if (!readName(";", ';', colon))
            return false;
        if (*p != ';')
            return raise(XML_ERR_WHITESPACE_NOT_ALLOWED, p);
    }
    const char c = XmlPredefinedEntity(reinterpret_cast<const char*>(nameStart), size_t(p - nameStart));
    ++p;
    if (c)
        out.push_back(c);
    else
        out.append(reinterpret_cast<const char*>(amp), p - amp); // kept as written
    return true;
}

// Reads a name at p; stops at one of `terminators` or at white space (p is left
// there). colon is set to the first ':' or null.
bool Parser::readName(const char* terminators, char lastTerminator, const Byte*& colon) {
    const Byte* start = p;
    colon = nullptr;
    bool needStart = true;
    char terminatorText[2] = {lastTerminator, 0};
    for (;;) {
        if (p >= end) {
            if (end < realEnd)
                return raisePending();
            return raise(XML_ERR_EXPECTED, end, (p == start || !lastTerminator) ? "Name" : terminatorText);
        }
        const Byte c = *p;
        if (c < 0x80) {
            const uint8_t k = kClass.c[c];
            if (k & (needStart ? C_NAME_START : C_NAME)) {
                ++p;
                needStart = false;
                // Fast path: the rest of an ASCII name.
                while (p < end && (kClass.c[*p] & C_NAME))
                    ++p;
                continue;
            }
            if (c == ':') {
                if (!colon)
                    colon = p, needStart = true;
                else
                    needStart = false;
                ++p;
                continue;
            }
            if (k & C_WS) {
                if (p == start)
                    return raise(XML_ERR_WHITESPACE_NOT_ALLOWED, p);
                if (needStart)
                    return raise(XML_ERR_INVALID_NAME, p);
                return true;
            }
            if (isTerminator(terminators, c)) {
                if (p == start)
                    return raise(XML_ERR_EXPECTED, p, "Name");
                if (needStart)
                    return raise(XML_ERR_INVALID_NAME, p);
                return true;
            }
            return raise(XML_ERR_INVALID_NAME, p);
        }
        int len;
        const uint32_t u = decodeUtf8(p, end, len);
        if (len > 3 || !(needStart ? XmlNameChars::isNameStart(u) : XmlNameChars::isNameChar(u)))
            return raise(XML_ERR_INVALID_NAME, p);
        p += len;
        needStart = false;
    }
}

int32_t Parser::lookupPrefix(std::string_view prefix) const {
    if (st.bindings.empty())
        return -1;
    const auto it = st.innermost.find(prefix);
    return it == st.innermost.end() ? -1 : it->second;
}

// p at '<' of a start tag.
bool Parser::readStartTag() {
    const Byte* lt = p;
    ++p;
    const Byte* nameStart = p;
    const Byte* colon;
    if (!readNameQuick("/>", '>', colon))
        return false;
    const Byte* nameEnd = p;
    if (rootSeen && st.elements.empty())
        return raise(XML_ERR_TWO_ROOTS, p);
    if (st.elements.size() >= size_t(XML_MAX_DEPTH))
        return raise(XML_ERR_TOO_DEEP, lt);
    noteUsed(st.tag, st.tagUsed);
    st.tag.clear();
    st.pending.clear();
    if (!colon && !(r->options & XML_OPT_GENERAL_PATH)) {
        bool ok;
        if (readPlainStartTag(nameStart, nameEnd, ok))
            return ok;
    }
    for (;;) {
        bool hadWs = false;
        while (p < end && isWs(*p))
            ++p, hadWs = true;
        if (p >= end)
            return raiseEnd(XML_ERR_EXPECTED, ">");
        if (*p == '>') {
            ++p;
            return finishStartTag(nameStart, nameEnd, colon, false);
        }
        if (*p == '/') {
            ++p;
            if (p >= end)
                return raiseEnd(XML_ERR_EXPECTED, ">");
            if (*p == '>') {
                ++p;
                return finishStartTag(nameStart, nameEnd, colon, true);
            }
            if (isWs(*p))
                return raise(XML_ERR_WHITESPACE_NOT_ALLOWED, p);
            return raise(XML_ERR_EXPECTED, p, ">");
        }
        if (!hadWs)
            return raise(XML_ERR_WHITESPACE_REQUIRED, p);
        const Byte* attrStart = p;
        const Byte* attrColon;
        if (!readNameQuick("=", '=', attrColon))
            return false;
        XmlPendingAttribute a{};
        a.qname = uint32_t(st.tag.size());
        a.qnameLength = uint32_t(p - attrStart);
        st.tag.append(reinterpret_cast<const char*>(attrStart), p - attrStart);
        st.tag.push_back('\0');
        // Local name and prefix follow the qname in the tag store.
        if (attrColon) {
            a.local = uint32_t(st.tag.size());
            st.tag.append(reinterpret_cast<const char*>(attrColon + 1), p - attrColon - 1);
            st.tag.push_back('\0');
            a.prefix = uint32_t(st.tag.size());
            st.tag.append(reinterpret_cast<const char*>(attrStart), attrColon - attrStart);
            st.tag.push_back('\0');
        } else {
            a.local = a.prefix = a.qname + a.qnameLength; // the qname's NUL: ""
        }
        while (p < end && isWs(*p))
            ++p;
        if (p >= end)
            return raiseEnd(XML_ERR_EXPECTED, "=");
        if (*p != '=')
            return raise(XML_ERR_EXPECTED, p, "=");
        ++p;
        while (p < end && isWs(*p))
            ++p;
        if (p >= end)
            return raiseEnd(XML_ERR_EXPECTED, "String");
        if (*p != '"' && *p != '\'')
            return raise(XML_ERR_EXPECTED, p, "String");
        if (!readAttributeValue(a.value))
            return false;
        // Duplicates: a short list is searched, a long one hashed.
        const char* qn = st.tag.data() + a.qname;
        if (st.pending.size() < kHashAttributesFrom) {
            for (const XmlPendingAttribute& other : st.pending) {
                if (other.qnameLength == a.qnameLength &&
                    std::memcmp(st.tag.data() + other.qname, qn, a.qnameLength) == 0)
                    return raise(XML_ERR_DUPLICATE_ATTRIBUTE, p, qn);
            }
        } else {
            if (st.pending.size() == kHashAttributesFrom) {
                st.seen.clear();
                for (const XmlPendingAttribute& other : st.pending)
                    st.seen.emplace(st.tag.data() + other.qname, other.qnameLength);
            }
            if (!st.seen.emplace(qn, a.qnameLength).second)
                return raise(XML_ERR_DUPLICATE_ATTRIBUTE, p, qn);
        }
        a.uriBinding = -1;
        st.pending.push_back(a);
    }
}

// p at the opening quote. The value is stored NUL-terminated in st.tag.
bool Parser::readAttributeValue(uint32_t& offset) {
    const Byte quote = *p++;
    std::string& out = st.tag;
    offset = uint32_t(out.size());
    const bool normalise = !(r->options & XML_OPT_RAW_ATTRIBUTES);
    bool pendingSpace = false;
    const size_t valueStart = out.size();
    for (;;) {
        const Byte* s = p;
        while (p < end && !(kClass.c[*p] & C_ATTR_SPECIAL))
            ++p;
        if (p > s) {
            if (pendingSpace) {
                out.push_back(' ');
                pendingSpace = false;
            }
            out.append(reinterpret_cast<const char*>(s), p - s);
        }
        if (p >= end)
            return raiseEnd(XML_ERR_EXPECTED, "String");
        const Byte c = *p;
        if (c == quote) {
            ++p;
            break;
        }
        if (c == '<')
            return raise(XML_ERR_INVALID_TOKEN, p);
        if (isWs(c)) {
            Byte w = c;
            ++p;
            if (c == '\r') {
                w = '\n';
                if (p < end && *p == '\n')
                    ++p;
            }
            if (normalise) {
                if (out.size() > valueStart)
                    pendingSpace = true;
            } else {
                out.push_back(char(w));
            }
            continue;
        }
        if (c == '&') {
            std::string expansion;
            bool ws;
            // Expand into a scratch string so that the normalisation sees the result.
            if (!readReference(expansion, ws))
                return false;
            if (normalise && ws) {
                if (out.size() > valueStart)
                    pendingSpace = true;
                continue;
            }
            if (pendingSpace) {
                out.push_back(' ');
                pendingSpace = false;
            }
            out += expansion;
            continue;
        }
        // The other quote character.
        if (pendingSpace) {
            out.push_back(' ');
            pendingSpace = false;
        }
        out.push_back(char(c));
        ++p;
    }
    out.push_back('\0');
    return true;
}

// Most tags are written plainly: attribute names without a prefix, each
// right before its '=' and its quote, values without a reference, a '<' or
// white space but single spaces between other characters (what the general
// path gives back unchanged), at most kPlainAttributes of them, none twice.
// Such a tag is read in one pass and its attributes copied in one piece:
// each name's '=' and each value's closing quote become the NULs that end
// them. p is after the element's name (which has no prefix); st.tag is
// empty. False, with p where it was and nothing stored, for any other tag:
// the general path reads it from there, errors and all. ok is the result
// of a tag read here.
constexpr size_t kPlainAttributes = 24;

bool Parser::readPlainStartTag(const Byte* nameStart, const Byte* nameEnd, bool& ok) {
    struct Span {
        const Byte* name;
        const Byte* value;
        uint32_t nameLength;
        uint32_t valueLength;
    };
    Span spans[kPlainAttributes];
    size_t count = 0;
    uint64_t seen = 0;
    const Byte* q = p;
    bool empty;
    for (;;) {
        const Byte* const gap = q;
        while (q < end && isWs(*q))
            ++q;
        if (q >= end)
            return false;
        if (*q == '>') {
            ++q;
            empty = false;
            break;
        }
        if (*q == '/') {
            if (end - q < 2 || q[1] != '>')
                return false;
            q += 2;
            empty = true;
            break;
        }
        if (q == gap || count == kPlainAttributes || !(kClass.c[*q] & C_NAME_START))
            return false;
        Span& s = spans[count];
        s.name = q;
        q = skipNameChars(q + 1, end);
        if (end - q < 2 || *q != '=' || (q[1] != '"' && q[1] != '\''))
            return false;
        s.nameLength = uint32_t(q - s.name);
        const Byte quote = q[1];
        q += 2;
        s.value = q;
        for (;;) {
            q = skipValueChars(q, end);
            if (q >= end)
                return false;
            const Byte c = *q;
            if (c == quote)
                break;
            if (c == '"' || c == '\'') { // the other quote
                ++q;
                continue;
            }
            // A single space between two other characters stays as it is.
            if (c == ' ' && q > s.value && end - q >= 2 && !isWs(q[1]) && q[1] != quote) {
                ++q;
                continue;
            }
            return false;
        }
        s.valueLength = uint32_t(q - s.value);
        ++q;
        // A namespace declaration, or a name met before: the general path.
        // The names met are looked through only when one of the same
        // length and ends has been (a bit of seen for each such kind).
        if (s.nameLength == 5 && std::memcmp(s.name, "xmlns", 5) == 0)
            return false;
        const unsigned kind = (s.nameLength + s.name[0] * 3u + s.name[s.nameLength - 1] * 5u) & 63;
        if (seen & (uint64_t(1) << kind)) {
            for (size_t i = 0; i < count; ++i) {
                if (spans[i].nameLength == s.nameLength &&
                    std::memcmp(spans[i].name, s.name, s.nameLength) == 0)
                    return false;
            }
        }
        seen |= uint64_t(1) << kind;
        ++count;
    }
    p = q;
    ok = false;
    if (!openElement(nameStart, nameEnd, nullptr))
        return true;
    if (r->options & XML_OPT_NAMESPACES)
        st.elements.back().uriBinding = lookupPrefix("");
    XmlArray* list = st.attributes;
    list->count = 0;
    if (list->capacity < int(count) && !XmlArray_Resize(list, int(count))) {
        raise(XML_ERR_NO_MEMORY, p);
        return true;
    }
    if (count > 0) {
        const Byte* const from = spans[0].name;
        const Span& last = spans[count - 1];
        st.tag.assign(reinterpret_cast<const char*>(from), size_t(last.value + last.valueLength + 1 - from));
        char* const tag = st.tag.data();
        auto* out = reinterpret_cast<XmlAttribute*>(list->items);
        for (size_t i = 0; i < count; ++i) {
            const Span& s = spans[i];
            char* const name = tag + (s.name - from);
            char* const value = tag + (s.value - from);
            name[s.nameLength] = 0;
            value[s.valueLength] = 0;
            XmlAttribute& a = out[i];
            a.qname = name;
            a.value = value;
            a.uri = "";
            a.localName = a.prefix = name + s.nameLength; // ""
            a.qnameLength = s.nameLength;
        }
        list->count = int(count);
    }
    ok = reportStart(list, empty);
    return true;
}

// Pushes the element whose name is read; the first is the document element.
bool Parser::openElement(const Byte* nameStart, const Byte* nameEnd, const Byte* colon) {
    const size_t qlen = nameEnd - nameStart;
    XmlElementEntry e{};
    e.nameOffset = uint32_t(st.names.size());
    e.qnameLength = uint32_t(qlen);
    e.bindingCount = uint32_t(st.bindings.size());
    e.uriBinding = -1;
    st.names.append(reinterpret_cast<const char*>(nameStart), qlen);
    st.names.push_back('\0');
    if (colon) {
        e.localOffset = uint32_t(st.names.size());
        st.names.append(reinterpret_cast<const char*>(colon + 1), nameEnd - colon - 1);
        st.names.push_back('\0');
    } else {
        e.localOffset = e.nameOffset + uint32_t(qlen); // ""
    }
    st.elements.push_back(e);
    if (!rootSeen) {
        rootSeen = true;
        std::free(r->documentElement);
        r->documentElement = static_cast<char*>(std::malloc(qlen + 1));
        if (!r->documentElement)
            return raise(XML_ERR_NO_MEMORY, p);
        std::memcpy(r->documentElement, nameStart, qlen);
        r->documentElement[qlen] = 0;
    }
    return true;
}

bool Parser::finishStartTag(const Byte* nameStart, const Byte* nameEnd, const Byte* colon, bool empty) {
    if (!openElement(nameStart, nameEnd, colon))
        return false;
    const bool namespaces = r->options & XML_OPT_NAMESPACES;
    const char* tag = st.tag.data();
    if (namespaces) {
        // Declarations first: they are in force for the element's own name and attributes.
        for (XmlPendingAttribute& a : st.pending) {
            const char* qn = tag + a.qname;
            const bool isDefault = a.qnameLength == 5 && std::memcmp(qn, "xmlns", 5) == 0;
            const bool isPrefix = a.qnameLength > 6 && std::memcmp(qn, "xmlns:", 6) == 0;
            if (!isDefault && !isPrefix)
                continue;
            a.isDeclaration = true;
            const char* value = tag + a.value;
            if (isPrefix && !*value)
                return raise(XML_ERR_INVALID_ATTRIBUTE, p, qn);
            XmlNsBinding b;
            b.prefixOffset = uint32_t(st.nsStrings.size());
            st.nsStrings.append(isPrefix ? qn + 6 : "");
            st.nsStrings.push_back('\0');
            b.uriOffset = uint32_t(st.nsStrings.size());
            st.nsStrings.append(value);
            st.nsStrings.push_back('\0');
            int32_t& latest = st.innermost.try_emplace(isPrefix ? qn + 6 : "", -1).first->second;
            b.shadowed = latest;
            latest = int32_t(st.bindings.size());
            st.bindings.push_back(b);
            a.uri = kXmlnsNamespace;
        }
        for (XmlPendingAttribute& a : st.pending) {
            if (a.isDeclaration)
                continue;
            const char* prefix = tag + a.prefix;
            if (a.local == a.prefix) { // no colon
                a.uri = "";
                continue;
            }
            if (!*prefix) // ":name"
                return raise(XML_ERR_UNDEFINED_PREFIX, p, prefix);
            if (std::strcmp(prefix, "xml") == 0) {
                a.uri = kXmlNamespace;
                if (std::strcmp(tag + a.local, "space") == 0 && std::strcmp(tag + a.value, "default") != 0 &&
                    std::strcmp(tag + a.value, "preserve") != 0)
                    return raise(XML_ERR_INVALID_ATTRIBUTE, p, tag + a.qname);
                continue;
            }
            if (std::strcmp(prefix, "xmlns") == 0) { // "xmlns:" with nothing after it
                a.uri = kXmlnsNamespace;
                continue;
            }
            const int32_t b = lookupPrefix(prefix);
            if (b < 0 || !st.nsStrings[st.bindings[b].uriOffset])
                return raise(XML_ERR_UNDEFINED_PREFIX, p, prefix);
            a.uri = nullptr;
            a.uriBinding = b;
        }
        XmlElementEntry& top = st.elements.back();
        if (colon) {
            std::string_view prefix(reinterpret_cast<const char*>(nameStart), colon - nameStart);
            if (prefix == "xml")
                return raise(XML_ERR_INVALID_NAME, nameStart);
            const int32_t b = prefix.empty() ? -1 : lookupPrefix(prefix);
            if (b < 0 || !st.nsStrings[st.bindings[b].uriOffset]) {
                std::string copy(prefix);
                return raise(XML_ERR_UNDEFINED_PREFIX, p, copy.c_str());
            }
            top.uriBinding = b;
        } else {
            top.uriBinding = lookupPrefix("");
        }
    } else {
        for (XmlPendingAttribute& a : st.pending)
            a.uri = "";
    }

    // The list the handler sees.
    XmlArray* list = st.attributes;
    list->count = 0;
    // One allocation for a long list: the array itself grows a step at a time.
    if (list->capacity < int(st.pending.size()) && !XmlArray_Resize(list, int(st.pending.size())))
        return raise(XML_ERR_NO_MEMORY, p);
    const bool keepDecls = r->options & XML_OPT_KEEP_NS_DECLS;
    for (const XmlPendingAttribute& a : st.pending) {
        if (a.isDeclaration && !keepDecls)
            continue;
        XmlAttribute out;
        out.qname = tag + a.qname;
        out.qnameLength = a.qnameLength;
        out.value = tag + a.value;
        out.uri = a.uri ? a.uri : bindingUri(a.uriBinding);
        out.localName = tag + a.local;
        const char* prefix = tag + a.prefix;
        const bool reserved =
            prefix[0] == 'x' && (std::strcmp(prefix, "xml") == 0 || std::strcmp(prefix, "xmlns") == 0);
        out.prefix = (namespaces && !reserved) ? prefix : tag + a.qname + a.qnameLength;
        if (!namespaces)
            out.localName = out.prefix;
        // The room is there: written in place.
        reinterpret_cast<XmlAttribute*>(list->items)[list->count++] = out;
    }
    return reportStart(list, empty);
}

// Calls the start handler with the attributes of the element just opened,
// and the end handler after it for an empty-element tag.
bool Parser::reportStart(XmlArray* list, bool empty) {
    const XmlElementEntry& top = st.elements.back();
    const char* qname = st.names.data() + top.nameOffset;
    const char* local = st.names.data() + top.localOffset;
    const char* uri = bindingUri(top.uriBinding);
    if (r->startElementHandler && stopped(r->startElementHandler(r->userData, uri, local, qname, list)))
        return false;
    list->count = 0;
    if (empty)
        return endElement();
    return true;
}

// Reports the end of the innermost element and pops it.
bool Parser::endElement() {
    const XmlElementEntry e = st.elements.back();
    if (r->endElementHandler) {
        const char* qname = st.names.data() + e.nameOffset;
        const char* local = st.names.data() + e.localOffset;
        if (stopped(r->endElementHandler(r->userData, bindingUri(e.uriBinding), local, qname)))
            return false;
    }
    st.elements.pop_back();
    noteUsed(st.names, st.namesUsed);
    st.names.resize(e.nameOffset);
    if (st.bindings.size() > e.bindingCount) {
        for (size_t i = st.bindings.size(); i-- > e.bindingCount;) {
            const XmlNsBinding& b = st.bindings[i];
            const auto it = st.innermost.find(std::string_view(st.nsStrings.data() + b.prefixOffset));
            if (b.shadowed < 0)
                st.innermost.erase(it);
            else
                it->second = b.shadowed;
        }
        noteUsed(st.nsStrings, st.nsUsed);
        st.nsStrings.resize(st.bindings[e.bindingCount].prefixOffset);
        st.bindings.resize(e.bindingCount);
    }
    return true;
}

// p at "</".
bool Parser::readEndTag() {
    p += 2;
    const Byte* nameStart = p;
    const Byte* colon;
    if (!readNameQuick(">", '>', colon))
        return false;
    const Byte* nameEnd = p;
    while (p < end && isWs(*p))
        ++p;
    if (p >= end)
        return raiseEnd(XML_ERR_EXPECTED, ">");
    if (*p != '>')
        return raise(XML_ERR_EXPECTED, p, ">");
    ++p;
    std::string_view name(reinterpret_cast<const char*>(nameStart), nameEnd - nameStart);
    if (st.elements.empty()) {
        std::string copy(name);
        return raise(XML_ERR_UNEXPECTED_END_TAG, p, copy.c_str());
    }
    const XmlElementEntry& top = st.elements.back();
    if (name.size() != top.qnameLength ||
        std::memcmp(st.names.data() + top.nameOffset, name.data(), name.size()) != 0) {
        std::string copy(name);
        return raise(XML_ERR_TAG_MISMATCH, p, st.names.data() + top.nameOffset, copy.c_str());
    }
    return endElement();
}

// Finds `token` from p on; null when the input ends first.
const Byte* findToken(const Byte* p, const Byte* end, const char* token, size_t n) {
    while (end - p >= ptrdiff_t(n)) {
        const Byte* q = static_cast<const Byte*>(std::memchr(p, token[0], (end - p) - (n - 1)));
        if (!q)
            return nullptr;
        if (std::memcmp(q, token, n) == 0)
            return q;
        p = q + 1;
    }
    return nullptr;
}

// Copies [from, to) into out with CR and CR LF turned into LF.
void appendLines(std::string& out, const Byte* from, const Byte* to) {
    out.clear();
    while (from < to) {
        const Byte* cr = static_cast<const Byte*>(std::memchr(from, '\r', to - from));
        if (!cr) {
            out.append(reinterpret_cast<const char*>(from), to - from);
            return;
        }
        out.append(reinterpret_cast<const char*>(from), cr - from);
        out.push_back('\n');
        from = cr + 1;
        if (from < to && *from == '\n')
            ++from;
    }
}

// p at "<!--".
bool Parser::readComment() {
    p += 4;
    const Byte* dashes = findToken(p, end, "--", 2);
    if (!dashes) {
        p = end;
        return raiseEnd(XML_ERR_EXPECTED, "-->");
    }
    const Byte* textStart = p;
    p = dashes + 2;
    if (p >= end)
        return raiseEnd(XML_ERR_EXPECTED, "-->");
    if (*p != '>') {
        if (isWs(*p))
            return raise(XML_ERR_WHITESPACE_NOT_ALLOWED, p);
        return raise(XML_ERR_EXPECTED, p, "-->");
    }
    ++p;
    if (r->commentHandler) {
        noteUsed(st.text, st.textUsed);
        appendLines(st.text, textStart, dashes);
        if (stopped(r->commentHandler(r->userData, st.text.data(), int(st.text.size()))))
            return false;
    }
    return true;
}

// p at "<![CDATA[".
bool Parser::readCData() {
    if (st.elements.empty())
        return raise(XML_ERR_TOP_LEVEL, p);
    p += 9;
    const Byte* close = findToken(p, end, "]]>", 3);
    if (!close) {
        p = end;
        return raiseEnd(XML_ERR_EXPECTED, "]]>");
    }
    const Byte* textStart = p;
    p = close + 3;
    if (r->startCDataHandler) {
        if (stopped(r->startCDataHandler(r->userData)))
            return false;
        if (r->charactersHandler && close > textStart) {
            noteUsed(st.text, st.textUsed);
            appendLines(st.text, textStart, close);
            if (stopped(r->charactersHandler(r->userData, st.text.data(), int(st.text.size()))))
                return false;
        }
    }
    if (r->endCDataHandler && stopped(r->endCDataHandler(r->userData)))
        return false;
    return true;
}

// p at "<?".
bool Parser::readProcessingInstruction() {
    p += 2;
    const Byte* targetStart = p;
    const Byte* colon;
    if (!readName("?", '?', colon))
        return false;
    std::string_view target(reinterpret_cast<const char*>(targetStart), p - targetStart);
    if (equalsNoCase(target, "xml"))
        return raise(XML_ERR_INVALID_DECLARATION, p, "xml");
    const Byte* dataStart = p;
    const Byte* dataEnd = p;
    if (*p == '?') {
        ++p;
        if (p >= end)
            return raiseEnd(XML_ERR_EXPECTED, ">");
        if (*p != '>') {
            if (isWs(*p))
                return raise(XML_ERR_WHITESPACE_NOT_ALLOWED, p);
            return raise(XML_ERR_EXPECTED, p, ">");
        }
        ++p;
    } else {
        while (p < end && isWs(*p))
            ++p;
        dataStart = p;
        const Byte* close = findToken(p, end, "?>", 2);
        if (!close) {
            p = end;
            return raiseEnd(XML_ERR_EXPECTED, "?>");
        }
        dataEnd = close;
        p = close + 2;
    }
    if (r->processingInstructionHandler) {
        std::string targetCopy(target);
        noteUsed(st.text, st.textUsed);
        appendLines(st.text, dataStart, dataEnd);
        if (stopped(r->processingInstructionHandler(r->userData, targetCopy.c_str(), st.text.c_str())))
            return false;
    }
    return true;
}

// Resets everything a parse leaves behind.
void resetState(XmlParseState& st) {
    st.elements.clear();
    st.names.clear();
    st.bindings.clear();
    st.innermost.clear();
    st.nsStrings.clear();
    st.pending.clear();
    st.tag.clear();
    if (st.attributes)
        st.attributes->count = 0;
    // Do not keep a huge text alive between parses.
    if (st.text.capacity() > 65536)
        std::string().swap(st.text);
    else
        st.text.clear();
}

// The store XmlReader_Parse pulls a document into. Without secrets it grows
// through realloc; with them each store is copied by hand and its bytes are
// zeroed before it is freed.
class PulledStore {
public:
    Byte* bytes = nullptr;
    size_t capacity = 0;

    PulledStore() = default;
    PulledStore(const PulledStore&) = delete;
    PulledStore& operator=(const PulledStore&) = delete;
    ~PulledStore() { release(0); }

    // Room for size bytes, the first used kept; throws std::bad_alloc.
    void grow(size_t size, size_t used, bool secret) {
        Byte* grown = nullptr;
        if (secret) {
            grown = static_cast<Byte*>(std::malloc(size));
            if (grown && used > 0)
                std::memcpy(grown, bytes, used);
            if (grown)
                release(used);
        } else {
            grown = static_cast<Byte*>(std::realloc(bytes, size));
        }
        if (!grown)
            throw std::bad_alloc();
        bytes = grown;
        capacity = size;
    }

    // Frees the store, zeroing its first wipe bytes first.
    void release(size_t wipe) {
        if (!bytes)
            return;
        if (wipe > 0)
            PlatformSecure::wipe(bytes, wipe);
        std::free(bytes);
        bytes = nullptr;
        capacity = 0;
    }
};

// Zeroes a container's whole store (not only the part in use) and frees it.
template <class Container> void wipeAndFree(Container& c) {
    if (c.capacity() == 0)
        return;
    c.resize(c.capacity()); // the part past the end is zeroed by the resize
    PlatformSecure::wipe(c.data(), c.size() * sizeof(c[0]));
    Container().swap(c);
}

// Zeroes a string written no further than used bytes since it was last
// zeroed (the rest of its room holds zeros or bytes it never had) and empties
// it, keeping a store of up to keep bytes for the next parse: a reader that
// reads many small secret documents in turn then takes its stores once.
void wipeUsedAndKeep(std::string& c, size_t used, size_t keep) {
    if (c.capacity() > keep) {
        wipeAndFree(c);
        return;
    }
    c.resize(std::max(used, c.size())); // a part past the end is zeroed by the resize
    PlatformSecure::wipe(c.data(), c.size());
    c.clear();
}

// The largest store a reader keeps zeroed between secret documents.
constexpr size_t kKeptStore = 65536;

int parseDocument(XmlReader* reader, const Byte* data, size_t size, Converter forced,
                  StreamWindow* window = nullptr) {
    Parser parser(reader);
    const bool wipe = reader->options & XML_OPT_WIPE;
    XmlParseState& st = *reader->state;
    st.textUsed = st.tagUsed = st.namesUsed = st.nsUsed = 0;
    int ok;
    try {
        if (wipe) {
            // Copied text never outgrows the document (twice that for Latin-1),
            // nor do the names of the open elements and namespaces: with this
            // room the stores never move, so nothing is left behind. A store
            // kept from the last document holds only zeros.
            for (std::string* store : {&st.text, &st.tag, &st.names, &st.nsStrings})
                store->reserve(2 * size + 64);
        }
        ok = window ? parser.runStream(*window, forced) : parser.run(data, size, forced);
    } catch (const std::bad_alloc&) {
        // The first error wins; out of memory after it changes nothing.
        if (reader->errorCode == 0) {
            reader->errorCode = XML_ERR_NO_MEMORY;
            if (reader->errorHandler) {
                std::snprintf(reader->errorMessage, sizeof(reader->errorMessage), "%s", kMessages[1]);
                reader->errorLine = -1;
                reader->errorColumn = -1;
                reader->errorHandler(reader);
            }
        }
        ok = 0;
    }
    if (wipe) {
        wipeUsedAndKeep(st.text, st.textUsed, kKeptStore);
        wipeUsedAndKeep(st.tag, st.tagUsed, kKeptStore);
        wipeUsedAndKeep(st.names, st.namesUsed, kKeptStore);
        wipeUsedAndKeep(st.nsStrings, st.nsUsed, kKeptStore);
        wipeAndFree(reader->input->owned);
    }
    resetState(st);
    return ok;
}

// Clears the error fields and the document element; checks a forced encoding.
bool beginParse(XmlReader* reader, const char* encoding, Converter& forced) {
    reader->errorCode = 0;
    reader->errorLine = 0;
    reader->errorColumn = 0;
    reader->errorMessage[0] = 0;
    std::free(reader->documentElement);
    reader->documentElement = nullptr;
    forced = Converter::None;
    if (encoding && !converterFor(encoding, forced)) {
        reader->errorCode = XML_ERR_UNSUPPORTED_ENCODING;
        if (reader->errorHandler) {
            std::snprintf(reader->errorMessage, sizeof(reader->errorMessage), kMessages[17], encoding);
            reader->errorLine = -1;
            reader->errorColumn = -1;
            reader->errorHandler(reader);
        }
        return false;
    }
    return true;
}

void raiseSimple(XmlReader* reader, int code, int arg) {
    reader->errorCode = code;
    if (reader->errorHandler) {
        std::snprintf(reader->errorMessage, sizeof(reader->errorMessage), kMessages[code], arg);
        reader->errorLine = -1;
        reader->errorColumn = -1;
        reader->errorHandler(reader);
    }
}

} // namespace

int XmlReader_Create(XmlReader** out) {
    if (out)
        *out = nullptr;
    auto* reader = static_cast<XmlReader*>(std::calloc(1, sizeof(XmlReader)));
    if (!reader)
        return 0;
    reader->input = new (std::nothrow) XmlInput;
    reader->state = new (std::nothrow) XmlParseState;
    XmlArray* attributes = nullptr;
    if (reader->state && XmlArray_Create(&attributes, 16, sizeof(XmlAttribute))) {
        attributes->growStep = 16;
        reader->state->attributes = attributes;
    }
    if (!reader->input || !reader->state || !attributes) {
        XmlReader_Free(reader);
        return 0;
    }
    reader->options = XML_OPT_DEFAULT;
    if (out)
        *out = reader;
    return 1;
}

void XmlReader_Free(XmlReader* reader) {
    if (!reader)
        return;
    std::free(reader->documentElement);
    delete reader->input;
    if (reader->state)
        XmlArray_Free(reader->state->attributes);
    delete reader->state;
    std::free(reader);
}

int XmlReader_ParseBytes(XmlReader* reader, const void* bytes, size_t size, const char* encoding) {
    if (!reader)
        return 0;
    Converter forced;
    if (!beginParse(reader, encoding, forced))
        return 0;
    if (size > size_t(kMaxDocument)) {
        raiseSimple(reader, XML_ERR_FATAL, -39);
        return 0;
    }
    const int ok = parseDocument(reader, static_cast<const Byte*>(bytes), size, forced);
    std::vector<Byte>().swap(reader->input->owned);
    return ok;
}

int XmlReader_ParseStream(XmlReader* reader, XmlStreamFn next, void* source, const char* encoding) {
    if (!reader)
        return 0;
    Converter forced;
    if (!beginParse(reader, encoding, forced))
        return 0;
    if ((reader->options & XML_OPT_WIPE) || !next) {
        raiseSimple(reader, XML_ERR_FATAL, 0);
        return 0;
    }
    StreamWindow window;
    window.next = next;
    window.source = source;
    const int ok = parseDocument(reader, nullptr, 0, forced, &window);
    std::vector<Byte>().swap(reader->input->owned);
    return ok;
}

int XmlReader_Parse(XmlReader* reader, XmlReadFn read, void* source, const char* encoding) {
    if (!reader)
        return 0;
    Converter forced;
    if (!beginParse(reader, encoding, forced))
        return 0;
    // The document is pulled into a store of our own that grows by doubling
    // blocks; only the bytes read are ever written (nothing is zero-filled).
    // With XML_OPT_WIPE each store is copied by hand and its bytes zeroed
    // before it is freed.
    const bool wipe = reader->options & XML_OPT_WIPE;
    PulledStore buffer;
    size_t used = 0;
    auto release = [&] { buffer.release(wipe ? used : 0); };
    try {
        size_t block = 65536;
        for (;;) {
            if (buffer.capacity - used < block)
                buffer.grow(used + block, used, wipe);
            const int room = int(buffer.capacity - used);
            int got = 0;
            if (read)
                read(buffer.bytes + used, room, &got, source);
            if (got < 0)
                got = 0;
            if (got > room)
                got = room;
            used += got;
            if (used > size_t(kMaxDocument)) {
                release();
                raiseSimple(reader, XML_ERR_FATAL, -39);
                return 0;
            }
            if (got < room)
                break;
            if (block < (size_t(16) << 20))
                block *= 2;
        }
    } catch (const std::bad_alloc&) {
        release();
        raiseSimple(reader, XML_ERR_NO_MEMORY, 0);
        return 0;
    }
    static const Byte kNothing = 0;
    const int ok = parseDocument(reader, used > 0 ? buffer.bytes : &kNothing, used, forced);
    release();
    std::vector<Byte>().swap(reader->input->owned);
    return ok;
}

bool XmlIsAllowedUtf8(const void* bytes, size_t size) {
    return checkUtf8(static_cast<const Byte*>(bytes), 0, size).offset == SIZE_MAX;
}

int XmlStrCmp(const char* a, const char* b) {
    return std::strcmp(a, b);
}

int XmlStrICmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = static_cast<unsigned char>(*a);
        int y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y || x == 0)
            return x - y;
    }
}
