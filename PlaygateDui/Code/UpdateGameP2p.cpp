// The game updater's BitTorrent transport: the published version's torrent, one downloader of
// the loaded BitTorrent module fetching only the listed files (from peers and the resource
// server as web seed), then a check of every file against the list before anything is moved
// into the game folder. Without a torrent or a downloader the HTTP transport takes over.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "Common/FileHelpers.h"
#include "Common/HardDiskManager.h"
#include "Common/OptSetFile.h"
#include "Common/UpdateCommon.h"
#include "PlaygateDui/Code/GameFolder.h"
#include "PlaygateDui/Code/UpdateGame.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "platform/os/CodePage.h"
#include "platform/os/EngineSleep.h"
#include "platform/os/FileSystem.h"
#include "platform/os/LastError.h"
#include "platform/torrent/DLBTLibrary.h"

namespace {

// Log source name passed to every fail and ErrorLine call of this file.
constexpr const char* kSource = "PlaygateDui/Code/UpdateGameP2p";
constexpr const char* kDoP2p = "UpdateGame::DoP2p";
constexpr const char* kDoCheck = "UpdateGame::DoCheck";
constexpr int kTorrentTimeout = 3600;
// kPollMs times kPollsPerSecond makes one second: waitOneSecond sleeps 10 × 100 ms with a pause
// and stop check after each sleep.
constexpr uint32_t kPollMs = 100;
constexpr int kPollsPerSecond = 10;
// Bound of retryErrors; with one second waited per failed attempt the retries span about 30
// seconds.
constexpr int kErrorAttempts = 30;
// Upload cap handed to the library, 2 × 1024 × 1024.
constexpr int kUploadLimit = 2097152;
constexpr int kSessionsPerWebSeed = 4;
// Buffer size in UTF-16 units for a torrent entry name.
constexpr int kNameUnits = 260;
constexpr int kDlModeHttp = 3;
constexpr int kDownloadModeNoWebSeed = 1;
// Looked for as a substring of the downloader's last error text to recognise a full disk.
constexpr const char* kDiskFullText = "磁盘空间不足";
constexpr size_t kMaxNameBytes = 255;

// Set through SetTorrentLibrary and read by every download; atomic so the updater thread sees a
// value stored by another thread. Null means no library, which createDownloader treats as a failed
// start.
std::atomic<const platform::DLBTLibrary*> gTorrentLibrary{nullptr};

// A checked list Path as the relative ANSI path the file layer takes.
std::string LocalPath(const std::string& utf8) {
  std::string local;
  // Empty when GameFolder::LocalName rejects the Path.
  return GameFolder::LocalName(utf8, &local) ? local : std::string();
}

std::u16string Wide(const std::string& ansi) {
  std::string units;
  platform::ConvertEncoding(platform::Encoding::Ansi, platform::Encoding::Utf16, ansi, &units);
  // The converted bytes hold UTF-16 code units, so a 6-byte result becomes 3 char16_t values.
  std::u16string wide(units.size() / sizeof(char16_t), u'\0');
  std::memcpy(wide.data(), units.data(), wide.size() * sizeof(char16_t));
  return wide;
}

std::string Ansi(std::u16string_view wide) {
  std::string ansi;
  platform::ConvertEncoding(
      platform::Encoding::Utf16, platform::Encoding::Ansi,
      std::string_view(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t)),
      &ansi);
  return ansi;
}

// A torrent entry's name without its top folder: the text after the first '\', else after
// the first '/', else the whole name.
std::u16string_view EntryKey(std::u16string_view name) {
  // For u"Game\\data\\a.pak" the key is u"data\\a.pak"; a backslash is looked for first, so it
  // wins over an earlier slash.
  size_t cut = name.find(u'\\');
  if (cut == std::u16string_view::npos) cut = name.find(u'/');
  return cut == std::u16string_view::npos ? name : name.substr(cut + 1);
}

