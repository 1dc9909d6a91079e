#include "uninstaller/UninstallFolder.h"

#include <string>
#include <string_view>

#include "Common/files/InstallNames.h"
#include "Common/files/InstallationFolder.h"
#include "Common/files/ResourceHelper.h"
#include "Tabrix/core/Log.h"
#include "platform/os/text/CodePage.h"
#include "uninstaller/UninstallMessage.h"

namespace {

constexpr const char* kSource = "uninstaller/UninstallFolder";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string WithoutTrailingSeparators(std::string_view folder) {
  while (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
  return std::string(folder);
}

}  // namespace

AString ResolveInstallFolder() {
  AString named;
  // The entry may name a folder the user made again or filled since, or another installation
  // removed by hand: it is taken only for an installation of ours whole, else this uninstaller
  // removes the installation it was started from.
  if (UninstallEntryFolder(&named)) {
    if (IsInstallationFolder(named.c_str()) && HoldsOnlyInstallationNames(named.c_str())) {
      named += "\\";
      return named;
    }
    ErrorLine(kSource, __LINE__, "ResolveInstallFolder",
              "卸载信息所指目录不是完整的安装, 不予卸载: %s", named.c_str());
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

bool IsUninstallFolderAccepted(const char* folder) { return IsInstallationFolder(folder); }

void RefuseUninstallFolder(const char* caller, const char* folder) {
  LogRefusedFolder(caller, folder);
  ShowRefusalBox();
}

void LogRefusedFolder(const char* caller, const char* folder) {
  ErrorLine(kSource, __LINE__, caller, "卸载目录无效: %s", folder != nullptr ? folder : "");
}

void ShowRefusalBox() { ShowUninstallMessage("未找到Morvane安装目录，无法卸载"); }
