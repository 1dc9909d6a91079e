#include "Common/files/InstallationFolder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Common/files/InstallNames.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/files/FolderHandle.h"
#include "platform/os/paths/ProtectedFolder.h"
#include "platform/os/stores/Registry.h"
#include "platform/os/text/CodePage.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Cut in UTF-8, where no byte of a Chinese character can pass for a separator: the last byte
// of one in GBK may be a '\'.
std::string WithoutTrailingSeparators(std::string_view folder) {
  std::string text = platform::AnsiToUtf8(folder);
  while (!text.empty() && IsSeparator(text.back())) text.pop_back();
  return platform::Utf8ToAnsi(text);
}

bool IsAbsolute(std::string_view folder) {
  if (!folder.empty() && IsSeparator(folder[0])) return true;
  const bool letter = folder.size() >= 3 && ((folder[0] >= 'A' && folder[0] <= 'Z') ||
                                             (folder[0] >= 'a' && folder[0] <= 'z'));
  return letter && folder[1] == ':' && IsSeparator(folder[2]);
}

// Parts are split in UTF-8, where no byte of a Chinese character can pass for a separator.
bool HasParentPart(std::string_view ansi) {
  const std::string folder = platform::AnsiToUtf8(ansi);
  std::size_t start = 0;
  while (start <= folder.size()) {
    std::size_t end = start;
    while (end < folder.size() && !IsSeparator(folder[end])) ++end;
    if (std::string_view(folder).substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool KindIs(const std::string& path, platform::fs::EntryKind wanted) {
  platform::fs::EntryKind kind;
  return platform::fs::GetEntryKind(path.c_str(), &kind) && kind == wanted;
}

// A real folder (not a link to one) at an absolute path without "..", and no protected one:
// the folder the path names is the one a removal would empty.
bool IsPlainFolder(const char* folder, std::string* base) {
  if (folder == nullptr || !IsAbsolute(folder) || HasParentPart(folder) ||
      platform::fs::IsProtectedFolder(folder))
    return false;
  // Without its trailing separator, so that a link standing for the folder is seen as a link.
  *base = WithoutTrailingSeparators(folder);
  return KindIs(*base, platform::fs::EntryKind::Directory);
}

// Whether the name is one a dated log form gives: its text, with digits for the numbers.
bool IsDatedLogName(std::string_view name, std::string_view form) {
  const std::string_view prefix = form.substr(0, form.find('%'));
  const std::string_view suffix = form.substr(form.rfind('d') + 1);
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix))
    return false;
  const std::string_view date =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return date.find_first_not_of("0123456789") == std::string_view::npos;
}

// What an installation of ours makes at the top of its folder, folders and files apart: only a
// file has writers and removers that leave names beside it.
constexpr const char* kTopFolders[] = {kGameFolder, kSettingsFolder, kLogFolder, kUninstallerFolder,
                                       kDumpFolder};
constexpr const char* kTopFiles[] = {kLauncherFile,     kLauncherIconFile, kBitTorrentModule,
                                     kDownloadModeFile, kGameRatioLog,     kGameAssistLog,
                                     kInstallRecordFile};

bool IsFileOrWhatItsWritersLeave(std::string_view name, std::string_view file) {
  if (!name.starts_with(file)) return false;
  const std::string_view rest = name.substr(file.size());
  return rest.empty() || rest == kSideSuffix ||
         (file == kLauncherFile && rest == kDownloadSuffix) ||
         platform::fs::IsWriterTemporary(std::string(name), std::string(file));
}

}  // namespace

bool IsInstallationFolder(const char* folder) {
  std::string base;
  if (!IsPlainFolder(folder, &base)) return false;
  using platform::fs::EntryKind;
  const std::string uninstaller = base + "/" + kUninstallerFolder;
  return KindIs(base + "/" + kLauncherFile, EntryKind::File) ||
         (KindIs(uninstaller, EntryKind::Directory) &&
          KindIs(uninstaller + "/" + kUninstallerFile, EntryKind::File));
}

