#include "PlaygateDui/Code/UpdateGame.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>

#include "Common/FileHelpers.h"
#include "Common/PlaygateActionReport.h"
#include "Common/ReportEventCode.h"
#include "Common/UpdateCommon.h"
#include "PlaygateDui/Code/DownloadThread.h"
#include "PlaygateDui/Code/GameFolder.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "platform/os/Clock.h"
#include "platform/os/DirectoryListing.h"
#include "platform/os/EngineSleep.h"
#include "platform/os/FileSystem.h"
#include "platform/os/WholeFile.h"

namespace {

constexpr const char* kSource = "PlaygateDui/Code/UpdateGame";
constexpr const char* kDoCheck = "UpdateGame::DoCheck";
constexpr const char* kDoHttp = "UpdateGame::DoHttp";
constexpr int kRequestTimeout = 600;
constexpr int kMaxTries = 5;
constexpr int64_t kMaxTextBytes = 4 * 1024;
constexpr int64_t kMaxListBytes = 64 * 1024 * 1024;
constexpr uint32_t kPollMs = 100;
constexpr int kCacheWriteStep = 10;
constexpr int64_t kSpeedWindowSeconds = 5;
constexpr const char* kTempSuffix = "._down_";
// Where files being downloaded wait: in the bookkeeping folder, so that no temporary name can
// be a listed name, and on the game folder's file system, so that placing one is a rename.
constexpr const char* kStagingFolder = "Downloading";
constexpr const char* kVersionFolder = "VersionFile";
constexpr const char* kInvalidVersion = "invalid version text";
constexpr const char* kCachePrefix = "VersionListTemp.pb.";
constexpr const char* kLockFile = "UpdateGame.lock";
// Written before the first change of the game folder, removed after the clean-up: while it
// exists an update is unfinished, whatever "VersionNum.bin" says.
constexpr const char* kJournalFile = "VersionNumUpdating.bin";
constexpr const char* kBusyText = "游戏目录正被另一个更新使用";

// A checked list name as the relative ANSI path the file layer takes; empty for a name that
// cannot be one (lists are checked when they are parsed, so that never reaches a path).
std::string LocalName(const std::string& utf8) {
  std::string local;
  return GameFolder::LocalName(utf8, &local) ? local : std::string();
}

// A version as part of a local file name, with room for the longest name built on it.
bool LocalVersion(const std::string& version, std::string* local) {
  return GameFolder::LocalPart(version, local, 255 - std::strlen(kCachePrefix));
}

std::string Join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::string FirstPart(const std::string& local) { return local.substr(0, local.find('/')); }

// Names the updater keeps in "VersionFile" itself; a module's folder must not be one of them.
bool IsBookkeepingName(const std::string& name, const std::string& moduleList) {
  return name == moduleList || name == "VersionNum.bin" || name == "VersionListExperience.pb" ||
         name == kLockFile || name == kJournalFile || name == kStagingFolder ||
         name == "VersionNumExperience.bin" || name.rfind("VersionListTemp.pb", 0) == 0;
}

// A module list the updater may act on: it parses, is not empty (an empty list would be
// committed and the clean-up would then delete the game), and every Name is a folder of its
// own below "VersionFile". *refused names the first Name that is not.
bool ParseModuleList(const std::string& bytes, const std::string& moduleList,
                     pb::VersionList* list, std::string* refused) {
  if (!list->ParseFromString(bytes) || list->datas_size() == 0) return false;
  std::set<std::string> seen;
  for (const pb::VersionDetail& module : list->datas()) {
    std::string local;
    if (!GameFolder::LocalName(module.name(), &local) ||
        IsBookkeepingName(FirstPart(local), moduleList) || !seen.insert(local).second) {
      if (refused != nullptr) *refused = module.name();
      return false;
    }
  }
  return true;
}

// A file list the updater may act on: it parses, is not empty, and every Path is a distinct
// game file outside the bookkeeping folder.
bool ParseFileList(const std::string& bytes, pb::VersionInfoList* list, std::string* refused) {
  if (!list->ParseFromString(bytes) || list->verlist_size() == 0) return false;
  std::set<std::string> seen;
  for (const pb::VersionInfo& file : list->verlist()) {
    std::string local;
    if (!GameFolder::LocalName(file.path(), &local) || FirstPart(local) == kVersionFolder ||
        !seen.insert(local).second) {
      if (refused != nullptr) *refused = file.path();
      return false;
    }
  }
  return true;
}

// A whole list file as raw bytes; false when it is not a regular file or cannot be read.
bool ReadBytes(const char* path, std::string* bytes) {
  std::string systemPath;
  return GetRegularFileLength(path) >= 0 && platform::fs::ToSystemPath(path, &systemPath) &&
         platform::ReadWholeFile(systemPath, bytes);
}

// Creates or replaces the file with the bytes; true when every byte was written.
bool WriteBytes(const AString& path, const std::string& bytes) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_BAD_LENGTH);
    return false;
  }
  return WriteFileData(path.c_str(), bytes.data(), static_cast<int>(bytes.size()));
}

// The calling thread's last error, taken at once after the call that failed.
struct LastError {
  int code = static_cast<int>(GetLastError());
  AString text = GetLastErrorText();
};

int64_t SumSizes(const pb::VersionInfoList& list) {
  int64_t sum = 0;
  for (const pb::VersionInfo& file : list.verlist()) sum += static_cast<int64_t>(file.size());
  return sum;
}

}  // namespace

