// The removal: its checks on the caller's thread, then every step on its own thread.
#include "uninstaller/UninstallJob.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "Common/files/InstallNames.h"
#include "Common/files/UpdateCommon.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/ResolvedFolder.h"
#include "platform/os/paths/ShownPath.h"
#include "platform/os/process/ProcessLookup.h"
#include "platform/os/shell/ShellFolder.h"
#include "platform/os/shell/ShellLink.h"
#include "platform/os/stores/WebViewStore.h"
#include "platform/os/system/LastError.h"
#include "platform/os/text/CodePage.h"
#include "platform/os/threads/Thread.h"
#include "platform/window/WinUser.h"
#include "uninstaller/UninstallCookies.h"
#include "uninstaller/UninstallFolder.h"

namespace {

constexpr const char* kSource = "uninstaller/UninstallJob";
// The uninstaller's file below the install folder, as the tree walk names it.
constexpr const char* kUninstallerMark = "uninstall/uninstall.exe";

AString WithBackslashes(AString path) {
  path.replace('/', '\\');
  return path;
}

// The kernel's name of the shortcut "<name>.lnk" in a folder (ANSI): the file layer keeps a
// shortcut in the form the desktop reads.
std::string ShortcutEntryName(const char* folder, const char* name) {
  AString link;
  link.Format("%s\\%s.lnk", folder, name);
  std::string system;
  if (!platform::fs::ToSystemPath(link.c_str(), &system)) return std::string();
  return system.substr(system.find_last_of('/') + 1);
}

}  // namespace

UninstallJob::UninstallJob(const char* installFolder) : mInstallFolder(installFolder) {}

UninstallJob::~UninstallJob() { Wait(); }

void UninstallJob::KeepOpenFile(const char* path) {
  platform::fs::EntryIdentity identity;
  if (platform::fs::GetEntryIdentity(path, &identity)) mKeptFiles.push_back(identity);
}

void UninstallJob::SetConfigRow(const StartConfigRow* row) {
  mHasRow = row != nullptr;
  mGameFolder = mHasRow ? platform::Utf8ToAnsi(row->GetLocalPath().c_str()) : std::string();
  mStartPage = mHasRow ? platform::Utf8ToAnsi(row->GetPlaygateWebUrl().c_str()) : std::string();
}

void UninstallJob::Wait() {
  if (mThread == nullptr) return;
  WaitForSingleObject(mThread, INFINITE);
  CloseHandle(mThread);
  mThread = nullptr;
}

UninstallStart UninstallJob::StartUninstall(HWND window, const StartConfigRow* row) {
  if (mRunning || mCompleted) return UninstallStart::kBusy;
  // The thread of a run that stopped short has ended; its handle goes before the next.
  Wait();
  SetConfigRow(row);
  if (!IsUninstallFolderAccepted(mInstallFolder.c_str())) {
    LogRefusedFolder("UninstallJob::StartUninstall", mInstallFolder.c_str());
    return UninstallStart::kNoInstallation;
  }
  AString game = OptSetFile::GetInstance()->ReadGameProgresName();
  game += ".exe";
  AString gamePath;
  if (mHasRow) {
    gamePath.Format("%s%s\\%s", mInstallFolder.c_str(), mGameFolder.c_str(), game.c_str());
    gamePath = WithBackslashes(gamePath);
  }
  AString launcher;
  launcher.Format("%s%s", mInstallFolder.c_str(), kLauncherFile);
  launcher = WithBackslashes(launcher);
  if (IsProcessRunning(game.c_str(), mHasRow ? gamePath.c_str() : nullptr) ||
      IsProcessRunning(kLauncherFile, launcher.c_str()))
    return UninstallStart::kStillRunning;

  mProgress = 0;
  mPosted = -1;
  mWindow = window;
  mRunning = true;
  mThread = BeginThreadEx(&UninstallJob::UninstallThreadProc, this, nullptr);
  if (mThread == nullptr) {
    mRunning = false;
    ErrorLine(kSource, __LINE__, "UninstallJob::StartUninstall", "卸载线程启动失败");
    return UninstallStart::kNoThread;
  }
  return UninstallStart::kStarted;
}

bool UninstallJob::IsProcessRunning(const char* name, const char* path) {
  static_cast<void>(name);
  if (path == nullptr || *path == '\0') return FindWindowA("UnityWndClass", nullptr) != nullptr;
  return platform::IsProgramFileRunning(path);
}

