// The whole open path: archive bytes -> data.xml -> records through
// DataLib::open. The first byte picks the mode: even takes the rest as an
// archive file, odd as data.xml text packed into a well-formed archive (so
// that mutations reach the records past the archive's checksums). Whatever
// opens is saved under another name and opened again: the save either refuses
// with a code or writes an archive that opens to the same records and the same
// attached-file bytes.
#include "DLArchive.h"
#include "DataLib.h"
#include "PackedArchive.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string text(const DLGrowableBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.getData()), static_cast<size_t>(b.getSize()));
}

bool writeRaw(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 200000)
        return 0;
    const std::string in = scratch("fuzz_open-").path("in.arch"),
                      out = scratch("fuzz_open-").path("out.arch");
    const bool packed = data[0] & 1;
    if (!(packed ? writePacked(in, data + 1, size - 1) : writeRaw(in, data + 1, size - 1)))
        return 0;

    DataLib first;
    if (first.open(DLString(in.c_str())) != 0)
        return 0;
    // What the attached files hold before the save.
    std::vector<std::pair<int, std::string>> before;
    for (int i = 0; i < first.getFileCount(); ++i) {
        const int id = first.getFileAt(i)->getId();
        int err = 0;
        const DLBuffer bytes = first.getFileData(id, &err);
        if (err == 0)
            before.emplace_back(id, std::string(reinterpret_cast<const char*>(bytes.getData()),
                                                static_cast<size_t>(bytes.getSize())));
    }
    std::remove(out.c_str());
    // The save's quick check never accepts what the full parse refuses.
    const DLGrowableBuffer written = first.buildDataXml();
    if (first.readsBackQuickly(written) && first.checkReadBackFully(written) != 0)
        __builtin_trap();
    const int saved = first.saveAs(DLString(out.c_str()));
    // The save may rightly refuse (a password it needs, attached-file bytes
    // the archive does not hold); it must never take what it cannot give back.
    if (saved == DL_ERR_XML_PARSE)
        __builtin_trap();
    if (saved != 0)
        return 0;

    DataLib second;
    if (second.open(DLString(out.c_str())) != 0)
        __builtin_trap(); // a save wrote an archive that does not open
    if (text(first.buildDataXml()) != text(second.buildDataXml()))
        __builtin_trap(); // it opened to other records
    for (const auto& [id, bytes] : before) {
        if (!second.lookupFile(id))
            continue; // a record nothing referred to is dropped by the save
        int err = 0;
        const DLBuffer now = second.getFileData(id, &err);
        if (err != 0 || std::string(reinterpret_cast<const char*>(now.getData()),
                                    static_cast<size_t>(now.getSize())) != bytes)
            __builtin_trap(); // attached-file bytes changed
    }
    return 0;
}
