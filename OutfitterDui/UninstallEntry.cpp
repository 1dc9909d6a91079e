// The install thread's last step: the uninstall entry, written once per installation.
#include "OutfitterDui/UninstallEntry.h"

#include <cstring>

#include "Common/files/FileHelpers.h"
#include "OutfitterDui/InstallThread.h"
#include "platform/os/stores/Registry.h"

namespace {

void SetText(HKEY key, const char* name, const AString& value) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(std::strlen(value.c_str()) + 1));
}

}  // namespace

void InstallThread::RegisterUninstall() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS &&
      RegCreateKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  AString uninstaller;
  uninstaller.Format("\"%s\\uninstall\\uninstall.exe\"", mInstallFolder.c_str());
  AString icon;
  icon.Format("%s\\Playgate.exe", mInstallFolder.c_str());
  AString launcher;
  launcher.Format("%s/Playgate.exe", mInstallFolder.c_str());
  AString version;
  GetFileVersion(launcher.c_str(), &version);
  SetText(key, "InstallLocation", mInstallFolder);
  SetText(key, "UninstallString", uninstaller);
  SetText(key, "DisplayName", AString(kProductTitle));
  SetText(key, "DisplayIcon", icon);
  SetText(key, "DisplayVersion", version);
  SetText(key, "Publisher", AString(kPublisher));
  const DWORD kibibytes = static_cast<DWORD>(mLauncherSize >> 10);
  RegSetValueExA(key, "EstimatedSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kibibytes),
                 sizeof(kibibytes));
  RegCloseKey(key);
}

bool InstallThread::GetFileVersion(const char* path, AString* version) {
  *version = GetFileVersionText(path, VersionBlockRule::kFixedOnly);
  return !version->empty();
}
