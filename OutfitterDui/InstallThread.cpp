#include "OutfitterDui/InstallThread.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>

#include "Common/files/FileHelpers.h"
#include "Common/files/InstallNames.h"
#include "Common/files/ResourceHelper.h"
#include "Common/files/UpdateCommon.h"
#include "Common/settings/OptSetFile.h"
#include "OutfitterDui/InstallJournal.h"
#include "OutfitterDui/InstallReport.h"
#include "OutfitterDui/OutfitterResources.h"
#include "OutfitterDui/UninstallEntry.h"
#include "OutfitterDui/ZlibHelper.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/TimeManager.h"
#include "platform/archive/BitException.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/files/FolderHandle.h"
#include "platform/os/paths/ShownPath.h"
#include "platform/os/process/Resource.h"
#include "platform/os/stores/Profile.h"
#include "platform/os/stores/Registry.h"
#include "platform/os/text/AnsiText.h"
#include "platform/window/WinUser.h"

namespace {

constexpr const char* kSource = "OutfitterDui/InstallThread";
constexpr const char* kRun = "InstallThread::Run";
constexpr const char* kArchivePrefix = "Morvan_Game_";
constexpr const char* kArchiveModule = "7z64.dll";
constexpr const char* kUninstaller = "uninstall/uninstall.exe";
constexpr const char* kSettings = "Resources/OptSet.ini";

// The run in progress; a new one waits for it.
std::mutex& RunLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Whatever way the run ends, the module written beside the installer goes with it.
class ModuleFile {
 public:
  explicit ModuleFile(const AString& path) : mPath(path) {}
  ~ModuleFile() { UpdateCommon::ForceDeleteFile(mPath.c_str()); }
  ModuleFile(const ModuleFile&) = delete;
  ModuleFile& operator=(const ModuleFile&) = delete;

 private:
  AString mPath;
};

AString Joined(const AString& folder, const char* name) {
  AString path;
  path.Format("%s/%s", folder.c_str(), name);
  return path;
}

// Opens the folders on the way from the folder as the run opens them; false where one cannot
// be, *mounted then naming the mount point that stood there (as a window shows it), if one did.
bool OpenWay(const platform::fs::FolderHandle& from, const std::vector<std::string>& parts,
             platform::fs::FolderHandle* at, std::string* mounted) {
  if (!from.Reopen(at)) return false;
  for (const std::string& part : parts) {
    platform::fs::FolderHandle child;
    if (!at->OpenChild(part, &child)) {
      if (errno == EXDEV) *mounted = platform::fs::ToShownSystemPath(at->SystemPath() + "/" + part);
      return false;
    }
    *at = std::move(child);
  }
  return true;
}

// Whether the entry at the name in the folder lies on another mount (a mount point, a file bound
// in place too); *mounted then names it as a window shows it. A missing entry is none.
bool MountedAt(const platform::fs::FolderHandle& folder, const std::string& name,
               std::string* mounted) {
  platform::fs::FolderEntry entry;
  if (!folder.Stat(name, &entry) || entry.mount == folder.MountId()) return false;
  *mounted = platform::fs::ToShownSystemPath(folder.SystemPath() + "/" + name);
  return true;
}

}  // namespace

InstallThread::InstallThread(HWND window, const char* installFolder, const char* installerFolder,
                             const char* localPath, const char* channelCode,
                             std::shared_ptr<InstallJournal> journal)
    : mWindow(window),
      mInstallFolder(installFolder),
      mInstallerFolder(installerFolder),
      mLocalPath(localPath),
      mChannelCode(channelCode),
      mJournal(std::move(journal)) {}

