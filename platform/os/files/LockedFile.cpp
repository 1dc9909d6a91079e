#include "platform/os/files/LockedFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/files/FileSystem.h"
#include "platform/os/files/FolderHandle.h"

namespace platform::fs {
namespace {

// Each further try follows a change at the name made by someone else between two steps.
constexpr int kTries = 16;

}  // namespace

int LockedFile::openRegular(const FolderHandle& folder, const std::string& name) {
  FolderEntry at;
  if (!folder.Stat(name, &at)) {
    if (errno != ENOENT) return -1;
    const int fd = folder.openFile(name, O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST) errno = EAGAIN;
    return fd;
  }
  if (at.kind == EntryKind::Directory) {
    errno = EISDIR;
    return -1;
  }
  // Removed as it stands: unlink never follows a link, nor touches a hard link's other names.
  const auto removed = [&] {
    if (!folder.RemoveEntry(name) && errno != ENOENT) return -1;
    errno = EAGAIN;
    return -1;
  };
  if (at.kind != EntryKind::File) return removed();
  // Refused, never waited on, whatever was swapped in since the look; a mount point stays.
  const int fd = folder.openFile(name, O_RDWR, 0);
  if (fd < 0) {
    if (errno == ENOENT || errno == ELOOP || errno == EINVAL) errno = EAGAIN;
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_nlink == 1) return fd;
  ::close(fd);
  return removed();
}

bool LockedFile::TryOpen(const FolderHandle& folder, const std::string& name) {
  Close();
  for (int i = 0; i < kTries; ++i) {
    const int fd = openRegular(folder, name);
    if (fd < 0) {
      if (errno == EAGAIN) continue;
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    // Locked only once it is still the one regular file of that name: the holder before may
    // have removed it between the open and the lock.
    struct stat held;
    FolderEntry named;
    if (::fstat(fd, &held) == 0 && held.st_nlink == 1 && folder.Stat(name, &named) &&
        named.kind == EntryKind::File &&
        named.identity == EntryIdentity{static_cast<unsigned long long>(held.st_dev),
                                        static_cast<unsigned long long>(held.st_ino)}) {
      fd_ = fd;
      path_ = folder.SystemPath() + "/" + name;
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
