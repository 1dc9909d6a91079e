#pragma once
// The game updater's failures: every one has a short code that starts its log line and goes
// with the usage report. This is the one table of them. A few codes are shared by two
// failures, as they were published (log readers know them so): V11, V12 and V13 each name a
// failure of the experience list and one of the commit; V4 also names the update lock file
// and the record of what the game folder held before its first install.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <string>

#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/Log.h"

class HttpClient;
class UpdateReporter;

enum class UpdateFailure {
  // The check.
  kGameFolder,            // V1
  kVersion,               // V2
  kVersionBackup,         // V2_1
  kModuleList,            // V3
  kModuleListBackup,      // V3_1
  kListFolder,            // V4
  kModuleListSave,        // V5
  kModuleListParse,       // V6
  kFileList,              // V7
  kFileListBackup,        // V7_1
  kModuleFolder,          // V8
  kFileListSave,          // V9
  kFileListParse,         // V10
  kExperienceList,        // V11
  kExperienceListBackup,  // V11_1
  kExperienceListParse,   // V12
  kExperienceListSave,    // V13
  kFolderBusy,            // no code
  // The commit.
  kFileListCommit,    // V11
  kModuleListCommit,  // V12
  kVersionSave,       // V13
  // The HTTP transport.
  kHttpResourceName,        // H1
  kHttpResourceNameBackup,  // H1_1
  kHttpFolder,              // H2
  kHttpPlace,               // H3
  kHttpFile,                // H4
  // The BitTorrent transport.
  kP2pResourceName,        // P1
  kP2pResourceNameBackup,  // P2
  kTorrentFolder,          // P3
  kTorrent,                // P4
  kTorrentBackup,          // P4_1
  kDownloader,             // P5
  kDiskSpace,              // P6
  kP2pDownload,            // P7
  kP2pFolder,              // P8
  kP2pPlace,               // P9
  kTorrentFiles,           // P10
  kP2pVerify,              // P11
};

struct UpdateFailureInfo {
  UpdateFailure failure;
  const char* code;  // empty for a failure without one
  const char* meaning;
};

const UpdateFailureInfo& DescribeFailure(UpdateFailure failure);
inline const char* FailureCode(UpdateFailure failure) { return DescribeFailure(failure).code; }

// What a failed transfer leaves for its log line.
struct TransferFailure {
  std::string ip;
  std::string url;
  std::string file;  // the local file, for a download into one; else empty
  long long downloaded = 0;
  int errorCode = 0;
  std::string message;

  // The client's last request.
  static TransferFailure Of(const HttpClient& client, std::string url, std::string file = {});
};

// "<code>下载失败: Ip=..., Url=...[, File=...], DownSize=..., ErrorCode=..., ErrorMessage=...";
// tight drops the blank after the colon (the torrent's backup-root line was published so).
AString FormatDownloadFailure(const char* code, const TransferFailure& failure, bool tight = false);

// The failure routine every step of a run calls: the event report (49, or 50 while
// repairing), the error line naming file, line and method, and with a user text the error
// post, after which the line is the run's last failure.
class UpdateFailures {
 public:
  UpdateFailures(UpdateReporter& reports, bool repair) : mReports(reports), mRepair(repair) {}

  // The line is the failure's code followed by the formatted text.
  void Fail(const char* file, int line, const char* method, UpdateFailure failure,
            const char* userText, const char* format, ...) TABRIX_PRINTF(7, 8);
  void FailDownload(const char* file, int line, const char* method, UpdateFailure failure,
                    const char* userText, const TransferFailure& transfer);

  const std::string& Last() const { return mLast; }

 private:
  void report(const char* file, int line, const char* method, const char* userText,
              const char* text);

  UpdateReporter& mReports;
  bool mRepair;
  std::string mLast;
};