struct UpdateGame::Check {
  std::string published;
  std::string installed;
  bool fresh = false;
  bool unfinished = false;  // the journal of a cut-off update was found
  std::set<std::string> listed;  // local Paths of the fetched file lists
  pb::VersionList modules;
  std::set<std::string> changedModules;
  std::set<std::string> experienceModules;
  pb::VersionInfoList experience;
  pb::VersionInfoList remaining;
};

namespace {
std::atomic<UpdateGame::PhaseHook> gPhaseHook{nullptr};
}  // namespace

void UpdateGame::SetPhaseHook(PhaseHook hook) { gPhaseHook.store(hook); }

void UpdateGame::Phase(const char* name) {
  const PhaseHook hook = gPhaseHook.load();
  if (hook != nullptr) hook(name);
}

void DeleteUpdateGameReport(WPARAM wParam, LPARAM lParam) {
  if (lParam == 0) return;
  switch (wParam) {
    case 1:
      delete reinterpret_cast<GameProgressRecord*>(lParam);
      break;
    case 2:
      delete reinterpret_cast<GameVersionRecord*>(lParam);
      break;
    case 3:
      delete reinterpret_cast<GameCheckProgressRecord*>(lParam);
      break;
    case 4:
    case 5:
      delete reinterpret_cast<AString*>(lParam);
      break;
    default:
      break;  // 6 and 7 carry no heap parameter
  }
}

UpdateGame::UpdateGame(const UpdateGameSettings& settings)
    : mSettings(settings), mFolder(settings.gameFolder.c_str()), mSpeedLimit(settings.speedLimit) {}

void UpdateGame::Run() {
  // Posts from here on hand their records to the window layer, which frees any it drops.
  platform::window::SetParamDeleter(WM_UPDATEGAME_REPORT, &DeleteUpdateGameReport);
  const bool httpOnly = mSettings.repair || mSettings.p2pAllowed == 0 || mSettings.downloadMode == 3;
  mTransport = httpOnly ? TransportHttp : TransportP2p;
  mWorkerCount = 5;
  mClient.SetMaxTries(kMaxTries);
  Log(0, "游戏更新开始+");
  DoCheck();
  Log(0, "游戏更新结束-");
  mLock.Unlock();
  if (IsStopped()) {
    Log(0, "用户取消游戏下载");
    PostCancelled();
  }
  mFinished.store(true);
}

void UpdateGame::Notify(const char* name, int value) {
  BaseThread::Notify(name, value);
  if (name != nullptr && std::strcmp(name, "speedLimitSize") == 0) mSpeedLimit.store(value);
}

void UpdateGame::fail(const char* file, int line, const char* method, const char* userText, const char* format,
                      ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  CPlaygateActionReport::GetInstance().ReportAction(
      buffer, mSettings.repair ? kEventRepairFailed : kEventUpdateFailed);
  ErrorLine(file, line, method, "%s", buffer);
  if (userText == nullptr) return;
  mLastFailure = buffer;  // before the post, which makes it visible to the window
  PostError(userText);
}

void UpdateGame::failDownload(const char* file, int line, const char* method, const char* code,
                              const char* userText) {
  fail(file, line, method, userText, "%s下载失败: Ip=%s, Url=%s, DownSize=%lld, ErrorCode=%d, ErrorMessage=%s",
       code, mClient.GetServerIp().c_str(), mLastUrl.c_str(),
       static_cast<long long>(mClient.GetDownloadedSize()), mClient.GetErrorCode(),
       mClient.GetErrorMessage().c_str());
}

AString UpdateGame::versionFile(const char* name) const {
  AString path = mSettings.gameFolder;
  path += "/";
  path += kVersionFolder;
  if (name != nullptr) {
    path += "/";
    path += name;
  }
  return path;
}

std::string UpdateGame::urlPath(const std::string& text) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find_first_of("/\\", start);
    out += HttpClient::UrlEncode(text.substr(start, end - start), true);
    if (end == std::string::npos) return out;
    out += '/';
    start = end + 1;
  }
}

AString UpdateGame::cacheFile(const std::string& version) const {
  std::string local;
  LocalVersion(version, &local);  // checked when the version came
  return versionFile((kCachePrefix + local).c_str());
}

void UpdateGame::refuseName(const std::string& name) {
  if (name.empty()) return;
  ErrorLine(kSource, __LINE__, mMethod, "列表中的名称无效: %s", GameFolder::Describe(name).c_str());
}

AString UpdateGame::moduleFile(const std::string& moduleName, const char* name) const {
  AString path = versionFile(LocalName(moduleName).c_str());
  if (name != nullptr) {
    path += "/";
    path += name;
  }
  return path;
}

bool UpdateGame::fetchWithBackup(const std::string& relative, bool asText, const char* code,
                                 const char* backupCode, const char* userText,
                                 std::string* body) {
  const AString* roots[2] = {&mSettings.primaryRoot, &mSettings.backupRoot};
  for (int i = 0; i < 2; ++i) {
    mLastUrl = std::string(roots[i]->c_str()) + "/" + relative;
    int rc;
    // Texts and lists are read whole into memory: a body past its limit fails the try.
    mClient.SetMaxBodySize(asText ? kMaxTextBytes : kMaxListBytes);
    if (asText) {
      HttpClient::Parameters query{{"_tm", std::to_string(platform::TimeNow())}};
      rc = mClient.Get(mLastUrl.c_str(), query, kRequestTimeout);
      if (rc == 0) *body = mClient.GetResponseText();
    } else {
      rc = mClient.GetToBuffer(mLastUrl.c_str(), kRequestTimeout);
      DataBuffer* buffer = mClient.GetResponseBuffer();
      if (rc == 0) {
        body->assign(buffer != nullptr ? buffer->data() : "",
                     buffer != nullptr ? static_cast<size_t>(buffer->dataSize()) : 0);
      }
    }
    mClient.SetMaxBodySize(0);
    const char* failure = i == 0 ? code : backupCode;
    const char* text = i == 0 ? nullptr : userText;
    if (rc != 0) {
      failDownload(kSource, __LINE__, mMethod, failure, text);
      continue;
    }
    if (mCheckVersionText && !checkVersionText(*body)) {
      // Versions become parts of local file names: no empty text, no separators.
      fail(kSource, __LINE__, mMethod, text,
           "%s下载失败: Ip=%s, Url=%s, DownSize=%lld, ErrorCode=%d, ErrorMessage=%s", failure,
           mClient.GetServerIp().c_str(), mLastUrl.c_str(),
           static_cast<long long>(body->size()), -1, kInvalidVersion);
      continue;
    }
    return true;
  }
  return false;
}

