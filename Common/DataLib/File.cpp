/*
 * Makes an attached-file record with no owner and the file kind.
 */
#include "File.h"

File::File() : DLObject(nullptr, KIND_FILE) {}

File::~File() = default;
