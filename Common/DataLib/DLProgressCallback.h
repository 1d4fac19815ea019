#pragma once
#include "DLString.h"

// Called while an archive is written: (context, percent, name of the file
// being written); the result is ignored. Deciphering and enciphering items
// (unlocking, locking, a save, a password change) call it too, with the
// percent of the items done and an empty name.
typedef int (*DLProgressCallback)(void* context, int percent, DLString fileName);