bool UpdateGame::checkVersionText(const std::string& text) {
  std::string local;
  return LocalVersion(text, &local);
}

bool UpdateGame::fetchPublishedVersion(std::string* version) {
  mCheckVersionText = true;
  const bool fetched = fetchWithBackup(
      Join({mSettings.versionFolder.c_str(), mSettings.versionFileName.c_str()}), true, "V2",
      "V2_1", "获取游戏版本号失败", version);
  mCheckVersionText = false;
  if (!fetched) return false;
  AString pinnedPath = mSettings.gameFolder;
  pinnedPath += "/UpdateVersion.txt";
  const AString pinned = ReadFileText(pinnedPath.c_str());
  if (pinned.empty()) return true;
  const std::string pinnedText = pinned.c_str();
  if (!checkVersionText(pinnedText)) {
    fail(kSource, __LINE__, mMethod, "获取游戏版本号失败",
         "%s下载失败: Ip=%s, Url=%s, DownSize=%lld, ErrorCode=%d, ErrorMessage=%s", "V2_1", "",
         pinnedPath.c_str(), static_cast<long long>(pinnedText.size()), -1, kInvalidVersion);
    return false;
  }
  *version = pinnedText;
  return true;
}

bool UpdateGame::saveList(const std::string& folder, const char* fileName,
                          const std::string& bytes, const char* dirCode, const char* dirText,
                          const char* saveCode, const char* saveText) {
  std::string failed;
  if (!mFolder.MakeFolders(folder, &failed)) {
    const LastError error;
    fail(kSource, __LINE__, mMethod, dirText, "%s创建游戏文件列表目录失败: Path=%s, ErrorCode=%d, ErrorMessage=%s",
         dirCode, failed.c_str(), error.code, error.text.c_str());
    return false;
  }
  const AString path = mFolder.Path(folder + "/" + fileName).c_str();
  if (!WriteBytes(path, bytes)) {
    const LastError error;
    fail(kSource, __LINE__, mMethod, saveText, "%s保存失败: File=%s, ErrorCode=%d, ErrorMessage=%s",
         saveCode, path.c_str(), error.code, error.text.c_str());
    return false;
  }
  return true;
}

bool UpdateGame::DoCheck() {
  mMethod = kDoCheck;
  Log(0, "创建游戏目录: %s", mSettings.gameFolder.c_str());
  if (!CreateMultiDirectory(mSettings.gameFolder.c_str())) {
    const LastError error;
    fail(kSource, __LINE__, kDoCheck, "创建游戏目录失败",
         "V1创建游戏目录失败: Path=%s, ErrorCode=%d, ErrorMessage=%s",
         mSettings.gameFolder.c_str(), error.code, error.text.c_str());
    return false;
  }
  if (!lockGameFolder()) return false;
  if (CheckPause()) return false;
  Log(0, "获取游戏版本号");
  PostStepText("检测游戏版本");
  Check check;
  if (!fetchPublishedVersion(&check.published)) return false;
  if (!mSettings.repair) {
    check.installed = ReadFileText(versionFile("VersionNum.bin").c_str()).c_str();
    check.unfinished = GetRegularFileLength(versionFile(kJournalFile).c_str()) >= 0;
  }
  check.fresh = check.installed.empty();
  Log(0, "游戏版本号: %s - %s", check.installed.c_str(), check.published.c_str());
  if (check.unfinished) {
    // An update was cut off: every listed file is verified (the verified-files record
    // helps) and the clean-up finished, over HTTP, which sees what is already in place.
    Log(0, "上次更新未完成: %s", ReadFileText(versionFile(kJournalFile).c_str()).c_str());
    check.installed.clear();
    check.fresh = false;
    mTransport = TransportHttp;
  } else if (check.installed == check.published) {
    PostVersionInfo(check.published.c_str(), check.installed.c_str(), 0, 0);
    return true;
  }
  if (CheckPause()) return false;
  Log(0, "获取游戏pb文件VersionList");
  PostStepText("检测游戏资源信息");
  std::string bytes;
  if (!fetchWithBackup(Join({mSettings.versionFolder.c_str(), urlPath(check.published),
                             mSettings.serverModuleList.c_str()}),
                       false, "V3", "V3_1", "获取游戏文件列表失败", &bytes)) {
    return false;
  }
  if (!saveList(kVersionFolder, "VersionListTemp.pb", bytes, "V4",
                "创建游戏文件列表目录失败", "V5", "保存游戏文件列表失败")) {
    return false;
  }
  std::string refused;
  if (!ParseModuleList(bytes, mSettings.localModuleList.c_str(), &check.modules, &refused)) {
    refuseName(refused);
    fail(kSource, __LINE__, kDoCheck, "解析游戏文件列表失败", "V6解析pb文件失败：Url=%s, DownSize=%d",
         mLastUrl.c_str(), static_cast<int>(bytes.size()));
    return false;
  }
  if (check.fresh && !mSettings.repair) fetchExperienceList(check);
  if (!checkModules(check)) return false;
  Phase("check");

  const int64_t remainingSize = SumSizes(check.remaining);
  mExperienceBytes = SumSizes(check.experience);
  mTotalBytes = remainingSize;
  PostVersionInfo(check.published.c_str(), check.installed.c_str(), remainingSize,
                  mExperienceBytes);
  if (mSettings.operation != UpdateUpdate) return true;
  if (!writeJournal(check.published)) return false;
  if (check.fresh && !mSettings.repair && !downloadExperience(check)) return false;
  AString area = mSettings.gameFolder;
  area += "/TtsResFile";
  if (!download(check.remaining, area)) return false;
  // A stop that came while the download ended commits nothing.
  if (CheckPause()) return false;
  return commit(check);
}

