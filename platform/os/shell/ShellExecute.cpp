/*
 * Starts a program for ShellExecuteExA through StartProgram, after refusing any verb but open and
 * any lpParameters text, and after adding execute bits wherever the program has read bits.
 * Arguments come from the lpArguments list, each converted from ANSI to UTF-8. The outcome lands
 * in hInstApp: 33 when started, otherwise an error code no greater than 32.
 */
#include "platform/os/shell/ShellExecute.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/files/RegularFile.h"
#include "platform/os/process/Process.h"
#include "platform/os/system/LastError.h"
#include "platform/os/text/CodePage.h"

namespace {

// Any hInstApp above 32 means started; 33 is the smallest such value.
constexpr std::uintptr_t kStarted = 33;
constexpr std::uintptr_t kNoAssociation = 31;  // SE_ERR_NOASSOC: nothing to do it with

HMODULE InstanceCode(std::uintptr_t code) { return reinterpret_cast<HMODULE>(code); }

// Whoever may read the program may run it, as on Windows. Only a regular file is changed,
// never through a link.
void AllowExecution(const char* program) {
  std::string path;
  if (!platform::fs::ToSystemPath(program, &path)) return;
  const int fd = platform::fs::OpenRegularFile(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    // Only the permission bits are kept, without the file type. Example: 0640 becomes 0750; fchmod
    // runs only when a bit was added.
    mode_t mode = st.st_mode & 07777;
    if (mode & S_IRUSR) mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    if (mode != (st.st_mode & 07777)) ::fchmod(fd, mode);
  }
  ::close(fd);
}

}  // namespace

namespace platform {

BOOL ShellExecuteInheriting(SHELLEXECUTEINFOA* info, const InheritedDescriptor* inherited) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared first, so a failing call never leaves an old handle in the record.
  info->hProcess = nullptr;
  const bool open =
      info->lpVerb == nullptr || info->lpVerb[0] == '\0' || std::strcmp(info->lpVerb, "open") == 0;
  if (!open || (info->lpParameters != nullptr && info->lpParameters[0] != '\0')) {
    info->hInstApp = InstanceCode(kNoAssociation);
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::vector<std::string> arguments;
  for (const char* const* a = info->lpArguments; a != nullptr && *a != nullptr; ++a)
    arguments.push_back(platform::AnsiToUtf8(*a));
  // Done before starting so that a program without execute bits can run; any failure here is
  // ignored.
  if (info->lpFile != nullptr) AllowExecution(info->lpFile);
  const char* folder =
      info->lpDirectory != nullptr && info->lpDirectory[0] != '\0' ? info->lpDirectory : nullptr;
  HANDLE process = nullptr;
  // A process handle is asked for only with SEE_MASK_NOCLOSEPROCESS; otherwise none is kept.
  if (!platform::StartProgram(info->lpFile, arguments, folder,
                              (info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0 ? &process : nullptr,
                              inherited)) {
    const DWORD error = GetLastError();
    // A last error from 1 to 32 is passed on as the code; 0 or a larger one becomes
    // ERROR_FILE_NOT_FOUND, so the code stays at or below 32 and reads as a failure.
    info->hInstApp = InstanceCode(error != 0 && error <= 32 ? error : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  info->hInstApp = InstanceCode(kStarted);
  info->hProcess = process;
  return TRUE;
}

}  // namespace platform

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  return platform::ShellExecuteInheriting(info, nullptr);
}
