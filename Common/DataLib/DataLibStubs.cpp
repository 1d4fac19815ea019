// Operations whose real bodies are not built yet. Each returns a clear
// failure. Whoever builds one deletes its stub here and adds the body to the
// source file named above it.
#include "DataLib.h"

// ---------------------------------------------------------- DataLibArchive.cpp
int DataLib::newArchive(bool, const DLString&, int, const DLString&) {
    return fail(DL_ERR_GENERAL);
}
int DataLib::open(const DLString&) {
    return fail(DL_ERR_GENERAL);
}
int DataLib::save(const DLString&, const DLString&) {
    return fail(DL_ERR_GENERAL);
}
int DataLib::saveCurrent() {
    return fail(DL_ERR_GENERAL);
}
int DataLib::saveAs(const DLString&) {
    return fail(DL_ERR_GENERAL);
}
int DataLib::validateItems() {
    return fail(DL_ERR_GENERAL);
}
int DataLib::validateItem(Item*) {
    return fail(DL_ERR_GENERAL);
}

// ------------------------------------------------------------ DataLibFiles.cpp
int DataLib::addFile(int, int, const DLString&, int) {
    return fail(DL_ERR_GENERAL);
}
int DataLib::addFileFromDisk(const DLString&, int* err) {
    if (err)
        *err = fail(DL_ERR_GENERAL);
    return 0;
}
DLBuffer DataLib::getFileData(int, int* err) {
    const int code = fail(DL_ERR_GENERAL);
    if (err)
        *err = code;
    return DLBuffer();
}
int DataLib::exportFile(int, const DLString&) {
    return fail(DL_ERR_GENERAL);
}
KitImage* DataLib::getFileAsImage(int, int* err) {
    const int code = fail(DL_ERR_GENERAL);
    if (err)
        *err = code;
    return nullptr;
}
int DataLib::checkFiles(bool) {
    return fail(DL_ERR_GENERAL);
}

