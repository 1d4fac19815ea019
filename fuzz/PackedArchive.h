#pragma once
// Text packed as the data.xml of a well-formed archive file (no attached
// files): mutations of the text reach whatever reads it past the checksums.
#include "DLArchive.h"
#include "DataLib.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline bool writePacked(const std::string& path, const uint8_t* data, size_t size) {
    DataLib none;
    DLString p(path.c_str());
    DLArchive writer(DLArchive::settingsOf(none));
    DLGrowableBuffer xml;
    if (size > 0)
        xml.append(data, static_cast<int>(size));
    std::vector<DLArchiveRecord> written;
    return writer.setPath(p.getFolder(), p.getFileName()) == 0 && writer.createTempFile() == 0 &&
           writer.writeHead() == 0 && writer.writeData(xml) == 0 && writer.writeFiles({}, written) == 0 &&
           writer.commit() == 0;
}
