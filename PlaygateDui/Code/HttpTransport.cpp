#include "PlaygateDui/Code/HttpTransport.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Common/files/FileHelpers.h"
#include "PlaygateDui/Code/DownloadThread.h"
#include "PlaygateDui/Code/FileHashPool.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateServer.h"
#include "PlaygateDui/Code/VerifiedFiles.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/system/LastError.h"
#include "platform/os/threads/Clock.h"
#include "platform/os/threads/EngineSleep.h"

using namespace update_lists;

namespace {

constexpr const char* kSource = "PlaygateDui/Code/HttpTransport";
constexpr const char* kDoHttp = "UpdateGame::DoHttp";
constexpr uint32_t kPollMs = 100;
constexpr const char* kTempSuffix = "._down_";

std::string StagingFolder() { return std::string(kVersionFolder) + "/" + kStagingFolder; }

// "<n>._down_", as queueTasks names the files it stages; nothing else there is ours to delete.
bool IsStagedFileName(std::string_view name) {
  if (!name.ends_with(kTempSuffix)) return false;
  name.remove_suffix(std::string_view(kTempSuffix).size());
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool HttpTransport::Download(const pb::VersionInfoList& files) {
  Log(0, "下载方式：1");
  if (mRun.Stopped()) return false;
  Log(0, "校验游戏文件");
  mRun.reports.PostCheckProgress(0, 100, 0, true);
  mRun.reports.PostStepText("校验游戏文件");
  pb::VersionInfoList cache;
  pb::VersionInfoList fetch;
  if (!verifyFiles(files, &cache, &fetch)) return false;
  VerifiedFiles record(mRun.files.Cache(files.version()).c_str());
  if (!mRun.settings.repair) record.Rewrite(cache);
  if (mRun.Stopped()) return false;
  Log(0, "下载游戏文件");
  mRun.reports.PostCheckProgress(0, 100, 0, true);
  mRun.reports.PostStepText("下载游戏文件");
  const std::string resource = resourceName(files);
  if (mRun.Stopped()) return false;

  TransferBytes& bytes = mRun.bytes;
  bytes.downloaded = bytes.http = bytes.uploaded = 0;
  mRun.reports.PostProgress(bytes.total, bytes.done, 0, 0, 0, 0, "");
  if (!prepareStaging()) return false;
  const int64_t generation = NewDownloadGeneration();
  // Every task is on the stack before a worker starts, so none starts idle.
  if (!queueTasks(fetch, resource, generation)) return false;
  const std::vector<int64_t> workers = startWorkers(generation);
  if (workers.empty()) {
    mRun.failures.Fail(kSource, __LINE__, kDoHttp, UpdateFailure::kHttpFile, "下载游戏的文件失败",
                       "下载失败: Url=%s, DownSize=%lld, ErrorCode=%d, ErrorMessage=%s", "", 0LL,
                       -1, "start thread fail");
    return false;
  }
  return collectResults(fetch, generation, workers, &record);
}

std::vector<int64_t> HttpTransport::startWorkers(int64_t generation) {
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
  return workers;
}

bool HttpTransport::verifyFiles(const pb::VersionInfoList& files, pb::VersionInfoList* cache,
                                pb::VersionInfoList* fetch) {
  // Declared first: the lookup below views its entries, and the pool reads them.
  pb::VersionInfoList recorded;
  // Path -> what was recorded of it when it was verified; a path recorded again (a later
  // append) is judged by its last entry.
  std::unordered_map<std::string_view, const pb::VersionInfo*> verified;
  cache->Clear();
  cache->set_version(files.version());
  fetch->set_version(files.version());
  if (!mRun.settings.repair &&
      VerifiedFiles::Read(mRun.files.Cache(files.version()).c_str(), &recorded)) {
    verified.reserve(static_cast<size_t>(recorded.verlist_size()));
    for (const pb::VersionInfo& file : recorded.verlist()) verified[file.path()] = &file;
    // Entries of files this list does not name (the other list of the version, the files
    // peers delivered) stay as they are: only the listed files are judged again.
    // Views of the list's own paths: the list outlives the set.
    std::unordered_set<std::string_view> listed;
    listed.reserve(static_cast<size_t>(files.verlist_size()));
    for (const pb::VersionInfo& file : files.verlist()) listed.insert(file.path());
    for (const pb::VersionInfo& file : recorded.verlist()) {
      if (listed.count(file.path()) == 0 && verified.find(file.path())->second == &file) {
        *cache->add_verlist() = file;
      }
    }
  }
  mRun.bytes.done = 0;
  const int n = files.verlist_size();
  // The checks run ahead on the pool; their answers are taken here in list order.
  struct Check {
    bool valid = false;
    long long stamp = 0;
  };
  std::vector<Check> checks(static_cast<size_t>(n));
  FileHashPool pool(
      n,
      [&](int j) {
        const pb::VersionInfo& file = files.verlist(j);
        const std::string local = LocalName(file.path());
        const std::string target = mRun.folder.Path(local);
        long long length = -1;
        long long stamp = 0;
        // A file reached through a link is not in the game folder, whatever it holds.
        const bool present = platform::fs::GetFileStamp(target.c_str(), &length, &stamp) &&
                             length == static_cast<long long>(file.size()) &&
                             mRun.folder.FindLink(local).empty();
        // A record counts only while the file is as it was when it was verified.
        const auto record = verified.find(file.path());
        const pb::VersionInfo* entry = record == verified.end() ? nullptr : record->second;
        bool valid = present && entry != nullptr && entry->md5() == file.md5() &&
                     entry->size() == file.size() && entry->stamp() == stamp;
        if (!valid && present) {
          valid = GetFileMd5(target.c_str()) == file.md5().c_str() &&
                  platform::fs::GetFileStamp(target.c_str(), &length, &stamp);
        }
        checks[static_cast<size_t>(j)] = {valid, stamp};
      },
      0, [&files](int j) { return files.verlist(j).size(); });
  for (int j = 0; j < n; ++j) {
    if (mRun.Stopped()) return false;
    mRun.reports.PostCheckProgress(0, n, j, false);
    const pb::VersionInfo& file = files.verlist(j);
    pool.Wait(j);
    const Check& check = checks[static_cast<size_t>(j)];
    if (check.valid) {
      mRun.bytes.done += static_cast<int64_t>(file.size());
      if (!mRun.settings.repair) *cache->add_verlist() = verifiedEntry(file, check.stamp);
    } else {
      *fetch->add_verlist() = file;
    }
    if (j == 0) UpdatePhase("verify");
  }
  return true;
}

pb::VersionInfo HttpTransport::verifiedEntry(const pb::VersionInfo& file, long long stamp) {
  pb::VersionInfo entry;
  entry.set_path(file.path());
  entry.set_version(file.version());
  entry.set_md5(file.md5());
  entry.set_size(file.size());
  entry.set_stamp(stamp);
  return entry;
}

std::string HttpTransport::resourceName(const pb::VersionInfoList& files) {
  if (mRun.settings.p2pAllowed != 1) return std::string();
  return mRun.server.FetchResourceName(
      files.version(),
      {UpdateFailure::kHttpResourceName, UpdateFailure::kHttpResourceNameBackup, kDoHttp});
}

void HttpTransport::failFolder(int line, const std::string& path) {
  const int code = static_cast<int>(GetLastError());
  mRun.failures.Fail(kSource, line, kDoHttp, UpdateFailure::kHttpFolder, "创建游戏文件目录失败",
                     "创建游戏文件目录失败：Path=%s, ErrorCode=%d, ErrorMessage=%s", path.c_str(),
                     code, GetLastErrorText().c_str());
}

bool HttpTransport::prepareStaging() {
  std::string failed;
  if (!mRun.folder.MakeFolders(StagingFolder(), &failed)) {
    failFolder(__LINE__, failed);
    return false;
  }
  // What a run that was cut off left here is of no use: its files start over. Only those: a
  // folder of this name may have stood before the first install, with the user's files in it.
  const std::string folder = mRun.folder.Path(StagingFolder());
  std::vector<platform::fs::DirectoryEntry> entries;
  platform::fs::ListDirectory(folder.c_str(), &entries);
  for (const platform::fs::DirectoryEntry& entry : entries) {
    if (entry.kind != platform::fs::EntryKind::Directory && entry.carried &&
        IsStagedFileName(entry.name)) {
      platform::fs::RemoveFileEntry((folder + "/" + entry.name).c_str());
    }
  }
  return true;
}

bool HttpTransport::queueTasks(const pb::VersionInfoList& fetch, const std::string& resource,
                               int64_t generation) {
  const std::string root = mRun.settings.primaryRoot.c_str();
  // The stack hands out the last task pushed first: pushed smallest first, the largest files
  // start at once and the small ones fill in, so no large file is left for the end, fetched
  // by one worker while the others idle.
  std::vector<const pb::VersionInfo*> order;
  order.reserve(static_cast<size_t>(fetch.verlist_size()));
  for (const pb::VersionInfo& file : fetch.verlist()) order.push_back(&file);
  std::stable_sort(
      order.begin(), order.end(),
      [](const pb::VersionInfo* a, const pb::VersionInfo* b) { return a->size() > b->size(); });
  std::unordered_set<std::string> made;  // folders already made below the game folder
  int staged = 0;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const pb::VersionInfo& file = **it;
    // No worker runs yet: tasks left here by a stop are of an old generation, never fetched.
    if (!WaitWhilePaused({})) return false;
    auto task = std::make_unique<DownloadTask>();
    task->Path = file.path();
    task->Version = file.version();
    task->Md5 = file.md5();
    task->Size = file.size();
    task->url = Join({root, mRun.settings.gameFileFolder.c_str(),
                      UrlPath(resource.empty() ? file.version() : resource), UrlPath(file.path())});
    // The file's folders are made before it downloads, so a file in the way fails early.
    const std::string local = LocalName(file.path());
    const size_t slash = local.rfind('/');
    std::string failed;
    if (slash != std::string::npos && made.count(local.substr(0, slash)) == 0) {
      if (!mRun.folder.MakeFolders(local.substr(0, slash), &failed)) {
        failFolder(__LINE__, failed);
        return false;
      }
      made.insert(local.substr(0, slash));
    }
    task->localPath =
        mRun.folder.Path(StagingFolder() + "/" + std::to_string(++staged) + kTempSuffix);
    task->generation = generation;
    PushDownloadTask(std::move(task));
  }
  return true;
}

bool HttpTransport::collectResults(const pb::VersionInfoList& fetch, int64_t generation,
                                   const std::vector<int64_t>& workers, VerifiedFiles* record) {
  TransferBytes& bytes = mRun.bytes;
  int completed = 0;
  mRun.reports.RestartThrottles(platform::TimeNow());
  for (;;) {
    if (completed == fetch.verlist_size()) {
      stopWorkers(workers);
      // A commit that fails after this finds every fetched file recorded for the next run.
      record->Flush();
      Log(0, "下载游戏文件成功");
      mRun.reports.PostStepText("下载游戏文件成功");
      return true;
    }
    if (!WaitWhilePaused(workers)) {
      stopWorkers(workers);
      return false;
    }
    // Wakes on each result and on the run's stop or pause (UpdateGame wakes the waiters).
    BaseThread& thread = mRun.thread;
    std::unique_ptr<DownloadResult> result =
        WaitDownloadResult(kPollMs, [&thread] { return thread.IsStopped() || thread.IsPaused(); });
    if (!result) continue;
    // What an earlier call left on the stack counts for nothing here.
    auto counted = mCounted.find(result->workerId);
    if (result->generation != generation || counted == mCounted.end()) continue;
    // A restarted file (after a pause, maybe on another worker) counts from 0 again.
    int64_t base = counted->second.second;
    if (counted->second.first != result->Path || result->downloaded < base) base = 0;
    const int64_t delta = result->downloaded > base ? result->downloaded - base : 0;
    mRun.reports.CountHttpBytes(platform::TimeNow(), delta);
    if (result->type == DownloadProgress) {
      counted->second = {result->Path, result->downloaded};
      UpdatePhase("download");
    } else if (result->type == DownloadDone) {
      const std::string local = LocalName(result->Path);
      if (!MoveIn(mRun, result->localPath, local,
                  {kDoHttp, UpdateFailure::kHttpFolder, "创建游戏文件目录失败",
                   UpdateFailure::kHttpPlace, "重命名失败", "下载游戏文件保存失败"})) {
        stopWorkers(workers);
        return false;
      }
      UpdatePhase("placed");
      long long length = 0;
      long long stamp = 0;
      if (!mRun.settings.repair &&
          platform::fs::GetFileStamp(mRun.folder.Path(local).c_str(), &length, &stamp)) {
        pb::VersionInfo placed;
        placed.set_path(result->Path);
        placed.set_version(result->Version);
        placed.set_md5(result->Md5);
        placed.set_size(result->Size);
        record->Add(verifiedEntry(placed, stamp));
      }
      bytes.downloaded += static_cast<int64_t>(result->Size);
      bytes.http = bytes.downloaded;
      bytes.done += static_cast<int64_t>(result->Size);
      counted->second = {std::string(), 0};
      ++completed;
    } else {
      mRun.failures.Fail(kSource, __LINE__, kDoHttp, UpdateFailure::kHttpFile, "下载游戏的文件失败",
                         "下载失败: Url=%s, DownSize=%lld, ErrorCode=%d, ErrorMessage=%s",
                         result->url.c_str(), static_cast<long long>(result->downloaded),
                         result->errorCode, result->errorText.c_str());
      stopWorkers(workers);
      return false;
    }
    int64_t inFlight = 0;
    for (const auto& [id, entry] : mCounted) inFlight += entry.second;
    mRun.reports.PostCheckProgress(0, bytes.total, bytes.done + inFlight, false);
    mRun.reports.PostProgress(bytes.total, bytes.done + inFlight, bytes.downloaded + inFlight,
                              bytes.downloaded + inFlight, bytes.uploaded, -1, "");
  }
}

void HttpTransport::stopWorkers(const std::vector<int64_t>& workers) {
  for (int64_t id : workers) StopThread(id);
}

bool HttpTransport::WaitWhilePaused(const std::vector<int64_t>& workers) {
  BaseThread& thread = mRun.thread;
  if (thread.IsStopped()) return false;
  if (!thread.IsPaused()) return true;
  for (int64_t id : workers) PauseThread(id);
  // Paused workers restart their files from byte 0: what was counted of them is void.
  for (auto& [id, entry] : mCounted) entry = {std::string(), 0};
  for (;;) {
    if (thread.IsStopped()) return false;
    if (!thread.IsPaused()) {
      for (int64_t id : workers) ResumeThread(id);
      return true;
    }
    platform::EngineSleep(kPollMs);
  }
}
