/*
 * Finds the program's own executable through /proc/self/exe and converts it to the ANSI form the
 * program uses, unless a test has set an override, which is guarded by a mutex. OwnFolderUsable
 * tells on standard error why that conversion failed. GetModuleFileNameA copies the path whole or
 * not at all.
 */
#include "platform/os/process/Module.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DriveTable.h"

namespace platform {
namespace {

std::mutex g_override_mutex;
std::string* g_override = nullptr;

}  // namespace

void SetModuleFilePath(std::string path) {
  std::lock_guard<std::mutex> lock(g_override_mutex);
  delete g_override;
  // An empty path clears the override, so ModuleFilePath reads the real path again.
  g_override = path.empty() ? nullptr : new std::string(std::move(path));
}

std::string ModuleFilePath() {
  {
    std::lock_guard<std::mutex> lock(g_override_mutex);
    // Copied while the lock is held, so a concurrent SetModuleFilePath cannot free the string
    // mid-read.
    if (g_override != nullptr) return *g_override;
  }
  std::string path;
  const std::string system = ModuleSystemPath();
  if (system.empty() || !fs::FromSystemPathExactly(system, &path)) return std::string();
  return path;
}

std::string ModuleSystemPath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf));
  // readlink neither terminates nor reports truncation, so a result that fills the buffer counts
  // as too long. A result of 0 or a full buffer sets ENAMETOOLONG; -1 keeps readlink's errno.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(buf)) {
    if (n >= 0) errno = ENAMETOOLONG;
    return std::string();
  }
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string ModuleFileName() {
  std::string path = ModuleFilePath();
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool OwnFolderUsable(std::string* folder, std::string* name, std::string* unread) {
  if (!ModuleFilePath().empty()) return true;
  const std::string path = ModuleSystemPath();
  // Without /proc (a container or chroot that lacks it) the program cannot find its own file at
  // all: that, not a folder's name, is what stops it.
  if (path.empty()) {
    // Copied before printing, since fprintf may change errno.
    const std::string cause = std::strerror(errno);
    std::fprintf(stderr,
                 "%s cannot find its own file: /proc/self/exe cannot be read (%s); start it "
                 "where /proc is mounted\n",
                 program_invocation_short_name, cause.c_str());
    std::fflush(stderr);
    if (folder != nullptr) folder->clear();
    if (name != nullptr) *name = program_invocation_short_name;
    if (unread != nullptr) *unread = cause;
    return false;
  }
  const std::size_t slash = path.find_last_of('/');
  // Split after the last '/': "/tmp/x/prog" gives the folder "/tmp/x/" and the name "prog".
  const std::string own = path.substr(0, slash + 1);
  const std::string program = path.substr(slash + 1);
  std::fprintf(stderr,
               "%s cannot use the folder %s: the system's code page (GBK) cannot carry its name; "
               "move the program to another folder\n",
               program.c_str(), own.c_str());
  std::fflush(stderr);
  if (folder != nullptr) *folder = own;
  if (name != nullptr) *name = program;
  return false;
}

}  // namespace platform

DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size) {
  // Only the running program (null module) is known. A null or empty buffer gets nothing written
  // and no last error.
  if (module != nullptr || buffer == nullptr || size == 0) return 0;
  const std::string path = platform::ModuleFilePath();
  // A path that does not fit is not cut: the caller gets nothing and the reason.
  if (path.empty() || path.size() >= size) {
    buffer[0] = '\0';
    SetLastError(path.empty() ? ERROR_BAD_PATHNAME : ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}
