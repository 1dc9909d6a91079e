/*
 * Builds an UpdateCheckResult step by step through the server, the game folder and the settings
 * held by mRun. ReadVersions takes the published and installed versions, and FetchModuleList saves
 * and parses the module list. CheckModules fetches, saves and parses the file list of each module
 * whose installed version differs. It then sorts every file whose MD5 differs from the committed
 * list into the experience or remaining set. FetchExperienceList has to run before CheckModules,
 * because checkModule chooses the set from experienceModules. Failures go to mRun.failures, and
 * list names that are refused go to the error log.
 */
#include "PlaygateDui/Code/UpdateCheck.h"

#include "Common/files/FileHelpers.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateServer.h"
#include "Tabrix/core/Log.h"
#include "platform/os/system/LastError.h"

using namespace update_lists;

namespace {

constexpr const char* kSource = "PlaygateDui/Code/UpdateCheck";
constexpr const char* kDoCheck = "UpdateGame::DoCheck";

}  // namespace

// With repair set, neither the installed version nor the journal is read, so installed stays empty
// and the install counts as fresh.
bool UpdateCheck::ReadVersions(UpdateCheckResult* check) {
  if (!mRun.server.FetchPublishedVersion(kDoCheck, &check->published)) return false;
  if (!mRun.settings.repair) {
    check->installed = ReadFileText(mRun.files.Version(kVersionNumFile).c_str()).c_str();
    // Any regular journal file, even an empty one, marks the last update as cut off.
    check->unfinished = GetRegularFileLength(mRun.files.Version(kJournalFile).c_str()) >= 0;
  }
  check->fresh = check->installed.empty();
  Log(0, "游戏版本号: %s - %s", check->installed.c_str(), check->published.c_str());
  // After a cut-off update the installed version is forgotten but the run is not fresh.
  // CheckModules and checkModule then ignore what is installed, so every module and every file is
  // fetched again.
  if (check->unfinished) {
    Log(0, "上次更新未完成: %s", ReadFileText(mRun.files.Version(kJournalFile).c_str()).c_str());
    check->installed.clear();
    check->fresh = false;
  }
  return true;
}

bool UpdateCheck::FetchModuleList(UpdateCheckResult* check) {
  std::string bytes;
  // The module list sits under the published version: versionFolder, then the version's URL path,
  // then serverModuleList.
  if (!mRun.server.Fetch(Join({mRun.settings.versionFolder.c_str(), UrlPath(check->published),
                               mRun.settings.serverModuleList.c_str()}),
                         UpdateServer::Body::kList,
                         {UpdateFailure::kModuleList, UpdateFailure::kModuleListBackup, kDoCheck,
                          "获取游戏文件列表失败"},
                         &bytes)) {
    return false;
  }
  // The bytes are saved as the temporary list before they are parsed, so a list that fails to
  // parse is still left on disk.
  if (!saveList(kVersionFolder, kModuleListTemp, bytes, UpdateFailure::kListFolder,
                "创建游戏文件列表目录失败", UpdateFailure::kModuleListSave,
                "保存游戏文件列表失败")) {
    return false;
  }
  std::string refused;
  // On failure, refused may name the entry that was refused; refuseName logs it only when it is
  // not empty.
  if (!ParseModuleList(bytes, mRun.settings.localModuleList.c_str(), &check->modules, &refused)) {
    refuseName(refused);
    mRun.failures.Fail(kSource, __LINE__, kDoCheck, UpdateFailure::kModuleListParse,
                       "解析游戏文件列表失败", "解析pb文件失败：Url=%s, DownSize=%d",
                       mRun.server.LastUrl().c_str(), static_cast<int>(bytes.size()));
    return false;
  }
  return true;
}

