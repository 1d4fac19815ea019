/*
 * Adapts a DLBuffer to the XML reader's pull callback, and prints the reader's error fields.
 */
#include "DLXmlGlue.h"

#include <cstdio>
#include <cstring>

int DLXmlReadBuffer(unsigned char* buffer, int size, int* got, void* source) {
    auto* in = static_cast<DLBuffer*>(source);
    int n = 0;
    if (in && size > 0) {
        const int position = in->getPosition();
        // A position past the end leaves nothing to copy, rather than a negative count.
        const int left = in->getSize() > position ? in->getSize() - position : 0;
        n = left < size ? left : size;
        if (n > 0)
            std::memcpy(buffer, static_cast<const DLBuffer*>(in)->getData(position), size_t(n));
        in->setPosition(position + n);
    }
    if (got)
        *got = n;
    // Gives 1 for a short read, also when source is null; gives 0 when size is 0 or less.
    return n < size;
}

void DLXmlPrintError(XmlReader* reader) {
    if (reader->errorCode != XML_ERR_ABORTED)
        std::printf("Parsing error: %s\n", reader->errorMessage);
    std::printf("ErrorLine: %d ErrorColumn: %d\n", reader->errorLine, reader->errorColumn);
}
