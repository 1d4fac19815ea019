#pragma once
#include "DLString.h"

// One forms file found in the forms folder.
struct DLFormsFileInfo {
    DLString displayName;
    DLString path;
};
