#include "PlaygateDui/Code/UpdateCommit.h"

#include <cerrno>
#include <vector>

#include "Common/files/FileHelpers.h"
#include "Common/files/UpdateCommon.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/system/LastError.h"

using namespace update_lists;

namespace {

constexpr const char* kSource = "PlaygateDui/Code/UpdateCommit";
constexpr const char* kDoCheck = "UpdateGame::DoCheck";
constexpr const char* kBusyText = "游戏目录正被另一个更新使用";

}  // namespace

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
  std::unordered_set<std::string> keep;
  const std::string versionFolder = kVersionFolder;
  keep.insert(versionFolder + "/" + settings.localModuleList.c_str());
  for (const char* name : {kVersionNumFile, kExperienceList, kLockFile, kJournalFile}) {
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
  DeleteDirectoryTree(std::string(), keep);
  return true;
}

bool UpdateCommit::DeleteDirectoryTree(const std::string& relative,
                                       const std::unordered_set<std::string>& keep) {
  const std::string root = mRun.settings.gameFolder.c_str();
  std::vector<platform::fs::DirectoryEntry> entries;
  if (!platform::fs::ListDirectory((relative.empty() ? root : root + "/" + relative).c_str(),
                                   &entries)) {
    return true;
  }
  bool nothingSpared = true;
  for (const platform::fs::DirectoryEntry& entry : entries) {
    // No list names it, and its name would lead to another file: it stays.
    if (!entry.carried) {
      nothingSpared = false;
      continue;
    }
    const std::string name = relative.empty() ? entry.name : relative + "/" + entry.name;
    // Only real folders are walked; a link, even to a folder, is an entry like a file.
    if (entry.kind == platform::fs::EntryKind::Directory) {
      if (DeleteDirectoryTree(name, keep)) {
        platform::fs::RemoveEmptyDirectory((root + "/" + name).c_str());
      } else {
        nothingSpared = false;
      }
    } else if (keep.count(name) != 0) {
      nothingSpared = false;
    } else {
      UpdateCommon::ForceDeleteFile((root + "/" + name).c_str());
      UpdatePhase("cleanup");
    }
  }
  return nothingSpared;
}
