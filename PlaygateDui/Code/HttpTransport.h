#pragma once
// The game updater's HTTP transport: every listed file is verified against the list (a record
// of files verified before spares reading them again), the others are fetched by download
// workers into a staging folder and moved into the game folder as each one arrives.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PlaygateDui/Code/UpdateRun.h"
#include "Tabrix/nicedata/pbVersionInfo.pb.h"

class VerifiedFiles;

class HttpTransport {
 public:
  explicit HttpTransport(UpdateRun& run) : mRun(run) {}

  bool Download(const pb::VersionInfoList& files);

  // Pauses the workers while the run is paused; false when the run was stopped meanwhile.
  bool WaitWhilePaused(const std::vector<int64_t>& workers);

 private:
  bool verifyFiles(const pb::VersionInfoList& files, pb::VersionInfoList* cache,
                   pb::VersionInfoList* fetch);
  // The file's verified-files entry, with the modification time it has now.
  static pb::VersionInfo verifiedEntry(const pb::VersionInfo& file, long long stamp);
  std::string resourceName(const pb::VersionInfoList& files);
  // Makes the staging folder and empties it of what an earlier run left; false, having failed,
  // when it cannot be made.
  bool prepareStaging();
  std::vector<int64_t> startWorkers(int64_t generation);
  bool queueTasks(const pb::VersionInfoList& fetch, const std::string& resource,
                  int64_t generation);
  bool collectResults(const pb::VersionInfoList& fetch, int64_t generation,
                      const std::vector<int64_t>& workers, VerifiedFiles* record);
  void failFolder(int line, const std::string& path);
  void stopWorkers(const std::vector<int64_t>& workers);

  UpdateRun& mRun;
  int32_t mWorkerCount = 5;
  // Per worker: the Path whose bytes are counted and how many were counted.
  std::map<int64_t, std::pair<std::string, int64_t>> mCounted;
};