void InstallThread::Run() {
  std::lock_guard<std::mutex> earlierRunEnded(RunLock());
  // Posts from here on hand their records to the window layer, which frees any it drops.
  platform::window::SetParamDeleter(WM_INSTALL_REPORT, &FreeInstallReport);
  // Let go (with its record's lock, unless the window still holds it) before the run's lock.
  std::shared_ptr<InstallJournal> journal = std::move(mJournal);
  if (journal == nullptr) journal = std::make_shared<InstallJournal>(mInstallFolder.c_str());
  PostStatusText("提取文件");
  PostProgress(100, 0);
  if (journal->hold() != InstallJournal::Hold::kHeld) {
    // Another run's record, or none a run wrote: nothing is taken over, nothing taken back.
    Fail(journal->RefusalText().c_str());
    PostFailure(mFailure.c_str());
    return;
  }
  if (Install(*journal)) {
    PostProgress(100, 100);
    PostFinished();
    return;
  }
  // A failed or stopped installation takes back what it made; what was there before stays.
  PostStatusText("正在撤销安装");
  journal->Undo();
  UninstallEntry::DropIfNoInstallationAt(mInstallFolder.c_str(), mLocalPath.c_str());
  if (mFailure.empty()) {
    Post(kInstallClose, 0);
  } else {
    PostFailure(mFailure.c_str());
  }
}

bool InstallThread::Install(InstallJournal& journal) {
  // The options window cannot list the archives without the module; the run reads their
  // headers before it makes anything, so a folder too long for an item is refused whole.
  const std::vector<std::string> archives = ListArchives(mInstallerFolder.c_str());
  std::unique_ptr<ModuleFile> written;
  std::vector<std::unique_ptr<ZlibHelper>> helpers;
  if (!archives.empty()) {
    const AString library = Joined(mInstallerFolder, kArchiveModule);
    if (ExtractResourceToFile(outfitter_resources::kArchiveModuleId,
                              outfitter_resources::kArchiveModuleType, library.c_str(), true) == 0)
      return FailAt("提取7z64.dll失败！", library);
    written = std::make_unique<ModuleFile>(library);
    if (!ReadArchives(archives, library, &helpers)) return false;
  }
  if (!RefuseMountPoints(helpers)) return false;
  if (!InstallPrograms(journal)) return false;
  if (!helpers.empty() && !UnpackArchives(archives, helpers, journal)) return false;
  if (CheckPause()) return false;
  PostStatusText("正在完成安装");
  PostProgress(100, 90);
  if (!WriteSettings(journal)) return false;
  // The entry comes while the run can still be taken back: an installation the uninstaller
  // cannot find is never reported complete. What stood in the entry before goes back with it.
  UninstallEntry earlier;
  earlier.Keep();
  if (!RegisterUninstall()) {
    earlier.PutBack();
    return FailShown("写入卸载信息失败！", platform::fs::ToShownSystemPath(
                                               platform::RegistryFilePath(HKEY_CURRENT_USER)));
  }
  // Complete from here. A record that still names it would let a later failed run take it back.
  if (!journal.Commit()) {
    earlier.PutBack();
    return FailAt("写入安装记录失败！", Joined(mInstallFolder, InstallJournal::kRecordName));
  }
  return true;
}

AString InstallThread::LongestPathMade(const char* installFolder, const char* localPath,
                                       std::string_view item) {
  // In the form the entry and the uninstaller hold it; the record's name is as long.
  AString path;
  path.Format("%s\\uninstall\\uninstall.exe", installFolder);
  if (item.empty()) return path;
  std::string game = installFolder;
  if (*localPath != '\0') game.append("\\").append(localPath);
  const std::size_t itemStart = game.size() + 1;
  game.append("\\").append(item);
  // '/' is never a trail byte of the code page: a byte-wise turn is safe.
  std::replace(game.begin() + static_cast<std::ptrdiff_t>(itemStart), game.end(), '/', '\\');
  if (game.size() > static_cast<std::size_t>(path.length())) path = game.c_str();
  return path;
}