// KB/s split into bytes per second, two tenths for the local network and eight for the
// internet; computed wide so that a large limit does not overflow.
int LimitShare(int32_t kilobytes, int tenths) {
  // 1000 KB/s with 8 tenths gives 1000 × 1024 × 8 / 10 = 819200 bytes/s, and with 2 tenths 204800;
  // the 64-bit product and the clamp keep a huge limit at INT_MAX.
  const int64_t bytes = static_cast<int64_t>(kilobytes) * 1024 * tenths / 10;
  return static_cast<int>(std::min<int64_t>(bytes, INT_MAX));
}

std::string DriveOf(const std::string& path) {
  // A drive like "D:" for the disk message, "/" when the path has no drive letter.
  return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string("/");
}

}  // namespace

// Store the library the downloads use; each P2pDownload reads it once when it is made.
void UpdateGame::SetTorrentLibrary(const platform::DLBTLibrary* library) {
  gTorrentLibrary.store(library);
}

// True to go on, false once stopped. While paused the downloader itself is paused and resumed only
// when the pause ends without a stop; on a stop it stays paused for the caller to release. The
// library is used without a null check, so it must be set whenever a downloader handle exists.
bool UpdateGame::WaitWhilePausedP2p(void* downloader) {
  if (IsStopped()) return false;
  if (!IsPaused()) return true;
  const platform::DLBTLibrary* bt = gTorrentLibrary.load();
  bt->Downloader_Pause(downloader);
  for (;;) {
    if (IsStopped()) return false;
    if (!IsPaused()) {
      bt->Downloader_Resume(downloader);
      return true;
    }
    platform::EngineSleep(kPollMs);
  }
}

// One DoP2p call. Every exit after the downloader was made releases it exactly once.
struct UpdateGame::P2pDownload {
  UpdateGame& game;
  const pb::VersionInfoList& files;
  const std::string target;  // ANSI
  // Read once, so one download uses a single library even if SetTorrentLibrary is called again
  // meanwhile.
  const platform::DLBTLibrary* bt = gTorrentLibrary.load();
  // Local path of the fetched .torrent, set by fetchTorrent and opened by createDownloader.
  std::string torrentFile;
  // Null before createDownloader succeeds and again after release.
  void* handle = nullptr;

  P2pDownload(UpdateGame& owner, const pb::VersionInfoList& list, const AString& targetFolder)
      : game(owner), files(list), target(targetFolder.c_str()) {}
  // The destructor releases, so any early return from run leaves no downloader behind.
  ~P2pDownload() { release(); }
  P2pDownload(const P2pDownload&) = delete;
  P2pDownload& operator=(const P2pDownload&) = delete;

  bool run();

 private:
  enum class Torrent { Fetched, Failed, Unavailable };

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
  bool failFolder(const std::string& path);
  bool moveFiles(const pb::VersionInfoList& failed);

