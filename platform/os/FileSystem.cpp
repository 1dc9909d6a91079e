/*
 * Maps ANSI drive paths to kernel paths through a drive table guarded by one mutex, and wraps
 * stat, mkdir, fopen, open and stream opening around the mapped path. Every function here that
 * takes a path calls ToSystemPath first and fails when the drive letter is unknown. The table is
 * either a heap copy set by tests or a default built from HOME at each read. DriveTable returns a
 * copy, so no caller holds the lock or a reference into the table.
 */
#include "platform/os/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/os/CodePage.h"

namespace platform::fs {
namespace {

std::mutex g_drive_mutex;
// Owned here; it is replaced and freed only while g_drive_mutex is held.
std::vector<Drive>* g_drives = nullptr;  // null: the default table

std::vector<Drive> DefaultDrives() {
  const char* home = std::getenv("HOME");
  // HOME is read on every call, so the next lookup sees any change to it. A missing or empty HOME
  // makes D: the same as C:.
  return {{'C', "/"}, {'D', home != nullptr && *home != '\0' ? home : "/"}};
}

bool HasDrivePrefix(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

// Goes through DriveTable, which takes the lock itself, so this must not be called while
// g_drive_mutex is held.
bool DriveRoot(char letter, std::string* root) {
  char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const Drive& d : DriveTable()) {
    if (std::toupper(static_cast<unsigned char>(d.letter)) == up) {
      *root = d.root;
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<Drive> DriveTable() {
  std::lock_guard<std::mutex> lock(g_drive_mutex);
  return g_drives != nullptr ? *g_drives : DefaultDrives();
}

void SetDriveTable(std::vector<Drive> drives) {
  std::lock_guard<std::mutex> lock(g_drive_mutex);
  delete g_drives;
  g_drives = new std::vector<Drive>(std::move(drives));
}

void ResetDriveTable() {
  std::lock_guard<std::mutex> lock(g_drive_mutex);
  delete g_drives;
  g_drives = nullptr;
}

bool ToSystemPath(std::string_view ansi_path, std::string* system_path) {
  std::string rest;
  if (HasDrivePrefix(ansi_path)) {
    std::string root;
    if (!DriveRoot(ansi_path[0], &root)) return false;
    std::string_view tail = ansi_path.substr(2);
    while (!tail.empty() && (tail.front() == '\\' || tail.front() == '/')) tail.remove_prefix(1);
    rest = root;
    if (rest.empty() || rest.back() != '/') rest.push_back('/');
    rest += AnsiToUtf8(tail);
  } else {
    rest = AnsiToUtf8(ansi_path);
  }
  // Backslashes are turned only once the text is UTF-8. There a '\' byte is always the character
  // itself, whereas in GBK it can be the second byte of a double-byte character.
  for (char& c : rest)
    if (c == '\\') c = '/';
  *system_path = std::move(rest);
  return true;
}

std::string FromSystemPath(std::string_view system_path) { return Utf8ToAnsi(system_path); }

bool Exists(const char* path) {
  std::string sys;
  struct stat st;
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
  // The 0777 mode is narrowed by the process umask.
  return path != nullptr && ToSystemPath(path, &sys) && ::mkdir(sys.c_str(), 0777) == 0;
}

std::FILE* OpenFile(const char* path, const char* mode) {
  std::string sys;
  if (path == nullptr || mode == nullptr || !ToSystemPath(path, &sys)) return nullptr;
  return std::fopen(sys.c_str(), mode);
}

std::FILE* CreateFileForWriting(const char* path) {
  std::string sys;
  if (path == nullptr || !ToSystemPath(path, &sys)) return nullptr;
  // With O_NOFOLLOW, a symbolic link as the last component makes open fail instead of truncating
  // the link's target.
  const int fd = ::open(sys.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  // No FILE owns the descriptor yet, so it is closed here.
  if (file == nullptr) ::close(fd);
  return file;
}

// Open stdio files and file streams.

long long FileTell(std::FILE* file) {
  return file != nullptr ? static_cast<long long>(::ftello(file)) : -1;
}

bool FileSeek(std::FILE* file, long long pos) {
  return file != nullptr && pos >= 0 && ::fseeko(file, static_cast<off_t>(pos), SEEK_SET) == 0;
}

long long FileLength(std::FILE* file) {
  struct stat st;
  if (file == nullptr || ::fstat(::fileno(file), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

bool OpenInputStream(const char* path, std::ifstream& stream) {
  std::string sys;
  // Closing and clearing first lets one stream be reused, even one left failed by an earlier read.
  if (stream.is_open()) stream.close();
  stream.clear();
  if (path == nullptr || !ToSystemPath(path, &sys)) {
    stream.setstate(std::ios::failbit);  // as a file that does not open
    return false;
  }
  stream.open(sys, std::ios::in | std::ios::binary);
  return stream.is_open();
}

}  // namespace platform::fs
