#include "platform/os/files/LockedFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/files/FileSystem.h"

namespace platform::fs {
namespace {

// Each further try follows a change at the path made by someone else between two steps.
constexpr int kTries = 16;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file at the path, open for reading and writing, or -1: errno EAGAIN when the path changed
// meanwhile and the caller should look again.
int OpenRegular(const std::string& path) {
  struct stat at;
  if (::lstat(path.c_str(), &at) != 0) {
    if (errno != ENOENT) return -1;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) errno = EAGAIN;
    return fd;
  }
  if (S_ISDIR(at.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  if (!S_ISREG(at.st_mode) || at.st_nlink != 1) {
    // Removed as it stands: unlink never follows a link, nor touches a hard link's other names.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    errno = EAGAIN;
    return -1;
  }
  // Non-blocking: a FIFO swapped in since the look is refused below rather than waited on.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ELOOP)) errno = EAGAIN;
  return fd;
}

}  // namespace

bool LockedFile::TryOpen(const char* path) {
  Close();
  std::string system_path;
  if (path == nullptr || *path == '\0' || !ToSystemPath(path, &system_path)) {
    errno = ENOENT;
    return false;
  }
  for (int i = 0; i < kTries; ++i) {
    const int fd = OpenRegular(system_path);
    if (fd < 0) {
      if (errno == EAGAIN) continue;
      return false;
    }
    struct stat held;
    struct stat named;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    // Locked only once it is still the one regular file of that name: the holder before may
    // have removed it between the open and the lock.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1 &&
        ::lstat(system_path.c_str(), &named) == 0 && SameFile(held, named)) {
      fd_ = fd;
      path_ = std::move(system_path);
      return true;
    }
    ::close(fd);
  }
  errno = EAGAIN;
  return false;
}

void LockedFile::Close() {
  if (fd_ < 0) return;
  ::close(fd_);  // releases the lock
  fd_ = -1;
  path_.clear();
}

bool LockedFile::ReadAll(std::size_t limit, std::string* bytes) const {
  bytes->clear();
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    if (fd_ < 0) errno = EBADF;
    return false;
  }
  if (static_cast<unsigned long long>(st.st_size) > limit) {
    errno = EFBIG;
    return false;
  }
  bytes->resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n =
        ::pread(fd_, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // cut short meanwhile
    done += static_cast<std::size_t>(n);
  }
  bytes->resize(done);
  return true;
}

bool LockedFile::writable() const {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (FileFaultSet(FileFault::Write, path_)) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

bool LockedFile::WriteAt(long long offset, std::string_view bytes) const {
  if (!writable()) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool LockedFile::Truncate(long long length) const {
  if (!writable()) return false;
  return ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

}  // namespace platform::fs
