// Feeds arbitrary bytes to the archive reader as an archive file: the header,
// the data block, the index of two attached files and the decoding of each
// (one plain, one enciphered). Every outcome must be a code or a content of
// exactly the recorded length.
#include "DLArchive.h"
#include "ScratchFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = scratch("fuzz_archive-").path("a.arch");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    DLArchiveSettings settings;
    settings.fileName = DLString(path.c_str());
    settings.storedPassword = DLString(u"k");
    DLArchive reader(settings);
    DLBuffer text;
    if (reader.open(settings.fileName, text) != 0)
        return 0;
    if (text.getSize() <= 0)
        __builtin_trap();
    const std::vector<int> ids = {600000001, 600000002};
    std::vector<DLArchiveRecord> records;
    if (reader.readFileIndex(ids, records) != 0)
        return 0;
    for (size_t i = 0; i < records.size(); ++i) {
        DLArchiveEntry e;
        e.id = records[i].id;
        e.state = 2;
        e.storedEncryption = static_cast<int>(i);
        e.encrypted = e.storedEncryption;
        e.plainSize = records[i].plainSize;
        e.storedSize = records[i].storedSize;
        e.plainChecksum = records[i].plainChecksum;
        e.storedChecksum = records[i].storedChecksum;
        e.dataOffset = records[i].dataOffset;
        int err = 0;
        DLBuffer content = reader.readFileData(e, err);
        if (err == 0 && content.getSize() != e.plainSize)
            __builtin_trap();
        // Exports decode the same way; a successful one ends in an fsync,
        // which would slow every run, so only the failing ones are repeated.
        if (err != 0 && reader.exportFile(e, DLString(scratch("fuzz_archive-").path("o.out").c_str())) == 0 &&
            err != 53)
            __builtin_trap();
    }
    std::remove(scratch("fuzz_archive-").path("o.out").c_str());
    return 0;
}
