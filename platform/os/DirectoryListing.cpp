/*
 * Maps each drive-form path through the file layer, then calls the POSIX directory, unlink, rmdir,
 * rename and lstat calls directly, so the errno of the failing call is what the caller sees. A
 * path that is null or empty, or that is on an unknown drive, fails with errno set to ENOENT
 * before any system call is made. A listing opens the folder as a descriptor and stats each name
 * relative to that descriptor, so each kind comes from the same folder that was read.
 */
#include "platform/os/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/FileSystem.h"

namespace platform::fs {

namespace {

// The shared guard for every entry point here: true only when system_path was filled. ToSystemPath
// leaves errno alone, so a failure sets ENOENT here.
bool Mapped(const char* path, std::string* system_path) {
  if (path == nullptr || *path == '\0' || !ToSystemPath(path, system_path)) {
    errno = ENOENT;
    return false;
  }
  return true;
}

EntryKind KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

}  // namespace

bool ListDirectory(const char* path, std::vector<DirectoryEntry>* entries) {
  entries->clear();
  std::string dir;
  if (!Mapped(path, &dir)) return false;
  // O_NOFOLLOW: a link standing for the folder itself is never walked.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    // Closing the descriptor may change errno, so the cause from fdopendir is saved and then
    // restored.
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  while (dirent* entry = readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat st;
    // An entry that disappears or cannot be stated between readdir and fstatat is skipped; it does
    // not fail the listing.
    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries->push_back({FromSystemPath(entry->d_name), KindOf(st.st_mode)});
  }
  // fdopendir took over fd, so closedir closes it too, and it must not be closed again.
  closedir(stream);
  return true;
}

bool RemoveFileEntry(const char* path) {
  std::string target;
  if (!Mapped(path, &target)) return false;
  return unlink(target.c_str()) == 0;
}

bool RemoveEmptyDirectory(const char* path) {
  std::string target;
  if (!Mapped(path, &target)) return false;
  return rmdir(target.c_str()) == 0;
}

bool RenameEntry(const char* from, const char* to) {
  std::string source;
  std::string target;
  if (!Mapped(from, &source) || !Mapped(to, &target)) return false;
  return std::rename(source.c_str(), target.c_str()) == 0;
}

bool GetEntryKind(const char* path, EntryKind* kind) {
  std::string target;
  if (!Mapped(path, &target)) return false;
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return false;
  *kind = KindOf(st.st_mode);
  return true;
}

}  // namespace platform::fs
