#pragma once
// DLXmlWriter: writes the library's XML documents as UTF-8 into a growable
// buffer the caller owns.
//
// Layout: one TAB per open element before a tag that begins a line, the first
// child on its parent's line, an LF after every end tag and empty-element tag,
// "<e/>" for an element with no content. Text and attribute values are escaped
// with & < > " ' and the library's own "&rnl;" (CR) and "&nnl;" (LF), so a value
// always stays on one line.
//
// Text is also made readable by the library's reader: a character no XML
// document may hold (a control character other than TAB, CR and LF, U+FFFE,
// U+FFFF, a lone surrogate) becomes U+FFFD, and a text made only of blanks and
// TABs gets its first character as a character reference ("&#32;"), since the
// reader drops white space runs between tags.
//
// Use: setOutput, setContentState, writeDeclaration, the elements,
// writeNewline, resetState. While closed (before setContentState, after
// resetState) no operation writes anything.

#include "DLArray.h"
#include "DLBuffer.h"
#include "DLGrowableBuffer.h"
#include "DLString.h"

#include <string>

class DLXmlWriter {
public:
    enum State { Closed = 0, InProcessingInstruction = 1, InStartTag = 2, InContent = 3 };

    DLXmlWriter() = default;
    ~DLXmlWriter() { nameStack.release(); }
    DLXmlWriter(const DLXmlWriter&) = delete;
    DLXmlWriter& operator=(const DLXmlWriter&) = delete;

    void setOutput(DLGrowableBuffer* buffer) { output = buffer; }
    void setContentState() {
        writerState = InContent;
        atLineStart = false;
    }
    void resetState() { writerState = Closed; }
    // Bit 0x1 or 0x2 turns indentation off.
    void setFlags(int value) { flags = value; }

    void writeDeclaration();
    void startElement(const char* name);
    void writeAttribute(const char* name, const DLString& value);
    void writeIntAttribute(const char* name, int value);
    void writeText(const DLString& text);
    // The same bytes as writeText(DLString::fromUtf8(bytes, n)), without the
    // conversions when the bytes are printable ASCII needing no escape.
    void writeAsciiText(const char* bytes, size_t n);
    // The Base64 text of n bytes (nothing in it to escape).
    void writeBase64Text(const unsigned char* bytes, size_t n);
    void writeRawBuffer(const DLBuffer& bytes);
    void endElement();
    void writeNewline() {}

    static DLString escape(const DLString& text);

    int getDepth() const { return depth; }
    int getState() const { return writerState; }

private:
    void appendPlain(const char* text);
    void appendText(const char* bytes, size_t n);
    void appendEscaped(const DLString& text, bool markBlank);
    void closePendingStartTag();
    // Closes a pending start tag before content; false when no content may
    // be written here (writer closed, or no element open).
    bool beginContent();
    void indent();

    int flags = 0;
    int depth = 0;
    int writerState = Closed;
    bool atLineStart = false;
    DLArray<DLString> nameStack;
    DLGrowableBuffer* output = nullptr;
    std::string scratch; // one escaped value, reused
};