  // Clearing the handle makes repeated calls, including the destructor's, do nothing.
  void release() {
    if (handle == nullptr) return;
    bt->Downloader_Release(handle, 1);
    handle = nullptr;
  }
  // False (the downloader released) when the run was stopped.
  bool checkPoint() {
    // A true CheckPause ends the step; the downloader is released first so the caller only has to
    // return.
    if (!game.CheckPause()) return true;
    release();
    return false;
  }
  bool holdWhilePaused() {
    if (game.WaitWhilePausedP2p(handle)) return true;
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
  // A record that cannot be read counts as the error state.
  DLBT_DOWNLOADER_INFO readInfo() {
    DLBT_DOWNLOADER_INFO info{};
    // A failed query reads as DLBT_STATE_ERROR, so zeroed counters are never shown as progress and
    // download's retry path takes over.
    if (bt->GetDownloaderInfo(handle, &info) != 0) info.state = DLBT_STATE_ERROR;
    return info;
  }
  std::string lastError() {
    int size = 0;
    // Two calls: first with a null buffer to learn the size, then to fill it; the text is cut at
    // its first NUL.
    if (bt->Downloader_GetLastError(handle, nullptr, &size) != 0 || size <= 0) return {};
    std::string text(static_cast<size_t>(size), '\0');
    if (bt->Downloader_GetLastError(handle, text.data(), &size) != 0) return {};
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
  }
  std::string gameFolder() const { return game.mSettings.gameFolder.c_str(); }
};

bool UpdateGame::DoP2p(const pb::VersionInfoList& files, const AString& targetFolder) {
  // mMethod names the step in failure logs; the scope guard sets it back to kDoCheck on every
  // return, including the HTTP fallbacks inside run.
  mMethod = kDoP2p;
  struct MethodScope {
    const char*& method;
    ~MethodScope() { method = kDoCheck; }
  } scope{mMethod};
  P2pDownload p2p(*this, files, targetFolder);
  return p2p.run();
}

bool UpdateGame::P2pDownload::run() {
  Log(0, "下载方式：2");
  if (game.CheckPause()) return false;
  Log(0, "P2获取资源路径");
  game.PostCheckProgress(0, 100, 0, true);
  game.PostStepText("获取游戏资源信息");
  const std::string resource = resourceName();

  Log(0, "P2下载资源文件");
  const Torrent torrent = fetchTorrent(resource);
  if (torrent == Torrent::Failed) return false;
  // Both roots failed: the saved mode switches to HTTP (kDlModeHttp) for later runs too, and this
  // run goes on with DoHttp on the same list.
  if (torrent == Torrent::Unavailable) {
    OptSetFile::GetInstance()->SetDlModeType(kDlModeHttp);
    return game.DoHttp(files);
  }

  // Checked before a downloader exists, because the library writes through whatever it finds on
  // the way to the target.
  if (!checkTarget()) return false;
  Log(0, "P2下载初始化");
  // Without a downloader the window would wait for ever: HTTP serves the list instead.
  if (!createDownloader()) return game.DoHttp(files);
  bt->Downloader_SetMaxSessionPerHttp(handle, kSessionsPerWebSeed);
  // Unless the user's mode excludes it, the resource server's game folder
  // (primaryRoot/gameFileFolder) is added as an HTTP source beside the peers.
  if (game.mSettings.downloadMode != kDownloadModeNoWebSeed) {
    const std::string webSeed = std::string(game.mSettings.primaryRoot.c_str()) + "/" +
                                game.mSettings.gameFileFolder.c_str();
    bt->Downloader_AddHttpDownload(handle, webSeed.c_str());
  }
  applySpeedLimit(true);

  // Order matters: files can only be selected once checking is over, and the space check needs the
  // selected totals that selectFiles stores.
  if (!waitUntilReady() || !selectFiles() || !checkFreeSpace() || !checkPoint()) return false;
  if (!download()) return false;

  Log(0, "P2下载释放");
  game.PostStepText("释放游戏文件");
  // Released before verifying and moving, so no downloader runs while files are hashed, deleted or
  // placed.
  release();
  pb::VersionInfoList failed;
  // Carrying the list's version makes failed a complete list that DoHttp can take.
  failed.set_version(files.version());
  if (!verifyFiles(&failed)) return false;
  // When the target is the game folder the files are already in place; otherwise only the verified
  // ones are moved over.
  if (target != gameFolder() && !moveFiles(failed)) return false;
  if (failed.verlist_size() > 0) {
    // Peers wrote over game files an earlier HTTP run may have recorded as verified: that
    // record no longer holds.
    if (target == gameFolder()) {
      UpdateCommon::ForceDeleteFile(
          game.cacheFile(files.version()).c_str());
    }
    // What the peers sent wrong comes from the resource server, now and in later runs.
    OptSetFile::GetInstance()->SetDlModeType(kDlModeHttp);
    return game.DoHttp(failed);
  }
  Log(0, "P2下载游戏文件成功");
  game.PostStepText("下载游戏文件成功");
  return true;
}

std::string UpdateGame::P2pDownload::resourceName() {
  std::string name;
  // The resource name comes from the torrent folder's TorretnsFileVerWhole.txt, trying the backup
  // root too; if that fails it is the version plus ".Res", so 1.2.3 gives 1.2.3.Res.
  if (!game.fetchWithBackup(std::string(game.mSettings.torrentFolder.c_str()) +
                                "/TorretnsFileVerWhole.txt",
                            true, "P1", "P2", nullptr, &name)) {
    name = files.version() + ".Res";
  }
  const AString pinned = ReadFileText((gameFolder() + "/UpdateTorrentFile.txt").c_str());
  // A non-empty UpdateTorrentFile.txt in the game folder overrides both.
  if (!pinned.empty()) name = pinned.c_str();
  return name;
}

UpdateGame::P2pDownload::Torrent UpdateGame::P2pDownload::fetchTorrent(
    const std::string& resource) {
  std::string version;
  GameFolder::LocalPart(files.version(), &version, kMaxNameBytes);  // checked when it came
  // Saved under TtsFile inside the game folder, named after the list version.
  torrentFile = game.mFolder.Path("TtsFile/" + version + ".Res.torrent");
  std::string failed;
  if (!game.mFolder.MakeFolders("TtsFile", &failed)) {
    // Read straight after the failure, before logging can change the last error.
    const int code = static_cast<int>(GetLastError());
    game.fail(kSource, __LINE__, kDoP2p, "创建资源文件目录失败",
              "P3创建资源文件目录失败：Path=%s, ErrorCode=%d, ErrorMessage=%s", failed.c_str(),
              code, GetLastErrorText().c_str());
    return Torrent::Failed;
  }
  const AString* roots[2] = {&game.mSettings.primaryRoot, &game.mSettings.backupRoot};
  HttpClient& client = game.mClient;
  // The primary root is tried first, then the backup; the first successful download wins and each
  // failure is logged as P4 or P4_1.
  for (int i = 0; i < 2; ++i) {
    const std::string url = std::string(roots[i]->c_str()) + "/" +
                            game.mSettings.torrentFolder.c_str() + "/" + urlPath(resource) +
                            ".torrent";
    if (client.DownloadFile(url.c_str(), torrentFile.c_str(), kTorrentTimeout) == 0) {
      return Torrent::Fetched;
    }
    game.fail(kSource, __LINE__, kDoP2p, nullptr,
              i == 0 ? "%s下载失败: Ip=%s, Url=%s, File=%s, DownSize=%lld, ErrorCode=%d, ErrorMessage=%s"
                     : "%s下载失败:Ip=%s, Url=%s, File=%s, DownSize=%lld, ErrorCode=%d, ErrorMessage=%s",
              i == 0 ? "P4" : "P4_1", client.GetServerIp().c_str(), url.c_str(),
              torrentFile.c_str(), static_cast<long long>(client.GetDownloadedSize()),
              client.GetErrorCode(), client.GetErrorMessage().c_str());
  }
  // Not a failed run: run switches to HTTP on this result.
  return Torrent::Unavailable;
}

bool UpdateGame::P2pDownload::createDownloader() {
  // The library takes the target as parent folder plus name: "C:/G/tmp" gives parent "C:/G" and
  // name "tmp"; a target with no separator gets an empty parent.
  const size_t slash = target.find_last_of("/\\");
  const std::string parent = slash == std::string::npos ? std::string() : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // With no library the handle stays null and the P5 path follows, after which run falls back to
  // HTTP.
  if (bt != nullptr) {
    handle = bt->Downloader_Initialize(Wide(torrentFile).c_str(), Wide(parent).c_str(), u"", 1,
                                       1, 0, nullptr, Wide(name).c_str(), 0, 0);
  }
  if (handle != nullptr) return true;
  game.fail(kSource, __LINE__, kDoP2p, nullptr, "P5初始化失败：File=%s, DownSize=%lld", torrentFile.c_str(),
            static_cast<long long>(game.mClient.GetDownloadedSize()));
  return false;
}

void UpdateGame::P2pDownload::applySpeedLimit(bool withUpload) {
  const int32_t limit = game.mSpeedLimit.load();
  // Remembered so download reapplies limits only when mSpeedLimit has changed.
  game.mAppliedSpeedLimit = limit;
  // A negative limit passes -1 for both shares; otherwise two tenths go to the local-network limit
  // and eight tenths to the internet download limit.
  const int local = limit < 0 ? -1 : LimitShare(limit, 2);
  const int internet = limit < 0 ? -1 : LimitShare(limit, 8);
  bt->SetLocalNetworkLimit(1, local, kUploadLimit);
  bt->Downloader_SetDownloadLimit(handle, internet);
  // The upload cap is set only on the first call; a reapply during download leaves it as it was.
  if (withUpload) bt->Downloader_SetUploadLimit(handle, kUploadLimit);
}

bool UpdateGame::P2pDownload::waitUntilReady() {
  Log(0, "P2校验游戏文件");
  game.PostStepText("校验游戏文件");
  // Reset so the window does not show an earlier run's numbers while the library checks the data
  // already on disk.
  game.mTotalBytes = game.mDoneBytes = 0;
  for (;;) {
    if (!checkPoint()) return false;
    const DLBT_DOWNLOADER_INFO info = readInfo();
    game.mTotalBytes = info.totalSelected;
    game.mDoneBytes = info.done;
    game.PostCheckProgress(0, game.mTotalBytes, game.mDoneBytes, false);
    // Any state after DLBT_STATE_CHECKING ends the wait; this relies on the order of the state
    // values.
    if (info.state > DLBT_STATE_CHECKING) return true;
    platform::EngineSleep(kPollMs);
  }
}

bool UpdateGame::P2pDownload::selectFiles() {
  // Every list Path starts unfound; repeated Paths collapse into one key, so found counts distinct
  // Paths.
  std::map<std::string, bool> listed;  // ANSI Path -> found
  for (const pb::VersionInfo& file : files.verlist()) {
    listed.emplace(AString::getANSI(file.path().c_str()).c_str(), false);
  }
  size_t found = 0;
  const int count = bt->Downloader_GetFileCount(handle);
  for (int i = 0; i < count; ++i) {
    if (!checkPoint()) return false;
    // Pad entries are not game files and keep their priority.
    if (bt->Downloader_IsPadFile(handle, i) == 1) continue;
    char16_t name[kNameUnits];
    // One unit is held back from the buffer size passed to the library.
    int length = kNameUnits - 1;
    if (bt->Downloader_GetFilePathName(handle, i, name, &length, 0) != 0) {
      // A name too long for the buffer cannot be a listed Path: leave it out.
      if (length >= kNameUnits) bt->Downloader_SetFilePrioritize(handle, i, 0, 0);
      continue;
    }
    // An out-of-range length is handled like an unreadable name: the entry gets priority 0 and is
    // not downloaded.
    if (length < 0 || length >= kNameUnits) {
      bt->Downloader_SetFilePrioritize(handle, i, 0, 0);
      continue;
    }
    // Entries missing from the list get priority 0, so only listed files are fetched; a second
    // entry with the same key is still downloaded but counted once.
    auto entry = listed.find(Ansi(EntryKey(std::u16string_view(name, length))));
    if (entry == listed.end()) {
      bt->Downloader_SetFilePrioritize(handle, i, 0, 0);
    } else if (!entry->second) {
      entry->second = true;
      ++found;
    }
  }
  // Every listed Path must be in the torrent: 3 of 4 found logs P10 3/4 and names the missing
  // Path, and the run ends without an HTTP fallback.
  if (found != listed.size()) {
    game.fail(kSource, __LINE__, kDoP2p, "资源文件错误", "P10资源缺少文件%d/%lld",
              static_cast<int>(found), static_cast<long long>(listed.size()));
    for (const auto& [path, seen] : listed) {
      if (!seen) ErrorLine(kSource, __LINE__, kDoP2p, "资源缺少文件：%s", path.c_str());
    }
    release();
    return false;
  }
  // Priorities take effect only here; the totals are read again because they now cover just the
  // selected files.
  bt->Downloader_ApplyPrioritize(handle);
  const DLBT_DOWNLOADER_INFO info = readInfo();
  game.mTotalBytes = info.totalSelected;
  game.mDoneBytes = info.done;
  return true;
}

bool UpdateGame::P2pDownload::checkFreeSpace() {
  CHardDiskManager disk;
  // When the free space cannot be queried the check is skipped rather than failed.
  if (!disk.QueryFreeSpace(target.c_str())) return true;
  // Only what is still missing is needed: 500 MB selected with 200 MB done needs 300 MB free.
  const int64_t needed = game.mTotalBytes - game.mDoneBytes;
  const uint64_t free = disk.GetTotalFreeBytes();
  if (needed <= 0 || free >= static_cast<uint64_t>(needed)) return true;
  game.fail(kSource, __LINE__, kDoP2p, "磁盘空间不够, 请清理硬盘后重试",
            "P6磁盘空间不够: 盘符=%s, 剩余=%lld M, 需要=%lld M", DriveOf(target).c_str(),
            static_cast<long long>(free / 1048576),
            static_cast<long long>(game.mTotalBytes / 1048576));
  release();
  return false;
}

bool UpdateGame::P2pDownload::download() {
  Log(0, "P2下载游戏文件");
  game.PostStepText("下载游戏文件");
  // The downloader is resumed only here, after selection and the space check have passed.
  game.mDownloadedBytes = game.mHttpBytes = game.mUploadedBytes = 0;
  game.PostProgress(game.mTotalBytes, game.mDoneBytes, 0, 0, 0, 0, "");
  bt->Downloader_Resume(handle);
  for (;;) {
    if (!holdWhilePaused()) return false;
    // A limit changed from the window during the download is applied on the next one-second round.
    if (game.mSpeedLimit.load() != game.mAppliedSpeedLimit) applySpeedLimit(false);
    DLBT_DOWNLOADER_INFO info{};
    const char* userText = "下载游戏文件失败";
    // retryErrors fills info; userText changes only when a full disk is recognised.
    if (!retryErrors(&info, &userText)) return false;
    if (info.state == DLBT_STATE_FINISHED || info.state == DLBT_STATE_SEEDING) return true;
    // Still in error after the retries or on a full disk: P7 with the library's error text, and no
    // HTTP fallback.
    if (info.state == DLBT_STATE_ERROR) {
      const int code = static_cast<int>(GetLastError());
      game.fail(kSource, __LINE__, kDoP2p, userText, "P7下载失败：ErrorCode=%d, ErrorMessage=%s", code,
                lastError().c_str());
      release();
      return false;
    }
    // These counters feed both the check bar and the transfer figures, refreshed about once a
    // second.
    game.mDoneBytes = info.done;
    game.mDownloadedBytes = info.downloaded;
    game.mHttpBytes = info.webSeedBytes;
    game.mUploadedBytes = info.uploaded;
    game.PostCheckProgress(0, game.mTotalBytes, game.mDoneBytes, false);
    game.PostProgress(game.mTotalBytes, game.mDoneBytes, game.mDownloadedBytes, game.mHttpBytes,
                      game.mUploadedBytes, info.downloadSpeed, "");
    Phase("download");
    if (!waitOneSecond()) return false;
  }
}

// Up to 30 tries to bring a downloader out of its error state; a full disk ends them at once.
// False when the run was stopped meanwhile.
bool UpdateGame::P2pDownload::retryErrors(DLBT_DOWNLOADER_INFO* info, const char** userText) {
  for (int attempt = 0; attempt < kErrorAttempts; ++attempt) {
    if (!holdWhilePaused()) return false;
    *info = readInfo();
    if (info->state != DLBT_STATE_ERROR) return true;
    // A full disk is not retried: the disk message is chosen and the error state goes back to
    // download.
    if (lastError().find(kDiskFullText) != std::string::npos) {
      *userText = "磁盘空间不足，请清理硬盘后重试";
      return true;
    }
    if (!waitOneSecond()) return false;
    // After 30 attempts info still holds the error state, which download then reports as P7.
    bt->Downloader_ResumeInError(handle, 0);
  }
  return true;
}

// Files from peers are trusted only when length and MD5 match the list; the others are
// deleted here and collected for the resource server.
bool UpdateGame::P2pDownload::verifyFiles(pb::VersionInfoList* failed) {
  for (const pb::VersionInfo& file : files.verlist()) {
    if (game.CheckPause()) return false;
    // The length is compared first, so a file of the wrong size is not hashed and its logged MD5
    // stays empty.
    const std::string path = target + "/" + LocalPath(file.path());
    const long long length = GetRegularFileLength(path.c_str());
    const long long listedLength = static_cast<long long>(file.size());
    const std::string md5 = length == listedLength ? GetFileMd5(path.c_str()).c_str() : "";
    Phase("verify");
    if (length == listedLength && md5 == file.md5()) continue;
    game.fail(kSource, __LINE__, kDoP2p, nullptr, "P11校验失败: File=%s, Size=%lld/%lld, Md5=%s/%s",
              path.c_str(), length, listedLength, md5.c_str(), file.md5().c_str());
    // Removed so no mismatched peer data stays at the path; its list entry goes to DoHttp.
    UpdateCommon::ForceDeleteFile(path.c_str());
    *failed->add_verlist() = file;
  }
  return true;
}

// The library writes below the target as it finds it: the target and every listed file must
// be reached through real folders only, or it would write wherever a link points.
bool UpdateGame::P2pDownload::checkTarget() {
  // The target's path below the game folder: game folder "C:/G" and target "C:/G/tmp/p2p" give
  // "tmp/p2p", empty when the target is the game folder itself; a separate target is expected to
  // lie inside the game folder.
  const std::string area =
      target == gameFolder() ? std::string() : target.substr(gameFolder().size() + 1);
  std::string failed;
  if (!area.empty() && !game.mFolder.MakeFolders(area, &failed)) return failFolder(failed);
  for (const pb::VersionInfo& file : files.verlist()) {
    const std::string relative = LocalPath(file.path());
    // FindLink returns the first link on the way, or an empty string; ELOOP is set so the P8 log
    // carries a link error code.
    failed = game.mFolder.FindLink(area.empty() ? relative : area + "/" + relative);
    if (!failed.empty()) {
      SetLastError(ELOOP);
      return failFolder(failed);
    }
  }
  return true;
}

bool UpdateGame::P2pDownload::failFolder(const std::string& path) {
  // The error code of the failed folder or link step, read before fail logs anything.
  const int code = static_cast<int>(GetLastError());
  game.fail(kSource, __LINE__, kDoP2p, "创建游戏文件目录失败",
            "P8创建游戏文件目录失败：Path=%s, ErrorCode=%d, ErrorMessage=%s", path.c_str(), code,
            GetLastErrorText().c_str());
  return false;
}

bool UpdateGame::P2pDownload::moveFiles(const pb::VersionInfoList& failed) {
  Log(0, "复制游戏文件");
  game.PostStepText("复制游戏文件");
  std::set<std::string> skip;
  // Files that failed verification were already deleted and are skipped; DoHttp fetches them into
  // the game folder.
  for (const pb::VersionInfo& file : failed.verlist()) skip.insert(file.path());
  for (const pb::VersionInfo& file : files.verlist()) {
    if (skip.count(file.path()) != 0) continue;
    const std::string relative = LocalPath(file.path());
    const std::string source = target + "/" + relative;
    const size_t slash = relative.rfind('/');
    std::string failed;
    // Parent folders below the game folder are made first; a file at the top level needs none.
    if (slash != std::string::npos &&
        !game.mFolder.MakeFolders(relative.substr(0, slash), &failed)) {
      return failFolder(failed);
    }
    // Moves the verified file to the same relative path in the game folder; on failure, failed
    // holds the destination that is logged as FileDst.
    if (!game.mFolder.Place(source, relative, &failed)) {
      const int code = static_cast<int>(GetLastError());
      game.fail(kSource, __LINE__, kDoP2p, "复制文件失败",
                "P9复制文件失败: FileSrc=%s, FileDst=%s, ErrorCode=%d, ErrorMessage=%s",
                source.c_str(), failed.c_str(), code, GetLastErrorText().c_str());
      return false;
    }
    Phase("placed");
  }
  return true;
}
