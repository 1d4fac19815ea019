#pragma once
#include "DLString.h"

struct DLErrorRecord {
    int code = 0;
    DLString description;
    DLString file;
    int line = 0;
};
