#include "PlaygateDui/Code/UpdateCommit.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Common/files/FileHelpers.h"
#include "Common/files/UpdateCommon.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/files/FolderHandle.h"
#include "platform/os/files/TreeWalker.h"
#include "platform/os/system/LastError.h"
#include "platform/os/text/CodePage.h"

using namespace update_lists;

namespace {

constexpr const char* kSource = "PlaygateDui/Code/UpdateCommit";
constexpr const char* kDoCheck = "UpdateGame::DoCheck";
constexpr const char* kBusyText = "游戏目录正被另一个更新使用";
constexpr const char* kCleanUp = "UpdateCommit::RemoveStaleFiles";

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the clean-up leaves the entry (path as the walk names it, kernel bytes): a file a
// list names, or a name the code page cannot carry, which no list can name and whose '?' form
// would name another file. The lists name files in ANSI, the same bytes for ASCII.
bool IsKept(const UpdateCommit::ListedNames& keep, const platform::fs::FolderEntry& entry,
            std::string_view path) {
  const bool folder = entry.kind == platform::fs::EntryKind::Directory;
  if (IsAscii(path)) return !folder && keep.contains(path);
  const std::optional<std::string> ansi = platform::Utf8ToAnsiExact(path);
  return !ansi || (!folder && keep.contains(*ansi));
}

const char* StopText(platform::fs::TreeStop why) {
  switch (why) {
    case platform::fs::TreeStop::kMountPoint:
      return "跳过挂载点";
    case platform::fs::TreeStop::kUnreadable:
      return "列出目录失败";
    case platform::fs::TreeStop::kNotEntered:
      return "打开目录失败";
    case platform::fs::TreeStop::kNotRemoved:
      break;
  }
  return "删除目录失败";
}

// What stayed, with the cause the last error holds; a mount point has none.
void LogStaying(const platform::fs::FolderHandle& folder, const std::string& name, const char* what,
                bool mountPoint = false) {
  const int code = static_cast<int>(GetLastError());
  const std::string path = platform::fs::FromSystemPath(
      name.empty() ? folder.SystemPath() : folder.SystemPath() + "/" + name);
  if (mountPoint) ErrorLine(kSource, __LINE__, kCleanUp, "%s: Path=%s", what, path.c_str());
  else
    ErrorLine(kSource, __LINE__, kCleanUp, "%s: Path=%s, ErrorCode=%d, ErrorMessage=%s", what,
              path.c_str(), code, GetLastErrorText().c_str());
}

// The game folder as the run writes into it: the path taken as it is, a link at its end too.
bool OpenAsWritten(const char* gameFolder, platform::fs::FolderHandle* folder) {
  std::string system;
  if (!platform::fs::ToSystemPath(gameFolder, &system)) {
    SetLastError(ENOENT);
    return false;
  }
  return folder->OpenFollowingLinks(system);
}

// The version record, written last of a commit, in the real bookkeeping folder.
bool HoldsCommittedVersion(const platform::fs::FolderHandle& root) {
  platform::fs::FolderHandle versions;
  return root.OpenChild(kVersionFolder, &versions) &&
         GetRegularFileLength((versions.HeldPath() + "/" + kVersionNumFile).c_str()) > 0;
}

}  // namespace

void UpdateCommit::NoteGameFolder() {
  const char* gameFolder = mRun.settings.gameFolder.c_str();
  mOwn = Own::kNothing;
  mPriorEntries = false;
  platform::fs::EntryKind kind;
  if (!platform::fs::GetEntryKind(gameFolder, &kind)) {
    // Made by the run, it is recorded as holding nothing before the first file goes in, so that
    // a run cut off and run again never takes the game's files for the user's.
    if (GetLastError() == ENOENT && platform::fs::IsValidPath(gameFolder)) {
      mOwn = Own::kGameFolder;
      mPriorEntries = true;
    }
    return;
  }
  // Deletes never pass a link at the folder's end, but the run writes through one: what stood
  // in the folder it writes into is recorded unless a committed version is there.
  platform::fs::FolderHandle root;
  const bool real = root.Open(gameFolder);
  const bool installation = real && mRun.settings.installationGameFolder;
  platform::fs::FolderHandle written;
  const bool committed = OpenAsWritten(gameFolder, &written) && HoldsCommittedVersion(written);
  mPriorEntries = !committed && !installation;
  if (!real) return;
  platform::fs::FolderEntry entry;
  if (committed || installation) mOwn = Own::kGameFolder;
  else if (!root.Stat(kVersionFolder, &entry) && GetLastError() == ENOENT) mOwn = Own::kBookkeeping;
}

