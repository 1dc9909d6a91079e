#include "PlaygateDui/Code/P2pTransport.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "Common/device/HardDiskManager.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/UpdateCommon.h"
#include "Common/settings/OptSetFile.h"
#include "PlaygateDui/Code/FileHashPool.h"
#include "PlaygateDui/Code/HttpTransport.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateLists.h"
#include "PlaygateDui/Code/UpdateServer.h"
#include "Tabrix/core/Log.h"
#include "platform/os/system/LastError.h"
#include "platform/os/text/CodePage.h"
#include "platform/os/threads/EngineSleep.h"
#include "platform/torrent/DLBTLibrary.h"

using update_lists::LocalName;

namespace {

constexpr const char* kSource = "PlaygateDui/Code/P2pTransport";
constexpr const char* kDoP2p = "UpdateGame::DoP2p";
constexpr uint32_t kPollMs = 100;
constexpr int kPollsPerSecond = 10;
constexpr int kErrorAttempts = 30;
constexpr int kUploadLimit = 2097152;
constexpr int kSessionsPerWebSeed = 4;
constexpr int kNameUnits = 260;
constexpr int kDlModeHttp = 3;
constexpr int kDownloadModeNoWebSeed = 1;
constexpr const char* kDiskFullText = "磁盘空间不足";

std::u16string Wide(const std::string& ansi) {
  return platform::ToUtf16(platform::Encoding::Ansi, ansi);
}

std::string Ansi(std::u16string_view wide) {
  return platform::FromUtf16(platform::Encoding::Ansi, wide);
}

// A torrent entry's name without its top folder: the text after the first '\', else after
// the first '/', else the whole name.
std::u16string_view EntryKey(std::u16string_view name) {
  size_t cut = name.find(u'\\');
  if (cut == std::u16string_view::npos) cut = name.find(u'/');
  return cut == std::u16string_view::npos ? name : name.substr(cut + 1);
}

// KB/s split into bytes per second, two tenths for the local network and eight for the
// internet; computed wide so that a large limit does not overflow.
int LimitShare(int32_t kilobytes, int tenths) {
  const int64_t bytes = static_cast<int64_t>(kilobytes) * 1024 * tenths / 10;
  return static_cast<int>(std::min<int64_t>(bytes, INT_MAX));
}

std::string DriveOf(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string("/");
}

}  // namespace

bool P2pTransport::WaitWhilePaused(void* downloader) {
  BaseThread& thread = mRun.thread;
  if (thread.IsStopped()) return false;
  if (!thread.IsPaused()) return true;
  mLibrary->Downloader_Pause(downloader);
  for (;;) {
    if (thread.IsStopped()) return false;
    if (!thread.IsPaused()) {
      mLibrary->Downloader_Resume(downloader);
      return true;
    }
    platform::EngineSleep(kPollMs);
  }
}