bool UninstallEntryFolder(AString* folder) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  char value[MAX_PATH] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof(value);
  const LSTATUS status = RegQueryValueExA(key, "InstallLocation", nullptr, &type,
                                          reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return false;
  const std::string named =
      WithoutTrailingSeparators(std::string_view(value, strnlen(value, size)));
  if (named.empty()) return false;
  *folder = named.c_str();
  return true;
}

bool IsEarlierInstallation(const char* folder) {
  if (IsInstallationFolder(folder)) return true;
  std::string base, namedBase;
  AString named;
  if (!IsPlainFolder(folder, &base) || !UninstallEntryFolder(&named) ||
      !IsPlainFolder(named.c_str(), &namedBase))
    return false;
  // The same folder whatever drive or form names it.
  platform::fs::EntryIdentity mine, entry;
  return platform::fs::GetEntryIdentity(base.c_str(), &mine) &&
         platform::fs::GetEntryIdentity(namedBase.c_str(), &entry) && mine == entry;
}

bool HoldsOnlyUninstallLogs(const char* folder) {
  using platform::fs::EntryKind;
  std::vector<platform::fs::DirectoryEntry> entries;
  if (folder == nullptr || !platform::fs::ListDirectory(folder, &entries) || entries.size() != 1 ||
      entries[0].name != kLogFolder || entries[0].kind != EntryKind::Directory)
    return false;
  const std::string logs = WithoutTrailingSeparators(folder) + "/" + kLogFolder;
  if (!platform::fs::ListDirectory(logs.c_str(), &entries)) return false;
  for (const platform::fs::DirectoryEntry& entry : entries)
    if (entry.kind != EntryKind::File || !entry.carried ||
        !(IsDatedLogName(entry.name, kUninstallLogName) ||
          IsDatedLogName(entry.name, kUninstallErrorLogName)))
      return false;
  return true;
}

bool IsInstallationTopName(std::string_view name) {
  return std::any_of(std::begin(kTopFolders), std::end(kTopFolders),
                     [name](std::string_view folder) { return name == folder; }) ||
         std::any_of(std::begin(kTopFiles), std::end(kTopFiles), [name](std::string_view file) {
           return IsFileOrWhatItsWritersLeave(name, file);
         });
}

bool ListForeignEntries(const char* folder, ForeignEntries* foreign, std::size_t most) {
  *foreign = ForeignEntries{};
  platform::fs::FolderHandle root;
  std::vector<platform::fs::FolderEntry> entries;
  if (folder == nullptr || !root.Open(folder) || !root.List(&entries)) return false;
  std::vector<std::string> names;
  for (platform::fs::FolderEntry& entry : entries)
    if (!IsInstallationTopName(entry.name)) names.push_back(std::move(entry.name));
  foreign->count = names.size();
  const std::size_t shown = std::min(most, names.size());
  std::partial_sort(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(shown), names.end());
  for (std::size_t i = 0; i < shown; ++i) foreign->first.push_back(platform::Utf8ToAnsi(names[i]));
  return true;
}

bool HoldsOnlyInstallationNames(const char* folder) {
  ForeignEntries foreign;
  return ListForeignEntries(folder, &foreign, 0) && foreign.count == 0;
}

bool IsOwnInstallation(const char* folder) {
  std::string base;
  if (!IsPlainFolder(folder, &base)) return false;
  platform::fs::FolderHandle root;
  platform::fs::FolderEntry record;
  // A run of ours cut off here: the next run into the folder takes its record over.
  const bool cutOff = root.Open(base.c_str()) && root.Stat(kInstallRecordFile, &record) &&
                      record.kind == platform::fs::EntryKind::File;
  return (cutOff || IsEarlierInstallation(base.c_str()) || HoldsOnlyUninstallLogs(base.c_str())) &&
         HoldsOnlyInstallationNames(base.c_str());
}
