#pragma once
// One attached-file record of an archive file as it was written or read: the
// values a File record takes from the archive file.
#include <cstdint>

struct DLArchiveRecord {
    int id = 0;
    int32_t storedSize = 0;
    int32_t plainSize = 0;
    uint32_t plainChecksum = 0;
    uint32_t storedChecksum = 0;
    uint8_t flag = 0;
    int64_t dataOffset = 0; // offset of the record's first chunk (its header offset + 135)
};
