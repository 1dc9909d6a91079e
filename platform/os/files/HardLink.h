#pragma once
// Second names and permission bits of files: what the launcher's self-update needs to keep
// its running executable as a backup without copying it, and to make the new one runnable.
#include "platform/os/system/WinTypes.h"

// Gives the existing file a second name. A link at the existing path is linked itself, never
// followed; an existing new name, a folder or another file system gives FALSE (errno set).
BOOL CreateHardLinkA(const char* fileName, const char* existingFileName, void* securityAttributes);

namespace platform::fs {

// Gives the regular file `to` the permission bits of the regular file `from`; false (errno
// set) when either is missing, a link or not a regular file.
bool CopyPermissionBits(const char* from, const char* to);

}  // namespace platform::fs
