#include "platform/os/files/RegularFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace platform::fs {

int OpenRegularFile(int folder, const char* name, int flags, unsigned mode) {
  // Non-blocking, so that a FIFO answers at once; truncated only once it is known a file.
  const int fd = ::openat(folder, name, (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          static_cast<mode_t>(mode));
  if (fd < 0) {
    // A FIFO opened for writing with no reader, or a socket.
    if (errno == ENXIO) errno = EINVAL;
    return -1;
  }
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0) error = errno;
  else if (S_ISDIR(st.st_mode)) error = EISDIR;
  else if (!S_ISREG(st.st_mode)) error = EINVAL;
  else if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) error = errno;
  else if (const int status = ::fcntl(fd, F_GETFL);
           status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

bool ReadAndClose(int fd, std::size_t limit, std::string* bytes) {
  bytes->clear();
  char buffer[16384];
  bool ok = true;
  while (bytes->size() < limit) {
    const std::size_t want = std::min(sizeof(buffer), limit - bytes->size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

}  // namespace platform::fs
