/*
 * Writes archive items below an opened output folder using calls relative to folder descriptors.
 * OutputFolder keeps a stack of open descriptors that matches the last folder path, so folderOf
 * reuses the shared leading folders and opens or makes only the rest through openChild. CreateFile
 * clears the item's place, creates the file exclusively and gives the OutputFile its own duplicate
 * of the folder descriptor. An OutputFile is filled with Write and kept only by Finish; destroying
 * it or assigning over it unfinished unlinks the file.
 */
#include "platform/archive/OutputFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/os/files/MountPoint.h"

namespace archive_kit {
namespace {

constexpr mode_t kFolderMode = 0755;

// Loops because pwrite may write fewer bytes than asked or be interrupted; a zero-byte write
// becomes EIO so the loop cannot spin forever.
bool WriteAll(int fd, const char* data, std::size_t size, std::int64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : folder_(other.folder_), name_(std::move(other.name_)), fd_(other.fd_), end_(other.end_) {
  // The moved-from object must not close or unlink anything in its destructor, so both of its
  // descriptors are marked as not held.
  other.folder_ = other.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // This object's own file goes first, unlinked if unfinished, before it takes over the other's.
    discard();
    folder_ = other.folder_;
    name_ = std::move(other.name_);
    fd_ = other.fd_;
    end_ = other.end_;
    other.folder_ = other.fd_ = -1;
  }
  return *this;
}

bool OutputFile::Write(const void* data, std::size_t size, std::int64_t offset) {
  if (!WriteAll(fd_, static_cast<const char*>(data), size, offset)) return false;
  // end_ tracks the highest byte written, not the last: pieces at 0..100 and then 50..60 leave
  // end_ at 100.
  if (offset + static_cast<std::int64_t>(size) > end_)
    end_ = offset + static_cast<std::int64_t>(size);
  return true;
}

bool OutputFile::Finish(std::int64_t length, bool executable, const std::timespec* modified) {
  // A length below the written data is raised so Finish never cuts data off; a larger one extends
  // the file, leaving a hole at its end.
  if (length < end_) length = end_;
  bool ok = ::ftruncate(fd_, length) == 0 && ::fchmod(fd_, executable ? 0755 : 0644) == 0;
  if (ok && modified != nullptr) {
    // UTIME_OMIT keeps the access time, so only the modification time is set.
    const struct timespec times[2] = {{0, UTIME_OMIT}, *modified};
    ok = ::futimens(fd_, times) == 0;
  }
  // fd_ is cleared before close so discard never closes it a second time, even when close fails.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    // errno is saved across unlinkat so the caller still sees why the failing step failed.
    const int saved = errno;
    ::unlinkat(folder_, name_.c_str(), 0);
    errno = saved;
  }
  ::close(folder_);
  folder_ = -1;
  return ok;
}

void OutputFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlinkat(folder_, name_.c_str(), 0);
    fd_ = -1;
  }
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

OutputFolder::~OutputFolder() {
  // Closes every kept folder descriptor, then the root they were opened from.
  closeFrom(0);
  if (root_ >= 0) ::close(root_);
}

bool OutputFolder::Open(const char* path) {
  root_ = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_ < 0) error_ = std::string(path) + ": " + std::strerror(errno);
  return root_ >= 0;
}

bool OutputFolder::MakeFolder(const NameParts& parts) {
  // fail only sets the message and yields false, so this is true on success and false with Error()
  // filled otherwise; empty parts name the root itself.
  return folderOf(parts, parts.size()) >= 0 || fail(parts, "folder");
}

OutputFile OutputFolder::CreateFile(const NameParts& parts) {
  // parts must hold at least one name, since size() - 1 and back() take the last part as the file.
  const int folder = folderOf(parts, parts.size() - 1);
  const std::string& name = parts.back();
  if (folder < 0 || !clear(folder, name)) {
    fail(parts, "file");
    return {};
  }
  // O_EXCL with O_NOFOLLOW fails rather than open anything that appeared at the name after clear.
  const int fd =
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    fail(parts, "file");
    return {};
  }
  // The file needs its own descriptor because the folder stack closes this one as soon as an item
  // in another folder comes.
  const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    ::close(fd);
    ::unlinkat(folder, name.c_str(), 0);
    fail(parts, "file");
    return {};
  }
  return OutputFile(own, name, fd);
}

int OutputFolder::folderOf(const NameParts& parts, std::size_t count) {
  std::size_t same = 0;
  while (same < count && same < openParts_.size() && openParts_[same] == parts[same]) ++same;
  closeFrom(same);
  for (std::size_t i = same; i < count; ++i) {
    const int parent = i == 0 ? root_ : openFds_[i - 1];
    const int fd = openChild(parent, parts[i]);
    if (fd < 0) return -1;
    openParts_.push_back(parts[i]);
    openFds_.push_back(fd);
  }
  return count == 0 ? root_ : openFds_[count - 1];
}

int OutputFolder::openChild(int parent, const std::string& name) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent, name.c_str(), flags);
  if (fd < 0) {
    // A link or file in the folder's place is removed (never followed) and the folder made.
    if (errno != ENOENT && !(errno == ENOTDIR || errno == ELOOP)) return -1;
    if (errno != ENOENT && ::unlinkat(parent, name.c_str(), 0) != 0) return -1;
    // EEXIST is accepted because the folder may appear between the calls; the following openat
    // with O_NOFOLLOW still insists on a real folder.
    if (::mkdirat(parent, name.c_str(), kFolderMode) != 0 && errno != EEXIST) return -1;
    fd = ::openat(parent, name.c_str(), flags);
    if (fd < 0) return -1;
  }
  // A mount point holds someone else's folder: nothing is written into it.
  if (!platform::fs::OnAnotherMount(parent, fd)) return fd;
  ::close(fd);
  // EXDEV gives the message built by fail a reason.
  errno = EXDEV;
  return -1;
}

bool OutputFolder::clear(int folder, const std::string& name) {
  // An absent name counts as cleared.
  if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  // Only a folder refuses unlink; an empty one gives way, one with content stays.
  return (errno == EISDIR || errno == EPERM) && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
}

bool OutputFolder::fail(const NameParts& parts, const char* what) {
  error_ =
      "cannot write " + std::string(what) + " " + JoinParts(parts) + ": " + std::strerror(errno);
  return false;
}

// Descriptors and their names are popped together, so openParts_ and openFds_ always have the same
// length.
void OutputFolder::closeFrom(std::size_t depth) {
  while (openFds_.size() > depth) {
    ::close(openFds_.back());
    openFds_.pop_back();
    openParts_.pop_back();
  }
}

}  // namespace archive_kit