AString InstallThread::MountPointRefusal(const char* installFolder, const char* localPath,
                                         bool unpacks, const std::vector<std::string>& topNames) {
  std::string mounted;
  platform::fs::FolderHandle root, game, at;
  // An install folder that cannot be opened is the journal's to refuse.
  if (root.Open(installFolder)) {
    for (const char* file : {kBitTorrentModule, kLauncherFile, kLauncherIconFile})
      if (mounted.empty()) MountedAt(root, file, &mounted);
    const std::pair<const char*, const char*> owns[] = {{OptSetFile::kSettingsFolder, "OptSet.ini"},
                                                        {kUninstallerFolder, kUninstallerFile}};
    for (const auto& [own, file] : owns)
      if (mounted.empty() && OpenWay(root, {own}, &at, &mounted)) MountedAt(at, file, &mounted);
    if (unpacks && mounted.empty() &&
        OpenWay(root, InstallJournal::KernelParts(localPath), &game, &mounted)) {
      for (std::size_t i = 0; i < topNames.size() && mounted.empty(); ++i)
        MountedAt(game, topNames[i], &mounted);
    }
  }
  AString text;
  if (!mounted.empty()) text.Format(InstallJournal::kMountPointBox, mounted.c_str());
  return text;
}

bool InstallThread::RefuseMountPoints(const std::vector<std::unique_ptr<ZlibHelper>>& helpers) {
  std::vector<std::string> topNames;
  for (const auto& helper : helpers)
    topNames.insert(topNames.end(), helper->GetTopNames().begin(), helper->GetTopNames().end());
  const AString refusal =
      MountPointRefusal(mInstallFolder.c_str(), mLocalPath.c_str(), !helpers.empty(), topNames);
  return refusal.empty() || Fail(refusal.c_str());
}

void InstallThread::WaitForRun() { std::lock_guard<std::mutex> noRun(RunLock()); }

bool InstallThread::InstallPrograms(InstallJournal& journal) {
  // Each file goes through the folder the journal opened: a link put in the install folder
  // after the note leads nothing of the run elsewhere.
  platform::fs::FolderHandle folder;
  if (CheckPause()) return false;
  const AString bitTorrent = Joined(mInstallFolder, kBitTorrentModule);
  if (!journal.NoteFile(kBitTorrentModule, &folder) ||
      WriteResource(outfitter_resources::kBtModuleId, outfitter_resources::kBtModuleType, folder,
                    kBitTorrentModule) == 0)
    return FailAt("提取DLBT.dll失败！", bitTorrent);
  SetFileAttributesA(bitTorrent.c_str(), FILE_ATTRIBUTE_HIDDEN);
  PostProgress(100, 3);

  if (CheckPause()) return false;
  const AString launcher = Joined(mInstallFolder, "Playgate.exe");
  if (!journal.NoteFile("Playgate.exe", &folder)) return FailAt("提取Playgate.exe失败！", launcher);
  mLauncherSize = WriteResource(outfitter_resources::kLauncherId,
                                outfitter_resources::kLauncherType, folder, "Playgate.exe");
  if (mLauncherSize == 0) return FailAt("提取Playgate.exe失败！", launcher);
  PostProgress(100, 7);

  if (CheckPause()) return false;
  const AString uninstaller = Joined(mInstallFolder, kUninstaller);
  if (!journal.NoteFile(kUninstaller, &folder) ||
      WriteResource(outfitter_resources::kUninstallerId, outfitter_resources::kUninstallerType,
                    folder, "uninstall.exe") == 0)
    return FailAt("提取uninstall.exe失败！", uninstaller);
  PostProgress(100, 10);
  return true;
}

bool InstallThread::ReadArchives(const std::vector<std::string>& archives, const AString& library,
                                 std::vector<std::unique_ptr<ZlibHelper>>* helpers) {
  std::string longest;
  for (const std::string& name : archives) {
    if (CheckPause()) return false;
    try {
      helpers->push_back(std::make_unique<ZlibHelper>(
          Joined(mInstallerFolder, name.c_str()).c_str(), library.c_str()));
    } catch (const std::exception& e) {  // the kit's BitException, or no memory on the way
      AString failure;
      failure.Format("解压%s失败！", name.c_str());
      return FailAt(failure.c_str(), Joined(mInstallerFolder, name.c_str()), e.what());
    }
    const std::string& item = helpers->back()->GetLongestName();
    if (item.size() > longest.size()) longest = item;
  }
  if (LongestPathMade(mInstallFolder.c_str(), mLocalPath.c_str(), longest).length() >= MAX_PATH)
    return FailAt(kTooLongText, mInstallFolder);
  return true;
}

