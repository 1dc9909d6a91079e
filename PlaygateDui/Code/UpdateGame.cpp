/*
 * Runs one game update job on its own thread. Run chooses the transport, then DoCheck walks the
 * steps in a fixed order: note the folder, create it, lock it, record prior entries, read
 * versions, fetch and check the lists, write the journal, download, and commit. A false from any
 * step, or a pause check that reports a stop, ends the run. After that Run releases the lock,
 * posts a cancellation if stopped, and marks the job finished. The shared run state mRun is
 * referenced by the checker, the committer and both transports.
 */
#include "PlaygateDui/Code/UpdateGame.h"

#include <cstring>

#include "Common/files/FileHelpers.h"
#include "PlaygateDui/Code/DownloadTask.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "platform/os/system/LastError.h"
#include "platform/window/WinUser.h"

using namespace update_lists;

namespace {

constexpr const char* kSource = "PlaygateDui/Code/UpdateGame";
constexpr const char* kDoCheck = "UpdateGame::DoCheck";

// Atomic, so the hook can be set from any thread while runs read it.
std::atomic<UpdateGame::PhaseHook> gPhaseHook{nullptr};

}  // namespace

void UpdateGame::SetPhaseHook(PhaseHook hook) { gPhaseHook.store(hook); }

void UpdatePhase(const char* name) {
  const UpdateGame::PhaseHook hook = gPhaseHook.load();
  if (hook != nullptr) hook(name);
}

// mRun bundles references to members built before it, and mCheck, mCommit, mHttp and mP2p each
// take mRun. mP2p also uses mHttp.
UpdateGame::UpdateGame(const UpdateGameSettings& settings)
    : mSettings(settings),
      mFolder(settings.gameFolder.c_str()),
      mFiles(settings.gameFolder.c_str()),
      mSpeedLimit(settings.speedLimit),
      mReports(settings.owner, settings.operation),
      mFailures(mReports, settings.repair),
      mServer(mSettings, mFailures),
      mRun{*this, mSettings, mFolder, mFiles, mReports, mFailures, mServer, mBytes, mSpeedLimit},
      mCheck(mRun),
      mCommit(mRun),
      mHttp(mRun),
      mP2p(mRun, mHttp, settings.torrentLibrary) {}

void UpdateGame::Run() {
  // Posts from here on hand their records to the window layer, which frees any it drops.
  platform::window::SetParamDeleter(WM_UPDATEGAME_REPORT, &FreeUpdateGameReport);
  // The transport is chosen once here. DoCheck switches to HTTP on its own when it finds an
  // unfinished update.
  const bool httpOnly =
      mSettings.repair || mSettings.p2pAllowed == 0 || mSettings.downloadMode == 3;
  mTransport = httpOnly ? TransportHttp : TransportP2p;
  Log(0, "游戏更新开始+");
  DoCheck();
  Log(0, "游戏更新结束-");
  // The lock is released whatever DoCheck returned, including before it was taken.
  mCommit.Unlock();
  if (IsStopped()) {
    Log(0, "用户取消游戏下载");
    mReports.PostCancelled();
  }
  // Set last, after any cancellation post.
  mFinished.store(true);
}

void UpdateGame::Notify(const char* name, int value) {
  BaseThread::Notify(name, value);
  // The new limit goes into mSpeedLimit, which mRun shares with the transports.
  if (name != nullptr && std::strcmp(name, "speedLimitSize") == 0) mSpeedLimit.store(value);
}

void UpdateGame::Stop() {
  // Wakes threads blocked on downloads so they see the new state right away.
  BaseThread::Stop();
  WakeDownloadWaiters();
}

void UpdateGame::Pause() {
  BaseThread::Pause();
  WakeDownloadWaiters();
}

void UpdateGame::Resume() {
  BaseThread::Resume();
  WakeDownloadWaiters();
}

