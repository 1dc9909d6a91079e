#include "OutfitterDui/InstallShortcuts.h"

#include <string>

#include "Common/files/ResourceHelper.h"
#include "Common/startup/LaunchHelper.h"
#include "OutfitterDui/OutfitterResources.h"
#include "OutfitterDui/UninstallEntry.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/ShownPath.h"
#include "platform/os/shell/ShellFolder.h"
#include "platform/os/text/CodePage.h"

namespace {

constexpr const char* kSource = "OutfitterDui/InstallShortcuts";
constexpr HRESULT kMissingTarget = 87;  // ERROR_INVALID_PARAMETER
constexpr const char* kTaskbarSkipped =
    "跳过加入到任务栏: Linux桌面不提供由程序把启动器固定到任务栏的接口";

// A path as the shell takes it: UTF-16, at most 260 units with its terminator.
bool LinkFileName(const AString& path, std::u16string* wide) {
  if (path.length() >= MAX_PATH) return false;
  *wide = platform::ToUtf16(platform::Encoding::Ansi, path.c_str());
  return true;
}

// Writes the launcher's icon, which the installer carries, into the install folder, where it goes
// with the folder. Its path once written; empty (the entries show none) when it is not.
AString WriteLauncherIcon(const char* installFolder) {
  AString path;
  path.Format("%s/%s", installFolder, kLauncherIconFile);
  DWORD size = 0;
  const void* bytes = CResourceHelper::GetInstance()->LoadResourceData(
      outfitter_resources::kLauncherIconId, outfitter_resources::kLauncherIconType, size);
  if (bytes == nullptr || size == 0 ||
      !platform::fs::WriteFileAtomically(
          path.c_str(), std::string_view(static_cast<const char*>(bytes), size), 0644)) {
    ErrorLine(kSource, __LINE__, "DuiInstallProgressDlg::OnInstallSucceed",
              "写入启动器图标失败: %s", path.c_str());
    return AString();
  }
  return path;
}

// The shell folder as the programs hold it; false, with an error line naming the folder (its
// message form in *failed), when it cannot be held whole: its shortcut is then made nowhere else.
bool ShortcutFolder(int csidl, AString* folder, std::string* failed) {
  if (CLaunchHelper::GetInstance()->GetSpecialFolderPath(csidl, *folder)) return true;
  const std::string shown = platform::fs::ToShownSystemPath(platform::ShellFolderSystemPath(csidl));
  ErrorLine(kSource, __LINE__, "CreateInstallShortcuts", "快捷方式目录不可用: %s", shown.c_str());
  if (failed != nullptr) *failed = shown;
  return false;
}

// Logs the link not saved, and gives the file the link would have been, as the user finds it.
bool Unsaved(const char* path, std::string* failed) {
  ErrorLine(kSource, __LINE__, "CreateInstallShortcuts", "创建快捷方式失败: %s", path);
  if (failed != nullptr) {
    // The desktop entry the link is kept as, where the user would look for it.
    std::string system;
    *failed = platform::fs::ToSystemPath(path, &system) ? platform::fs::ToShownSystemPath(system)
                                                        : platform::fs::ToShownPath(path);
  }
  return false;
}

// Saves the link as "<folder>/Morvane.lnk" of a shell folder; without a link object, says so.
bool SaveLinkIn(int csidl, IPersistFile* file, std::string* failed) {
  AString folder;
  if (!ShortcutFolder(csidl, &folder, failed)) return false;
  AString path;
  path.Format("%s/%s.lnk", folder.c_str(), kProductTitle);
  std::u16string wide;
  if (file == nullptr || !LinkFileName(path, &wide) || FAILED(file->Save(wide.c_str(), TRUE)))
    return Unsaved(path.c_str(), failed);
  return true;
}

}  // namespace

std::vector<std::string> CreateInstallShortcuts(const char* installFolder, bool desktop,
                                                bool taskBar, bool autoStart) {
  std::vector<std::string> unmade;
  std::string failed;
  AString target;
  target.Format("%s/%s", installFolder, "Playgate.exe");
  const AString icon = WriteLauncherIcon(installFolder);
  const ShortcutLook launcher{kLauncherComment, icon.c_str(), kLauncherWindowClass};
  const bool initialised = CoInitialize(nullptr) == S_OK;
  if (!CreateProgramsShortcut(target.c_str(), kProductTitle, 0, launcher, &failed))
    unmade.push_back(failed);
  // The uninstaller within reach, started as the uninstall entry's command starts it.
  AString uninstaller;
  uninstaller.Format("%s\\uninstall\\uninstall.exe", installFolder);
  if (!CreateProgramsShortcut(
          uninstaller.c_str(), kUninstallShortcut, 0,
          ShortcutLook{kUninstallerComment, icon.c_str(), kUninstallerWindowClass}, &failed))
    unmade.push_back(failed);
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))) ||
      FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    Log(1, "初始化CoCreateInstance失败 ！");
  } else {
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(installFolder);
    DescribeShortcut(link, launcher, 0);
  }
  if (desktop && !SaveLinkIn(CSIDL_DESKTOP, file, &failed)) unmade.push_back(failed);
  if (autoStart && !SaveLinkIn(CSIDL_STARTUP, file, &failed)) unmade.push_back(failed);
  // No Linux desktop lets a program pin another to its task bar (the shell's pin verb has no
  // counterpart): the choice is noted as skipped, not failed.
  if (taskBar) Log(1, "%s", kTaskbarSkipped);
  if (file != nullptr) file->Release();
  if (link != nullptr) link->Release();
  if (initialised) CoUninitialize();
  return unmade;
}

bool CreateProgramsShortcut(const char* target, const char* name, int iconIndex,
                            const ShortcutLook& look, std::string* failed) {
  AString programs;
  if (!ShortcutFolder(CSIDL_PROGRAMS, &programs, failed)) return false;
  AString folder;
  folder.Format("%s/%s/%s", programs.c_str(), kShortcutFolder, kProductTitle);
  if (!platform::fs::IsDirectory(folder.c_str())) CreateMultiDirectory(folder.c_str());
  AString link;
  link.Format("%s\\%s.lnk", folder.c_str(), name);
  if (FAILED(CreateShellLink(target, link.c_str(), iconIndex, look)))
    return Unsaved(link.c_str(), failed);
  return true;
}

HRESULT CreateShellLink(const char* target, const char* linkPath, int iconIndex,
                        const ShortcutLook& look) {
  if (target == nullptr || *target == '\0') return kMissingTarget;
  IShellLinkA* link = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                    reinterpret_cast<void**>(&link));
  if (FAILED(result)) return result;
  // The folder part ends at the last separator of either kind: the install folder is
  // written with '\' and the file joined with '/'.
  std::string folder = target;
  const std::size_t separator = folder.find_last_of("\\/");
  if (separator != std::string::npos) folder.erase(separator);
  link->SetPath(target);
  link->SetWorkingDirectory(folder.c_str());
  DescribeShortcut(link, look, iconIndex);
  IPersistFile* file = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(result)) {
    std::u16string wide;
    result = LinkFileName(AString(linkPath), &wide) ? file->Save(wide.c_str(), TRUE) : E_FAIL;
    file->Release();
  }
  link->Release();
  return SUCCEEDED(result) ? S_OK : result;
}
