/*
 * Lists, removes, renames and inspects folder entries by paths mapped from ANSI, and creates
 * folders or finds links below a given root. Mapped turns a null, empty or unmappable path into
 * ENOENT, so each call fails like a missing file. MakeDirectoriesBelow walks the folder chain
 * through one open descriptor per level, and FindLinkBelow uses lstat on each prefix in turn. Both
 * take the relative parts from Parts.
 */
#include "platform/os/files/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/os/files/FileSystem.h"
#include "platform/os/text/CodePage.h"

namespace platform::fs {

namespace {

bool Mapped(const char* path, std::string* system_path) {
  if (path == nullptr || *path == '\0' || !ToSystemPath(path, system_path)) {
    errno = ENOENT;
    return false;
  }
  return true;
}

// The mode comes from lstat or a no-follow fstatat, so a link shows up as Link and not as what it
// points to.
EntryKind KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

// The parts of a relative path, split at '/' only (in ANSI text a '\\' may be the second byte
// of a character).
std::vector<std::string> Parts(const std::string& relative) {
  // "a/b" gives {"a", "b"}, and "a/" gives {"a", ""}. Because the loop runs while start <= size,
  // an empty string gives {""}.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    parts.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool ListDirectory(const char* path, std::vector<DirectoryEntry>* entries) {
  entries->clear();
  std::string dir;
  if (!Mapped(path, &dir)) return false;
  // O_NOFOLLOW: a link standing for the folder itself is never walked.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // errno from the failed open is left for the caller.
  if (fd < 0) return false;
  DIR* stream = fdopendir(fd);
  // On success fdopendir owns fd and closedir closes it. On failure fd is closed here, with the
  // errno from fdopendir kept.
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  while (dirent* entry = readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // The listing tells the kind on most file systems; a stat per entry only where it does not.
    EntryKind kind = EntryKind::Other;
    switch (entry->d_type) {
      case DT_LNK:
        kind = EntryKind::Link;
        break;
      case DT_DIR:
        kind = EntryKind::Directory;
        break;
      case DT_REG:
        kind = EntryKind::File;
        break;
      case DT_UNKNOWN: {
        struct stat st;
        // The stat is made relative to the open folder. An entry that vanished since readdir is
        // skipped and not listed as Other.
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        kind = KindOf(st.st_mode);
        break;
      }
      // FIFOs, sockets and devices stay Other.
      default:
        break;
    }
    // When the name has no exact ANSI form, a lossy form is listed with carried set to false.
    std::optional<std::string> name = Utf8ToAnsiExact(entry->d_name);
    entries->push_back(name ? DirectoryEntry{std::move(*name), kind}
                            : DirectoryEntry{FromSystemPath(entry->d_name), kind, false});
  }
  closedir(stream);
  return true;
}

bool RemoveFileEntry(const char* path) {
  std::string target;
  if (!Mapped(path, &target)) return false;
  // unlink removes a link itself and fails on a folder.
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
  // The hook is asked with each name in turn, so a refusal of either one blocks the rename.
  if (FileFaultSet(FileFault::Rename, source) || FileFaultSet(FileFault::Rename, target)) {
    errno = EACCES;
    return false;
  }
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

// lstat makes a link in the last part count as "not a regular file". For example, 1 s and 5 ns
// give 1000000005.
bool GetFileStamp(const char* path, long long* length, long long* modified) {
  std::string target;
  if (!Mapped(path, &target)) return false;
  struct stat st;
  if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *length = static_cast<long long>(st.st_size);
  *modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

bool MakeDirectoriesBelow(const char* root, const std::string& relative, std::string* failed) {
  std::string path = root != nullptr ? root : "";
  *failed = path;
  std::string system_root;
  if (!Mapped(root, &system_root)) return false;
  // The root itself is opened following links, as it is taken as it is.
  int fd = open(system_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  for (const std::string& part : Parts(relative)) {
    path += "/";
    path += part;
    *failed = path;
    const std::string name = AnsiToUtf8(part);
    // An empty part, such as from "a//b" or a trailing '/', is refused as well as "." and "..".
    if (name.empty() || name == "." || name == "..") {
      close(fd);
      errno = EINVAL;
      return false;
    }
    // An existing entry is accepted here only for the kind check that follows.
    if (mkdirat(fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
      const int error = errno;
      close(fd);
      errno = error;
      return false;
    }
    // O_PATH with O_NOFOLLOW would open a link itself: check the kind before descending.
    struct stat st;
    const bool listed = fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!listed || !S_ISDIR(st.st_mode)) {
      // errno is chosen before close, since close may change it.
      const int error = !listed ? errno : S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
      close(fd);
      errno = error;
      return false;
    }
    // Each level is opened relative to the previous descriptor, so a parent swapped for a link
    // after it was checked is never walked.
    const int next = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    close(fd);
    if (next < 0) {
      errno = error == ENOTDIR ? ELOOP : error;  // replaced by a link meanwhile
      return false;
    }
    fd = next;
  }
  close(fd);
  failed->clear();
  return true;
}

// The returned path uses the ANSI parts, and system_path grows alongside it in kernel form.
std::string FindLinkBelow(const char* root, const std::string& relative) {
  std::string path = root != nullptr ? root : "";
  std::string system_path;
  if (!Mapped(root, &system_path)) return {};
  for (const std::string& part : Parts(relative)) {
    path += "/";
    path += part;
    system_path += "/";
    system_path += AnsiToUtf8(part);
    struct stat st;
    // A missing part ends the search with no link found, since nothing below it can exist.
    if (lstat(system_path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return path;
  }
  return {};
}

}  // namespace platform::fs