bool UpdateGame::DoCheck() {
  // Runs before the folder is created, so it can still tell whether the run itself made the
  // folder.
  mCommit.NoteGameFolder();
  Log(0, "创建游戏目录: %s", mSettings.gameFolder.c_str());
  if (!CreateMultiDirectory(mSettings.gameFolder.c_str())) {
    const int code = static_cast<int>(GetLastError());
    mFailures.Fail(kSource, __LINE__, kDoCheck, UpdateFailure::kGameFolder, "创建游戏目录失败",
                   "创建游戏目录失败: Path=%s, ErrorCode=%d, ErrorMessage=%s",
                   mSettings.gameFolder.c_str(), code, GetLastErrorText().c_str());
    return false;
  }
  // RecordPriorEntries needs the lock held and must run before anything else is written.
  if (!mCommit.LockGameFolder() || !mCommit.RecordPriorEntries()) return false;
  if (CheckPause()) return false;
  Log(0, "获取游戏版本号");
  mReports.PostStepText("检测游戏版本");
  UpdateCheckResult check;
  if (!mCheck.ReadVersions(&check)) return false;
  if (check.unfinished) {
    // An update was cut off: every listed file is verified (the verified-files record
    // helps) and the clean-up finished, over HTTP, which sees what is already in place.
    mTransport = TransportHttp;
  } else if (check.installed == check.published) {
    mReports.PostVersionInfo(check.published.c_str(), check.installed.c_str(), 0, 0);
    return true;
  }
  if (CheckPause()) return false;
  Log(0, "获取游戏pb文件VersionList");
  mReports.PostStepText("检测游戏资源信息");
  if (!mCheck.FetchModuleList(&check)) return false;
  // Only a fresh install outside repair fetches the experience list, and its result does not stop
  // the run.
  if (check.fresh && !mSettings.repair) mCheck.FetchExperienceList(&check);
  if (!mCheck.CheckModules(&check)) return false;
  UpdatePhase("check");

  const int64_t remainingSize = SumSizes(check.remaining);
  mExperienceBytes = SumSizes(check.experience);
  mBytes.total = remainingSize;
  mReports.PostVersionInfo(check.published.c_str(), check.installed.c_str(), remainingSize,
                           mExperienceBytes);
  // Other operations end here, after reporting the sizes.
  if (mSettings.operation != UpdateUpdate) return true;
  // The journal is written before any download, so a run cut off after this point is seen as
  // unfinished next time.
  if (!mCommit.WriteJournal(check.published)) return false;
  if (check.fresh && !mSettings.repair && !downloadExperience(check)) return false;
  AString area = mSettings.gameFolder;
  area += "/TtsResFile";
  // The target folder matters only to the BitTorrent transport; DoHttp takes only the list.
  if (!download(check.remaining, area)) return false;
  // A stop that came while the download ended commits nothing.
  if (CheckPause()) return false;
  return mCommit.Commit(check);
}

bool UpdateGame::DoHttp(const pb::VersionInfoList& files) { return mHttp.Download(files); }

bool UpdateGame::DoP2p(const pb::VersionInfoList& files, const AString& targetFolder) {
  return mP2p.Download(files, targetFolder.c_str());
}

bool UpdateGame::download(const pb::VersionInfoList& files, const AString& targetFolder) {
  return mTransport == TransportHttp ? DoHttp(files) : DoP2p(files, targetFolder);
}

bool UpdateGame::downloadExperience(UpdateCheckResult& check) {
  const AString marker = mFiles.Version(kExperienceMarker);
  // A marker that already holds the published version means the experience files are in place, so
  // nothing is downloaded.
  if (ReadFileText(marker.c_str()) == check.published.c_str()) {
    mReports.PostFinished(2);
    return true;
  }
  if (check.experience.verlist_size() > 0) {
    // The byte total shows the experience size during its download, then goes back to the
    // remaining size.
    const int64_t remaining = mBytes.total;
    mBytes.total = mExperienceBytes;
    if (!download(check.experience, mSettings.gameFolder)) return false;
    mBytes.total = remaining;
  }
  WriteBytes(marker, check.published);
  mReports.PostFinished(1);
  return true;
}

namespace {

// A run whose end is posted to its owner after its last report.
class AnnouncedUpdateGame : public UpdateGame {
 public:
  AnnouncedUpdateGame(const UpdateGameSettings& settings, UINT finishedMessage)
      : UpdateGame(settings), mOwner(settings.owner), mFinishedMessage(finishedMessage) {}
  void Run() override {
    UpdateGame::Run();
    PostMessage(mOwner, mFinishedMessage, 0, 0);
  }

 private:
  HWND mOwner;
  UINT mFinishedMessage;
};

}  // namespace

int64_t StartUpdateGameJob(const UpdateGameSettings& settings, UINT finishedMessage) {
  // With no finished message the plain job runs, and nothing is posted when it ends.
  if (finishedMessage == 0) return StartThread(new UpdateGame(settings));
  return StartThread(new AnnouncedUpdateGame(settings, finishedMessage));
}

std::string UpdateGameLastFailure(int64_t id) {
  // Empty when no thread has this id or the thread is not an update job.
  const auto* job = dynamic_cast<const UpdateGame*>(FindThread(id));
  return job != nullptr ? job->LastFailure() : std::string();
}

void SetUpdateGamePhaseHook(void (*hook)(const char* phase)) { UpdateGame::SetPhaseHook(hook); }
