#pragma once
// The thread's last error. It is the thread's errno, so a failed system call reports its own
// cause.
#include <string>

#include "platform/os/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD code);

namespace platform {

// The system's text for an error code, as ANSI text without a line end; empty for an unknown
// code.
std::string ErrorText(DWORD code);

}  // namespace platform
