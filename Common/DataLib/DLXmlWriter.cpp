/*
 * Writes elements, attributes and text as UTF-8 into the caller's buffer. writerState tracks
 * whether a start tag is still open, so '>' is added only when a child or text follows, and
 * endElement turns an open tag into '/>'. depth and nameStack hold the open elements for TABs and
 * end tags. atLineStart is true only after a lone LF, which endElement writes, so indent adds TABs
 * only to tags that begin a line. Escaped text is built in the reused scratch string, which is
 * zeroed after each secret value.
 */
#include "DLXmlWriter.h"

#include "DLBase64.h"
#include "PlatformSecure.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// The escape of one UTF-16 unit, or null when it stands for itself.
inline const char* escapeOf(char16_t c) {
    switch (c) {
    case u'&':
        return "&amp;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    case u'"':
        return "&quot;";
    case u'\'':
        return "&apos;";
    case u'\r':
        return "&rnl;";
    case u'\n':
        return "&nnl;";
    default:
        return nullptr;
    }
}

// Characters that no XML document may hold.
inline bool isRefused(char32_t c) {
    return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF ||
           (c >= 0xD800 && c <= 0xDFFF);
}

// c is at most 0x10FFFF here, since escapeToUtf8 builds it from one unit or a joined surrogate
// pair.
void putUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Escapes text into UTF-8, replacing what a reader must refuse with U+FFFD.
void escapeToUtf8(std::u16string_view text, std::string& out) {
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        // A run of printable ASCII that needs no escape goes over at once.
        size_t run = i;
        // On "ab<c" the run copies "ab" and sets i to 1, so the loop's ++i lands on '<', which is
        // escaped as "&lt;".
        while (run < n && text[run] >= 0x20 && text[run] < 0x7F && !escapeOf(text[run]))
            ++run;
        if (run > i) {
            const size_t at = out.size();
            out.resize(at + (run - i));
            for (size_t k = i; k < run; ++k)
                out[at + (k - i)] = char(text[k]);
            i = run - 1;
            continue;
        }
        const char16_t c = text[i];
        // TAB and DEL go out as they are; CR and LF take their escapes, and other control
        // characters become U+FFFD.
        if (c < 0x80) {
            if (const char* e = escapeOf(c))
                out.append(e);
            else if (isRefused(c))
                out.append("\xEF\xBF\xBD");
            else
                out.push_back(char(c));
            continue;
        }
        char32_t cp = c;
        // A high surrogate joins a following low one; a lone surrogate, U+FFFE or U+FFFF becomes
        // U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (isRefused(cp)) {
            cp = 0xFFFD;
        }
        putUtf8(out, cp);
    }
}

} // namespace

void DLXmlWriter::appendPlain(const char* text) {
    // An empty string writes nothing and leaves atLineStart as it was.
    if (writerState == Closed || !output || !*text)
        return;
    output->append(text, int(std::strlen(text)));
    atLineStart = false;
}

void DLXmlWriter::appendText(const char* bytes, size_t n) {
    if (writerState == Closed || !output || n == 0)
        return;
    output->append(bytes, int(n));
    // Only a lone "\n" leaves the writer at a line start; any other write, TABs included, ends it.
    atLineStart = n == 1 && bytes[0] == '\n';
}

// Escaped text; with markBlank a text of only blanks and TABs starts with a
// character reference so that a reader does not take it for layout.
void DLXmlWriter::appendEscaped(const DLString& text, bool markBlank) {
    if (writerState == Closed || !output || text.isEmpty())
        return;
    scratch.clear();
    std::u16string_view v = text.view();
    const bool secret = text.isSecret();
    if (secret) {
        // Room for the longest escape of every unit: the scratch text of a
        // secret never moves, and is zeroed once written out.
        scratch.reserve(v.size() * 6 + 8);
    }
    // A non-empty text made only of blanks and TABs: " \t" is written as "&#32;\t".
    if (markBlank && v.find_first_not_of(u" \t") == std::u16string_view::npos) {
        scratch.append(v[0] == u' ' ? "&#32;" : "&#9;");
        v.remove_prefix(1);
    }
    escapeToUtf8(v, scratch);
    appendText(scratch.data(), scratch.size());
    if (secret) {
        PlatformSecure::wipe(scratch.data(), scratch.size());
        scratch.clear();
    }
}

void DLXmlWriter::closePendingStartTag() {
    if (writerState == InStartTag) {
        appendText(">", 1);
        writerState = InContent;
    }
}

void DLXmlWriter::indent() {
    // At depth 2, on a fresh line, two TABs go out.
    if ((flags & 0x3) || !atLineStart || depth <= 0)
        return;
    const std::string tabs(size_t(depth), '\t');
    appendText(tabs.data(), tabs.size());
}

void DLXmlWriter::writeDeclaration() {
    if (writerState == Closed)
        return;
    closePendingStartTag();
    indent();
    appendPlain("<?");
    appendPlain("xml");
    // The pseudo-attribute values hold nothing to escape, giving <?xml version="1.0"
    // encoding="utf-8"?> with no LF after it.
    writerState = InProcessingInstruction;
    static const char* const kPseudoAttributes[][2] = {{"version", "1.0"}, {"encoding", "utf-8"}};
    for (const auto& pair : kPseudoAttributes) {
        appendPlain(" ");
        appendPlain(pair[0]);
        appendPlain("=\"");
        appendEscaped(DLString(pair[1]), false);
        appendPlain("\"");
    }
    appendText("?>", 2);
    writerState = InContent;
}