bool InstallThread::UnpackArchives(const std::vector<std::string>& archives,
                                   const std::vector<std::unique_ptr<ZlibHelper>>& helpers,
                                   InstallJournal& journal) {
  PostStatusText("安装文件");
  mLastProgressSecond = TimeManager::Now();
  mShare = 80.0 / static_cast<double>(archives.size());
  // What the archives put into a game folder that was there before stays: the launcher's
  // update brings such a folder back to the published files. They go into the folder the
  // journal opened, whatever stands at its name since.
  platform::fs::FolderHandle game;
  if (!journal.NoteFolder(mLocalPath.c_str(), &game)) {
    AString failure;
    failure.Format("解压%s失败！", archives.front().c_str());
    return FailAt(failure.c_str(), Joined(mInstallFolder, mLocalPath.c_str()));
  }
  const AString gameFolder(game.HeldPath().c_str());
  for (std::size_t i = 0; i < archives.size(); ++i) {
    if (CheckPause()) return false;
    mBase = 10 + mShare * static_cast<double>(i);
    if (!UnpackArchive(archives[i], *helpers[i], gameFolder, journal)) return false;
  }
  return true;
}

bool InstallThread::UnpackArchive(const std::string& name, ZlibHelper& helper,
                                  const AString& gameFolder, InstallJournal& journal) {
  // The boxes name the game folder as the user knows it, not the handle it is written through.
  const AString shownFolder = Joined(mInstallFolder, mLocalPath.c_str());
  AString failure;
  failure.Format("解压%s失败！", name.c_str());
  AString text;
  text.Format("安装文件：%s", name.c_str());
  PostStatusText(text.c_str());
  Log(1, "%s", text.c_str());
  helper.SetProgressCallback([this](double ratio) { OnExtractProgress(ratio); });
  helper.SetFileCallback([this](const char* file) { OnExtractFile(file); });
  helper.SetStopCheck([this] { return CheckPause(); });
  try {
    // What the archive puts straight into the game folder is recorded first: a game folder
    // made for the run is taken back only of that, never of what came into it since.
    for (const std::string& top : helper.GetTopNames()) {
      if (!journal.NoteEntry(mLocalPath.c_str(), top))
        return FailAt(failure.c_str(), Joined(shownFolder, top.c_str()));
    }
    helper.Extract(gameFolder.c_str());
  } catch (const std::exception& e) {  // the kit's BitException, or no memory on the way
    if (IsStopped()) return false;
    // An archive that cannot be read or is refused is named, not the folder it went into.
    const auto* kit = dynamic_cast<const BitException*>(&e);
    const bool archiveAtFault = kit != nullptr && (kit->code() == BitException::kReadFailed ||
                                                   kit->code() == BitException::kRefused);
    return FailAt(failure.c_str(),
                  archiveAtFault ? Joined(mInstallerFolder, name.c_str()) : shownFolder, e.what());
  }
  return true;
}

bool InstallThread::WriteSettings(InstallJournal& journal) {
  // Without the file the launcher loses the sales channel: the run fails, as for its programs.
  constexpr const char* kFailure = "写入设置失败！";
  const AString path = Joined(mInstallFolder, kSettings);
  platform::fs::FolderHandle folder;
  // The earlier file is kept until the run is settled: a run taken back puts it back.
  if (!journal.NoteKeptFile(kSettings, &folder)) return FailAt(kFailure, path);
  // Written in the folder the journal opened; path names it in messages.
  AString written;
  written.Format("%s/%s", folder.HeldPath().c_str(), "OptSet.ini");
  // The record's field holds 63 bytes; a longer code is cut there, never inside a character.
  const std::string_view code(mChannelCode.c_str());
  const std::string kept(
      code.substr(0, platform::AnsiCutLength(code, sizeof(ChannelCodeRecord::channelCode) - 1)));
  ChannelCodeRecord record;
  record.SetChannelCode(kept.c_str());
  // The earlier settings go in the one replace that writes the code: a failed write keeps them.
  platform::ProfileBatch batch(written.c_str());
  if (!batch.Clear() || !OptSetFile::GetInstance()->SetChannelCode(record, written.c_str()) ||
      !batch.End()) {
    const AString cause = GetLastErrorText();
    return FailAt(kFailure, path, cause.c_str());
  }
  return true;
}