unsigned UninstallJob::UninstallThreadProc(void* job) {
  auto* self = static_cast<UninstallJob*>(job);
  self->DoUninstall(self->mInstallFolder);
  return 0;
}

void UninstallJob::DoUninstall(AString folder) {
  // Checked again on this thread: the folder may have changed since the button was pressed.
  if (!IsUninstallFolderAccepted(folder.c_str())) {
    // No window on this thread: the window shows the box once it sees the report.
    LogRefusedFolder("UninstallJob::DoUninstall", folder.c_str());
    _ended(kUninstallRefused);
    return;
  }
  _readUninstallEntry();
  CPlaygateActionReport::GetInstance().ReportUninstallStarted();

  mFileTotal = 0;
  mDeleted = 0;
  mLeftovers = Leftovers{};
  mLeftovers.folder = platform::fs::ToShownPath(folder.c_str());
  while (mLeftovers.folder.size() > 1 && mLeftovers.folder.back() == '/')
    mLeftovers.folder.pop_back();
  CountFiles(folder.c_str(), mFileTotal);
  // What cannot go (a folder of another owner, say) keeps the installation: its shortcuts,
  // keys and entry stay with it, so that it can still be found, started and removed.
  if (!DeleteFolderTree(folder.c_str())) {
    _endIncomplete(folder.c_str(), UninstallStop::kFiles);
    return;
  }
  // The shortcuts, keys, start page data and entry are one per user, not per folder: where the
  // entry names another installation that stays, they are that one's and stay with it, but for
  // the shortcuts that start this one.
  mLeftovers.entryKept = !_entryIsOurs(folder.c_str());
  if (mLeftovers.entryKept)
    ErrorLine(kSource, __LINE__, "UninstallJob::DoUninstall", "卸载信息指向另一个安装, 保留: %s",
              mLeftovers.otherFolder.c_str());
  DeleteShortcuts();
  if (!mLeftovers.entryKept) {
    _deleteKey("Software\\Game\\Game", nullptr);
    _deleteKey("Software\\RUzar\\RUzar", nullptr);
    DeleteStartPageCookies();
    DeleteWebViewData();
  }
  // The entry, the files the folder guard knows the installation by and the menu's way to the
  // uninstaller go last, in that order: a run cut short at any point, or stopped by one of
  // them that stays, leaves an installation that the menu starts and the next run accepts and
  // finishes (the uninstaller finds its folder from its own place once the entry has gone).
  std::string cause;
  if (!mLeftovers.entryKept && !_deleteKey(kUninstallKey, &cause)) {
    _noteLeftover(platform::RegistryFilePath(HKEY_CURRENT_USER), cause);
    _endIncomplete(folder.c_str(), UninstallStop::kEntry);
    return;
  }
  if (!_deleteInstallMarks(folder.c_str())) {
    _endIncomplete(folder.c_str(), UninstallStop::kMarks);
    return;
  }
  DeleteUninstallerShortcut();
  _noteKept(folder.c_str());
  mProgress = 100;
  _ended(kUninstallFinished);
}

bool UninstallJob::_entryIsOurs(const char* folder) {
  AString named;
  // None, or no folder's text in it: nothing else is known by it.
  if (!UninstallEntryFolder(&named)) return true;
  platform::fs::FolderHandle mine, entry;
  if (mine.Open(folder) && entry.Open(named.c_str()) && mine.Identity() == entry.Identity())
    return true;
  if (!IsInstallationFolder(named.c_str())) return true;
  mLeftovers.otherFolder = platform::fs::ToShownPath(named.c_str());
  return false;
}

void UninstallJob::_noteKept(const char* folder) {
  // Gone with the installation: nothing of the user's was in it.
  if (!ListForeignEntries(folder, &mLeftovers.kept)) mLeftovers.kept = ForeignEntries{};
  if (mLeftovers.kept.count > 0)
    Log(0, "安装目录中的其他%zu项已保留: %s", mLeftovers.kept.count, folder);
}

void UninstallJob::_endIncomplete(const char* folder, UninstallStop stop) {
  mLeftovers.stop = stop;
  _noteKept(folder);
  ErrorLine(kSource, __LINE__, "UninstallJob::DoUninstall", "卸载未完成, %d项未能删除: %s",
            mLeftovers.count, folder);
  _ended(kUninstallIncomplete);
}

