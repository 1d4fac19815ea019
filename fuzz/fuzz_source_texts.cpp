// Reading items' cipher texts again from an archive's data block, over any
// data.xml text. The first 8 bytes are the questions (each: how many places
// on from the last one, and the id asked for), the rest is the text. Whatever
// the text, the reader ends, and a text it finds is one the document holds
// between a '>' and a "</".
#include "DLSourceTexts.h"
#include "PackedArchive.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kQuestions = 8;
    if (size < kQuestions || size > 200000)
        return 0;
    const std::string path = scratch("fuzz_source-").path("in.arch");
    if (!writePacked(path, data + kQuestions, size - kQuestions))
        return 0;
    const std::string xml(reinterpret_cast<const char*>(data + kQuestions), size - kQuestions);
    DataLib none;
    DLArchiveSettings settings = DLArchive::settingsOf(none);
    const DLString p(path.c_str());
    settings.folder = p.getFolder();
    settings.fileName = p.getFileName();
    DLSourceTexts source(settings);
    if (source.start()) {
        uint32_t place = 0;
        std::string text;
        for (size_t k = 0; k < kQuestions; ++k) {
            place += data[k] & 7;
            const size_t max = 4096;
            if (source.find(place, data[k] >> 3, max, text) &&
                (text.size() > max || text.find('<') != std::string::npos ||
                 xml.find(">" + text + "</") == std::string::npos))
                std::abort();
        }
    }
    source.finish();
    return 0;
}
