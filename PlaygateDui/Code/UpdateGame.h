#pragma once
// The game updater: one run brings the game folder to the published version. It checks the
// version and the module and file lists, downloads what changed (HTTP workers or BitTorrent),
// commits the new lists and version and removes files no list names. The window learns
// everything from posted WM_UPDATEGAME_REPORT messages (UpdateReports.h) and steers the run
// by its id. Each step lives in its own file; this thread runs them in order.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <atomic>
#include <cstdint>
#include <string>

#include "Common/threads/BaseThread.h"
#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/Code/GameFolder.h"
#include "PlaygateDui/Code/HttpTransport.h"
#include "PlaygateDui/Code/P2pTransport.h"
#include "PlaygateDui/Code/UpdateCheck.h"
#include "PlaygateDui/Code/UpdateCommit.h"
#include "PlaygateDui/Code/UpdateFailures.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateLists.h"
#include "PlaygateDui/Code/UpdateReports.h"
#include "PlaygateDui/Code/UpdateRun.h"
#include "PlaygateDui/Code/UpdateServer.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/nicedata/pbVersionInfo.pb.h"

class UpdateGame : public BaseThread {
 public:
  explicit UpdateGame(const UpdateGameSettings& settings);
  // A started run belongs to the registry and is never destroyed; an unstarted one may be.
  ~UpdateGame() = default;

  void Run() override;
  void Notify(const char* name, int value) override;
  // Each also wakes the run where it waits for download results, so it sees the flag at once.
  void Stop() override;
  void Pause() override;
  void Resume() override;

  bool DoCheck();
  bool DoHttp(const pb::VersionInfoList& files);
  bool DoP2p(const pb::VersionInfoList& files, const AString& targetFolder);
  // The clean-up alone, of the folder as it is now; false when an unreadable list cancelled it.
  bool RemoveStaleFiles() {
    mCommit.NoteGameFolder();
    return mCommit.RemoveStaleFiles();
  }

  // Test seam: called on the updater's thread as a run passes each named step ("check",
  // "verify", "download", "placed", "committed", "cleanup"); none is set in the programs.
  using PhaseHook = void (*)(const char* phase);
  static void SetPhaseHook(PhaseHook hook);

  // Set when Run has returned (after the clean-up), for drivers that wait for the end.
  bool IsFinished() const { return mFinished.load(); }
  int32_t SpeedLimit() const { return mSpeedLimit.load(); }
  // The log text of the failure that ended the run (empty when none did); read it once the
  // error post has arrived or the run has finished.
  const std::string& LastFailure() const { return mFailures.Last(); }
  int32_t Transport() const { return mTransport; }

 private:
  bool download(const pb::VersionInfoList& files, const AString& targetFolder);
  bool downloadExperience(UpdateCheckResult& check);

  UpdateGameSettings mSettings;
  GameFolder mFolder;
  update_lists::UpdateFiles mFiles;
  std::atomic<int32_t> mSpeedLimit;
  std::atomic<bool> mFinished{false};
  int32_t mTransport = TransportHttp;
  int64_t mExperienceBytes = 0;
  TransferBytes mBytes;
  UpdateReporter mReports;
  UpdateFailures mFailures;
  UpdateServer mServer;
  UpdateRun mRun;
  UpdateCheck mCheck;
  UpdateCommit mCommit;
  HttpTransport mHttp;
  P2pTransport mP2p;
};