bool UpdateGame::writeJournal(const std::string& version) {
  const AString path = versionFile(kJournalFile);
  if (platform::fs::WriteFileAtomically(path.c_str(), version, 0644)) return true;
  const LastError error;
  fail(kSource, __LINE__, kDoCheck, "保存游戏版本失败",
       "V13保存文件失败: File=%s, NewVersion=%s, ErrorCode=%d, ErrorMessage=%s", path.c_str(),
       version.c_str(), error.code, error.text.c_str());
  return false;
}

bool UpdateGame::lockGameFolder() {
  std::string failed;
  if (!mFolder.MakeFolders(kVersionFolder, &failed)) {
    const LastError error;
    fail(kSource, __LINE__, kDoCheck, "创建游戏文件列表目录失败",
         "V4创建游戏文件列表目录失败: Path=%s, ErrorCode=%d, ErrorMessage=%s", failed.c_str(),
         error.code, error.text.c_str());
    return false;
  }
  const AString path = versionFile(kLockFile);
  if (mLock.TryLock(path.c_str())) return true;
  const LastError error;
  if (error.code == EWOULDBLOCK) {
    fail(kSource, __LINE__, kDoCheck, kBusyText, "%s: File=%s", kBusyText, path.c_str());
  } else {
    fail(kSource, __LINE__, kDoCheck, "创建游戏文件列表目录失败",
         "V4创建游戏文件列表目录失败: Path=%s, ErrorCode=%d, ErrorMessage=%s", path.c_str(),
         error.code, error.text.c_str());
  }
  return false;
}

bool UpdateGame::readInstalledModules(std::map<std::string, std::string>* installed) {
  std::string bytes;
  pb::VersionList list;
  if (!ReadBytes(versionFile(mSettings.localModuleList.c_str()).c_str(), &bytes) ||
      !list.ParseFromString(bytes)) {
    return false;
  }
  for (const pb::VersionDetail& module : list.datas()) (*installed)[module.name()] = module.version();
  return true;
}

void UpdateGame::fetchExperienceList(Check& check) {
  std::string bytes;
  if (!fetchWithBackup(Join({mSettings.versionFolder.c_str(), urlPath(check.published),
                             "VersionList_Experience.pb"}),
                       false, "V11", "V11_1", nullptr, &bytes)) {
    return;
  }
  pb::VersionList list;
  std::string refused;
  if (!ParseModuleList(bytes, mSettings.localModuleList.c_str(), &list, &refused)) {
    refuseName(refused);
    fail(kSource, __LINE__, kDoCheck, nullptr, "V12解析pb文件失败：Url=%s, DownSize=%d", mLastUrl.c_str(),
         static_cast<int>(bytes.size()));
    return;
  }
  for (const pb::VersionDetail& module : list.datas()) check.experienceModules.insert(module.name());
  const AString path = versionFile("VersionListExperience.pb");
  if (!WriteBytes(path, bytes)) {
    const LastError error;
    fail(kSource, __LINE__, kDoCheck, nullptr, "V13保存失败: File=%s, ErrorCode=%d, ErrorMessage=%s",
         path.c_str(), error.code, error.text.c_str());
  }
}

bool UpdateGame::checkModules(Check& check) {
  if (CheckPause()) return false;
  Log(0, "获取游戏pb文件VersionInfoList");
  check.experience.set_version(check.published);
  check.remaining.set_version(check.published);
  std::map<std::string, std::string> installed;
  if (!mSettings.repair && !check.unfinished) readInstalledModules(&installed);
  const int n = check.modules.datas_size();
  for (int k = 0; k < n; ++k) {
    if (CheckPause()) return false;
    const pb::VersionDetail& module = check.modules.datas(k);
    auto it = installed.find(module.name());
    if (it != installed.end() && it->second == module.version()) continue;
    if (!checkModule(check, module, installed)) return false;
    PostCheckProgress(0, n, k, false);
  }
  return true;
}

