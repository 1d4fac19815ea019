#pragma once
#include "DLString.h"

// Called while an archive is written: (context, percent, name of the file
// being written); the result is ignored.
typedef int (*DLProgressCallback)(void* context, int percent, DLString fileName);