void DLXmlWriter::startElement(const char* name) {
    // Closing the parent's tag first, with no LF, puts the first child on its parent's line. While
    // Closed or inside the declaration, nothing is written.
    closePendingStartTag();
    if (writerState != InContent)
        return;
    indent();
    appendPlain("<");
    appendPlain(name);
    // The start tag was indented by the depth before this increment, as the end tag will be after
    // its decrement.
    depth++;
    nameStack.add(DLString(name));
    writerState = InStartTag;
}

void DLXmlWriter::writeAttribute(const char* name, const DLString& value) {
    if (writerState != InStartTag)
        return;
    appendPlain(" ");
    appendPlain(name);
    appendPlain("=\"");
    appendEscaped(value, false);
    appendPlain("\"");
}

void DLXmlWriter::writeIntAttribute(const char* name, int value) {
    // Checks only for a closed writer or missing output, and writes straight to output, so
    // atLineStart is left as it was.
    if (writerState == Closed || !output)
        return;
    // " name=\"value\"", the name cut at 100 bytes.
    char text[160];
    char* at = text;
    *at++ = ' ';
    // 1 + 100 + 2 bytes, eleven for "-2147483648" and the closing quote fit in 160; to_chars stops
    // one short of the end to keep room for that quote. Name id and value -5 give ` id="-5"`.
    const size_t nameLength = strnlen(name, 100);
    std::memcpy(at, name, nameLength);
    at += nameLength;
    *at++ = '=';
    *at++ = '"';
    at = std::to_chars(at, text + sizeof text - 1, value).ptr;
    *at++ = '"';
    output->append(text, int(at - text));
}

bool DLXmlWriter::beginContent() {
    if (writerState == Closed)
        return false;
    closePendingStartTag();
    // Text with no element open is dropped.
    return depth > 0;
}

void DLXmlWriter::writeText(const DLString& text) {
    if (!beginContent())
        return;
    appendEscaped(text, true);
    writerState = InContent;
}

void DLXmlWriter::writeAsciiText(const char* bytes, size_t n) {
    // Printable ASCII without a character to escape, and not blank at its
    // start (so not a text of blanks to mark): written as it is.
    static const auto kPlain = [] {
        std::array<bool, 256> plain{};
        for (int c = 0x20; c < 0x7F; ++c)
            plain[size_t(c)] = !escapeOf(char16_t(c));
        return plain;
    }();
    // A leading blank sends the text through writeText, which marks an all-blank text.
    bool plain = n > 0 && bytes[0] != ' ';
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; plain && i < n; ++i)
        plain = kPlain[b[i]];
    if (!plain) {
        // Anything else is converted and escaped by writeText. Empty input still closes an open
        // start tag there, so the element ends as <e></e> rather than <e/>.
        writeText(n ? DLString::fromUtf8(bytes, n) : DLString());
        return;
    }
    if (!beginContent())
        return;
    appendText(bytes, n);
    writerState = InContent;
}

void DLXmlWriter::writeBase64Text(const unsigned char* bytes, size_t n) {
    if (n == 0) {
        // Goes through writeAsciiText, so empty data closes the start tag the same way.
        writeAsciiText("", 0);
        return;
    }
    if (!beginContent())
        return;
    // Whole groups of three bytes a piece, encoded on the stack.
    constexpr size_t kPiece = 3 * 1024;
    // Each full piece is 3072 bytes, or 4096 characters with no padding inside, so the pieces join
    // into the Base64 of the whole. A last piece of 5 bytes gives 4 * (7 / 3) = 8 characters.
    char text[4 * (kPiece / 3) + 1];
    for (size_t done = 0; done < n;) {
        const size_t piece = std::min(kPiece, n - done);
        DLBase64::encode(bytes + done, static_cast<int>(piece), text);
        appendText(text, 4 * ((piece + 2) / 3));
        done += piece;
    }
    writerState = InContent;
}

void DLXmlWriter::writeRawBuffer(const DLBuffer& bytes) {
    if (!beginContent())
        return;
    // The bytes are appended unescaped and bypass appendText, so atLineStart is unchanged.
    if (output && bytes.getSize() > 0)
        output->append(bytes.getData(), bytes.getSize());
    writerState = InContent;
}

void DLXmlWriter::endElement() {
    if (depth <= 0)
        return;
    // An open start tag means no content, so it closes as "/>" and its name is popped.
    if (writerState == InStartTag) {
        appendPlain("/");
        appendPlain(">");
        nameStack.removeAt(nameStack.getCount() - 1);
        depth--;
        appendText("\n", 1);
        writerState = InContent;
    } else if (writerState == InContent) {
        // The name is popped and depth lowered before indent, so </a> gets the same TABs as <a>.
        const DLString name = nameStack[nameStack.getCount() - 1];
        nameStack.removeAt(nameStack.getCount() - 1);
        depth--;
        indent();
        appendPlain("<");
        appendPlain("/");
        const std::string utf8 = name.toUtf8();
        appendPlain(utf8.c_str());
        appendPlain(">");
        appendText("\n", 1);
        writerState = InContent;
    }
}

DLString DLXmlWriter::escape(const DLString& text) {
    // Only the escapes are applied, unlike writeText: there is no U+FFFD replacement and no blank
    // marking, and the result stays UTF-16.
    if (text.isEmpty())
        return text;
    std::u16string out;
    out.reserve(size_t(text.getLength()) + 16);
    for (char16_t c : text.view()) {
        if (const char* e = escapeOf(c)) {
            while (*e)
                out.push_back(char16_t(*e++));
        } else {
            out.push_back(c);
        }
    }
    return DLString::fromUtf16(out);
}