bool UpdateGame::checkModule(Check& check, const pb::VersionDetail& module,
                             const std::map<std::string, std::string>&) {
  std::string bytes;
  if (!fetchWithBackup(Join({mSettings.versionFolder.c_str(), urlPath(module.version()),
                             urlPath(module.name()), mSettings.serverFileList.c_str()}),
                       false, "V7", "V7_1", "获取游戏文件列表失败", &bytes)) {
    return false;
  }
  const std::string folder = std::string(kVersionFolder) + "/" + LocalName(module.name());
  if (!saveList(folder, "VersionTemp.pb", bytes, "V8", "创建游戏文件列表目录失败", "V9",
                "保存游戏文件列表失败")) {
    return false;
  }
  pb::VersionInfoList files;
  std::string refused;
  bool good = ParseFileList(bytes, &files, &refused);
  // One game file belongs to one module: two would fight over it on every run.
  for (int i = 0; good && i < files.verlist_size(); ++i) {
    if (!check.listed.insert(LocalName(files.verlist(i).path())).second) {
      refused = files.verlist(i).path();
      good = false;
    }
  }
  if (!good) {
    refuseName(refused);
    fail(kSource, __LINE__, kDoCheck, "解析游戏文件列表失败", "V10解析pb文件失败：Url=%s, DownSize=%d",
         mLastUrl.c_str(), static_cast<int>(bytes.size()));
    return false;
  }
  check.changedModules.insert(module.name());
  std::map<std::string, std::string> committed;
  std::string committedBytes;
  pb::VersionInfoList committedList;
  if (!mSettings.repair && !check.unfinished &&
      ReadBytes(moduleFile(module.name(), mSettings.localFileList.c_str()).c_str(),
                &committedBytes) &&
      committedList.ParseFromString(committedBytes)) {
    for (const pb::VersionInfo& file : committedList.verlist()) committed[file.path()] = file.md5();
  }
  pb::VersionInfoList& target =
      check.experienceModules.count(module.name()) != 0 ? check.experience : check.remaining;
  for (const pb::VersionInfo& file : files.verlist()) {
    auto it = committed.find(file.path());
    if (it != committed.end() && it->second == file.md5()) continue;
    *target.add_verlist() = file;
  }
  return true;
}

bool UpdateGame::download(const pb::VersionInfoList& files, const AString& targetFolder) {
  return mTransport == TransportHttp ? DoHttp(files) : DoP2p(files, targetFolder);
}

bool UpdateGame::downloadExperience(Check& check) {
  const AString marker = versionFile("VersionNumExperience.bin");
  if (ReadFileText(marker.c_str()) == check.published.c_str()) {
    PostFinished(2);
    return true;
  }
  if (check.experience.verlist_size() > 0) {
    const int64_t remaining = mTotalBytes;
    mTotalBytes = mExperienceBytes;
    if (!download(check.experience, mSettings.gameFolder)) return false;
    mTotalBytes = remaining;
  }
  WriteBytes(marker, check.published);
  PostFinished(1);
  return true;
}

bool UpdateGame::commit(const Check& check) {
  mMethod = kDoCheck;
  for (const pb::VersionDetail& module : check.modules.datas()) {
    if (check.changedModules.count(module.name()) == 0) continue;
    const AString source = moduleFile(module.name(), "VersionTemp.pb");
    const AString target = moduleFile(module.name(), mSettings.localFileList.c_str());
    if (!UpdateCommon::ForceCopyFile(source.c_str(), target.c_str())) {
      const LastError error;
      fail(kSource, __LINE__, kDoCheck, "复制游戏文件列表失败",
           "V11复制失败: FileSrc=%s, FileDst=%s, ErrorCode=%d, ErrorMessage=%s", source.c_str(),
           target.c_str(), error.code, error.text.c_str());
      return false;
    }
    UpdateCommon::ForceDeleteFile(source.c_str());
  }
  const AString source = versionFile("VersionListTemp.pb");
  const AString target = versionFile(mSettings.localModuleList.c_str());
  if (!UpdateCommon::ForceCopyFile(source.c_str(), target.c_str())) {
    const LastError error;
    fail(kSource, __LINE__, kDoCheck, "复制游戏文件列表失败",
         "V12复制失败: FileSrc=%s, FileDst=%s, ErrorCode=%d, ErrorMessage=%s", source.c_str(),
         target.c_str(), error.code, error.text.c_str());
    return false;
  }
  UpdateCommon::ForceDeleteFile(source.c_str());
  const AString versionPath = versionFile("VersionNum.bin");
  // Replaced whole or not at all: a failed or cut write must not lose the installed version.
  if (!platform::fs::WriteFileAtomically(versionPath.c_str(), check.published, 0644)) {
    const LastError error;
    fail(kSource, __LINE__, kDoCheck, "保存游戏版本失败",
         "V13保存文件失败: File=%s, NewVersion=%s, ErrorCode=%d, ErrorMessage=%s",
         versionPath.c_str(), check.published.c_str(), error.code, error.text.c_str());
    return false;
  }
  Phase("committed");
  Log(0, "更新游戏成功");
  PostSuccess(check.published.c_str());
  // Until the clean-up has run through, the next run finishes it.
  if (RemoveStaleFiles()) UpdateCommon::ForceDeleteFile(versionFile(kJournalFile).c_str());
  return true;
}

bool UpdateGame::DoHttp(const pb::VersionInfoList& files) {
  mMethod = kDoHttp;
  struct MethodScope {
    const char*& method;
    ~MethodScope() { method = kDoCheck; }
  } scope{mMethod};
  Log(0, "下载方式：1");
  if (CheckPause()) return false;
  Log(0, "校验游戏文件");
  PostCheckProgress(0, 100, 0, true);
  PostStepText("校验游戏文件");
  pb::VersionInfoList cache;
  pb::VersionInfoList fetch;
  if (!verifyFiles(files, &cache, &fetch)) return false;
  if (!mSettings.repair) writeCache(cache);
  if (CheckPause()) return false;
  Log(0, "下载游戏文件");
  PostCheckProgress(0, 100, 0, true);
  PostStepText("下载游戏文件");
  const std::string resource = resourceName(files);
  if (CheckPause()) return false;

  mDownloadedBytes = mHttpBytes = mUploadedBytes = 0;
  PostProgress(mTotalBytes, mDoneBytes, 0, 0, 0, 0, "");
  if (!prepareStaging()) return false;
  const int64_t generation = NewDownloadGeneration();
  std::vector<int64_t> workers;
  mCounted.clear();
  for (int i = 0; i < mWorkerCount; ++i) {
    auto* worker = new DownloadThread(generation);
    const int64_t id = StartThread(worker);
    if (id == 0) {
      delete worker;
      continue;
    }
    workers.push_back(id);
    mCounted[id] = {std::string(), 0};
  }
  if (workers.empty()) {
    fail(kSource, __LINE__, kDoHttp, "下载游戏的文件失败",
         "H4下载失败: Url=%s, DownSize=%lld, ErrorCode=%d, ErrorMessage=%s", "", 0LL, -1,
         "start thread fail");
    return false;
  }
  if (!queueTasks(fetch, resource, generation, workers)) return false;
  return collectResults(fetch, generation, workers, &cache);
}

