#pragma once
// The Windows result codes the system's code tests for, and the thread's last error. The
// last error is the thread's errno, so a failed system call reports its own cause; the
// stand-ins set a Windows code where the system's code compares with one.
#include <string>

#include "platform/os/system/WinTypes.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BAD_LENGTH = 24;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

DWORD GetLastError();
void SetLastError(DWORD code);

namespace platform {

// The system's text for an error code, as ANSI text without a line end; empty for an unknown
// code.
std::string ErrorText(DWORD code);

}  // namespace platform
