// The install thread's last step: the uninstall entry, written once per installation.
#include "OutfitterDui/UninstallEntry.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "Common/files/FileHelpers.h"
#include "OutfitterDui/InstallThread.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/stores/Registry.h"

namespace {

// Source name passed to ErrorLine with each failure logged here.
constexpr const char* kSource = "OutfitterDui/UninstallEntry";
// Every value the installer writes.
constexpr const char* kValueNames[] = {"InstallLocation", "UninstallString", "DisplayName",
                                       "DisplayIcon",     "DisplayVersion",  "Publisher",
                                       "EstimatedSize"};

// Writes value as REG_SZ; the byte count stops at the first NUL and adds one for the terminator
// (for example "D:\Games" is 8 characters, so 9 bytes). True only on ERROR_SUCCESS.
bool SetText(HKEY key, const char* name, const AString& value) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(std::strlen(value.c_str()) + 1)) == ERROR_SUCCESS;
}

// Turns a registry status into a bool and logs the key or value named by what, with the status
// code, when it is not ERROR_SUCCESS.
bool Written(LSTATUS status, const char* what) {
  if (status == ERROR_SUCCESS) return true;
  ErrorLine(kSource, __LINE__, "InstallThread::RegisterUninstall", "写入卸载信息失败: %s, %ld",
            what, static_cast<long>(status));
  return false;
}

}  // namespace

// Opens the per-user uninstall key, creating it when it cannot be opened, then writes the seven
// values in a fixed order from mInstallFolder and mLauncherSize. The key is closed whether the
// writes succeed or not.
bool InstallThread::RegisterUninstall() {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_ALL_ACCESS, &key);
  // Opening fails when the key is absent, for example on a first install; RegCreateKeyExA makes
  // it, and also opens it if it exists by then.
  if (status != ERROR_SUCCESS)
    status = RegCreateKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr);
  // Only this status is checked here; on failure no key handle was obtained, so there is nothing
  // to close.
  if (!Written(status, kUninstallKey)) return false;
  AString uninstaller;
  uninstaller.Format("\"%s\\uninstall\\uninstall.exe\"", mInstallFolder.c_str());
  AString icon;
  icon.Format("%s\\Playgate.exe", mInstallFolder.c_str());
  AString launcher;
  // Names the same launcher as icon, but with a '/' separator; it is used only to read the
  // version.
  launcher.Format("%s/Playgate.exe", mInstallFolder.c_str());
  AString version;
  // The result is not checked: an unreadable version leaves version empty, and DisplayVersion is
  // then written as an empty string.
  GetFileVersion(launcher.c_str(), &version);
  // Bytes to KiB, rounded down: 5,000,000 bytes >> 10 gives 4882. The DWORD cast keeps only the
  // low 32 bits.
  const DWORD kibibytes = static_cast<DWORD>(mLauncherSize >> 10);
  // Each value is a write of the store of its own: the first that fails ends the entry.
  const bool written =
      SetText(key, "InstallLocation", mInstallFolder) &&
      SetText(key, "UninstallString", uninstaller) &&
      SetText(key, "DisplayName", AString(kProductTitle)) && SetText(key, "DisplayIcon", icon) &&
      SetText(key, "DisplayVersion", version) && SetText(key, "Publisher", AString(kPublisher)) &&
      RegSetValueExA(key, "EstimatedSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kibibytes),
                     sizeof(kibibytes)) == ERROR_SUCCESS;
  // Read before RegCloseKey, so that the close cannot replace the thread's last error. It is read
  // on success too but logged only on failure.
  const AString cause = GetLastErrorText();
  RegCloseKey(key);
  if (!written)
    ErrorLine(kSource, __LINE__, "InstallThread::RegisterUninstall", "写入卸载信息失败: %s, %s",
              kUninstallKey, cause.c_str());
  return written;
}

// Reads only the fixed version block. version is overwritten even when the read fails, and an
// empty text counts as failure.
bool InstallThread::GetFileVersion(const char* path, AString* version) {
  *version = GetFileVersionText(path, VersionBlockRule::kFixedOnly);
  return !version->empty();
}