// The flags first: a window that takes the last post finds the job ended.
void UninstallJob::_ended(WPARAM code) {
  mCompleted = code == kUninstallFinished;
  mRunning = false;
  _post(code, 0);
}

void UninstallJob::_post(WPARAM code, LPARAM value) {
  if (mWindow != nullptr) PostMessage(mWindow, WM_UNINSTALL_REPORT, code, value);
}

void UninstallJob::DeleteStartPageCookies() {
  if (mHasRow) ExpireStartPageCookies(mStartPage);
}

// The entry is only read: the folder removed is always the one this program was given. A
// missing or unreadable entry is logged once and the removal goes on.
void UninstallJob::_readUninstallEntry() {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key);
  if (status == ERROR_SUCCESS) {
    char value[MAX_PATH] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(value);
    status = RegQueryValueExA(key, "InstallLocation", nullptr, &type,
                              reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && type != REG_SZ) status = ERROR_INVALID_PARAMETER;
  }
  if (status != ERROR_SUCCESS)
    ErrorLine(kSource, __LINE__, "UninstallJob::DoUninstall", "读取卸载注册表项失败: %d",
              static_cast<int>(status));
}

bool UninstallJob::_keptOpen(const platform::fs::FolderEntry& entry) const {
  return entry.kind != platform::fs::EntryKind::Directory &&
         std::find(mKeptFiles.begin(), mKeptFiles.end(), entry.identity) != mKeptFiles.end();
}

bool UninstallJob::_isForeign(std::string_view path) {
  return path.find('/') == std::string_view::npos && !IsInstallationTopName(path);
}

bool UninstallJob::_isInstallMark(const platform::fs::FolderEntry& entry, std::string_view path) {
  return entry.kind == platform::fs::EntryKind::File &&
         (path == kLauncherFile || path == kUninstallerMark);
}

bool UninstallJob::_goesLast(const platform::fs::FolderEntry& entry, std::string_view path) {
  return _isInstallMark(entry, path) ||
         (entry.kind == platform::fs::EntryKind::File && path == kLauncherIconFile);
}

int UninstallJob::CountFiles(const char* folder, int& count) {
  platform::fs::FolderHandle root;
  if (!root.Open(folder)) return count;
  const platform::fs::TreeWalker walker{
      .mount = root.MountId(),
      .removeFolders = false,
      .skip = [this](const platform::fs::FolderEntry& entry,
                     std::string_view path) { return _keptOpen(entry) || _isForeign(path); },
      .file =
          [&count](const platform::fs::FolderHandle&, const platform::fs::FolderEntry&) {
            ++count;
            return true;
          },
      .stopped = nullptr};  // what lies elsewhere is no file of the installation
  walker.WalkBelow(root);
  return count;
}

bool UninstallJob::DeleteFolderTree(const char* folder) {
  platform::fs::FolderHandle root;
  if (!root.Open(folder)) {
    const std::string cause = platform::ErrorText(GetLastError());
    ErrorLine(kSource, __LINE__, "UninstallJob::DeleteFolderTree", "打开目录失败: %s, %s", folder,
              cause.c_str());
    _noteLeftover(folder, cause);
    return false;
  }
  mInstallRoot = root.Identity();
  mInstallRootPath = platform::ResolvedFolder(root.HeldPath());
  const int before = mLeftovers.count;
  // The marks and the icon stay for _deleteInstallMarks, the uninstaller's folder with its
  // file; what the user keeps beside the installation stays for good. The walk answers false
  // for a mount inside as well: only what is the installation's own counts.
  _removalWalker(root.MountId(), true,
                 [](const platform::fs::FolderEntry& entry, std::string_view path) {
                   return _isForeign(path) || _goesLast(entry, path);
                 })
      .WalkBelow(root);
  return mLeftovers.count == before;
}