void UpdateCheck::FetchExperienceList(UpdateCheckResult* check) {
  std::string bytes;
  // Unlike the other lists, this one may fail without failing the check: every path returns
  // nothing, and the caller goes on.
  if (!mRun.server.Fetch(
          Join({mRun.settings.versionFolder.c_str(), UrlPath(check->published),
                "VersionList_Experience.pb"}),
          UpdateServer::Body::kList,
          {UpdateFailure::kExperienceList, UpdateFailure::kExperienceListBackup, kDoCheck},
          &bytes)) {
    return;
  }
  pb::VersionList list;
  std::string refused;
  if (!ParseModuleList(bytes, mRun.settings.localModuleList.c_str(), &list, &refused)) {
    refuseName(refused);
    mRun.failures.Fail(kSource, __LINE__, kDoCheck, UpdateFailure::kExperienceListParse, nullptr,
                       "解析pb文件失败：Url=%s, DownSize=%d", mRun.server.LastUrl().c_str(),
                       static_cast<int>(bytes.size()));
    return;
  }
  // The names are taken before the list is saved, so a failed save still keeps the experience set.
  for (const pb::VersionDetail& module : list.datas()) {
    check->experienceModules.insert(module.name());
  }
  const AString path = mRun.files.Version(kExperienceList);
  if (!WriteBytes(path, bytes)) {
    // The error code is read right after the failed write, before the log formatting calls run.
    const int code = static_cast<int>(GetLastError());
    mRun.failures.Fail(kSource, __LINE__, kDoCheck, UpdateFailure::kExperienceListSave, nullptr,
                       "保存失败: File=%s, ErrorCode=%d, ErrorMessage=%s", path.c_str(), code,
                       GetLastErrorText().c_str());
  }
}

// Stopping is checked before the loop and before each module. Progress is posted only for modules
// that were checked: with n = 3 and module 0 unchanged, checking module 1 posts k = 1.
bool UpdateCheck::CheckModules(UpdateCheckResult* check) {
  if (mRun.Stopped()) return false;
  Log(0, "获取游戏pb文件VersionInfoList");
  check->experience.set_version(check->published);
  check->remaining.set_version(check->published);
  std::map<std::string, std::string> installed;
  // In repair, after a cut-off update, or when the installed list cannot be read or parsed, the
  // map stays empty and every module is checked.
  if (!mRun.settings.repair && !check->unfinished) readInstalledModules(&installed);
  const int n = check->modules.datas_size();
  for (int k = 0; k < n; ++k) {
    if (mRun.Stopped()) return false;
    const pb::VersionDetail& module = check->modules.datas(k);
    auto it = installed.find(module.name());
    if (it != installed.end() && it->second == module.version()) continue;
    if (!checkModule(check, module)) return false;
    mRun.reports.PostCheckProgress(0, n, k, false);
  }
  return true;
}