int64_t InstallThread::ExtractResourceToFile(int id, const char* type, const char* path,
                                             bool overwrite) {
  if (!overwrite && platform::fs::Exists(path)) return 0;
  CResourceHelper* resources = CResourceHelper::GetInstance();
  DWORD size = 0;
  if (resources->LoadResourceData(id, type, size) == nullptr || size == 0) return 0;
  const unsigned mode = std::string_view(type) == "EXERES" ? 0755 : 0644;
  return resources->ExtractResourceToFile(path, type, MAKEINTRESOURCEA(id), mode) ? size : 0;
}

int64_t InstallThread::WriteResource(int id, const char* type,
                                     const platform::fs::FolderHandle& folder, const char* name) {
  DWORD size = 0;
  const void* data = CResourceHelper::GetInstance()->LoadResourceData(id, type, size);
  if (data == nullptr || size == 0) return 0;
  const unsigned mode = std::string_view(type) == "EXERES" ? 0755 : 0644;
  // The caller's failure says which file could not be written.
  return folder.WriteFileIn(name, std::string_view(static_cast<const char*>(data), size), mode)
             ? size
             : 0;
}

void InstallThread::OnExtractProgress(double ratio) {
  const int64_t now = TimeManager::Now();
  if (now == mLastProgressSecond) return;
  mLastProgressSecond = now;
  PostProgress(10000, static_cast<int64_t>((mBase + ratio * mShare) * 100));
}

void InstallThread::OnExtractFile(const char*) {}

std::vector<std::string> InstallThread::ListArchives(const char* installerFolder) {
  std::vector<platform::fs::DirectoryEntry> entries;
  std::vector<std::string> archives;
  if (!platform::fs::ListDirectory(installerFolder, &entries)) return archives;
  const std::string_view prefix(kArchivePrefix);
  for (const platform::fs::DirectoryEntry& entry : entries) {
    if (entry.kind == platform::fs::EntryKind::File && entry.carried &&
        entry.name.size() >= prefix.size() &&
        platform::AnsiEqualNoCase(std::string_view(entry.name).substr(0, prefix.size()), prefix))
      archives.push_back(entry.name);
  }
  std::sort(archives.begin(), archives.end());
  return archives;
}

bool InstallThread::Fail(const char* text) {
  ErrorLine(kSource, __LINE__, kRun, "%s", text);
  mFailure = text;
  return false;
}

bool InstallThread::FailAt(const char* text, const AString& path, const char* cause) {
  return FailShown(text, platform::fs::ToShownPath(path.c_str()), cause);
}

bool InstallThread::FailShown(const char* text, const std::string& shown, const char* cause) {
  ErrorLine(kSource, __LINE__, kRun, "%s %s%s%s", text, shown.c_str(), cause != nullptr ? ", " : "",
            cause != nullptr ? cause : "");
  mFailure.Format("%s\r\n%s", text, shown.c_str());
  return false;
}

void InstallThread::PostStatusText(const char* text) {
  Post(kInstallStatus, reinterpret_cast<LPARAM>(new AString(text)));
}

void InstallThread::PostProgress(int64_t maximum, int64_t value) {
  Post(kInstallProgress, reinterpret_cast<LPARAM>(new InstallProgressInfo{0, maximum, value}));
}

void InstallThread::PostFinished() { Post(kInstallFinished, 0); }

void InstallThread::PostFailure(const char* text) {
  Post(kInstallFailed, reinterpret_cast<LPARAM>(new AString(text)));
}

void InstallThread::Post(WPARAM code, LPARAM record) {
  if (mWindow == nullptr) {
    FreeInstallReport(code, record);
    return;
  }
  PostMessage(mWindow, WM_INSTALL_REPORT, code, record);
}
