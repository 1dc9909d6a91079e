/*
 * Gives files second names and copies permission bits between them, working on kernel paths mapped
 * from ANSI ones. Map reports a null, empty or unmappable path as ENOENT. CreateHardLinkA asks the
 * test fault hook about the new name before calling linkat. CopyPermissionBits opens both files as
 * regular files without following links, then sets the target's bits through its descriptor.
 */
#include "platform/os/files/HardLink.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/os/files/FileSystem.h"
#include "platform/os/files/RegularFile.h"

namespace {

bool Map(const char* path, std::string* system_path) {
  if (path == nullptr || *path == '\0' || !platform::fs::ToSystemPath(path, system_path)) {
    errno = ENOENT;
    return false;
  }
  return true;
}

// A descriptor of the regular file at the path, opened without following a link; -1 else.
int OpenRegular(const std::string& system_path, struct stat* st) {
  const int fd =
      platform::fs::OpenRegularFile(AT_FDCWD, system_path.c_str(), O_RDONLY | O_NOFOLLOW);
  // Returns the descriptor once fstat has filled st; a failed open returns -1 at once, while a
  // failed fstat closes the descriptor and keeps fstat's errno.
  if (fd < 0 || ::fstat(fd, st) == 0) return fd;
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace

BOOL CreateHardLinkA(const char* fileName, const char* existingFileName, void* securityAttributes) {
  std::string target, existing;
  if (!Map(fileName, &target) || !Map(existingFileName, &existing)) return FALSE;
  if (platform::fs::FileFaultSet(platform::fs::FileFault::Link, target)) {
    errno = EPERM;
    return FALSE;
  }
  // linkat with flags 0 does not follow a link at the existing path, so the link itself gets the
  // second name.
  return ::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, target.c_str(), 0) == 0 ? TRUE : FALSE;
}

namespace platform::fs {

bool CopyPermissionBits(const char* from, const char* to) {
  std::string source, target;
  if (!Map(from, &source) || !Map(to, &target)) return false;
  struct stat source_stat {};
  struct stat target_stat {};
  // The source is opened only to prove it is a regular file, not reached through a link, and to
  // read its mode; it is closed right away.
  const int source_fd = OpenRegular(source, &source_stat);
  if (source_fd < 0) return false;
  ::close(source_fd);
  const int target_fd = OpenRegular(target, &target_stat);
  if (target_fd < 0) return false;
  // fchmod acts on the descriptor that was checked, not on whatever stands at the path later;
  // masking with 07777 keeps the permission, setuid, setgid and sticky bits, so 0100755 gives
  // 0755.
  const bool done = ::fchmod(target_fd, source_stat.st_mode & 07777) == 0;
  const int error = errno;
  ::close(target_fd);
  errno = error;
  return done;
}

}  // namespace platform::fs
