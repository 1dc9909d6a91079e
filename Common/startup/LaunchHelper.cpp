/*
 * Manages the launcher's shortcut in the user's Startup folder. AutoStartShortcutPath builds
 * "<Startup>/<product title>.lnk" from the shell's special-folder lookup, and HasAutoStartShortcut
 * only tests whether that file exists. SetAutoStart either deletes the shortcut or joins the
 * module folder with the file name and hands that target to SaveShortcut between CoInitialize and
 * CoUninitialize. SaveShortcut fills a shell link and saves it through IPersistFile, but only when
 * no shortcut exists yet. GetInstance builds one shared helper on its first call.
 */
#include "Common/startup/LaunchHelper.h"

#include <cstring>
#include <string>

#include "Common/files/InstallNames.h"
#include "Common/files/ResourceHelper.h"
#include "Common/files/ShortcutLook.h"
#include "Common/files/UpdateCommon.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/shell/ShellFolder.h"
#include "platform/os/shell/ShellLink.h"
#include "platform/os/text/CodePage.h"

// Used only for the shared instance: it takes the executable's folder and leaves mDevice null, so
// the graphics level is chosen from the process-wide device description.
CLaunchHelper::CLaunchHelper() : mModuleFolder(GetModuleDirectory()) {}

// A null folder becomes empty, so every path built from it is just the bare file name.
CLaunchHelper::CLaunchHelper(const char* moduleFolder, CCommonDeviceInfo* device)
    : mModuleFolder(moduleFolder != nullptr ? moduleFolder : ""), mDevice(device) {}

CLaunchHelper* CLaunchHelper::GetInstance() {
  // A function-local static, built on the first call; every caller gets the same helper.
  static NeverDestroyed<CLaunchHelper> instance;
  return &instance.get();
}

bool CLaunchHelper::GetSpecialFolderPath(int csidl, AString& path) {
  char folder[MAX_PATH] = {};
  // The buffer holds MAX_PATH characters, and FALSE means a missing folder is not created. On
  // failure path keeps its old value.
  if (!SHGetSpecialFolderPathA(nullptr, folder, csidl, FALSE)) return false;
  path = folder;
  return true;
}

bool CLaunchHelper::AutoStartShortcutPath(AString& path) {
  AString folder;
  if (!GetSpecialFolderPath(CSIDL_STARTUP, folder)) return false;
  // The Startup folder comes back with '\' separators while the join uses '/', so the result mixes
  // both.
  path.Format("%s/%s.lnk", folder.c_str(), kProductTitle);
  return true;
}

bool CLaunchHelper::HasAutoStartShortcut() {
  AString path;
  return AutoStartShortcutPath(path) && platform::fs::Exists(path.c_str());
}

bool CLaunchHelper::SetAutoStart(const char* fileName, bool enable) {
  AString shortcut;
  if (!AutoStartShortcutPath(shortcut)) return false;
  // Disabling is only a deletion, so no COM set-up is needed.
  if (!enable) return UpdateCommon::ForceDeleteFile(shortcut.c_str());

  AString target;
  target.Format("%s%s", mModuleFolder.c_str(), fileName != nullptr ? fileName : "");
  // COM is initialised only around the link creation and released right after, on the calling
  // thread.
  CoInitialize(nullptr);
  const bool saved = SaveShortcut(target.c_str(), shortcut);
  CoUninitialize();
  return saved;
}

bool CLaunchHelper::SaveShortcut(const char* target, const AString& shortcut) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    Log(1, "初始化CoCreateInstance失败 ！");
    return false;
  }
  IPersistFile* file = nullptr;
  // done starts as the QueryInterface result. If it fails, nothing is written and false is
  // returned once the link is released.
  bool done = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
  if (done) {
    link->SetPath(target);
    link->SetWorkingDirectory(mModuleFolder.c_str());
    // Looks like the installer's entries: the icon it wrote beside the launcher, when there.
    AString icon;
    icon.Format("%s%s", mModuleFolder.c_str(), kLauncherIconFile);
    if (!platform::fs::Exists(icon.c_str())) icon = AString();
    DescribeShortcut(link, ShortcutLook{kLauncherComment, icon.c_str(), kLauncherWindowClass}, 0);
    // When a shortcut is already there, done stays true and the file is not written, so the
    // existing shortcut is kept whatever its target.
    if (!HasAutoStartShortcut()) {
      // The link's path as UTF-16, 260 units at most.
      std::string wide;
      // Two limits are checked: the ANSI path must be under 260 bytes, and its UTF-16 form must be
      // under 260 units (bytes / 2). For example, a 300-byte ANSI path fails before any
      // conversion.
      done = shortcut.length() < MAX_PATH &&
             platform::ConvertEncoding(platform::Encoding::Ansi, platform::Encoding::Utf16,
                                       shortcut.c_str(), &wide) &&
             wide.size() / 2 < MAX_PATH;
      if (done) {
        // The bytes are copied into a char16_t string so Save gets a properly typed wide path. A
        // trailing odd byte would be dropped.
        std::u16string path(wide.size() / 2, u'\0');
        std::memcpy(path.data(), wide.data(), path.size() * 2);
        // TRUE makes the saved file the link's current file.
        done = SUCCEEDED(file->Save(path.c_str(), TRUE));
      }
    }
    file->Release();
  }
  link->Release();
  return done;
}
