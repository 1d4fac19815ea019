#pragma once
#include "DLString.h"

// One language file found in the language folder.
struct DLLanguageInfo {
    DLString name;
    DLString path;
};
