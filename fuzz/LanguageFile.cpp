// Language files are outside input: any bytes must load without a crash, a hang or an over-read,
// through both readers (the file reader and the resource reader) and the format-text check.
#include "DLLang.h"
#include "DLStringMap.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DLStringMap fromResource;
    DLLang::parseDocument(data, size, fromResource);

    DLStringMap fromFile;
    if (size > 0) {
        FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (file) {
            DLLang::readStream(file, fromFile);
            std::fclose(file);
        }
    }
    for (int i = 0; i < fromFile.getCount() && i < 64; ++i) {
        const DLStringPair& pair = fromFile.getAt(i);
        DLString text;
        fromResource.find(pair.key, text);
        // A hostile format text must never reach the arguments it does not have.
        DLString::format(pair.text, DLString(u"a"), 1);
        DLString::format(text, 2, DLString(u"b"));
    }
    return 0;
}
