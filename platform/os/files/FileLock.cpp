/*
 * Takes and drops an exclusive non-blocking flock on a file created when missing, keeping the
 * descriptor in fd_ for as long as the lock is held. TryLock always releases any lock held before,
 * and a failure leaves nothing held.
 */
#include "platform/os/files/FileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/os/files/FileSystem.h"
#include "platform/os/files/RegularFile.h"

namespace platform::fs {

bool FileLock::TryLock(const char* path) {
  Unlock();
  std::string system_path;
  if (path == nullptr || *path == '\0' || !ToSystemPath(path, &system_path)) {
    errno = ENOENT;
    return false;
  }
  const int fd =
      OpenRegularFile(AT_FDCWD, system_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  fd_ = fd;
  return true;
}

void FileLock::Unlock() {
  // Calling it again, or with nothing held, does nothing.
  if (fd_ < 0) return;
  ::close(fd_);  // releases the lock
  fd_ = -1;
}

}  // namespace platform::fs