bool UpdateCheck::checkModule(UpdateCheckResult* check, const pb::VersionDetail& module) {
  std::string bytes;
  // A module's file list is fetched under the module's own version, not the published one.
  if (!mRun.server.Fetch(Join({mRun.settings.versionFolder.c_str(), UrlPath(module.version()),
                               UrlPath(module.name()), mRun.settings.serverFileList.c_str()}),
                         UpdateServer::Body::kList,
                         {UpdateFailure::kFileList, UpdateFailure::kFileListBackup, kDoCheck,
                          "获取游戏文件列表失败"},
                         &bytes)) {
    return false;
  }
  const std::string folder = std::string(kVersionFolder) + "/" + LocalName(module.name());
  if (!saveList(folder, kFileListTemp, bytes, UpdateFailure::kModuleFolder,
                "创建游戏文件列表目录失败", UpdateFailure::kFileListSave, "保存游戏文件列表失败")) {
    return false;
  }
  pb::VersionInfoList files;
  std::string refused;
  std::vector<std::string> locals;
  bool good = ParseFileList(bytes, &files, &refused, &locals);
  // One game file belongs to one module: two would fight over it on every run.
  for (size_t i = 0; good && i < locals.size(); ++i) {
    if (!check->listed.insert(std::move(locals[i])).second) {
      refused = files.verlist(static_cast<int>(i)).path();
      good = false;
    }
  }
  if (!good) {
    refuseName(refused);
    mRun.failures.Fail(kSource, __LINE__, kDoCheck, UpdateFailure::kFileListParse,
                       "解析游戏文件列表失败", "解析pb文件失败：Url=%s, DownSize=%d",
                       mRun.server.LastUrl().c_str(), static_cast<int>(bytes.size()));
    return false;
  }
  // Only modules in changedModules have their temporary file list copied over the committed one by
  // UpdateCommit::Commit.
  check->changedModules.insert(module.name());
  std::map<std::string, std::string> committed;
  std::string committedBytes;
  pb::VersionInfoList committedList;
  // When the committed list is missing or does not parse, nothing counts as committed and every
  // file of the module is fetched.
  if (!mRun.settings.repair && !check->unfinished &&
      ReadBytes(mRun.files.Module(module.name(), mRun.settings.localFileList.c_str()).c_str(),
                &committedBytes) &&
      committedList.ParseFromString(committedBytes)) {
    for (const pb::VersionInfo& file : committedList.verlist()) {
      committed[file.path()] = file.md5();
    }
  }
  // Without an experience list, experienceModules is empty and every file goes to remaining.
  pb::VersionInfoList& target =
      check->experienceModules.count(module.name()) != 0 ? check->experience : check->remaining;
  for (const pb::VersionInfo& file : files.verlist()) {
    auto it = committed.find(file.path());
    // A file is skipped only when the committed list has the same path with the same MD5: "a.dat"
    // committed with X and listed with X is skipped; listed with Y, it is fetched.
    if (it != committed.end() && it->second == file.md5()) continue;
    *target.add_verlist() = file;
  }
  return true;
}

// On a read or parse failure the map is left untouched; CheckModules ignores the result, so all
// modules are then checked.
bool UpdateCheck::readInstalledModules(std::map<std::string, std::string>* installed) {
  std::string bytes;
  pb::VersionList list;
  if (!ReadBytes(mRun.files.Version(mRun.settings.localModuleList.c_str()).c_str(), &bytes) ||
      !list.ParseFromString(bytes)) {
    return false;
  }
  for (const pb::VersionDetail& module : list.datas()) {
    (*installed)[module.name()] = module.version();
  }
  return true;
}

bool UpdateCheck::saveList(const std::string& folder, const char* fileName,
                           const std::string& bytes, UpdateFailure dirFailure, const char* dirText,
                           UpdateFailure saveFailure, const char* saveText) {
  std::string failed;
  // On failure MakeFolders names the folder that could not be made, and that name goes into the
  // failure line.
  if (!mRun.folder.MakeFolders(folder, &failed)) {
    const int code = static_cast<int>(GetLastError());
    mRun.failures.Fail(kSource, __LINE__, kDoCheck, dirFailure, dirText,
                       "创建游戏文件列表目录失败: Path=%s, ErrorCode=%d, ErrorMessage=%s",
                       failed.c_str(), code, GetLastErrorText().c_str());
    return false;
  }
  // The file name is joined to the folder relative to the game folder, and mRun.folder.Path
  // resolves the result.
  const AString path = mRun.folder.Path(folder + "/" + fileName).c_str();
  if (!WriteBytes(path, bytes)) {
    const int code = static_cast<int>(GetLastError());
    mRun.failures.Fail(kSource, __LINE__, kDoCheck, saveFailure, saveText,
                       "保存失败: File=%s, ErrorCode=%d, ErrorMessage=%s", path.c_str(), code,
                       GetLastErrorText().c_str());
    return false;
  }
  return true;
}

void UpdateCheck::refuseName(const std::string& name) {
  // An empty name means the parse refused no named entry, so nothing is logged here.
  if (name.empty()) return;
  ErrorLine(kSource, __LINE__, kDoCheck, "列表中的名称无效: %s",
            GameFolder::Describe(name).c_str());
}
