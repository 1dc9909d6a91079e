#include "platform/os/files/TempBeside.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

#include "platform/os/files/FileSystem.h"
#include "platform/os/files/RegularFile.h"

namespace platform::fs {
namespace {

constexpr std::size_t kRandomLength = 6;
constexpr int kAttempts = 100;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A temporary of the target by its name alone: the prefix, then the random part.
bool IsTemporaryOf(const char* entry, const std::string& prefix) {
  const std::size_t length = std::strlen(entry);
  if (length != prefix.size() + kRandomLength ||
      prefix.compare(0, prefix.size(), entry, prefix.size()) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < length; ++i)
    if (!IsLetter(entry[i])) return false;
  return true;
}

std::string RandomPart() {
  unsigned char bytes[kRandomLength];
  std::size_t got = 0;
  while (got < sizeof(bytes)) {
    const ssize_t n = ::getrandom(bytes + got, sizeof(bytes) - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
    else if (errno != EINTR) break;
  }
  std::string part(kRandomLength, 'A');
  for (std::size_t i = 0; i < got; ++i) part[i] = kLetters[bytes[i] % (sizeof(kLetters) - 1)];
  return part;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name still stands for the open file.
bool StillNamed(int folder, const std::string& name, int fd) {
  struct stat named, open;
  return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &open) == 0 && SameFile(named, open);
}

// A lock refused because the file system keeps none, not because someone holds it.
bool NoLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL; }

// Removes the temporary when nobody holds its lock: its writer has gone. One being written, one
// that is no regular file or cannot be looked at stays.
void RemoveIfAbandoned(int folder, const char* name) {
  // Only a regular file is ever opened: opening a device or a FIFO may do something.
  struct stat st;
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  const int fd = OpenRegularFile(folder, name, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(folder, name, fd))
    ::unlinkat(folder, name, 0);
  ::close(fd);
}

// Every abandoned temporary in the folder whose name is one of the prefixes and a random part;
// the folder's other entries are only compared by name.
void RemoveAbandoned(int folder, std::initializer_list<std::string> prefixes) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing))
    for (const std::string& prefix : prefixes)
      if (IsTemporaryOf(entry->d_name, prefix)) RemoveIfAbandoned(folder, entry->d_name);
  ::closedir(listing);
}

}  // namespace

void RemoveAbandonedTemporaries(int folder, const std::string& name) {
  const int error = errno;
  RemoveAbandoned(folder, {name + kFileTempSuffix, name + kStoreTempSuffix});
  errno = error;
}

void RemoveAbandonedTemporaries(int folder, const std::string& name, const char* suffix) {
  const int error = errno;
  RemoveAbandoned(folder, {name + suffix});
  errno = error;
}

bool IsTemporaryName(const std::string& entry, const std::string& name) {
  return IsTemporaryOf(entry.c_str(), name + kFileTempSuffix) ||
         IsTemporaryOf(entry.c_str(), name + kStoreTempSuffix);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool CopyAll(int from, int to) {
  for (;;) {
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  static constexpr std::size_t kBlock = 1 << 17;
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  for (;;) {
    const ssize_t n = ::read(from, buffer.get(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, std::string_view(buffer.get(), static_cast<std::size_t>(n)))) return false;
  }
}

TempBeside::TempBeside(int folder, std::string name, const char* suffix, std::string shown)
    : folder_(folder), name_(std::move(name)), suffix_(suffix), shown_(std::move(shown)) {
  const int error = errno;
  RemoveAbandoned(folder_, {name_ + suffix_});
  errno = error;
  if (!create()) return;
  writeFd_ = file_;
  if (FileFaultSet(FileFault::Write, shown_)) writeFd_ = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
}

TempBeside::~TempBeside() {
  const int error = errno;
  if (writeFd_ >= 0 && writeFd_ != file_) ::close(writeFd_);
  if (file_ >= 0) {
    // Removed while still locked: nobody else takes it for abandoned meanwhile.
    if (!committed_) ::unlinkat(folder_, temp_.c_str(), 0);
    ::close(file_);
  }
  errno = error;
}

bool TempBeside::create() {
  if (folder_ < 0) return false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temp_ = name_ + suffix_ + RandomPart();
    const int fd =
        ::openat(folder_, temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    // Another writer may have taken it for abandoned before the lock: then it is, or is about
    // to be, gone, and a new one is made.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || NoLocksHere(errno);
    if (locked && StillNamed(folder_, temp_, fd)) {
      file_ = fd;
      return true;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return false;
}

bool TempBeside::Commit(unsigned mode, const struct timespec* times, bool sync) {
  if (file_ < 0) return false;
  if (writeFd_ != file_) {
    errno = ENOSPC;  // never given to the stand-in device
    return false;
  }
  if (::fchmod(file_, static_cast<mode_t>(mode & 07777)) != 0) return false;
  if (times != nullptr && ::futimens(file_, times) != 0) return false;
  if (sync && ::fsync(file_) != 0) return false;
  // The writing descriptor is closed, so a failed close is seen; a second one keeps the lock
  // until the rename is done.
  const int held = ::fcntl(file_, F_DUPFD_CLOEXEC, 0);
  if (held < 0) return false;
  const int written = std::exchange(file_, held);
  writeFd_ = held;
  if (::close(written) != 0) return false;
  if (FileFaultSet(FileFault::Rename, shown_)) {
    errno = EACCES;
    return false;
  }
  if (::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

bool ReplaceThroughTemp(const std::string& path, const char* suffix,
                        const std::function<bool(int fd)>& write, unsigned mode,
                        const struct timespec* times, bool sync) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folderPath = slash == std::string::npos ? "."
                                 : slash == 0               ? "/"
                                                            : path.substr(0, slash);
  if (name.empty()) {
    errno = EISDIR;
    return false;
  }
  const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  bool replaced = false;
  {
    TempBeside temp(folder, name, suffix, path);
    replaced = temp.fd() >= 0 && write(temp.fd()) && temp.Commit(mode, times, sync);
  }
  const int error = errno;
  ::close(folder);
  errno = error;
  return replaced;
}

}  // namespace platform::fs
