#include "platform/os/shell/ShellFolder.h"

#include <errno.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/files/FileSystem.h"
#include "platform/os/files/WholeFile.h"
#include "platform/os/paths/ResolvedFolder.h"
#include "platform/os/system/PlatformError.h"
#include "platform/os/system/SystemError.h"
#include "platform/os/text/CodePage.h"

namespace platform {
namespace {

constexpr const char* kSource = "platform/os/ShellFolder";
// Far more than the file ever holds (a line for each of eight folders): a longer one is no
// list of folders, and a cut one could name a folder cut short.
constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

// A folder from the environment, resolved once per value: every shortcut's path asks.
std::string Resolved(const std::string& folder) {
  static std::mutex* lock = new std::mutex;
  static std::string* seen = new std::string;
  static std::string* resolved = new std::string;
  std::lock_guard<std::mutex> hold(*lock);
  if (resolved->empty() || folder != *seen) {
    *seen = folder;
    *resolved = ResolvedFolder(folder);
  }
  return *resolved;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return Resolved(home);
  const passwd* pw = ::getpwuid(::getuid());
  return Resolved(pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/");
}

// A path below the home folder; "rest" starts with '/'.
std::string InHome(const std::string& rest) {
  const std::string home = Home();
  return (home == "/" ? std::string() : home) + rest;
}

// An XDG variable counts only when it holds an absolute path.
std::string XdgHome(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return ResolvedFolder(value);
  return InHome(fallback);
}

// The value of one entry of "user-dirs.dirs": "$HOME/Desktop" or "/absolute"; empty otherwise.
std::string UserDirValue(const std::string& line, const char* key) {
  const std::size_t key_length = std::strlen(key);
  if (line.compare(0, key_length, key) != 0 || line.size() <= key_length || line[key_length] != '=')
    return std::string();
  std::string value = line.substr(key_length + 1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  std::string plain;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    plain.push_back(value[i]);
  }
  if (plain.compare(0, 6, "$HOME/") == 0) return ResolvedFolder(InHome(plain.substr(5)));
  if (plain == "$HOME") return Home();
  return !plain.empty() && plain[0] == '/' ? ResolvedFolder(plain) : std::string();
}

// A file that cannot be read is named once, not at each of the many lookups that meet it,
// until it reads again or is gone.
void ReportUnreadUserDirs(const std::string& path, int error) {
  static std::mutex* lock = new std::mutex;
  static std::string* reported = new std::string;
  static int* reportedError = new int(0);
  {
    std::lock_guard<std::mutex> hold(*lock);
    if (path == *reported && error == *reportedError) return;
    *reported = path;
    *reportedError = error;
  }
  if (error == 0) return;
  // Outside the lock: a handler that looks a folder up meets this file again.
  const std::string message =
      "user-dirs.dirs not read, the default folders stand: " + Utf8ToAnsi(path) + ", " +
      SystemErrorText(error);
  ReportPlatformError(kSource, __LINE__, "platform::UserDirsLines", message.c_str());
}

// The lines of "user-dirs.dirs", read as the programs read their own files: a regular file
// only, never waited on (a FIFO there would hold every program before its first window), and
// bounded (a device there would be read without end). Anything else counts as absent.
std::vector<std::string> UserDirsLines() {
  const std::string path = XdgHome("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs";
  std::string bytes;
  const bool read = ReadFileUpTo(path, kMaxUserDirsBytes + 1, &bytes);
  const bool tooLong = read && bytes.size() > kMaxUserDirsBytes;
  const int error = tooLong ? EFBIG : read || errno == ENOENT ? 0 : errno;
  ReportUnreadUserDirs(path, error);
  std::vector<std::string> lines;
  if (!read || tooLong) return lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string DesktopFolder() {
  for (const std::string& line : UserDirsLines()) {
    std::string value = UserDirValue(line, "XDG_DESKTOP_DIR");
    if (!value.empty()) return value;
  }
  return InHome("/Desktop");
}

}  // namespace

std::string HomeFolder() { return Home(); }

std::vector<std::string> XdgBaseFolders() {
  std::vector<std::string> folders = {
      XdgHome("XDG_DATA_HOME", "/.local/share"), XdgHome("XDG_CONFIG_HOME", "/.config"),
      XdgHome("XDG_CACHE_HOME", "/.cache"), XdgHome("XDG_STATE_HOME", "/.local/state")};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') folders.push_back(ResolvedFolder(runtime));
  return folders;
}

std::vector<std::string> XdgUserFolders() {
  static const char* const kKeys[] = {
      "XDG_DESKTOP_DIR",  "XDG_DOCUMENTS_DIR",   "XDG_DOWNLOAD_DIR",  "XDG_MUSIC_DIR",
      "XDG_PICTURES_DIR", "XDG_PUBLICSHARE_DIR", "XDG_TEMPLATES_DIR", "XDG_VIDEOS_DIR"};
  static const char* const kDefaults[] = {"/Desktop",  "/Documents", "/Downloads", "/Music",
                                          "/Pictures", "/Public",    "/Templates", "/Videos"};
  std::vector<std::string> folders;
  for (const char* name : kDefaults) folders.push_back(InHome(name));
  for (const std::string& line : UserDirsLines()) {
    for (const char* key : kKeys) {
      std::string value = UserDirValue(line, key);
      if (!value.empty()) folders.push_back(value);
    }
  }
  return folders;
}

std::string LocalLowFolder() {
  std::string folder;
  return fs::FromSystemPathExactly(XdgHome("XDG_CONFIG_HOME", "/.config") + "/unity3d", &folder)
             ? folder
             : std::string();
}

std::string ShellFolderSystemPath(int csidl) {
  switch (csidl) {
    case CSIDL_STARTUP:
      return XdgHome("XDG_CONFIG_HOME", "/.config") + "/autostart";
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      return DesktopFolder();
    case CSIDL_PROGRAMS:
      return XdgHome("XDG_DATA_HOME", "/.local/share") + "/applications";
    case CSIDL_LOCAL_APPDATA:
      return XdgHome("XDG_DATA_HOME", "/.local/share");
    default:
      return std::string();
  }
}

namespace {

// Letters far from the disks' C:, D:, E: ...; the desktop's folder is the desktop's.
// The words are the names the system's own shell gives these folders.
struct FolderDrive {
  char letter;
  int csidl;
  const char* word;
};
constexpr FolderDrive kFolderDrives[] = {{'U', CSIDL_DESKTOPDIRECTORY, "桌面"},
                                         {'V', CSIDL_PROGRAMS, "程序"},
                                         {'W', CSIDL_STARTUP, "启动"},
                                         {'Y', CSIDL_LOCAL_APPDATA, "应用数据"}};

bool TableHas(const std::vector<fs::Drive>& table, char letter) {
  for (const fs::Drive& drive : table)
    if (std::toupper(static_cast<unsigned char>(drive.letter)) == letter) return true;
  return false;
}

}  // namespace

std::vector<fs::Drive> ShellFolderDrives() {
  const std::vector<fs::Drive> table = fs::DriveTable();
  std::vector<fs::Drive> drives;
  for (const FolderDrive& drive : kFolderDrives)
    if (!TableHas(table, drive.letter))
      drives.push_back({drive.letter, ShellFolderSystemPath(drive.csidl)});
  return drives;
}

bool ShellFolderDriveRoot(char letter, std::string* root) {
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const FolderDrive& drive : kFolderDrives) {
    if (drive.letter != up) continue;
    if (TableHas(fs::DriveTable(), up)) return false;
    *root = ShellFolderSystemPath(drive.csidl);
    return true;
  }
  return false;
}

const char* ShellFolderDriveWord(char letter) {
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const FolderDrive& drive : kFolderDrives)
    if (drive.letter == up) return drive.word;
  return nullptr;
}

std::string ProgramTempSystemFolder() {
  const std::string local = ShellFolderSystemPath(CSIDL_LOCAL_APPDATA);
  return local.empty() ? std::string()
                       : local + "/" + kProgramTempParent + "/" + kProgramTempFolder;
}

}  // namespace platform

BOOL SHGetSpecialFolderPathA(void* owner, LPSTR path, int csidl, BOOL create) {
  const std::string sys = platform::ShellFolderSystemPath(csidl);
  if (path == nullptr || sys.empty()) {
    errno = EINVAL;
    return FALSE;
  }
  std::string ansi;
  if (!platform::fs::FromSystemPathExactly(sys, &ansi)) {
    errno = EILSEQ;
    return FALSE;
  }
  if (ansi.size() >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return FALSE;
  }
  // XDG folders that do not exist yet are made private to the user.
  if (create && !platform::fs::MakeSystemDirectories(sys, 0700)) return FALSE;
  std::memcpy(path, ansi.c_str(), ansi.size() + 1);
  return TRUE;
}