bool UpdateGame::verifyFiles(const pb::VersionInfoList& files, pb::VersionInfoList* cache,
                             pb::VersionInfoList* fetch) {
  // Path -> what was recorded of it when it was verified.
  std::map<std::string, pb::VersionInfo> verified;
  cache->Clear();
  cache->set_version(files.version());
  fetch->set_version(files.version());
  if (!mSettings.repair) {
    std::string bytes;
    pb::VersionInfoList recorded;
    if (ReadBytes(cacheFile(files.version()).c_str(), &bytes) && recorded.ParseFromString(bytes)) {
      for (const pb::VersionInfo& file : recorded.verlist()) verified[file.path()] = file;
    }
  }
  mDoneBytes = 0;
  const int n = files.verlist_size();
  for (int j = 0; j < n; ++j) {
    if (CheckPause()) return false;
    PostCheckProgress(0, n, j, false);
    const pb::VersionInfo& file = files.verlist(j);
    const std::string local = LocalName(file.path());
    const std::string target = mFolder.Path(local);
    long long length = -1;
    long long stamp = 0;
    // A file reached through a link is not in the game folder, whatever it holds.
    const bool present = platform::fs::GetFileStamp(target.c_str(), &length, &stamp) &&
                         length == static_cast<long long>(file.size()) &&
                         mFolder.FindLink(local).empty();
    // A record counts only while the file is as it was when it was verified.
    auto record = verified.find(file.path());
    bool valid = present && record != verified.end() && record->second.md5() == file.md5() &&
                 record->second.size() == file.size() && record->second.stamp() == stamp;
    if (!valid && present) {
      valid = GetFileMd5(target.c_str()) == file.md5().c_str() &&
              platform::fs::GetFileStamp(target.c_str(), &length, &stamp);
    }
    if (valid) {
      mDoneBytes += static_cast<int64_t>(file.size());
      if (!mSettings.repair) recordVerified(cache, file, stamp);
    } else {
      *fetch->add_verlist() = file;
    }
    if (j == 0) Phase("verify");
  }
  return true;
}

void UpdateGame::recordVerified(pb::VersionInfoList* cache, const pb::VersionInfo& file,
                                long long stamp) {
  pb::VersionInfo* entry = cache->add_verlist();
  entry->set_path(file.path());
  entry->set_version(file.version());
  entry->set_md5(file.md5());
  entry->set_size(file.size());
  entry->set_stamp(stamp);
}

bool UpdateGame::writeCache(const pb::VersionInfoList& cache) {
  std::string bytes;
  if (!cache.SerializeToString(&bytes)) return false;
  const AString path = cacheFile(cache.version());
  return WriteBytes(path, bytes);
}

std::string UpdateGame::resourceName(const pb::VersionInfoList& files) {
  if (mSettings.p2pAllowed != 1) return std::string();
  std::string name;
  if (fetchWithBackup(Join({mSettings.torrentFolder.c_str(), "TorretnsFileVerWhole.txt"}), true,
                      "H1", "H1_1", nullptr, &name)) {
    return name;
  }
  return files.version() + ".Res";
}

std::string UpdateGame::stagingFolder() {
  return std::string(kVersionFolder) + "/" + kStagingFolder;
}

bool UpdateGame::prepareStaging() {
  std::string failed;
  if (!mFolder.MakeFolders(stagingFolder(), &failed)) {
    const LastError error;
    fail(kSource, __LINE__, kDoHttp, "创建游戏文件目录失败",
         "H2创建游戏文件目录失败：Path=%s, ErrorCode=%d, ErrorMessage=%s", failed.c_str(),
         error.code, error.text.c_str());
    return false;
  }
  // What a run that was cut off left here is of no use: its files start over.
  const std::string folder = mFolder.Path(stagingFolder());
  std::vector<platform::fs::DirectoryEntry> entries;
  platform::fs::ListDirectory(folder.c_str(), &entries);
  for (const platform::fs::DirectoryEntry& entry : entries) {
    if (entry.kind != platform::fs::EntryKind::Directory) {
      platform::fs::RemoveFileEntry((folder + "/" + entry.name).c_str());
    }
  }
  return true;
}