bool UninstallJob::_deleteInstallMarks(const char* folder) {
  platform::fs::FolderHandle root, uninstaller;
  if (!root.Open(folder)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;  // nothing left to know it by
    const std::string cause = platform::ErrorText(error);
    ErrorLine(kSource, __LINE__, "UninstallJob::DoUninstall", "打开目录失败: %s, %s", folder,
              cause.c_str());
    _noteLeftover(folder, cause);
    return false;
  }
  // The very folder the tree was deleted from, not one put in its place meanwhile.
  if (root.Identity() != mInstallRoot) {
    ErrorLine(kSource, __LINE__, "UninstallJob::DoUninstall", "安装目录已被替换, 跳过: %s", folder);
    _noteLeftover(root.SystemPath(), "安装目录已被替换");
    return false;
  }
  const platform::fs::TreeWalker walker = _removalWalker(root.MountId(), true, nullptr);
  platform::fs::FolderEntry entry;
  bool gone = true;
  // The launcher, its icon, then the uninstaller: a run cut short or stopped before the last
  // leaves the uninstaller, which the menu entry still starts with its icon and the guard
  // still knows the folder by.
  for (const char* name : {kLauncherFile, kLauncherIconFile}) {
    if (root.Stat(name, &entry) && _goesLast(entry, name)) gone = walker.WalkEntry(root, entry);
    if (!gone) return false;
  }
  if (root.Stat(kUninstallerFolder, &entry) && entry.mount == walker.mount &&
      root.OpenChild(kUninstallerFolder, &uninstaller)) {
    platform::fs::FolderEntry mark;
    if (uninstaller.Stat(kUninstallerFile, &mark) && _isInstallMark(mark, kUninstallerMark))
      gone = walker.WalkEntry(uninstaller, mark);
    root.RemoveEmptyFolder(kUninstallerFolder);
  }
  // The folder stays while it holds anything else (this program's open logs).
  AString path = folder;
  platform::fs::RemoveEmptyDirectory(path.c_str());
  return gone;
}

void UninstallJob::DeleteWebViewData() {
  // The data home is the user's own, wherever a link puts it; below it no link is followed and
  // no mount crossed.
  platform::fs::FolderHandle data, product, store;
  if (!_openUserFolder(platform::ShellFolderSystemPath(CSIDL_LOCAL_APPDATA), &data,
                       "UninstallJob::DeleteWebViewData") ||
      !_openOwnFolder(data, platform::webview::kProductFolder, &product,
                      "UninstallJob::DeleteWebViewData") ||
      !_openOwnFolder(product, platform::webview::kStoreFolder, &store,
                      "UninstallJob::DeleteWebViewData"))
    return;
  if (_removalWalker(data.MountId(), false, nullptr).WalkBelow(store))
    product.RemoveEmptyFolder(platform::webview::kStoreFolder);
}

bool UninstallJob::_openUserFolder(const std::string& path, platform::fs::FolderHandle* folder,
                                   const char* caller) {
  if (folder->OpenFollowingLinks(path)) return true;
  // Read before the path's conversion, which may set its own.
  const DWORD error = GetLastError();
  // Nothing there is nothing to remove.
  if (error != ERROR_FILE_NOT_FOUND)
    ErrorLine(kSource, __LINE__, caller, "打开目录失败: %s, %s",
              platform::fs::FromSystemPath(path).c_str(), platform::ErrorText(error).c_str());
  return false;
}

