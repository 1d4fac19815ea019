// The XML reader takes data.xml from archives, forms files and deciphered item
// text: any bytes must parse or fail cleanly, with every string a handler gets
// valid and terminated, and events that nest properly. Streamed in pieces of
// any size, a document shows the same events and the same error as whole,
// and so does it with every start tag read the general way.
#include "DLXmlGlue.h"
#include "XmlReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Check {
    int depth = 0;
    std::string log; // every event, to compare the ways in
};

// Touches every byte of a string so that the sanitizers see a bad one.
size_t touch(const char* s) {
    if (!s)
        abort();
    return std::strlen(s);
}

void touchText(const char* s, int n) {
    if (n < 0 || (n > 0 && !s))
        abort();
    volatile unsigned sum = 0;
    for (int i = 0; i < n; ++i)
        sum = sum + static_cast<unsigned char>(s[i]);
}

int onStart(void* u, const char* uri, const char* local, const char* qname, XmlArray* attrs) {
    touch(uri), touch(local);
    if (touch(qname) == 0)
        abort();
    for (int i = 0; i < attrs->count; ++i) {
        auto* a = static_cast<XmlAttribute*>(XmlArray_Get(attrs, i));
        touch(a->qname), touch(a->value), touch(a->uri), touch(a->localName), touch(a->prefix);
        static_cast<Check*>(u)->log.append(a->qname).append("=").append(a->value).append(a->uri).append(" ");
    }
    static_cast<Check*>(u)->log.append("<").append(uri).append(qname).append(">");
    static_cast<Check*>(u)->depth++;
    return 0;
}

int onEnd(void* u, const char* uri, const char* local, const char* qname) {
    touch(uri), touch(local), touch(qname);
    static_cast<Check*>(u)->log.append("</").append(qname).append(">");
    if (--static_cast<Check*>(u)->depth < 0)
        abort();
    return 0;
}

int onText(void* u, const char* s, int n) {
    touchText(s, n);
    static_cast<Check*>(u)->log.append("[").append(s, size_t(n)).append("]");
    return 0;
}

int onPi(void* u, const char* target, const char* data) {
    touch(target), touch(data);
    static_cast<Check*>(u)->log.append("?").append(target).append(" ").append(data);
    return 0;
}

int onDecl(void*, const char* v, const char* e, const char* s) {
    if (v)
        touch(v);
    if (e)
        touch(e);
    if (s)
        touch(s);
    return 0;
}

int onCData(void*) {
    return 0;
}

void onError(XmlReader* r) {
    if (r->errorCode <= 0 || std::strlen(r->errorMessage) > 127)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    XmlReader* reader = nullptr;
    if (!XmlReader_Create(&reader))
        return 0;
    Check check;
    reader->userData = &check;
    reader->startElementHandler = onStart;
    reader->endElementHandler = onEnd;
    reader->charactersHandler = onText;
    reader->ignorableWhitespaceHandler = onText;
    reader->commentHandler = onText;
    reader->processingInstructionHandler = onPi;
    reader->xmlDeclarationHandler = onDecl;
    reader->startCDataHandler = onCData;
    reader->endCDataHandler = onCData;
    reader->errorHandler = onError;
    const int whole = XmlReader_ParseBytes(reader, data, size, nullptr);
    if (whole && check.depth != 0)
        abort();

    // Streamed in pieces of one size, taken from the input's last byte.
    struct Pieces {
        const uint8_t* data;
        size_t size, at, piece;
    } pieces{data, size, 0, size > 0 ? size_t(1 + data[size - 1] % 61) : size_t(1)};
    if (size > 1 && (data[size - 2] & 1))
        pieces.piece *= 1024;
    const XmlStreamFn next = [](unsigned char* buffer, size_t room, size_t* got, void* source) -> int {
        auto* p = static_cast<Pieces*>(source);
        const size_t n = std::min({room, p->piece, p->size - p->at});
        std::memcpy(buffer, p->data + p->at, n);
        p->at += n;
        *got = n;
        return p->at == p->size ? int(XML_STREAM_END) : int(XML_STREAM_MORE);
    };
    const std::string wholeLog = check.log;
    const std::string wholeMessage = reader->errorMessage;
    const int wholeCode = reader->errorCode, wholeLine = reader->errorLine, wholeColumn = reader->errorColumn;

    // Every start tag read the general way, without the shortcut for plain
    // tags: the same events and the same error.
    check = Check{};
    reader->options |= XML_OPT_GENERAL_PATH;
    if (XmlReader_ParseBytes(reader, data, size, nullptr) != whole || check.log != wholeLog ||
        reader->errorCode != wholeCode || reader->errorLine != wholeLine ||
        reader->errorColumn != wholeColumn || wholeMessage != reader->errorMessage)
        abort();
    reader->options &= ~XML_OPT_GENERAL_PATH;
    check = Check{};
    const int streamed = XmlReader_ParseStream(reader, next, &pieces, nullptr);
    if (streamed != whole || check.log != wholeLog || reader->errorCode != wholeCode ||
        reader->errorLine != wholeLine || reader->errorColumn != wholeColumn ||
        wholeMessage != reader->errorMessage || pieces.at != size)
        abort();

    // The library's own way in: pulled from a DLBuffer, Latin-1 forced, no handlers
    // for the optional parts.
    check = Check{};
    reader->commentHandler = nullptr;
    reader->processingInstructionHandler = nullptr;
    reader->startCDataHandler = nullptr;
    DLBuffer buffer(static_cast<int>(size), data);
    const char* encoding = size > 0 && (data[0] & 1) ? "ISO-8859-1" : nullptr;
    if (XmlReader_Parse(reader, DLXmlReadBuffer, &buffer, encoding) && check.depth != 0)
        abort();
    XmlReader_Free(reader);
    return 0;
}