bool UpdateGame::queueTasks(const pb::VersionInfoList& fetch, const std::string& resource,
                            int64_t generation, const std::vector<int64_t>& workers) {
  const std::string root = mSettings.primaryRoot.c_str();
  int staged = 0;
  for (const pb::VersionInfo& file : fetch.verlist()) {
    if (!WaitWhilePausedHttp(workers.data(), static_cast<int>(workers.size()))) {
      stopWorkers(workers);
      return false;
    }
    auto task = std::make_unique<DownloadTask>();
    task->Path = file.path();
    task->Version = file.version();
    task->Md5 = file.md5();
    task->Size = file.size();
    task->url = Join({root, mSettings.gameFileFolder.c_str(),
                      urlPath(resource.empty() ? file.version() : resource), urlPath(file.path())});
    const std::string local = LocalName(file.path());
    const size_t slash = local.rfind('/');
    std::string failed;
    if (slash != std::string::npos && !mFolder.MakeFolders(local.substr(0, slash), &failed)) {
      const LastError error;
      fail(kSource, __LINE__, kDoHttp, "创建游戏文件目录失败",
           "H2创建游戏文件目录失败：Path=%s, ErrorCode=%d, ErrorMessage=%s", failed.c_str(),
           error.code, error.text.c_str());
      stopWorkers(workers);
      return false;
    }
    task->localPath = mFolder.Path(stagingFolder() + "/" + std::to_string(++staged) + kTempSuffix);
    task->generation = generation;
    PushDownloadTask(std::move(task));
  }
  return true;
}

bool UpdateGame::collectResults(const pb::VersionInfoList& fetch, int64_t generation,
                                const std::vector<int64_t>& workers, pb::VersionInfoList* cache) {
  int completed = 0;
  mLastCheckProgressSecond = mLastProgressSecond = platform::TimeNow();
  int lastWritten = cache->verlist_size();
  for (;;) {
    if (completed == fetch.verlist_size()) {
      stopWorkers(workers);
      // A commit that fails after this finds every fetched file recorded for the next run.
      if (!mSettings.repair && cache->verlist_size() > lastWritten) writeCache(*cache);
      Log(0, "下载游戏文件成功");
      PostStepText("下载游戏文件成功");
      return true;
    }
    if (!WaitWhilePausedHttp(workers.data(), static_cast<int>(workers.size()))) {
      stopWorkers(workers);
      return false;
    }
    std::unique_ptr<DownloadResult> result = PopDownloadResult();
    if (!result) {
      platform::EngineSleep(kPollMs);
      continue;
    }
    // What an earlier call left on the stack counts for nothing here.
    auto counted = mCounted.find(result->workerId);
    if (result->generation != generation || counted == mCounted.end()) continue;
    // A restarted file (after a pause, maybe on another worker) counts from 0 again.
    int64_t base = counted->second.second;
    if (counted->second.first != result->Path || result->downloaded < base) base = 0;
    const int64_t delta = result->downloaded > base ? result->downloaded - base : 0;
    mBytesPerSecond[platform::TimeNow()] += delta;
    if (result->type == DownloadProgress) {
      counted->second = {result->Path, result->downloaded};
      Phase("download");
    } else if (result->type == DownloadDone) {
      const std::string local = LocalName(result->Path);
      std::string failed;
      if (!mFolder.Place(result->localPath, local, &failed)) {
        const LastError error;
        fail(kSource, __LINE__, kDoHttp, "下载游戏文件保存失败",
             "H3重命名失败: FileSrc=%s, FileDst=%s, ErrorCode=%d, ErrorMessage=%s",
             result->localPath.c_str(), failed.c_str(), error.code, error.text.c_str());
        stopWorkers(workers);
        return false;
      }
      Phase("placed");
      long long length = 0;
      long long stamp = 0;
      if (!mSettings.repair &&
          platform::fs::GetFileStamp(mFolder.Path(local).c_str(), &length, &stamp)) {
        pb::VersionInfo placed;
        placed.set_path(result->Path);
        placed.set_version(result->Version);
        placed.set_md5(result->Md5);
        placed.set_size(result->Size);
        recordVerified(cache, placed, stamp);
        if (cache->verlist_size() >= lastWritten + kCacheWriteStep) {
          writeCache(*cache);
          lastWritten = cache->verlist_size();
        }
      }
      mDownloadedBytes += static_cast<int64_t>(result->Size);
      mHttpBytes = mDownloadedBytes;
      mDoneBytes += static_cast<int64_t>(result->Size);
      counted->second = {std::string(), 0};
      ++completed;
    } else {
      fail(kSource, __LINE__, kDoHttp, "下载游戏的文件失败",
           "H4下载失败: Url=%s, DownSize=%lld, ErrorCode=%d, ErrorMessage=%s",
           result->url.c_str(), static_cast<long long>(result->downloaded), result->errorCode,
           result->errorText.c_str());
      stopWorkers(workers);
      return false;
    }
    int64_t inFlight = 0;
    for (const auto& [id, entry] : mCounted) inFlight += entry.second;
    PostCheckProgress(0, mTotalBytes, mDoneBytes + inFlight, false);
    PostProgress(mTotalBytes, mDoneBytes + inFlight, mDownloadedBytes + inFlight,
                 mDownloadedBytes + inFlight, mUploadedBytes, -1, "");
  }
}

void UpdateGame::stopWorkers(const std::vector<int64_t>& workers) {
  for (int64_t id : workers) StopThread(id);
}

bool UpdateGame::WaitWhilePausedHttp(const int64_t* workerIds, int count) {
  if (IsStopped()) return false;
  if (!IsPaused()) return true;
  for (int i = 0; i < count; ++i) PauseThread(workerIds[i]);
  // Paused workers restart their files from byte 0: what was counted of them is void.
  for (auto& [id, entry] : mCounted) entry = {std::string(), 0};
  for (;;) {
    if (IsStopped()) return false;
    if (!IsPaused()) {
      for (int i = 0; i < count; ++i) ResumeThread(workerIds[i]);
      return true;
    }
    platform::EngineSleep(kPollMs);
  }
}

int64_t UpdateGame::HttpSpeed() {
  const int64_t now = platform::TimeNow();
  int64_t sum = 0;
  for (auto it = mBytesPerSecond.begin(); it != mBytesPerSecond.end();) {
    if (it->first + kSpeedWindowSeconds < now) {
      it = mBytesPerSecond.erase(it);
      continue;
    }
    if (it->first < now) sum += it->second;
    ++it;
  }
  return sum / kSpeedWindowSeconds;
}