bool UpdateCommit::LockGameFolder() {
  std::string failed;
  if (!mRun.folder.MakeFolders(kVersionFolder, &failed)) {
    const int code = static_cast<int>(GetLastError());
    mRun.failures.Fail(kSource, __LINE__, kDoCheck, UpdateFailure::kListFolder,
                       "创建游戏文件列表目录失败",
                       "创建游戏文件列表目录失败: Path=%s, ErrorCode=%d, ErrorMessage=%s",
                       failed.c_str(), code, GetLastErrorText().c_str());
    return false;
  }
  const AString path = mRun.files.Version(kLockFile);
  if (mLock.TryLock(path.c_str())) return true;
  const int code = static_cast<int>(GetLastError());
  if (code == EWOULDBLOCK) {
    mRun.failures.Fail(kSource, __LINE__, kDoCheck, UpdateFailure::kFolderBusy, kBusyText,
                       "%s: File=%s", kBusyText, path.c_str());
  } else {
    mRun.failures.Fail(kSource, __LINE__, kDoCheck, UpdateFailure::kListFolder,
                       "创建游戏文件列表目录失败",
                       "创建游戏文件列表目录失败: Path=%s, ErrorCode=%d, ErrorMessage=%s",
                       path.c_str(), code, GetLastErrorText().c_str());
  }
  return false;
}

bool UpdateCommit::RecordPriorEntries() {
  if (!mPriorEntries) return true;
  const char* gameFolder = mRun.settings.gameFolder.c_str();
  const AString record = mRun.files.Version(kPriorEntriesFile);
  const auto fail = [this](int line, const char* path) {
    const int code = static_cast<int>(GetLastError());
    mRun.failures.Fail(kSource, line, kDoCheck, UpdateFailure::kListFolder,
                       "创建游戏文件列表目录失败",
                       "记录游戏目录原有文件失败: Path=%s, ErrorCode=%d, ErrorMessage=%s", path,
                       code, GetLastErrorText().c_str());
    return false;
  };
  platform::fs::FolderHandle root;
  platform::fs::FolderHandle versions;
  if (!OpenAsWritten(gameFolder, &root) || !root.OpenChild(kVersionFolder, &versions)) {
    return fail(__LINE__, gameFolder);
  }
  platform::fs::FolderEntry entry;
  // A first install cut off and run again: its first run recorded the folder as it found it;
  // what stands there now is partly the game's.
  if (versions.Stat(kPriorEntriesFile, &entry)) return true;
  if (GetLastError() != ENOENT) return fail(__LINE__, record.c_str());
  // Only the top: a whole entry that stood there stays, however much it holds. A bookkeeping
  // folder that stood is the user's too: its entries are recorded, but the lock this run made.
  std::vector<platform::fs::FolderEntry> entries;
  std::vector<platform::fs::FolderEntry> inVersions;
  if (!root.List(&entries)) return fail(__LINE__, gameFolder);
  if (!versions.List(&inVersions)) return fail(__LINE__, mRun.files.Version().c_str());
  std::vector<std::string> names;
  for (platform::fs::FolderEntry& found : entries) {
    if (found.name != kVersionFolder) names.push_back(std::move(found.name));
  }
  for (const platform::fs::FolderEntry& found : inVersions) {
    if (found.name != kLockFile) names.push_back(std::string(kVersionFolder) + "/" + found.name);
  }
  std::sort(names.begin(), names.end());
  if (!versions.WriteFileIn(kPriorEntriesFile, EncodeEntryNames(names), 0644)) {
    return fail(__LINE__, record.c_str());
  }
  Log(0, "记录游戏目录中原有的%zu项, 清理时保留: Path=%s", names.size(), gameFolder);
  return true;
}

