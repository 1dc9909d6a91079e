/*
 * Reads regular files whole or up to a limit through OpenRegularFile, replaces a file through a
 * TempBeside with the store suffix and an fsync, and holds a blocking flock on a file's folder for
 * a FolderLock's lifetime.
 */
#include "platform/os/files/WholeFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/files/RegularFile.h"
#include "platform/os/files/TempBeside.h"

namespace platform {
namespace {

mode_t ModeForNewFile() {
  // The umask can be read only by setting it, so it is set to 0 and restored at once; umask 022
  // gives 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string FolderOf(const std::string& filePath) {
  // "a/b" gives "a", "/b" gives "/", "b" gives ".".
  const std::size_t slash = filePath.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : filePath.substr(0, slash);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  return ReadFileUpTo(path, std::string::npos, bytes);
}

bool ReadFileUpTo(const std::string& path, std::size_t limit, std::string* bytes) {
  const int fd = fs::OpenRegularFile(AT_FDCWD, path.c_str(), O_RDONLY);
  return fd >= 0 && fs::ReadAndClose(fd, limit, bytes);
}

bool ReadStoreFile(const std::string& path, std::string* bytes, bool* existed) {
  *existed = ReadWholeFile(path, bytes);
  if (*existed) return true;
  bytes->clear();
  // Only a missing file counts as an empty store; any other failure answers false with errno as
  // the read left it.
  return errno == ENOENT;
}

bool ReplaceWholeFile(const std::string& path, std::string_view bytes) {
  struct stat st;
  // lstat does not follow a link, so a link or a missing file gets the new-file mode.
  const mode_t mode = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777)
                                                                             : ModeForNewFile();
  return fs::ReplaceThroughTemp(
      path, fs::kStoreTempSuffix, [bytes](int fd) { return fs::WriteAll(fd, bytes); }, mode,
      nullptr, true);
}

FolderLock::FolderLock(const std::string& filePath) {
  fd_ = ::open(FolderOf(filePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int result;
  do {
    // A signal that interrupts the wait does not end it.
    result = ::flock(fd_, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    errno = error;
  }
}

bool FolderLock::covers(const std::string& filePath) const {
  struct stat locked, folder;
  // Device and inode are compared, so the same folder reached by another name still counts.
  return fd_ >= 0 && ::fstat(fd_, &locked) == 0 &&
         ::stat(FolderOf(filePath).c_str(), &folder) == 0 && locked.st_dev == folder.st_dev &&
         locked.st_ino == folder.st_ino;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
