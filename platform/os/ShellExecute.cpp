/*
 * Handles only the "open" verb with no parameters, by starting the file as a process through
 * CreateProcessA. Any other verb, or any parameters, fails as having no association. hInstApp
 * carries the result as a pointer-sized code: kStarted on success, and 32 or below on failure.
 */
#include "platform/os/ShellExecute.h"

#include <cstdint>
#include <cstring>

#include "platform/os/LastError.h"
#include "platform/os/Process.h"

namespace {

constexpr std::uintptr_t kStarted = 33;
constexpr std::uintptr_t kNoAssociation = 31;  // SE_ERR_NOASSOC: nothing to do it with

HMODULE InstanceCode(std::uintptr_t code) { return reinterpret_cast<HMODULE>(code); }

}  // namespace

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared first, so a failed call never leaves an old process handle in the structure.
  info->hProcess = nullptr;
  const bool open = info->lpVerb == nullptr || info->lpVerb[0] == '\0' ||
                    std::strcmp(info->lpVerb, "open") == 0;
  if (!open || (info->lpParameters != nullptr && info->lpParameters[0] != '\0')) {
    info->hInstApp = InstanceCode(kNoAssociation);
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  STARTUPINFOA startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(info->lpFile, nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                      nullptr, info->lpDirectory, &startup, &process)) {
    const DWORD error = GetLastError();
    // An error above 32 would read as success in hInstApp, so such an error, or a zero one,
    // becomes ERROR_FILE_NOT_FOUND.
    info->hInstApp = InstanceCode(error != 0 && error <= 32 ? error : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  info->hInstApp = InstanceCode(kStarted);
  CloseHandle(process.hThread);  // the process's second reference; nothing uses it
  // With SEE_MASK_NOCLOSEPROCESS the caller owns the process handle and must close it with
  // CloseHandle.
  if ((info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0) {
    info->hProcess = process.hProcess;
  } else {
    CloseHandle(process.hProcess);
  }
  return TRUE;
}
