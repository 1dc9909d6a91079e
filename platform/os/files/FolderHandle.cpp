/*
 * Each FolderHandle owns one open folder descriptor (fd_) and the kernel path it was reached by
 * (path_). Every operation on an entry goes through openat, fstatat, mkdirat, unlinkat or
 * renameat2 relative to that descriptor, so a name is never looked up from the root again. Every
 * name a caller passes goes through PlainName first, so no operation reaches outside the held
 * folder. path_ only builds childPath strings for the fault hook and for messages. Whole-file
 * writes go through TempBeside and are committed only after every byte has been written.
 */
#include "platform/os/files/FolderHandle.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/os/files/FileSystem.h"
#include "platform/os/files/MountPoint.h"
#include "platform/os/files/RegularFile.h"
#include "platform/os/files/TempBeside.h"
#include "platform/os/paths/DrivePath.h"
#include "platform/os/paths/ResolvedFolder.h"

namespace platform::fs {
namespace {

// O_DIRECTORY refuses anything that is not a folder, and O_NOFOLLOW refuses a link in the last
// place (ELOOP), so a descriptor opened with these flags is always a real folder;
// OpenFollowingLinks alone leaves O_NOFOLLOW out.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Sorts a mode that was read without following links into the four kinds; a FIFO, socket or device
// node becomes Other.
EntryKind KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

// Device and inode together name one file on the system, so two entries with equal pairs are the
// same file.
EntryIdentity IdentityOf(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

// One entry as lstat sees it, with its mount; name "" asks for the folder itself.
bool StatEntry(int folder, const char* name, mode_t* mode, EntryIdentity* identity,
               unsigned long long* mount) {
  // Uses statx because StatWithMount also reports the mount; the device comes back as major and
  // minor numbers, and makedev joins them so the result compares equal with st_dev as IdentityOf
  // reads it from stat or fstat.
  struct statx st;
  if (!StatWithMount(folder, name, &st, mount)) return false;
  *mode = st.stx_mode;
  *identity = {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
  return true;
}

// A name that stays inside the folder: one component, never "." or "..".
bool PlainName(const std::string& name) {
  // Rejects a name that could leave the folder or be cut short: ".." climbs out, a '/' adds
  // components, and an embedded NUL would make "a\0b" act on "a".
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  return true;
}

}  // namespace

// lstat gives a link's own device and inode, not its target's; an empty or unmappable path reports
// ENOENT, as a missing file would.
bool GetEntryIdentity(const char* path, EntryIdentity* identity) {
  std::string system;
  struct stat st;
  if (path == nullptr || *path == '\0' || !ToSystemPath(path, &system)) {
    errno = ENOENT;
    return false;
  }
  if (::lstat(system.c_str(), &st) != 0) return false;
  *identity = IdentityOf(st);
  return true;
}

bool IsWriterTemporary(const std::string& entry, const std::string& name) {
  return IsTemporaryName(entry, name);
}

bool ResolveFolderLink(const char* path, std::string* resolved, ShownPathError* error) {
  if (error != nullptr) *error = ShownPathError::None;
  std::string system;
  if (path == nullptr || *path == '\0' || !ToSystemPath(path, &system)) {
    errno = ENOENT;
    return false;
  }
  while (system.size() > 1 && system.back() == '/') system.pop_back();
  // The path comes canonical: only a link, at its end or on the way, resolves it elsewhere.
  const std::string real = ResolvedFolder(system);
  // A link to a file names no folder, nor does a path through one: the caller is told so at
  // the link itself.
  struct stat st;
  // errno from a failed stat is read on the next line, so nothing may run between the two.
  const bool found = ::stat(real.c_str(), &st) == 0;
  // Refuses in three cases: the resolved path equals the trimmed one, so no link led elsewhere;
  // the target exists but is not a folder; or the target is missing with ENOTDIR, because a link
  // to a file stood on the way. For example, "/data/game" linked to the folder "/mnt/d/game"
  // passes here.
  if (real == system || (found ? !S_ISDIR(st.st_mode) : errno == ENOTDIR)) {
    errno = EINVAL;
    return false;
  }
  // Where it leads is the folder the caller would hold: one it cannot hold is named, never
  // passed over for the link's own path.
  if (const ShownPathError why = ToDrivePath(real, resolved); why != ShownPathError::None) {
    // The reason is stored first, then *resolved is overwritten with the shown form, so the caller
    // gets both.
    if (error != nullptr) *error = why;
    *resolved = ToShownSystemPath(real);
    errno = EINVAL;
    return false;
  }
  return true;
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// The moved-from handle gets -1, so its destructor closes nothing and the descriptor keeps a
// single owner.
FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  // Without this guard a self-move would close its own descriptor and then keep the closed number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool FolderHandle::Open(const char* path) {
  std::string system;
  if (path == nullptr || *path == '\0' || !ToSystemPath(path, &system)) {
    errno = ENOENT;
    return false;
  }
  return OpenSystemPath(std::move(system));
}

bool FolderHandle::OpenSystemPath(std::string path) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  // A trailing '/' would make the kernel follow a link standing for the folder.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const int fd = ::open(path.c_str(), kFolderFlags);
  if (fd < 0) return false;
  // The old descriptor is closed only after the new one opened, so a failed open leaves the handle
  // holding its previous folder.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = std::move(path);
  return true;
}

bool FolderHandle::OpenFollowingLinks(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  // Without O_NOFOLLOW, links both on the way and at the end are followed; path_ keeps the given
  // path, not where the links lead.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = path;
  return true;
}

bool FolderHandle::OpenChild(const std::string& name, FolderHandle* child) const {
  if (!PlainName(name)) return false;
  const int fd = ::openat(fd_, name.c_str(), kFolderFlags);
  if (fd < 0) return false;
  // Only the opened descriptor can tell which mount it reached, so the check comes after openat; a
  // folder on another mount is closed again and reported as EXDEV.
  if (OnAnotherMount(fd_, fd)) {
    ::close(fd);
    errno = EXDEV;
    return false;
  }
  // As in OpenSystemPath, the child's earlier folder is released only after the new open
  // succeeded.
  if (child->fd_ >= 0) ::close(child->fd_);
  child->fd_ = fd;
  child->path_ = childPath(name);
  return true;
}

bool FolderHandle::Reopen(FolderHandle* copy) const {
  // Opening "." relative to the held descriptor reaches the very same folder even if its path was
  // renamed meanwhile; path_ is copied as it is.
  const int fd = ::openat(fd_, ".", kFolderFlags);
  if (fd < 0) return false;
  if (copy->fd_ >= 0) ::close(copy->fd_);
  copy->fd_ = fd;
  copy->path_ = path_;
  return true;
}

// Builds the /proc/self/fd name of the descriptor, which the kernel resolves to the held folder;
// fd 7 gives "/proc/self/fd/7".
std::string FolderHandle::HeldPath() const { return "/proc/self/fd/" + std::to_string(fd_); }

bool FolderHandle::MakeChild(const std::string& name, unsigned mode, FolderHandle* child) const {
  if (!PlainName(name)) return false;
  // EEXIST is let through so that an existing folder is simply opened; if a file or link stands at
  // the name, OpenChild refuses it.
  if (::mkdirat(fd_, name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  return OpenChild(name, child);
}

EntryIdentity FolderHandle::Identity() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
  return IdentityOf(st);
}

unsigned long long FolderHandle::MountId() const {
  mode_t mode = 0;
  EntryIdentity identity;
  unsigned long long mount = 0;
  // An empty name makes StatEntry look at the folder itself through its descriptor.
  if (fd_ < 0 || !StatEntry(fd_, "", &mode, &identity, &mount)) return 0;
  return mount;
}

std::string FolderHandle::childPath(const std::string& name) const {
  // Avoids a doubled slash: "/" with "x" gives "/x", while "/a" with "x" gives "/a/x".
  return path_ == "/" ? "/" + name : path_ + "/" + name;
}

bool FolderHandle::List(std::vector<FolderEntry>* entries) const {
  entries->clear();
  // A descriptor of its own: reading moves the position, which the held one must keep.
  const int fd = ::openat(fd_, ".", kFolderFlags);
  if (fd < 0) return false;
  // Once fdopendir succeeds, the stream owns fd, so only this failure path closes it, keeping
  // fdopendir's errno across the close.
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  // readdir returns null both at the end and on an error, and only errno tells them apart, so
  // errno is cleared before the loop and again after every entry.
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    FolderEntry found;
    mode_t mode = 0;
    if (!StatEntry(fd_, entry->d_name, &mode, &found.identity, &found.mount)) {
      errno = 0;
      continue;  // gone meanwhile
    }
    found.name = entry->d_name;
    found.kind = KindOf(mode);
    entries->push_back(std::move(found));
    errno = 0;
  }
  const int error = errno;
  ::closedir(stream);
  errno = error;
  return error == 0;
}

bool FolderHandle::Stat(const std::string& name, FolderEntry* entry) const {
  mode_t mode = 0;
  FolderEntry found;
  if (!PlainName(name) || !StatEntry(fd_, name.c_str(), &mode, &found.identity, &found.mount))
    return false;
  found.name = name;
  found.kind = KindOf(mode);
  *entry = std::move(found);
  return true;
}

bool FolderHandle::RemoveEntry(const std::string& name) const {
  struct stat st;
  // fstatat with AT_SYMLINK_NOFOLLOW looks at the entry itself; a folder, or a name the test fault
  // hook fails, is reported as EACCES.
  if (!PlainName(name) || ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISDIR(st.st_mode) || FileFaultSet(FileFault::Delete, childPath(name))) {
    errno = EACCES;
    return false;
  }
  // With flags 0, unlinkat acts like unlink and never removes a folder, even if one was swapped in
  // after the check above.
  return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool FolderHandle::RemoveEmptyFolder(const std::string& name) const {
  if (!PlainName(name)) return false;
  if (FileFaultSet(FileFault::Delete, childPath(name))) {
    errno = EACCES;
    return false;
  }
  // AT_REMOVEDIR makes unlinkat act like rmdir: a folder that still holds entries, or anything
  // that is not a folder, is refused by the kernel.
  return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

void FolderHandle::RemoveAbandonedTemporaries(const std::string& name, const char* suffix) const {
  // errno is saved and restored, so a caller cleaning up after a failure still reports the first
  // error.
  const int error = errno;
  if (fd_ >= 0 && PlainName(name)) {
    if (suffix != nullptr) fs::RemoveAbandonedTemporaries(fd_, name, suffix);
    else fs::RemoveAbandonedTemporaries(fd_, name);
  }
  errno = error;
}

bool FolderHandle::WriteFileIn(const std::string& name, std::string_view bytes,
                               unsigned mode) const {
  if (!PlainName(name)) return false;
  TempBeside temp(fd_, name, kFileTempSuffix, childPath(name));
  // Each step short-circuits: if no temporary was made, a write fell short, or the commit failed,
  // the result is false.
  return temp.fd() >= 0 && WriteAll(temp.fd(), bytes) && temp.Commit(mode, nullptr, false);
}

bool FolderHandle::CopyFileIn(const char* from, const std::string& name) const {
  std::string source;
  if (from == nullptr || !ToSystemPath(from, &source)) {
    errno = ENOENT;
    return false;
  }
  if (!PlainName(name)) return false;
  // The source is opened relative to the current directory as a regular file only, so a FIFO is
  // not read.
  const int fd = OpenRegularFile(AT_FDCWD, source.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  bool copied = ::fstat(fd, &st) == 0;
  if (copied) {
    TempBeside temp(fd_, name, kFileTempSuffix, childPath(name));
    // The source's access and modification times go to Commit together with its mode, so the copy
    // keeps them.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    copied = temp.fd() >= 0 && CopyAll(fd, temp.fd()) && temp.Commit(st.st_mode, times, false);
  }
  const int error = errno;
  ::close(fd);
  errno = error;
  return copied;
}

int FolderHandle::openFile(const std::string& name, int flags, unsigned mode) const {
  if (!PlainName(name)) return -1;
  // O_TRUNC is held back so that nothing is emptied before it is known to be a regular file on
  // this mount; O_NOFOLLOW refuses a link at the name.
  const int fd = OpenRegularFile(fd_, name.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW, mode);
  if (fd < 0) return -1;
  int error = 0;
  // The mount check comes first, so a file on another mount is closed without being touched; only
  // then does ftruncate apply the requested truncation.
  if (OnAnotherMount(fd_, fd)) error = EXDEV;
  else if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) error = errno;
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

std::FILE* FolderHandle::CreateFileIn(const std::string& name) const {
  int fd = openFile(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return nullptr;
  // Under the Write fault, the real file stays created, but the stream writes to /dev/full, where
  // every write fails with ENOSPC.
  if (FileFaultSet(FileFault::Write, childPath(name))) {
    ::close(fd);
    fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  // If fdopen fails, the descriptor still belongs to this function, so it is closed here.
  if (file == nullptr) ::close(fd);
  return file;
}

bool FolderHandle::ReadFileIn(const std::string& name, std::size_t limit,
                              std::string* bytes) const {
  const int fd = openFile(name, O_RDONLY, 0);
  return fd >= 0 && ReadAndClose(fd, limit, bytes);
}

bool FolderHandle::RenameEntry(const std::string& from, const std::string& to) const {
  if (!PlainName(from) || !PlainName(to)) return false;
  if (FileFaultSet(FileFault::Rename, childPath(from))) {
    errno = EACCES;
    return false;
  }
  // RENAME_NOREPLACE makes the kernel refuse an existing target with EEXIST in the same step as
  // the rename, leaving no gap between a check and the rename.
  return ::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool FolderHandle::MakeWritable() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  // Keeps every other bit and adds the owner's write and search bits: 0555 becomes 0755, while a
  // folder already at 0755 skips fchmod.
  const mode_t wanted = (st.st_mode & 07777) | S_IWUSR | S_IXUSR;
  return wanted == (st.st_mode & 07777) || ::fchmod(fd_, wanted) == 0;
}

}  // namespace platform::fs
