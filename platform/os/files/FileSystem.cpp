/*
 * Maps ANSI, Windows-style paths to kernel paths and implements file opening, copying, moving and
 * attribute calls on top of them. Convert resolves a drive letter through the drive table or the
 * shell folders, converts the text to UTF-8, turns '\\' into '/', and renames shell links in the
 * link folders. Files are opened through OpenRegularFile, and an optional fault hook can make
 * writes, renames and deletes fail for chosen paths. Hidden and system attributes live only in a
 * process-wide map keyed by device and inode; the Win32-style functions at the end combine that
 * map with lstat results.
 */
#include "platform/os/files/FileSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/os/files/RegularFile.h"
#include "platform/os/files/TempBeside.h"
#include "platform/os/paths/DriveTable.h"
#include "platform/os/paths/ResolvedFolder.h"
#include "platform/os/shell/ShellFolder.h"
#include "platform/os/text/CodePage.h"

namespace platform::fs {
namespace {

bool HasDrivePrefix(std::string_view p) {
  // For example, "C:\\x" or "c:" qualifies, but "1:" and "\\\\server" do not.
  return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

bool DriveRoot(char letter, std::string* root) {
  char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  // A matching table entry decides the result even when its root is unusable; the shell folders
  // are asked only when no entry matches.
  for (const Drive& d : DriveTable()) {
    if (std::toupper(static_cast<unsigned char>(d.letter)) == up) {
      *root = d.root;
      return UsableDriveRoot(*root);
    }
  }
  return ShellFolderDriveRoot(up, root) && UsableDriveRoot(*root);
}

bool Below(const std::string& path, const std::string& folder) {
  std::string_view rest;
  // The folder itself does not count, because the rest must not be empty.
  return PathBelow(path, folder, &rest) && !rest.empty();
}

// A shell link is kept as a freedesktop entry of the same base name, in the folders shell
// links live in (desktop, programs menu, autostart); anywhere else ".lnk" is a name like any.
// A folder of a ".lnk" name there keeps it: its files are reached through that name.
void MapShellLinkName(std::string* path) {
  const std::size_t n = path->size();
  if (n < 4 || (*path)[n - 4] != '.') return;
  if (::strncasecmp(path->c_str() + n - 3, "lnk", 3) != 0) return;
  for (const int folder : {CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS, CSIDL_STARTUP}) {
    if (Below(*path, ShellFolderSystemPath(folder))) {
      struct stat st;
      if (::lstat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
      path->replace(n - 3, 3, "desktop");
      return;
    }
  }
}

// This is declared here so the functions above can use it; it is defined with the fault hook
// further down.
bool WriteFaultFor(const std::string& system_path);

}  // namespace

// ANSI path -> kernel path, a shell link's name mapped when asked.
static bool Convert(std::string_view ansi_path, std::string* system_path, bool shellLinkName) {
  std::string rest;
  if (HasDrivePrefix(ansi_path)) {
    std::string root;
    if (!DriveRoot(ansi_path[0], &root)) return false;
    std::string_view tail = ansi_path.substr(2);
    while (!tail.empty() && (tail.front() == '\\' || tail.front() == '/')) tail.remove_prefix(1);
    rest = root;
    // A root without a trailing '/' gets one, so root "/mnt/c" and tail "a" give "/mnt/c/a".
    if (rest.empty() || rest.back() != '/') rest.push_back('/');
    rest += AnsiToUtf8(tail);
  } else {
    rest = AnsiToUtf8(ansi_path);
  }
  // The conversion to UTF-8 comes first: after it, every '\\' byte is a real separator, because no
  // UTF-8 byte of a multibyte character is below 0x80.
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (shellLinkName) MapShellLinkName(&rest);
  *system_path = std::move(rest);
  // Only a drive without a usable root gives false; a path without a drive stays relative to the
  // working folder.
  return true;
}

bool ToSystemPath(std::string_view ansi_path, std::string* system_path) {
  return Convert(ansi_path, system_path, true);
}

// This skips shell link naming, so a folder with a ".lnk" name is created and reached under that
// name.
bool ToSystemFolderPath(std::string_view ansi_path, std::string* system_path) {
  return Convert(ansi_path, system_path, false);
}

std::string FromSystemPath(std::string_view system_path) { return Utf8ToAnsi(system_path); }

bool Exists(const char* path) {
  std::string sys;
  struct stat st;
  // stat follows links, so a link counts only when its target exists.
  return path != nullptr && ToSystemPath(path, &sys) && ::stat(sys.c_str(), &st) == 0;
}

bool IsDirectory(const char* path) {
  std::string sys;
  struct stat st;
  return path != nullptr && ToSystemPath(path, &sys) && ::stat(sys.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

bool MakeDirectory(const char* path) {
  std::string sys;
  // Only the last part is created, with mode 0777 less the umask.
  return path != nullptr && ToSystemFolderPath(path, &sys) && ::mkdir(sys.c_str(), 0777) == 0;
}

std::FILE* OpenFile(const char* path, const char* mode) {
  std::string sys;
  if (path == nullptr || mode == nullptr || !ToSystemPath(path, &sys)) return nullptr;
  // fopen's flags for the mode, taken through the one open of the programs' files.
  const bool update = std::strchr(mode, '+') != nullptr;
  int flags = update ? O_RDWR : O_WRONLY;
  switch (mode[0]) {
    case 'r':
      flags = update ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags |= O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags |= O_CREAT | O_APPEND;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  if (std::strchr(mode, 'x') != nullptr) flags |= O_EXCL;
  const int fd = OpenRegularFile(AT_FDCWD, sys.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  // A stream that can write, while a write fault is set for its path, is swapped for /dev/full, so
  // its writes fail with ENOSPC once flushed.
  if (mode[0] != 'r' || update) {
    if (WriteFaultFor(sys)) {
      std::fclose(file);
      file = std::fopen("/dev/full", "wb");
    }
  }
  return file;
}

std::FILE* CreateFileForWriting(const char* path, bool readBack) {
  std::string sys;
  if (path == nullptr || !ToSystemPath(path, &sys)) return nullptr;
  const int access = readBack ? O_RDWR : O_WRONLY;
  // O_NOFOLLOW refuses a link in the last part rather than writing through it.
  int fd = OpenRegularFile(AT_FDCWD, sys.c_str(), access | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
  if (fd < 0) return nullptr;
  // Under a write fault the stream goes to /dev/full, with the same read-back access.
  if (WriteFaultFor(sys)) {
    ::close(fd);
    fd = ::open("/dev/full", access | O_CLOEXEC);
    if (fd < 0) return nullptr;
  }
  std::FILE* file = ::fdopen(fd, readBack ? "w+b" : "wb");
  if (file == nullptr) ::close(fd);
  return file;
}

long long ReadFileAt(std::FILE* file, long long offset, void* buffer, std::size_t size) {
  if (file == nullptr || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  const int fd = ::fileno(file);
  std::size_t got = 0;
  // pread neither uses nor moves the stream position, and it retries after EINTR. The count falls
  // short only at end of file; for example, a 10-byte file read at offset 8 for 4 bytes gives 2.
  while (got < size) {
    const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + got, size - got,
                              static_cast<off_t>(offset + static_cast<long long>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(got);
}

// Open stdio files and file streams.

long long FileTell(std::FILE* file) {
  // ftello and fseeko keep offsets past 2 GiB; a negative position is refused.
  return file != nullptr ? static_cast<long long>(::ftello(file)) : -1;
}

bool FileSeek(std::FILE* file, long long pos) {
  return file != nullptr && pos >= 0 && ::fseeko(file, static_cast<off_t>(pos), SEEK_SET) == 0;
}

long long FileLength(std::FILE* file) {
  struct stat st;
  // fstat sees only bytes already handed to the kernel, not ones still in the stream's buffer.
  if (file == nullptr || ::fstat(::fileno(file), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

bool OpenInputStream(const char* path, std::ifstream& stream) {
  std::string sys;
  if (stream.is_open()) stream.close();
  stream.clear();
  if (path == nullptr || !ToSystemPath(path, &sys)) {
    stream.setstate(std::ios::failbit);  // as a file that does not open
    return false;
  }
  // Taken through the one open of the programs' files, then by the descriptor's own name, so
  // the stream reads that very file; by its path again only where /proc is missing.
  const int fd = OpenRegularFile(AT_FDCWD, sys.c_str(), O_RDONLY);
  if (fd < 0) {
    stream.setstate(std::ios::failbit);
    return false;
  }
  // The stream opens its own descriptor, so fd can be closed afterwards either way.
  stream.open("/proc/self/fd/" + std::to_string(fd), std::ios::in | std::ios::binary);
  if (!stream.is_open()) {
    stream.clear();
    stream.open(sys, std::ios::in | std::ios::binary);
  }
  ::close(fd);
  return stream.is_open();
}

}  // namespace platform::fs

// File operations.
namespace platform::fs {
namespace {

std::mutex g_fault_mutex;
FileFaultHook* g_fault_hook = nullptr;  // null: no hook

bool Faulted(FileFault fault, const std::string& system_path) {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  // The hook runs under the lock, so calls are serialised and SetFileFaultHook cannot free it
  // mid-call. A hook that reached Faulted again would lock g_fault_mutex a second time.
  return g_fault_hook != nullptr && (*g_fault_hook)(fault, system_path);
}

bool WriteFaultFor(const std::string& system_path) {
  return Faulted(FileFault::Write, system_path);
}

// Hidden and system have no meaning on Linux; they are kept per file for this process.
std::mutex g_attribute_mutex;
std::map<std::pair<dev_t, ino_t>, DWORD>& RecordedAttributes() {
  // The map is allocated once and never destroyed, so it stays valid for as long as the process
  // runs.
  static auto* recorded = new std::map<std::pair<dev_t, ino_t>, DWORD>;
  return *recorded;
}
constexpr DWORD kRecorded = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

DWORD RecordedFor(const struct stat& st) {
  std::lock_guard<std::mutex> lock(g_attribute_mutex);
  auto it = RecordedAttributes().find({st.st_dev, st.st_ino});
  return it == RecordedAttributes().end() ? 0 : it->second;
}

void Record(const struct stat& st, DWORD attributes) {
  std::lock_guard<std::mutex> lock(g_attribute_mutex);
  // Only the hidden and system bits are kept. An entry with neither bit is erased, so the map
  // holds only files that carry one.
  if ((attributes & kRecorded) == 0) RecordedAttributes().erase({st.st_dev, st.st_ino});
  else RecordedAttributes()[{st.st_dev, st.st_ino}] = attributes & kRecorded;
}

bool Map(const char* path, std::string* sys) {
  if (path == nullptr || *path == '\0' || !ToSystemPath(path, sys)) {
    errno = ENOENT;
    return false;
  }
  return true;
}

// Read-only means a regular file without the owner write bit; folders and links are never
// read-only.
bool ReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

// The bytes, mode and times of a regular file onto a target, through a temporary file.
bool CopyRegular(int from, const struct stat& st, const std::string& to) {
  // Access and modification times are passed in that order.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return ReplaceThroughTemp(
      to, kFileTempSuffix, [from](int fd) { return CopyAll(from, fd); }, st.st_mode, times, false);
}

bool MoveAcrossFileSystems(const std::string& from, const struct stat& st, const std::string& to) {
  if (S_ISLNK(st.st_mode)) {
    // The buffer is one byte longer than the size lstat gave, so a readlink that fills it means
    // the target changed in between and the move is refused.
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return false;
    target.resize(static_cast<std::size_t>(n));
    if (::symlink(target.c_str(), to.c_str()) != 0) return false;
  } else if (S_ISREG(st.st_mode)) {
    int fd = OpenRegularFile(AT_FDCWD, from.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return false;
    bool copied = CopyRegular(fd, st, to);
    ::close(fd);
    if (!copied) return false;
  } else {
    errno = EXDEV;
    return false;
  }
  // If the source cannot be removed, the copy is removed too, and unlink's errno is kept, so the
  // move never leaves two entries.
  if (::unlink(from.c_str()) == 0) return true;
  int saved = errno;
  ::unlink(to.c_str());
  errno = saved;
  return false;
}

}  // namespace

bool IsValidPath(const char* path) {
  std::string sys;
  return path != nullptr && *path != '\0' && ToSystemPath(path, &sys);
}

bool MakeSystemDirectories(const std::string& system_path, unsigned mode) {
  struct stat st;
  // The search starts at index 1 so a leading '/' is not made: "/a/b/c" makes "/a", then "/a/b",
  // then "/a/b/c".
  for (std::size_t slash = system_path.find('/', 1); slash != std::string::npos;
       slash = system_path.find('/', slash + 1)) {
    const std::string part = system_path.substr(0, slash);
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  if (::mkdir(system_path.c_str(), mode) != 0 && errno != EEXIST) return false;
  // An existing entry counts only when, followed through links, it is a folder.
  return ::stat(system_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakePrivateSystemDirectory(const std::string& system_path) {
  if (!MakeSystemDirectories(system_path, 0700)) return false;
  const int fd = ::open(system_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool ok =
      ::fstat(fd, &st) == 0 && ((st.st_mode & 077) == 0 || ::fchmod(fd, st.st_mode & 07700) == 0);
  ::close(fd);
  return ok;
}

bool WriteFileAtomically(const char* path, std::string_view bytes, unsigned mode) {
  std::string sys;
  return Map(path, &sys) &&
         ReplaceThroughTemp(
             sys, kFileTempSuffix, [bytes](int fd) { return WriteAll(fd, bytes); }, mode, nullptr,
             false);
}

bool AppendToFile(const char* path, std::string_view bytes) {
  std::string sys;
  if (!Map(path, &sys)) return false;
  int fd = OpenRegularFile(AT_FDCWD, sys.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  // A write fault fails with ENOSPC before any byte is written.
  if (WriteFaultFor(sys)) {
    ::close(fd);
    errno = ENOSPC;
    return false;
  }
  bool written = WriteAll(fd, bytes);
  // A failed close fails the append too.
  written = ::close(fd) == 0 && written;
  return written;
}

bool FileFaultSet(FileFault fault, const std::string& system_path) {
  return Faulted(fault, system_path);
}

void SetFileFaultHook(FileFaultHook hook) {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  delete g_fault_hook;
  // An empty hook removes the current one.
  g_fault_hook = hook ? new FileFaultHook(std::move(hook)) : nullptr;
}

}  // namespace platform::fs

DWORD GetFileAttributesA(LPCSTR path) {
  std::string sys;
  struct stat st;
  if (!platform::fs::Map(path, &sys) || ::lstat(sys.c_str(), &st) != 0)
    return INVALID_FILE_ATTRIBUTES;
  DWORD attributes = platform::fs::RecordedFor(st);
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  // lstat is used, so a link reports REPARSE_POINT, not its target's attributes.
  if (S_ISLNK(st.st_mode)) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (platform::fs::ReadOnly(st)) attributes |= FILE_ATTRIBUTE_READONLY;
  // With no bit set the result is FILE_ATTRIBUTE_NORMAL, as Win32 gives it.
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  std::string sys;
  struct stat st;
  if (!platform::fs::Map(path, &sys) || ::lstat(sys.c_str(), &st) != 0) return FALSE;
  // The attributes are recorded before the mode changes, and they stay recorded even if fchmodat
  // fails.
  platform::fs::Record(st, attributes);
  if (!S_ISREG(st.st_mode)) return TRUE;  // links and folders keep their mode
  mode_t mode = st.st_mode & 07777;
  // Read-only clears every write bit, and clearing it adds back the owner's only; for example,
  // 0664 becomes 0444, then 0644.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else mode |= S_IWUSR;
  if (mode == (st.st_mode & 07777)) return TRUE;
  return ::fchmodat(AT_FDCWD, sys.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileA(LPCSTR path) {
  std::string sys;
  struct stat st;
  if (!platform::fs::Map(path, &sys) || ::lstat(sys.c_str(), &st) != 0) return FALSE;
  // Folders, read-only files and faulted paths all fail with EACCES.
  if (S_ISDIR(st.st_mode) || platform::fs::ReadOnly(st) ||
      platform::fs::Faulted(platform::fs::FileFault::Delete, sys)) {
    errno = EACCES;
    return FALSE;
  }
  if (::unlink(sys.c_str()) != 0) return FALSE;
  // The record is dropped so that a new file given the same inode starts without it.
  platform::fs::Record(st, 0);
  return TRUE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  std::string src, dst;
  struct stat st, target;
  if (!platform::fs::Map(from, &src) || !platform::fs::Map(to, &dst) ||
      ::lstat(src.c_str(), &st) != 0)
    return FALSE;
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  if (::lstat(dst.c_str(), &target) == 0) {
    if (!replace) {
      errno = EEXIST;
      return FALSE;
    }
    // An existing target is replaced only when it is neither a folder nor read-only.
    if (S_ISDIR(target.st_mode) || platform::fs::ReadOnly(target)) {
      errno = EACCES;
      return FALSE;
    }
  }
  // The fault hook is asked with the source path only.
  if (platform::fs::Faulted(platform::fs::FileFault::Rename, src)) {
    errno = EACCES;
    return FALSE;
  }
  // Without replacement, RENAME_NOREPLACE refuses a target that appeared after the check above.
  const int done =
      replace ? ::rename(src.c_str(), dst.c_str())
              : ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
  if (done == 0) return TRUE;
  // Only a move across file systems with MOVEFILE_COPY_ALLOWED falls back to copying.
  if (errno != EXDEV || (flags & MOVEFILE_COPY_ALLOWED) == 0) return FALSE;
  return platform::fs::MoveAcrossFileSystems(src, st, dst) ? TRUE : FALSE;
}

// No MOVEFILE_REPLACE_EXISTING is passed, so an existing target makes it fail with EEXIST.
BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL fail_if_exists) {
  std::string src, dst;
  if (!platform::fs::Map(from, &src) || !platform::fs::Map(to, &dst)) return FALSE;
  int fd = platform::fs::OpenRegularFile(AT_FDCWD, src.c_str(), O_RDONLY);
  if (fd < 0) return FALSE;
  struct stat st, target;
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && ::lstat(dst.c_str(), &target) == 0) {
    if (fail_if_exists) errno = EEXIST;
    else if (target.st_dev == st.st_dev && target.st_ino == st.st_ino) errno = EINVAL;
    else if (S_ISDIR(target.st_mode) || platform::fs::ReadOnly(target)) errno = EACCES;
    else errno = 0;
    // errno 0 marks a target that may be replaced; any error set above ends the copy.
    ok = errno == 0;
  }
  ok = ok && platform::fs::CopyRegular(fd, st, dst);
  // errno is saved across close so the caller sees the copy's failure.
  int saved = errno;
  ::close(fd);
  errno = saved;
  return ok ? TRUE : FALSE;
}
