/*
 * Tells whether any process was started from a given file by comparing each process's /proc link
 * with the asked path put in the kernel's form. IsProgramFileRunning maps the path, lets
 * KernelForm resolve its folder, then reads numeric /proc entries through ProgramFileOf until one
 * matches or the folder ends.
 */
#include "platform/os/process/ProcessLookup.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/os/files/FileSystem.h"

namespace platform {
namespace {

// The kernel's form of a file path: its folder resolved, the name kept (the file itself may
// be gone while a process still runs from it). The lexical path when the folder is missing.
std::string KernelForm(const std::string& path) {
  // A path without a slash, or ending in one, has no name to keep apart and is returned as given.
  // Example: "/opt/app/run" splits into folder "/opt/app" and name "run"; "/run" has its slash at
  // 0, so its folder is "/".
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return path;
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return path;
  std::string out = resolved;
  // Keeps the root from doubling its slash: "/" and "run" give "/run".
  if (out != "/") out.push_back('/');
  return out + path.substr(slash + 1);
}

}  // namespace

std::string ProgramFileOf(int pid) {
  char link[64];
  std::snprintf(link, sizeof(link), "/proc/%d/exe", pid);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof(target) - 1);
  if (n <= 0) return std::string();
  // readlink writes no terminating zero, so the string takes exactly the n bytes read.
  std::string path(target, static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  // The path must be longer than the mark, so a target that is nothing but " (deleted)" stays
  // whole.
  if (path.size() > kDeleted.size() &&
      path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    path.resize(path.size() - kDeleted.size());
  return path;
}

bool IsProgramFileRunning(const char* path) {
  std::string mapped;
  if (path == nullptr || *path == '\0' || !fs::ToSystemPath(path, &mapped) || mapped[0] != '/')
    return false;
  const std::string wanted = KernelForm(mapped);
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool running = false;
  while (!running) {
    const dirent* entry = ::readdir(proc);
    if (entry == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Names such as "self" stop strtol before their end and are skipped; an empty or zero value
    // fails pid <= 0.
    if (*end != '\0' || pid <= 0) continue;
    running = ProgramFileOf(static_cast<int>(pid)) == wanted;
  }
  ::closedir(proc);
  return running;
}

}  // namespace platform
