#pragma once
// Description of one attached file. The content lives on disk (state 1) or in
// the archive file (state 2); the archive operations, the archive reader and
// writer and the data.xml layer read and write the members directly.
#include "DLObject.h"

#include <cstdint>

class DLXmlWriter;

class File : public DLObject {
public:
    static constexpr int STATE_NEW = 1;
    static constexpr int STATE_STORED = 2;
    static constexpr int STATE_DELETED = 3;
    static constexpr int TYPE_PICTURE = 5;
    static constexpr int TYPE_OTHER = 6;

    File();
    ~File() override;

    // data.xml element (written by the XML layer: FileXml.cpp).
    int writeXml(DLXmlWriter* writer);

    DLString originalName; // full path of the disk file the content came from
    int32_t state = 0;
    int32_t type = 0;
    int32_t encrypted = 0;
    int32_t itemID = 0;
    int32_t itemFieldID = 0;
    int32_t plainSize = 0;
    int32_t storedSize = 0;
    int32_t dateCreated = 0; // when attached (the inherited dates are unused)
    int32_t storedEncryption = 0;
    uint32_t storedChecksum = 0;
    uint32_t plainChecksum = 0;
    uint8_t flag = 0;
    int64_t dataOffset = 0; // archives can outgrow 2 GiB, so file offsets are 64-bit
    // The last DataLib::checkFilesReadable found the stored bytes damaged.
    bool unreadable = false;
};