void UninstallEntry::Keep() {
  // Cleared first, so a second Keep replaces the snapshot rather than adding to it.
  mValues.clear();
  HKEY key = nullptr;
  mKeyExisted = RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
  // With no key, mValues stays empty, and PutBack then deletes the whole key.
  if (!mKeyExisted) return;
  // Every name gets an entry, absent ones with present false, so that PutBack deletes what a run
  // added.
  for (const char* name : kValueNames) {
    Value value;
    value.name = name;
    DWORD size = 0;
    // The first query asks only for type and size; the second fills a buffer of that size. present
    // is set only when the second query succeeds.
    if (RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
      value.bytes.resize(size);
      value.present =
          RegQueryValueExA(key, name, nullptr, &value.type,
                           reinterpret_cast<BYTE*>(value.bytes.data()), &size) == ERROR_SUCCESS;
      // Shrinks the buffer to the byte count the second query reports.
      value.bytes.resize(size);
    }
    mValues.push_back(std::move(value));
  }
  RegCloseKey(key);
}

bool UninstallEntry::PutBack() const {
  constexpr const char* kMethod = "UninstallEntry::PutBack";
  // The key did not exist before the run, so the whole tree goes. ERROR_FILE_NOT_FOUND means
  // nothing is left to remove, and counts as done.
  if (!mKeyExisted) {
    const LSTATUS status = RegDeleteTreeA(HKEY_CURRENT_USER, kUninstallKey);
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return true;
    ErrorLine(kSource, __LINE__, kMethod, "删除卸载信息失败: %s, %ld", kUninstallKey,
              static_cast<long>(status));
    return false;
  }
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_ALL_ACCESS, &key);
  // The key is recreated if something removed it since Keep.
  if (status != ERROR_SUCCESS)
    status = RegCreateKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    ErrorLine(kSource, __LINE__, kMethod, "恢复卸载信息失败: %s, %ld", kUninstallKey,
              static_cast<long>(status));
    return false;
  }
  // The loop goes on past failures, so as many values as possible are restored. One failure makes
  // the result false.
  bool all = true;
  for (const Value& value : mValues) {
    // A value that was present is rewritten with its saved type and bytes; one that was absent is
    // deleted.
    status = value.present ? RegSetValueExA(key, value.name.c_str(), 0, value.type,
                                            reinterpret_cast<const BYTE*>(value.bytes.data()),
                                            static_cast<DWORD>(value.bytes.size()))
                           : RegDeleteValueA(key, value.name.c_str());
    // Deleting a value that is already gone is not a failure.
    if (status != ERROR_SUCCESS && !(status == ERROR_FILE_NOT_FOUND && !value.present)) {
      ErrorLine(kSource, __LINE__, kMethod, "恢复卸载信息失败: %s, %ld", value.name.c_str(),
                static_cast<long>(status));
      all = false;
    }
  }
  RegCloseKey(key);
  return all;
}

bool UninstallEntry::DropIfNoInstallationAt(const char* folder, const char* gameFolder) {
  HKEY key = nullptr;
  // No entry at all: nothing to drop, so true.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return true;
  // The zeroed buffer is one byte longer than the size passed, so it always ends in a NUL for
  // strcmp.
  char location[4096] = {};
  DWORD size = sizeof(location) - 1;
  DWORD type = 0;
  // Only an exact, case-sensitive REG_SZ match counts. A longer value fails the query, so that
  // entry is kept.
  const bool named = RegQueryValueExA(key, "InstallLocation", nullptr, &type,
                                      reinterpret_cast<BYTE*>(location), &size) == ERROR_SUCCESS &&
                     type == REG_SZ && std::strcmp(location, folder) == 0;
  RegCloseKey(key);
  if (!named) return true;
  const std::string uninstaller = std::string(kUninstallerFolder) + "/" + kUninstallerFile;
  for (const char* name : {kLauncherFile, uninstaller.c_str(), kBitTorrentModule,
                           "Resources/OptSet.ini", gameFolder}) {
    // Empty names are skipped, so an empty gameFolder checks nothing rather than the folder
    // itself.
    if (*name == '\0') continue;
    AString path;
    path.Format("%s/%s", folder, name);
    // Anything standing there, or what cannot be looked at, may be the installation's.
    platform::fs::EntryKind kind;
    // errno is cleared first. Only a failed look-up that reports ENOENT counts as absent; any
    // other outcome keeps the entry.
    errno = 0;
    if (platform::fs::GetEntryKind(path.c_str(), &kind) || errno != ENOENT) return true;
  }
  // All checked names are absent, so the entry goes. ERROR_FILE_NOT_FOUND counts as done.
  const LSTATUS status = RegDeleteTreeA(HKEY_CURRENT_USER, kUninstallKey);
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return true;
  ErrorLine(kSource, __LINE__, "UninstallEntry::DropIfNoInstallationAt",
            "删除卸载信息失败: %s, %ld", kUninstallKey, static_cast<long>(status));
  return false;
}
