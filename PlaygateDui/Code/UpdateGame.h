#pragma once
// The game updater: one run brings the game folder to the published version. It checks the
// version and the module and file lists, downloads what changed (HTTP workers or BitTorrent),
// commits the new lists and version and removes files no list names. The window learns
// everything from posted WM_UPDATEGAME_REPORT messages and steers the run by its id.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/BaseThread.h"
#include "Common/WindowMessages.h"
#include "Tabrix/nicedata/pbVersionInfo.pb.h"
#include "PlaygateDui/Code/GameFolder.h"
#include "PlaygateDui/Code/HttpClient.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/FileLock.h"
#include "platform/window/WinUser.h"

namespace platform {
class DLBTLibrary;
}

enum UpdateOperation { UpdateCheckOnly = 1, UpdateUpdate = 2, UpdateCheckThenPlay = 3 };
enum DownloadTransport { TransportHttp = 1, TransportP2p = 2 };

struct GameProgressRecord {
  AString text;  // a step text; empty in a progress record
  int64_t total = 0;
  int64_t done = 0;
  int64_t downloaded = 0;
  int64_t httpBytes = 0;
  int64_t uploaded = 0;
  int64_t speed = 0;
  AString extraText;
};

struct GameVersionRecord {
  int32_t operation = 0;
  AString publishedVersion;
  AString installedVersion;
  int64_t size = 0;
  int64_t experienceSize = 0;
};

struct GameCheckProgressRecord {
  int64_t minimum = 0;
  int64_t maximum = 0;
  int64_t value = 0;
};

// Frees the lParam of a WM_UPDATEGAME_REPORT: records for 1-3, an AString for 4-5.
void DeleteUpdateGameReport(WPARAM wParam, LPARAM lParam);

// What the creator fills in from the configuration row and the settings files.
struct UpdateGameSettings {
  HWND owner = nullptr;
  AString primaryRoot;         // ResourceUrl
  AString backupRoot;          // GameVerRootUrl
  AString versionFolder;       // VersionPath
  AString torrentFolder;       // TorrentsPath
  AString gameFileFolder;      // GamePath
  AString versionFileName;     // VersionNo
  AString gameFolder;
  AString serverModuleList;    // VersionList
  AString localModuleList;     // VersionList
  AString serverFileList;      // VersionFile
  AString localFileList = "Version.pb";
  bool repair = false;
  int32_t p2pAllowed = 0;      // DownModeUseP2P
  int32_t downloadMode = 0;    // "dlmode.ini" type
  int32_t speedLimit = -1;     // KB/s, -1 for none
  int32_t operation = UpdateUpdate;
};

class UpdateGame : public BaseThread {
 public:
  explicit UpdateGame(const UpdateGameSettings& settings);
  // A started run belongs to the registry and is never destroyed; an unstarted one may be.
  ~UpdateGame() = default;

  void Run() override;
  void Notify(const char* name, int value) override;

  bool DoCheck();
  bool DoHttp(const pb::VersionInfoList& files);
  bool DoP2p(const pb::VersionInfoList& files, const AString& targetFolder);

  void PostStepText(const char* text);
  void PostProgress(int64_t total, int64_t done, int64_t downloaded, int64_t httpBytes,
                    int64_t uploaded, int64_t speed, const char* extraText);
  void PostVersionInfo(const char* published, const char* installed, int64_t size,
                       int64_t experienceSize);
  void PostCheckProgress(int64_t minimum, int64_t maximum, int64_t value, bool forced);
  void PostSuccess(const char* text);
  void PostError(const char* text);
  void PostCancelled();
  void PostFinished(int how);

  // Pauses the workers while the run is paused; false when the run was stopped meanwhile.
  bool WaitWhilePausedHttp(const int64_t* workerIds, int count);
  // Holds the downloader while the run is paused; false when the run was stopped meanwhile
  // (the caller releases the downloader).
  bool WaitWhilePausedP2p(void* downloader);
  // The BitTorrent module the launcher loaded at start-up, for every later DoP2p; without
  // one no downloader can be made and DoP2p falls back to HTTP.
  static void SetTorrentLibrary(const platform::DLBTLibrary* library);
  // False when an unreadable list cancelled the clean-up.
  bool RemoveStaleFiles();
  // Test seam: called on the updater's thread as a run passes each named step ("check",
  // "verify", "download", "placed", "committed", "cleanup"); none is set in the programs.
  using PhaseHook = void (*)(const char* phase);
  static void SetPhaseHook(PhaseHook hook);

  // True when nothing below the folder was spared.
  bool DeleteDirectoryTree(const AString& relativeFolder, const std::set<std::string>& keep);

  // The mean of the five whole seconds before now; drops entries older than that.
  int64_t HttpSpeed();