bool UpdateCommit::WriteJournal(const std::string& version) {
  const AString path = mRun.files.Version(kJournalFile);
  if (platform::fs::WriteFileAtomically(path.c_str(), version, 0644)) return true;
  const int code = static_cast<int>(GetLastError());
  mRun.failures.Fail(kSource, __LINE__, kDoCheck, UpdateFailure::kVersionSave, "保存游戏版本失败",
                     "保存文件失败: File=%s, NewVersion=%s, ErrorCode=%d, ErrorMessage=%s",
                     path.c_str(), version.c_str(), code, GetLastErrorText().c_str());
  return false;
}

bool UpdateCommit::copyList(const AString& source, const AString& target, UpdateFailure failure) {
  if (!UpdateCommon::ForceCopyFile(source.c_str(), target.c_str())) {
    const int code = static_cast<int>(GetLastError());
    mRun.failures.Fail(kSource, __LINE__, kDoCheck, failure, "复制游戏文件列表失败",
                       "复制失败: FileSrc=%s, FileDst=%s, ErrorCode=%d, ErrorMessage=%s",
                       source.c_str(), target.c_str(), code, GetLastErrorText().c_str());
    return false;
  }
  UpdateCommon::ForceDeleteFile(source.c_str());
  return true;
}

bool UpdateCommit::Commit(const UpdateCheckResult& check) {
  for (const pb::VersionDetail& module : check.modules.datas()) {
    if (check.changedModules.count(module.name()) == 0) continue;
    if (!copyList(mRun.files.Module(module.name(), kFileListTemp),
                  mRun.files.Module(module.name(), mRun.settings.localFileList.c_str()),
                  UpdateFailure::kFileListCommit)) {
      return false;
    }
  }
  if (!copyList(mRun.files.Version(kModuleListTemp),
                mRun.files.Version(mRun.settings.localModuleList.c_str()),
                UpdateFailure::kModuleListCommit)) {
    return false;
  }
  const AString versionPath = mRun.files.Version(kVersionNumFile);
  // Replaced whole or not at all: a failed or cut write must not lose the installed version.
  if (!platform::fs::WriteFileAtomically(versionPath.c_str(), check.published, 0644)) {
    const int code = static_cast<int>(GetLastError());
    mRun.failures.Fail(kSource, __LINE__, kDoCheck, UpdateFailure::kVersionSave, "保存游戏版本失败",
                       "保存文件失败: File=%s, NewVersion=%s, ErrorCode=%d, ErrorMessage=%s",
                       versionPath.c_str(), check.published.c_str(), code,
                       GetLastErrorText().c_str());
    return false;
  }
  UpdatePhase("committed");
  Log(0, "更新游戏成功");
  mRun.reports.PostSuccess(check.published.c_str());
  // Until the clean-up has run through, the next run finishes it.
  if (RemoveStaleFiles()) {
    UpdateCommon::ForceDeleteFile(mRun.files.Version(kJournalFile).c_str());
  }
  return true;
}

bool UpdateCommit::RemoveStaleFiles() {
  const UpdateGameSettings& settings = mRun.settings;
  if (mOwn == Own::kNothing) {
    Log(0, "不清理游戏目录: 更新前其中没有已安装的游戏版本: Path=%s", settings.gameFolder.c_str());
    return true;
  }
  ListedNames keep;
  const std::string versionFolder = kVersionFolder;
  keep.insert(versionFolder + "/" + settings.localModuleList.c_str());
  for (const char* name :
       {kVersionNumFile, kExperienceList, kLockFile, kJournalFile, kPriorEntriesFile}) {
    keep.insert(versionFolder + "/" + name);
  }
  std::string bytes;
  pb::VersionList modules;
  // Without every committed list nothing can be told stale: delete nothing.
  if (!ReadBytes(mRun.files.Version(settings.localModuleList.c_str()).c_str(), &bytes) ||
      !ParseModuleList(bytes, settings.localModuleList.c_str(), &modules, nullptr)) {
    return false;
  }
  for (const pb::VersionDetail& module : modules.datas()) {
    keep.insert(versionFolder + "/" + LocalName(module.name()) + "/" +
                settings.localFileList.c_str());
    pb::VersionInfoList files;
    std::vector<std::string> locals;
    if (!ReadBytes(mRun.files.Module(module.name(), settings.localFileList.c_str()).c_str(),
                   &bytes) ||
        !ParseFileList(bytes, &files, nullptr, &locals)) {
      return false;
    }
    keep.reserve(keep.size() + locals.size());
    for (std::string& local : locals) keep.insert(std::move(local));
  }
  std::string torrent = TorrentFilePath(modules.version());
  if (!torrent.empty()) keep.insert(std::move(torrent));
  for (const char* name : {"SV.data", "DI.data", "CI.data", "RDL.data", "UpdateVersion.txt",
                           "UpdateTorrentFile.txt"}) {
    keep.insert(name);
  }
  ListedNames prior;
  // In the installation's own game folder nothing stood of the user's: a record there holds the
  // game's files that a stopped uninstall or install left.
  if (mOwn == Own::kGameFolder && !settings.installationGameFolder && !readPriorEntries(&prior))
    return false;
  deleteUnlisted(keep, prior);
  return true;
}