void UpdateGame::post(WPARAM wParam, LPARAM lParam) {
  if (mSettings.owner == nullptr) {
    DeleteUpdateGameReport(wParam, lParam);
    return;
  }
  // A refused post has its record freed by the window layer.
  PostMessage(mSettings.owner, WM_UPDATEGAME_REPORT, wParam, lParam);
}

void UpdateGame::PostStepText(const char* text) {
  auto* record = new GameProgressRecord;
  record->text = text;
  post(1, reinterpret_cast<LPARAM>(record));
}

void UpdateGame::PostProgress(int64_t total, int64_t done, int64_t downloaded, int64_t httpBytes,
                              int64_t uploaded, int64_t speed, const char* extraText) {
  const int64_t now = platform::TimeNow();
  if (now == mLastProgressSecond) return;
  mLastProgressSecond = now;
  auto* record = new GameProgressRecord;
  record->total = total;
  record->done = done;
  record->downloaded = downloaded;
  record->httpBytes = httpBytes;
  record->uploaded = uploaded;
  record->speed = speed < 0 ? HttpSpeed() : speed;
  record->extraText = extraText != nullptr ? extraText : "";
  post(1, reinterpret_cast<LPARAM>(record));
}

void UpdateGame::PostVersionInfo(const char* published, const char* installed, int64_t size,
                                 int64_t experienceSize) {
  auto* record = new GameVersionRecord;
  record->operation = mSettings.operation;
  record->publishedVersion = published;
  record->installedVersion = installed;
  record->size = size;
  record->experienceSize = experienceSize;
  post(2, reinterpret_cast<LPARAM>(record));
}

void UpdateGame::PostCheckProgress(int64_t minimum, int64_t maximum, int64_t value, bool forced) {
  const int64_t now = platform::TimeNow();
  if (!forced && now == mLastCheckProgressSecond) return;
  mLastCheckProgressSecond = now;
  post(3, reinterpret_cast<LPARAM>(new GameCheckProgressRecord{minimum, maximum, value}));
}

void UpdateGame::PostSuccess(const char* text) { post(4, reinterpret_cast<LPARAM>(new AString(text))); }

void UpdateGame::PostError(const char* text) { post(5, reinterpret_cast<LPARAM>(new AString(text))); }

void UpdateGame::PostCancelled() { post(6, 0); }

void UpdateGame::PostFinished(int how) { post(7, how); }

bool UpdateGame::RemoveStaleFiles() {
  std::set<std::string> keep;
  const std::string versionFolder = kVersionFolder;
  keep.insert(versionFolder + "/" + mSettings.localModuleList.c_str());
  keep.insert(versionFolder + "/VersionNum.bin");
  keep.insert(versionFolder + "/VersionListExperience.pb");
  keep.insert(versionFolder + "/" + kLockFile);
  keep.insert(versionFolder + "/" + kJournalFile);
  std::string bytes;
  pb::VersionList modules;
  // Without every committed list nothing can be told stale: delete nothing.
  if (!ReadBytes(versionFile(mSettings.localModuleList.c_str()).c_str(), &bytes) ||
      !ParseModuleList(bytes, mSettings.localModuleList.c_str(), &modules, nullptr)) {
    return false;
  }
  for (const pb::VersionDetail& module : modules.datas()) {
    const std::string listName =
        versionFolder + "/" + LocalName(module.name()) + "/" + mSettings.localFileList.c_str();
    keep.insert(listName);
    pb::VersionInfoList files;
    if (!ReadBytes(moduleFile(module.name(), mSettings.localFileList.c_str()).c_str(), &bytes) ||
        !ParseFileList(bytes, &files, nullptr)) {
      return false;
    }
    for (const pb::VersionInfo& file : files.verlist()) keep.insert(LocalName(file.path()));
  }
  std::string torrentVersion;
  if (LocalVersion(modules.version(), &torrentVersion)) {
    keep.insert("TtsFile/" + torrentVersion + ".Res.torrent");
  }
  for (const char* name : {"SV.data", "DI.data", "CI.data", "RDL.data", "UpdateVersion.txt",
                           "UpdateTorrentFile.txt"}) {
    keep.insert(name);
  }
  DeleteDirectoryTree(AString(), keep);
  return true;
}

bool UpdateGame::DeleteDirectoryTree(const AString& relativeFolder,
                                     const std::set<std::string>& keep) {
  const std::string root = mSettings.gameFolder.c_str();
  const std::string relative = relativeFolder.c_str();
  std::vector<platform::fs::DirectoryEntry> entries;
  if (!platform::fs::ListDirectory((relative.empty() ? root : root + "/" + relative).c_str(),
                                   &entries)) {
    return true;
  }
  bool nothingSpared = true;
  for (const platform::fs::DirectoryEntry& entry : entries) {
    const std::string name = relative.empty() ? entry.name : relative + "/" + entry.name;
    const std::string path = root + "/" + name;
    // Only real folders are walked; a link, even to a folder, is an entry like a file.
    if (entry.kind == platform::fs::EntryKind::Directory) {
      if (DeleteDirectoryTree(AString(name.c_str()), keep)) {
        platform::fs::RemoveEmptyDirectory(path.c_str());
      } else {
        nothingSpared = false;
      }
    } else if (keep.count(name) != 0) {
      nothingSpared = false;
    } else {
      UpdateCommon::ForceDeleteFile(path.c_str());
      Phase("cleanup");
    }
  }
  return nothingSpared;
}