  // Set when Run has returned (after the clean-up), for drivers that wait for the end.
  bool IsFinished() const { return mFinished.load(); }
  int32_t SpeedLimit() const { return mSpeedLimit.load(); }
  // The log text of the failure that ended the run (empty when none did); read it once the
  // error post has arrived or the run has finished.
  const std::string& LastFailure() const { return mLastFailure; }
  int32_t Transport() const { return mTransport; }

 protected:
  // The per-second byte counts the HTTP speed is made of, by second since 1970.
  std::map<int64_t, int64_t> mBytesPerSecond;

 private:
  struct Check;
  struct P2pDownload;  // one DoP2p call's steps, in UpdateGameP2p.cpp

  // file and line name the failing step in the error line.
  void fail(const char* file, int line, const char* method, const char* userText,
            const char* format, ...) TABRIX_PRINTF(6, 7);
  void failDownload(const char* file, int line, const char* method, const char* code,
                    const char* userText);
  void post(WPARAM wParam, LPARAM lParam);

  // Fetches root/relative (text or buffer) from the primary root, then the backup root;
  // false after the second failure. Codes name the two failures.
  bool fetchWithBackup(const std::string& relative, bool asText, const char* code,
                       const char* backupCode, const char* userText, std::string* body);
  bool checkVersionText(const std::string& text);
  bool fetchPublishedVersion(std::string* version);
  // Makes the folder (relative to the game folder) and writes the bytes into it.
  bool saveList(const std::string& folder, const char* fileName, const std::string& bytes,
                const char* dirCode, const char* dirText, const char* saveCode,
                const char* saveText);
  // Takes the game folder's update lock (held until Run ends); false, having failed, when
  // another update holds it or it cannot be made.
  bool lockGameFolder();
  // The journal naming the version the game folder is being changed to; false, having
  // failed, when it cannot be written.
  bool writeJournal(const std::string& version);
  static void Phase(const char* name);
  bool readInstalledModules(std::map<std::string, std::string>* installed);
  void fetchExperienceList(Check& check);
  bool checkModules(Check& check);
  bool checkModule(Check& check, const pb::VersionDetail& module,
                   const std::map<std::string, std::string>& installed);
  bool download(const pb::VersionInfoList& files, const AString& targetFolder);
  bool downloadExperience(Check& check);
  bool commit(const Check& check);

  AString versionFile(const char* name) const;
  AString moduleFile(const std::string& moduleName, const char* name) const;
  // Server text as URL path segments: every byte outside the unreserved set is escaped, so
  // that '#', '?' or '%' in a name reach the server as part of it; '/' (and '\', a separator
  // in lists) stays between segments.
  static std::string urlPath(const std::string& text);
  // The verified-files record of a version.
  AString cacheFile(const std::string& version) const;
  // One error line naming a list entry that was refused.
  void refuseName(const std::string& name);

  // DoHttp's steps.
  bool verifyFiles(const pb::VersionInfoList& files, pb::VersionInfoList* cache,
                   pb::VersionInfoList* fetch);
  bool writeCache(const pb::VersionInfoList& cache);
  // Adds the file to the verified-files record with the modification time it has now.
  static void recordVerified(pb::VersionInfoList* cache, const pb::VersionInfo& file,
                             long long stamp);
  std::string resourceName(const pb::VersionInfoList& files);
  // The folder (relative to the game folder) where files wait while they download.
  static std::string stagingFolder();
  // Makes it and empties it of what an earlier run left; false, having failed, when it
  // cannot be made.
  bool prepareStaging();
  bool queueTasks(const pb::VersionInfoList& fetch, const std::string& resource,
                  int64_t generation, const std::vector<int64_t>& workers);
  bool collectResults(const pb::VersionInfoList& fetch, int64_t generation,
                      const std::vector<int64_t>& workers, pb::VersionInfoList* cache);
  void stopWorkers(const std::vector<int64_t>& workers);

  UpdateGameSettings mSettings;
  GameFolder mFolder;
  platform::fs::FileLock mLock;
  std::atomic<int32_t> mSpeedLimit;
  std::atomic<bool> mFinished{false};
  int32_t mTransport = TransportHttp;
  HttpClient mClient;
  int64_t mTotalBytes = 0;
  int64_t mExperienceBytes = 0;
  int64_t mDoneBytes = 0;
  int64_t mDownloadedBytes = 0;
  int64_t mHttpBytes = 0;
  int64_t mUploadedBytes = 0;
  int64_t mLastCheckProgressSecond = 0;
  int64_t mLastProgressSecond = 0;
  int32_t mWorkerCount = 5;
  int32_t mAppliedSpeedLimit = 0;  // last limit handed to the BitTorrent downloader
  // Per worker: the Path whose bytes are counted and how many were counted.
  std::map<int64_t, std::pair<std::string, int64_t>> mCounted;
  const char* mMethod = "UpdateGame::DoCheck";
  std::string mLastUrl;          // the last request's URL, without query
  std::string mLastFailure;
  bool mCheckVersionText = false;
};
