/*
 * One key and its text, held as two DLString values by DLStringMap.
 */
#pragma once
#include "DLString.h"

struct DLStringPair {
    DLString key;
    DLString text;
};
