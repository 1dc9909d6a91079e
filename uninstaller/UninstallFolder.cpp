#include "uninstaller/UninstallFolder.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Common/files/InstallNames.h"
#include "Common/files/ResourceHelper.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/paths/ProtectedFolder.h"
#include "platform/os/stores/Registry.h"
#include "platform/os/text/CodePage.h"
#include "uninstaller/UninstallMessage.h"

namespace {

constexpr const char* kSource = "uninstaller/UninstallFolder";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string WithoutTrailingSeparators(std::string_view folder) {
  while (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
  return std::string(folder);
}

// The same for ANSI text, cut in UTF-8: the last byte of a Chinese character may be a '\'.
std::string AnsiWithoutTrailingSeparators(std::string_view folder) {
  return platform::Utf8ToAnsi(WithoutTrailingSeparators(platform::AnsiToUtf8(folder)));
}

bool IsAbsolute(std::string_view folder) {
  if (!folder.empty() && IsSeparator(folder[0])) return true;
  const bool letter = folder.size() >= 3 && ((folder[0] >= 'A' && folder[0] <= 'Z') ||
                                             (folder[0] >= 'a' && folder[0] <= 'z'));
  return letter && folder[1] == ':' && IsSeparator(folder[2]);
}

// Parts are split in UTF-8, where no byte of a Chinese character can pass for a separator.
bool HasParentPart(std::string_view folder) {
  std::size_t start = 0;
  while (start <= folder.size()) {
    std::size_t end = start;
    while (end < folder.size() && !IsSeparator(folder[end])) ++end;
    if (folder.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool KindIs(const std::string& path, platform::fs::EntryKind wanted) {
  platform::fs::EntryKind kind;
  return platform::fs::GetEntryKind(path.c_str(), &kind) && kind == wanted;
}

}  // namespace

AString ResolveInstallFolder() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char value[MAX_PATH] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(value);
    const LSTATUS status = RegQueryValueExA(key, "InstallLocation", nullptr, &type,
                                            reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && type == REG_SZ) {
      const std::string folder =
          AnsiWithoutTrailingSeparators(std::string_view(value, strnlen(value, size)));
      if (!folder.empty()) return AString((folder + "\\").c_str());
    }
  }
  // The uninstaller's own folder: the installation keeps it in its "uninstall" folder. Parts
  // are cut in UTF-8, where no byte of a Chinese character can pass for a separator.
  std::string folder =
      WithoutTrailingSeparators(platform::AnsiToUtf8(GetModuleDirectory().c_str()));
  const std::size_t last = folder.find_last_of('\\');
  if (last != std::string::npos &&
      folder.compare(last + 1, std::string::npos, kUninstallerFolder) == 0)
    folder.erase(last);
  return AString(platform::Utf8ToAnsi(folder + "\\").c_str());
}

bool InstallFolderFromArgument(const char* argument, AString* folder) {
  if (argument == nullptr) return false;
  const std::string ansi = platform::Utf8ToAnsi(argument);
  // A character GBK lacks (or a byte that is not UTF-8) comes back as something else.
  if (platform::AnsiToUtf8(ansi) != argument) return false;
  *folder = ansi.c_str();
  return true;
}

bool IsUninstallFolderAccepted(const char* folder) {
  if (folder == nullptr || !IsAbsolute(folder) || HasParentPart(platform::AnsiToUtf8(folder)) ||
      platform::fs::IsProtectedFolder(folder))
    return false;
  // Without its trailing separator, so that a link standing for the folder is seen as a link.
  const std::string base = AnsiWithoutTrailingSeparators(folder);
  using platform::fs::EntryKind;
  if (!KindIs(base, EntryKind::Directory)) return false;
  const std::string uninstaller = base + "/" + kUninstallerFolder;
  return KindIs(base + "/" + kLauncherFile, EntryKind::File) ||
         (KindIs(uninstaller, EntryKind::Directory) &&
          KindIs(uninstaller + "/" + kUninstallerFile, EntryKind::File));
}

void RefuseUninstallFolder(const char* caller, const char* folder) {
  LogRefusedFolder(caller, folder);
  ShowRefusalBox();
}

void LogRefusedFolder(const char* caller, const char* folder) {
  ErrorLine(kSource, __LINE__, caller, "卸载目录无效: %s", folder != nullptr ? folder : "");
}

void ShowRefusalBox() { ShowUninstallMessage("未找到Morvane安装目录，无法卸载"); }