// One Download call. Every exit after the downloader was made releases it exactly once.
class P2pTransport::Session {
 public:
  Session(P2pTransport& transport, const pb::VersionInfoList& files, const std::string& target)
      : mTransport(transport),
        mRun(transport.mRun),
        mBt(transport.mLibrary),
        mFiles(files),
        mTarget(target) {}
  ~Session() { release(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Run();

 private:
  enum class Torrent { kFetched, kFailed, kUnavailable };

  std::string resourceName();
  Torrent fetchTorrent(const std::string& resource);
  bool createDownloader();
  void applySpeedLimit(bool withUpload);
  bool waitUntilReady();
  bool selectFiles();
  bool checkFreeSpace();
  bool download();
  bool retryErrors(DLBT_DOWNLOADER_INFO* info, const char** userText);
  bool verifyFiles(pb::VersionInfoList* failed);
  bool checkTarget();
  // P8 for a folder of the game that cannot be made (or a link in its way).
  bool failFolder(int line, const std::string& path);
  bool moveFiles(const pb::VersionInfoList& failed);
  // What the HTTP transport does instead, with "dlmode.ini" set to HTTP for later runs when
  // asked.
  bool overHttp(const pb::VersionInfoList& files, bool fromNowOn);

  void release() {
    if (mHandle == nullptr) return;
    mBt->Downloader_Release(mHandle, 1);
    mHandle = nullptr;
  }
  // False (the downloader released) when the run was stopped.
  bool checkPoint() {
    if (!mRun.Stopped()) return true;
    release();
    return false;
  }
  bool holdWhilePaused() {
    if (mTransport.WaitWhilePaused(mHandle)) return true;
    release();
    return false;
  }
  // One second in pause-aware steps.
  bool waitOneSecond() {
    for (int i = 0; i < kPollsPerSecond; ++i) {
      platform::EngineSleep(kPollMs);
      if (!holdWhilePaused()) return false;
    }
    return true;
  }
  // Up to one poll step, ending early when the downloader's state changes (checked data,
  // finished, error): true when it did.
  bool waitForChange() {
    return mBt->Downloader_WaitForChange(mHandle,
                                         static_cast<int>(platform::EngineWaitMs(kPollMs))) == 1;
  }
  // Like waitOneSecond, but the end of the download or an error ends it at once; the speed
  // limit and the pause are still looked at at least once a second.
  bool waitOneSecondOrChange() {
    for (int i = 0; i < kPollsPerSecond; ++i) {
      const bool changed = waitForChange();
      if (!holdWhilePaused()) return false;
      if (changed) return true;
    }
    return true;
  }
  // A record that cannot be read counts as the error state.
  DLBT_DOWNLOADER_INFO readInfo() {
    DLBT_DOWNLOADER_INFO info{};
    if (mBt->GetDownloaderInfo(mHandle, &info) != 0) info.state = DLBT_STATE_ERROR;
    return info;
  }
  std::string lastError() {
    int size = 0;
    if (mBt->Downloader_GetLastError(mHandle, nullptr, &size) != 0 || size <= 0) return {};
    std::string text(static_cast<size_t>(size), '\0');
    if (mBt->Downloader_GetLastError(mHandle, text.data(), &size) != 0) return {};
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
  }
  std::string gameFolder() const { return mRun.folder.Root(); }

  P2pTransport& mTransport;
  UpdateRun& mRun;
  const platform::DLBTLibrary* mBt;
  const pb::VersionInfoList& mFiles;
  const std::string mTarget;  // ANSI
  std::string mTorrentFile;
  void* mHandle = nullptr;
};

bool P2pTransport::Download(const pb::VersionInfoList& files, const std::string& targetFolder) {
  Session session(*this, files, targetFolder);
  return session.Run();
}

bool P2pTransport::Session::overHttp(const pb::VersionInfoList& files, bool fromNowOn) {
  if (fromNowOn) OptSetFile::GetInstance()->SetDlModeType(kDlModeHttp);
  return mTransport.mHttp.Download(files);
}

bool P2pTransport::Session::Run() {
  Log(0, "下载方式：2");
  if (mRun.Stopped()) return false;
  Log(0, "P2获取资源路径");
  mRun.reports.PostCheckProgress(0, 100, 0, true);
  mRun.reports.PostStepText("获取游戏资源信息");
  const std::string resource = resourceName();

  Log(0, "P2下载资源文件");
  const Torrent torrent = fetchTorrent(resource);
  if (torrent == Torrent::kFailed) return false;
  if (torrent == Torrent::kUnavailable) return overHttp(mFiles, true);

  if (!checkTarget()) return false;
  Log(0, "P2下载初始化");
  // Without a downloader the window would wait for ever: HTTP serves the list instead.
  if (!createDownloader()) return overHttp(mFiles, false);
  mBt->Downloader_SetMaxSessionPerHttp(mHandle, kSessionsPerWebSeed);
  if (mRun.settings.downloadMode != kDownloadModeNoWebSeed) {
    const std::string webSeed =
        std::string(mRun.settings.primaryRoot.c_str()) + "/" + mRun.settings.gameFileFolder.c_str();
    mBt->Downloader_AddHttpDownload(mHandle, webSeed.c_str());
  }
  applySpeedLimit(true);

  if (!waitUntilReady() || !selectFiles() || !checkFreeSpace() || !checkPoint()) return false;
  if (!download()) return false;

  Log(0, "P2下载释放");
  mRun.reports.PostStepText("释放游戏文件");
  release();
  pb::VersionInfoList failed;
  failed.set_version(mFiles.version());
  if (!verifyFiles(&failed)) return false;
  if (mTarget != gameFolder() && !moveFiles(failed)) return false;
  if (failed.verlist_size() > 0) {
    // The verified-files record stays: an entry counts only while its file keeps the stamp it
    // was recorded with, so files peers wrote over are read again, and the HTTP run drops the
    // entries of the files it fetches anew.
    // What the peers sent wrong comes from the resource server, now and in later runs.
    return overHttp(failed, true);
  }
  Log(0, "P2下载游戏文件成功");
  mRun.reports.PostStepText("下载游戏文件成功");
  return true;
}

std::string P2pTransport::Session::resourceName() {
  std::string name = mRun.server.FetchResourceName(
      mFiles.version(),
      {UpdateFailure::kP2pResourceName, UpdateFailure::kP2pResourceNameBackup, kDoP2p});
  const AString pinned = ReadFileText((gameFolder() + "/UpdateTorrentFile.txt").c_str());
  if (!pinned.empty()) name = pinned.c_str();
  return name;
}

P2pTransport::Session::Torrent P2pTransport::Session::fetchTorrent(const std::string& resource) {
  // The version was checked when it came.
  mTorrentFile = mRun.folder.Path(update_lists::TorrentFilePath(mFiles.version()));
  std::string failed;
  if (!mRun.folder.MakeFolders(update_lists::kTorrentFolder, &failed)) {
    const int code = static_cast<int>(GetLastError());
    mRun.failures.Fail(kSource, __LINE__, kDoP2p, UpdateFailure::kTorrentFolder,
                       "创建资源文件目录失败",
                       "创建资源文件目录失败：Path=%s, ErrorCode=%d, ErrorMessage=%s",
                       failed.c_str(), code, GetLastErrorText().c_str());
    return Torrent::kFailed;
  }
  return mRun.server.DownloadTorrent(resource, mTorrentFile, kDoP2p) ? Torrent::kFetched
                                                                     : Torrent::kUnavailable;
}

bool P2pTransport::Session::createDownloader() {
  const size_t slash = mTarget.find_last_of("/\\");
  const std::string parent = slash == std::string::npos ? std::string() : mTarget.substr(0, slash);
  const std::string name = slash == std::string::npos ? mTarget : mTarget.substr(slash + 1);
  if (mBt != nullptr) {
    mHandle = mBt->Downloader_Initialize(Wide(mTorrentFile).c_str(), Wide(parent).c_str(), u"", 1,
                                         1, 0, nullptr, Wide(name).c_str(), 0, 0);
  }
  if (mHandle != nullptr) return true;
  mRun.failures.Fail(kSource, __LINE__, kDoP2p, UpdateFailure::kDownloader, nullptr,
                     "初始化失败：File=%s, DownSize=%lld", mTorrentFile.c_str(),
                     static_cast<long long>(mRun.server.Client().GetDownloadedSize()));
  return false;
}

void P2pTransport::Session::applySpeedLimit(bool withUpload) {
  const int32_t limit = mRun.speedLimit.load();
  mTransport.mAppliedSpeedLimit = limit;
  const int local = limit < 0 ? -1 : LimitShare(limit, 2);
  const int internet = limit < 0 ? -1 : LimitShare(limit, 8);
  mBt->SetLocalNetworkLimit(1, local, kUploadLimit);
  mBt->Downloader_SetDownloadLimit(mHandle, internet);
  if (withUpload) mBt->Downloader_SetUploadLimit(mHandle, kUploadLimit);
}

bool P2pTransport::Session::waitUntilReady() {
  Log(0, "P2校验游戏文件");
  mRun.reports.PostStepText("校验游戏文件");
  TransferBytes& bytes = mRun.bytes;
  bytes.total = bytes.done = 0;
  for (;;) {
    if (!checkPoint()) return false;
    const DLBT_DOWNLOADER_INFO info = readInfo();
    bytes.total = info.totalSelected;
    bytes.done = info.done;
    mRun.reports.PostCheckProgress(0, bytes.total, bytes.done, false);
    if (info.state > DLBT_STATE_CHECKING) return true;
    waitForChange();
  }
}

bool P2pTransport::Session::selectFiles() {
  std::map<std::string, bool> listed;  // ANSI Path -> found
  for (const pb::VersionInfo& file : mFiles.verlist()) {
    listed.emplace(AString::getANSI(file.path().c_str()).c_str(), false);
  }
  size_t found = 0;
  const int count = mBt->Downloader_GetFileCount(mHandle);
  for (int i = 0; i < count; ++i) {
    if (!checkPoint()) return false;
    if (mBt->Downloader_IsPadFile(mHandle, i) == 1) continue;
    char16_t name[kNameUnits];
    int length = kNameUnits - 1;
    if (mBt->Downloader_GetFilePathName(mHandle, i, name, &length, 0) != 0) {
      // A name too long for the buffer cannot be a listed Path: leave it out.
      if (length >= kNameUnits) mBt->Downloader_SetFilePrioritize(mHandle, i, 0, 0);
      continue;
    }
    if (length < 0 || length >= kNameUnits) {
      mBt->Downloader_SetFilePrioritize(mHandle, i, 0, 0);
      continue;
    }
    auto entry = listed.find(Ansi(EntryKey(std::u16string_view(name, length))));
    if (entry == listed.end()) {
      mBt->Downloader_SetFilePrioritize(mHandle, i, 0, 0);
    } else if (!entry->second) {
      entry->second = true;
      ++found;
    }
  }
  if (found != listed.size()) {
    mRun.failures.Fail(kSource, __LINE__, kDoP2p, UpdateFailure::kTorrentFiles, "资源文件错误",
                       "资源缺少文件%d/%lld", static_cast<int>(found),
                       static_cast<long long>(listed.size()));
    for (const auto& [path, seen] : listed) {
      if (!seen) ErrorLine(kSource, __LINE__, kDoP2p, "资源缺少文件：%s", path.c_str());
    }
    release();
    return false;
  }
  mBt->Downloader_ApplyPrioritize(mHandle);
  const DLBT_DOWNLOADER_INFO info = readInfo();
  mRun.bytes.total = info.totalSelected;
  mRun.bytes.done = info.done;
  return true;
}

bool P2pTransport::Session::checkFreeSpace() {
  CHardDiskManager disk;
  if (!disk.QueryFreeSpace(mTarget.c_str())) return true;
  const int64_t needed = mRun.bytes.total - mRun.bytes.done;
  // Space reserved to others is counted in the volume's free total but never written here.
  const uint64_t free = disk.GetFreeBytesAvailable();
  if (needed <= 0 || free >= static_cast<uint64_t>(needed)) return true;
  mRun.failures.Fail(
      kSource, __LINE__, kDoP2p, UpdateFailure::kDiskSpace, "磁盘空间不够, 请清理硬盘后重试",
      "磁盘空间不够: 盘符=%s, 剩余=%lld M, 需要=%lld M", DriveOf(mTarget).c_str(),
      static_cast<long long>(free / 1048576), static_cast<long long>(mRun.bytes.total / 1048576));
  release();
  return false;
}

bool P2pTransport::Session::download() {
  Log(0, "P2下载游戏文件");
  mRun.reports.PostStepText("下载游戏文件");
  TransferBytes& bytes = mRun.bytes;
  bytes.downloaded = bytes.http = bytes.uploaded = 0;
  mRun.reports.PostProgress(bytes.total, bytes.done, 0, 0, 0, 0, "");
  mBt->Downloader_Resume(mHandle);
  for (;;) {
    if (!holdWhilePaused()) return false;
    if (mRun.speedLimit.load() != mTransport.mAppliedSpeedLimit) applySpeedLimit(false);
    DLBT_DOWNLOADER_INFO info{};
    const char* userText = "下载游戏文件失败";
    if (!retryErrors(&info, &userText)) return false;
    if (info.state == DLBT_STATE_FINISHED || info.state == DLBT_STATE_SEEDING) return true;
    if (info.state == DLBT_STATE_ERROR) {
      const int code = static_cast<int>(GetLastError());
      mRun.failures.Fail(kSource, __LINE__, kDoP2p, UpdateFailure::kP2pDownload, userText,
                         "下载失败：ErrorCode=%d, ErrorMessage=%s", code, lastError().c_str());
      release();
      return false;
    }
    bytes.done = info.done;
    bytes.downloaded = info.downloaded;
    bytes.http = info.webSeedBytes;
    bytes.uploaded = info.uploaded;
    mRun.reports.PostCheckProgress(0, bytes.total, bytes.done, false);
    mRun.reports.PostProgress(bytes.total, bytes.done, bytes.downloaded, bytes.http, bytes.uploaded,
                              info.downloadSpeed, "");
    UpdatePhase("download");
    if (!waitOneSecondOrChange()) return false;
  }
}

// Up to 30 tries to bring a downloader out of its error state; a full disk ends them at once.
// False when the run was stopped meanwhile.
bool P2pTransport::Session::retryErrors(DLBT_DOWNLOADER_INFO* info, const char** userText) {
  for (int attempt = 0; attempt < kErrorAttempts; ++attempt) {
    if (!holdWhilePaused()) return false;
    *info = readInfo();
    if (info->state != DLBT_STATE_ERROR) return true;
    if (lastError().find(kDiskFullText) != std::string::npos) {
      *userText = "磁盘空间不足，请清理硬盘后重试";
      return true;
    }
    if (!waitOneSecond()) return false;
    mBt->Downloader_ResumeInError(mHandle, 0);
  }
  return true;
}

// Files from peers are trusted only when length and MD5 match the list; the others are
// deleted here and collected for the resource server.
bool P2pTransport::Session::verifyFiles(pb::VersionInfoList* failed) {
  // Hashed on the pool, judged here in list order.
  struct Check {
    long long length = -1;
    std::string md5;
  };
  const int n = mFiles.verlist_size();
  std::vector<Check> checks(static_cast<size_t>(n));
  FileHashPool pool(
      n,
      [&](int j) {
        const pb::VersionInfo& file = mFiles.verlist(j);
        const std::string path = mTarget + "/" + LocalName(file.path());
        Check& check = checks[static_cast<size_t>(j)];
        check.length = GetRegularFileLength(path.c_str());
        if (check.length == static_cast<long long>(file.size())) {
          check.md5 = GetFileMd5(path.c_str()).c_str();
        }
      },
      0, [this](int j) { return mFiles.verlist(j).size(); });
  for (int j = 0; j < n; ++j) {
    if (mRun.Stopped()) return false;
    const pb::VersionInfo& file = mFiles.verlist(j);
    const std::string path = mTarget + "/" + LocalName(file.path());
    pool.Wait(j);
    const Check& check = checks[static_cast<size_t>(j)];
    const long long listedLength = static_cast<long long>(file.size());
    UpdatePhase("verify");
    if (check.length == listedLength && check.md5 == file.md5()) continue;
    mRun.failures.Fail(kSource, __LINE__, kDoP2p, UpdateFailure::kP2pVerify, nullptr,
                       "校验失败: File=%s, Size=%lld/%lld, Md5=%s/%s", path.c_str(), check.length,
                       listedLength, check.md5.c_str(), file.md5().c_str());
    UpdateCommon::ForceDeleteFile(path.c_str());
    *failed->add_verlist() = file;
  }
  return true;
}

// The library writes below the target as it finds it: the target and every listed file must
// be reached through real folders only, or it would write wherever a link points.
bool P2pTransport::Session::checkTarget() {
  const std::string area =
      mTarget == gameFolder() ? std::string() : mTarget.substr(gameFolder().size() + 1);
  std::string failed;
  if (!area.empty() && !mRun.folder.MakeFolders(area, &failed)) {
    return failFolder(__LINE__, failed);
  }
  for (const pb::VersionInfo& file : mFiles.verlist()) {
    const std::string relative = LocalName(file.path());
    failed = mRun.folder.FindLink(area.empty() ? relative : area + "/" + relative);
    if (!failed.empty()) {
      SetLastError(ELOOP);
      return failFolder(__LINE__, failed);
    }
  }
  return true;
}

bool P2pTransport::Session::failFolder(int line, const std::string& path) {
  const int code = static_cast<int>(GetLastError());
  mRun.failures.Fail(kSource, line, kDoP2p, UpdateFailure::kP2pFolder, "创建游戏文件目录失败",
                     "创建游戏文件目录失败：Path=%s, ErrorCode=%d, ErrorMessage=%s", path.c_str(),
                     code, GetLastErrorText().c_str());
  return false;
}

bool P2pTransport::Session::moveFiles(const pb::VersionInfoList& failed) {
  Log(0, "复制游戏文件");
  mRun.reports.PostStepText("复制游戏文件");
  std::set<std::string> skip;
  for (const pb::VersionInfo& file : failed.verlist()) skip.insert(file.path());
  for (const pb::VersionInfo& file : mFiles.verlist()) {
    if (skip.count(file.path()) != 0) continue;
    const std::string relative = LocalName(file.path());
    if (!MoveIn(mRun, mTarget + "/" + relative, relative,
                {kDoP2p, UpdateFailure::kP2pFolder, "创建游戏文件目录失败",
                 UpdateFailure::kP2pPlace, "复制文件失败", "复制文件失败"})) {
      return false;
    }
    UpdatePhase("placed");
  }
  return true;
}
