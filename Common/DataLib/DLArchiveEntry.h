#pragma once
// What the archive writer and the decoding operations of DLArchive need to
// know about one attached file: a copy of the values of its File record, so
// that the archive never changes a record itself (see DLArchive.h).
#include "DLString.h"

#include <cstdint>

struct DLArchiveEntry {
    int id = 0;
    int state = 0;            // 1 content in the disk file originalName, 2 stored in the archive, 3 deleted
    int encrypted = 0;        // how the content is to be written: 0 plain, 1 or 2 enciphered
    int storedEncryption = 0; // how the stored chunks are enciphered: 0 plain, 1 or 2 enciphered
    int32_t plainSize = 0;    // content length (for state 1: the disk file's length when it was added)
    int32_t storedSize = 0;   // length of the stored chunk area
    uint32_t plainChecksum = 0;
    uint32_t storedChecksum = 0;
    int64_t dataOffset = 0; // offset of the first stored chunk in the archive file (0: none)
    DLString name;          // shown by the progress callback
    DLString originalName;  // the disk file of a new attachment
};
