#pragma once
// The values of the open archive that DLArchive reads: where the current
// archive file is, the passwords, the re-encoding flags and the progress
// callback. DataLib fills one from its members for each save, open or decode.
#include "DLProgressCallback.h"
#include "DLString.h"

struct DLArchiveSettings {
    DLString folder;         // the archive file now on disk (read for stored attachments)
    DLString fileName;       // joined as DLArchive::joinPath(folder, fileName)
    DLString password;       // the current password ("" when none is held)
    DLString newPassword;    // a changed password kept for the writer
    DLString storedPassword; // the password the archive file on disk was enciphered with
    bool passwordChanged = false;
    bool filesNeedReencoding = false;
    bool neverSaved = false;
    DLProgressCallback progressCallback = nullptr;
    void* progressContext = nullptr;
};