bool UninstallJob::_openOwnFolder(const platform::fs::FolderHandle& parent, const std::string& name,
                                  platform::fs::FolderHandle* folder, const char* caller) {
  if (parent.OpenChild(name, folder)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return false;
  const bool mounted = errno == EXDEV;
  const std::string path = platform::fs::FromSystemPath(parent.SystemPath() + "/" + name);
  platform::fs::FolderEntry entry;
  // A mount or a link leads to someone else's folder: what it holds stays, and the log says why.
  if (mounted) {
    ErrorLine(kSource, __LINE__, caller, "跳过挂载点: %s", path.c_str());
  } else if (parent.Stat(name, &entry) && entry.kind == platform::fs::EntryKind::Link) {
    ErrorLine(kSource, __LINE__, caller, "跳过链接: %s", path.c_str());
  } else {
    ErrorLine(kSource, __LINE__, caller, "打开目录失败: %s, %s", path.c_str(),
              platform::ErrorText(error).c_str());
  }
  return false;
}

platform::fs::TreeWalker UninstallJob::_removalWalker(unsigned long long mount, bool counted,
                                                      MarkRule marks) {
  return {.mount = mount,
          .removeFolders = true,
          .skip =
              [this, marks](const platform::fs::FolderEntry& entry, std::string_view path) {
                return _keptOpen(entry) || (marks != nullptr && marks(entry, path));
              },
          .file =
              [this, counted](const platform::fs::FolderHandle& folder,
                              const platform::fs::FolderEntry& entry) {
                return _deleteFile(folder, counted, entry);
              },
          .stopped = [this, counted](
                         const platform::fs::FolderHandle& folder, const std::string& name,
                         platform::fs::TreeStop why) { _logStop(folder, name, why, counted); }};
}

// Another mount (a bind mount of this file system too) is another's data: never entered, never
// deleted through, and no leftover of the installation.
void UninstallJob::_logStop(const platform::fs::FolderHandle& folder, const std::string& name,
                            platform::fs::TreeStop why, bool counted) {
  // Why first: the path's conversion may set an error of its own.
  const std::string cause = platform::ErrorText(GetLastError());
  const std::string path = platform::fs::FromSystemPath(
      name.empty() ? folder.SystemPath() : folder.SystemPath() + "/" + name);
  switch (why) {
    case platform::fs::TreeStop::kMountPoint:
      ErrorLine(kSource, __LINE__, "UninstallJob::DeleteFolderTree", "跳过挂载点: %s",
                path.c_str());
      return;
    case platform::fs::TreeStop::kUnreadable:
      ErrorLine(kSource, __LINE__, "UninstallJob::DeleteFolderTree", "列出目录失败: %s, %s",
                path.c_str(), cause.c_str());
      break;
    case platform::fs::TreeStop::kNotEntered:
      ErrorLine(kSource, __LINE__, "UninstallJob::DeleteFolderTree", "打开目录失败: %s, %s",
                path.c_str(), cause.c_str());
      break;
    case platform::fs::TreeStop::kNotRemoved:
      ErrorLine(kSource, __LINE__, "UninstallJob::DeleteFolderTree", "删除目录失败: %s, %s",
                path.c_str(), cause.c_str());
      break;
  }
  if (counted)
    _noteLeftover(name.empty() ? folder.SystemPath() : folder.SystemPath() + "/" + name, cause);
}

bool UninstallJob::_deleteFile(const platform::fs::FolderHandle& folder, bool counted,
                               const platform::fs::FolderEntry& entry) {
  const bool deleted = UpdateCommon::ForceDeleteEntry(folder, entry.name);
  if (deleted && counted) ++mLeftovers.deletedFiles;
  if (!deleted) {
    const std::string cause = platform::ErrorText(GetLastError());
    const std::string path = platform::fs::FromSystemPath(folder.SystemPath() + "/" + entry.name);
    ErrorLine(kSource, __LINE__, "UninstallJob::DeleteFolderTree", "删除文件失败: %s, %s",
              path.c_str(), cause.c_str());
    if (counted) _noteLeftover(folder.SystemPath() + "/" + entry.name, cause);
  }
  if (counted) _fileDeleted();
  return deleted;
}

void UninstallJob::_noteLeftover(const std::string& systemPath, const std::string& cause) {
  ++mLeftovers.count;
  if (mLeftovers.listed.size() >= kMaxListedLeftovers) return;
  // The path the user finds it at, not the drive form, which means nothing on Linux.
  mLeftovers.listed.push_back({platform::fs::ToShownSystemPath(systemPath), cause});
}

void UninstallJob::_noteLeftover(const char* folder, const std::string& cause) {
  std::string system;
  if (!platform::fs::ToSystemPath(folder, &system)) system = platform::AnsiToUtf8(folder);
  // Without the trailing separator the drive form carries.
  while (system.size() > 1 && system.back() == '/') system.pop_back();
  _noteLeftover(system, cause);
}

void UninstallJob::_fileDeleted() {
  ++mDeleted;
  if (mFileTotal <= 0) return;
  // Files take the bar to 99 at most: 100 is the end of every step, not of the last file.
  const long long percent = static_cast<long long>(mDeleted) * 99 / mFileTotal;
  const int progress = static_cast<int>(std::min<long long>(percent, 99));
  mProgress = progress;
  // Each percent once: a removal of many thousand files posts a hundred times at most.
  if (progress == mPosted) return;
  mPosted = progress;
  _post(kUninstallProgress, progress);
}

bool UninstallJob::_startsThisInstallation(const platform::fs::FolderHandle& folder,
                                           const std::string& entry) const {
  std::string target;
  std::string_view below;
  // Resolved as far as it stands: the uninstaller's own menu entry is judged once the folder
  // has gone.
  return platform::ReadShortcutTarget(folder, entry, &target) && !mInstallRootPath.empty() &&
         platform::PathBelow(platform::ResolvedFolder(target), mInstallRootPath, &below) &&
         !below.empty();
}

void UninstallJob::_deleteShortcut(const platform::fs::FolderHandle& folder,
                                   const std::string& entry) {
  platform::fs::FolderEntry found;
  if (mLeftovers.entryKept && folder.Stat(entry, &found) &&
      !_startsThisInstallation(folder, entry)) {
    ++mLeftovers.shortcutsKept;
    Log(0, "快捷方式属于另一个安装, 保留: %s",
        platform::fs::FromSystemPath(folder.SystemPath() + "/" + entry).c_str());
    return;
  }
  platform::RemoveAbandonedEntryTemporaries(folder, entry);
  if (UpdateCommon::ForceDeleteEntry(folder, entry)) return;
  const std::string cause = platform::ErrorText(GetLastError());
  ErrorLine(kSource, __LINE__, "UninstallJob::DeleteShortcuts", "删除快捷方式失败: %s, %s",
            platform::fs::FromSystemPath(folder.SystemPath() + "/" + entry).c_str(), cause.c_str());
  ++mLeftovers.shortcutsLeft;
  _noteLeftover(folder.SystemPath() + "/" + entry, cause);
}

void UninstallJob::DeleteShortcuts() {
  char folder[MAX_PATH] = {};
  if (SHGetSpecialFolderPathA(nullptr, folder, CSIDL_PROGRAMS, FALSE))
    _deleteMenuEntry(folder, kProductTitle);
  for (const int csidl : {CSIDL_DESKTOP, CSIDL_STARTUP}) {
    std::string system;
    platform::fs::FolderHandle shell;
    // The desktop and autostart folders are the user's own, wherever a link puts them.
    if (!SHGetSpecialFolderPathA(nullptr, folder, csidl, FALSE) ||
        !platform::fs::ToSystemPath(folder, &system) ||
        !_openUserFolder(system, &shell, "UninstallJob::DeleteShortcuts"))
      continue;
    _deleteShortcut(shell, ShortcutEntryName(folder, kProductTitle));
  }
}

void UninstallJob::DeleteUninstallerShortcut() {
  char folder[MAX_PATH] = {};
  if (SHGetSpecialFolderPathA(nullptr, folder, CSIDL_PROGRAMS, FALSE))
    _deleteMenuEntry(folder, kUninstallShortcut);
}

// Through the folders as opened: a link standing for the publisher's or the product's folder is
// never walked through, and a folder that holds anything else stays.
void UninstallJob::_deleteMenuEntry(const char* programs, const char* name) {
  constexpr const char* kCaller = "UninstallJob::DeleteShortcuts";
  std::string system;
  platform::fs::FolderHandle menu, publisher, entries;
  if (!platform::fs::ToSystemPath(programs, &system) || !_openUserFolder(system, &menu, kCaller))
    return;
  const std::string publisherName = platform::AnsiToUtf8(kShortcutFolder);
  if (!_openOwnFolder(menu, publisherName, &publisher, kCaller)) return;
  const std::string product = platform::AnsiToUtf8(kProductTitle);
  if (_openOwnFolder(publisher, product, &entries, kCaller)) {
    AString folder;
    folder.Format("%s/%s/%s", programs, kShortcutFolder, kProductTitle);
    _deleteShortcut(entries, ShortcutEntryName(folder.c_str(), name));
    publisher.RemoveEmptyFolder(product);
  }
  menu.RemoveEmptyFolder(publisherName);
}

// One call of the registry: no walk of our own that a name longer than its buffer could stop
// half-way, and the key is opened once.
LSTATUS UninstallJob::DeleteRegKeyTree(HKEY root, const char* subKey) {
  return RegDeleteTreeA(root, subKey);
}

bool UninstallJob::_deleteKey(const char* subKey, std::string* cause) {
  SetLastError(ERROR_SUCCESS);
  const LSTATUS status = DeleteRegKeyTree(HKEY_CURRENT_USER, subKey);
  // The store's own failure (its file could not be written) is the cause the user can act on;
  // the code stands in when the store set none.
  const DWORD error = GetLastError();
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return true;
  std::string why = error != ERROR_SUCCESS ? platform::ErrorText(error) : std::string();
  if (why.empty()) why = "错误码 " + std::to_string(status);
  ErrorLine(kSource, __LINE__, "UninstallJob::DoUninstall", "删除注册表项失败: %s, %s, %s", subKey,
            platform::fs::FromSystemPath(platform::RegistryFilePath(HKEY_CURRENT_USER)).c_str(),
            why.c_str());
  if (cause != nullptr) *cause = why;
  return false;
}