bool UpdateCommit::readPriorEntries(ListedNames* prior) const {
  const AString path = mRun.files.Version(kPriorEntriesFile);
  platform::fs::EntryKind kind;
  if (!platform::fs::GetEntryKind(path.c_str(), &kind) && GetLastError() == ENOENT) return true;
  std::string bytes;
  std::vector<std::string> names;
  if (!ReadBytes(path.c_str(), &bytes)) {
    const int code = static_cast<int>(GetLastError());
    ErrorLine(kSource, __LINE__, kCleanUp,
              "读取游戏目录原有文件的记录失败, 不清理游戏目录: File=%s, ErrorCode=%d, "
              "ErrorMessage=%s",
              path.c_str(), code, GetLastErrorText().c_str());
    return false;
  }
  if (!ParseEntryNames(bytes, &names)) {
    ErrorLine(kSource, __LINE__, kCleanUp, "游戏目录原有文件的记录已损坏, 不清理游戏目录: File=%s",
              path.c_str());
    return false;
  }
  if (names.empty()) return true;
  prior->reserve(names.size());
  for (std::string& name : names) prior->insert(std::move(name));
  Log(0, "清理游戏目录, 保留首次安装前已有的%zu项: Path=%s", prior->size(),
      mRun.settings.gameFolder.c_str());
  return true;
}

void UpdateCommit::deleteUnlisted(const ListedNames& keep, const ListedNames& prior) {
  const char* gameFolder = mRun.settings.gameFolder.c_str();
  platform::fs::FolderHandle root;
  if (!root.Open(gameFolder)) {
    const int code = static_cast<int>(GetLastError());
    ErrorLine(kSource, __LINE__, kCleanUp, "打开目录失败: Path=%s, ErrorCode=%d, ErrorMessage=%s",
              gameFolder, code, GetLastErrorText().c_str());
    return;
  }
  // Through the folders as opened: no link is followed, no mount entered, no mode changed.
  const platform::fs::TreeWalker walker{
      .mount = root.MountId(),
      .removeFolders = true,
      .unlockFolders = false,
      .skip =
          [&keep, &prior](const platform::fs::FolderEntry& entry, std::string_view path) {
            // A prior entry stays whole, whatever it holds.
            return prior.contains(path) || IsKept(keep, entry, path);
          },
      .file =
          [](const platform::fs::FolderHandle& folder, const platform::fs::FolderEntry& entry) {
            const bool deleted = UpdateCommon::ForceDeleteEntry(folder, entry.name);
            if (!deleted) LogStaying(folder, entry.name, "删除文件失败");
            UpdatePhase("cleanup");
            return deleted;
          },
      .stopped =
          [](const platform::fs::FolderHandle& folder, const std::string& name,
             platform::fs::TreeStop why) {
            LogStaying(folder, name, StopText(why), why == platform::fs::TreeStop::kMountPoint);
          }};
  if (mOwn == Own::kGameFolder) {
    walker.WalkBelow(root);
    return;
  }
  Log(0, "只清理游戏文件列表目录: 更新前游戏目录中没有已安装的游戏版本: Path=%s", gameFolder);
  platform::fs::FolderEntry versions;
  if (root.Stat(kVersionFolder, &versions) && versions.kind == platform::fs::EntryKind::Directory)
    walker.WalkEntry(root, versions);
}
