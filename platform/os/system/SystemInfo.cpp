/*
 * Thin wrappers over POSIX calls for kernel files, folder listings, the host name and the
 * processor count; each reports failure as an empty or false result, not as an error code.
 */
#include "platform/os/system/SystemInfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

bool ReadSystemFile(const std::string& path, std::string* text, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string bytes;
  char chunk[4096];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof(chunk));
    // An interrupted read is retried; any other read error fails the whole file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
    // Checked after each chunk, so a file of limit + 1 bytes fails; on any failure text is left
    // untouched.
    if (bytes.size() > limit) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (ok) *text = std::move(bytes);
  return ok;
}

std::vector<std::string> ListSystemFolder(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  // readdir gives no fixed order: sorting makes listings repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is held back, so a truncated name still ends in the zero the array starts with.
  if (::gethostname(name, sizeof(name) - 1) != 0) return std::string();
  return name;
}

int OnlineProcessorCount() {
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  // A failed or zero answer counts as one processor.
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace platform
