#pragma once
// The drives of the drive table as the system lists them, and the free space of the volume
// holding a folder. A drive with a fixed free space (tests) answers that space, and its own
// caller-available space when it has one.
#include "platform/os/paths/DriveTable.h"
#include "platform/os/system/WinTypes.h"

// Any count may be null. False when the folder's volume cannot be asked.
BOOL GetDiskFreeSpaceExA(const char* folder, unsigned long long* free_to_caller,
                         unsigned long long* total, unsigned long long* total_free);

// The drive roots in table order, each "X:\" with its zero, and one more zero at the end.
// Answers the characters written without the last zero; when the buffer is too small,
// nothing is written and the size it needs (with the last zero) is the answer.
DWORD GetLogicalDriveStringsA(DWORD bufferLength, char* buffer);
// The type of the drive of a root ("D:\" or "D:"), a shell folder's own drive ("U:\") being
// fixed; DRIVE_NO_ROOT_DIR for a drive neither knows or another path.
UINT GetDriveTypeA(const char* rootPath);
