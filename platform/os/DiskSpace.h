#pragma once
// Free space of the volume holding a folder. A drive of the drive table with a fixed free
// space (tests) answers that space as free and caller-available.
#include "platform/os/WinTypes.h"

// Any count may be null. False when the folder's volume cannot be asked.
BOOL GetDiskFreeSpaceExA(const char* folder, unsigned long long* free_to_caller,
                         unsigned long long* total, unsigned long long* total_free);
