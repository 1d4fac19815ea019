#pragma once
// The values of the open archive that DLArchive reads: where the current
// archive file is, the passwords, the re-encoding flags and the progress
// callback. DataLib fills one from its members for each save, open or decode.
#include "DLProgressCallback.h"
#include "DLString.h"

struct DLArchiveSettings {
    DLString folder;   // the archive file's path (stored attachments are read from it
    DLString fileName; // when archiveFd is -1), joined as DLArchive::joinPath(folder, fileName)
    // The library's descriptor of its archive file as it was opened or last
    // saved (not owned): stored attachments are read through it, whatever
    // another program has since done to the file's name. -1 for none.
    int archiveFd = -1;
    DLString password;       // the current password ("" when none is held)
    DLString newPassword;    // a changed password kept for the writer
    DLString storedPassword; // the password the archive file on disk was enciphered with
    bool passwordChanged = false;
    bool filesNeedReencoding = false;
    bool neverSaved = false;
    DLProgressCallback progressCallback = nullptr;
    void* progressContext = nullptr;
};
