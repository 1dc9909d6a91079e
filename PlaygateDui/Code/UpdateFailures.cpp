/*
 * Maps each UpdateFailure to its published code and meaning, and builds and sends the failure
 * lines. Fail and FailDownload both put the failure's code in front of a text and pass it to
 * report. report always sends the usage event and writes the error line. Only when a user text is
 * given does it keep the line as the last failure and post that text to the window.
 */
#include "PlaygateDui/Code/UpdateFailures.h"

#include <cstdarg>
#include <cstdio>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/reports/ReportEventCode.h"
#include "PlaygateDui/Code/HttpClient.h"
#include "PlaygateDui/Code/UpdateReports.h"

namespace {

// Listed in the enum's order, one entry per value. A code may appear twice (V11, V12, V13), so a
// code alone does not identify a failure. kFolderBusy's empty code makes its lines start directly
// with the text.
constexpr UpdateFailureInfo kFailures[] = {
    {UpdateFailure::kGameFolder, "V1", "the game folder cannot be created"},
    {UpdateFailure::kVersion, "V2", "published version, primary root (or not a version)"},
    {UpdateFailure::kVersionBackup, "V2_1",
     "published version, backup root (or not a version; also a bad \"UpdateVersion.txt\")"},
    {UpdateFailure::kModuleList, "V3", "module list, primary root"},
    {UpdateFailure::kModuleListBackup, "V3_1", "module list, backup root"},
    {UpdateFailure::kListFolder, "V4",
     "\"VersionFile\" cannot be created, or its update lock file or the record of what the game "
     "folder held before its first install cannot be made"},
    {UpdateFailure::kModuleListSave, "V5", "\"VersionListTemp.pb\" cannot be written"},
    {UpdateFailure::kModuleListParse, "V6", "the module list is refused"},
    {UpdateFailure::kFileList, "V7", "a module's file list, primary root"},
    {UpdateFailure::kFileListBackup, "V7_1", "a module's file list, backup root"},
    {UpdateFailure::kModuleFolder, "V8", "a module's list folder cannot be created"},
    {UpdateFailure::kFileListSave, "V9", "\"VersionTemp.pb\" cannot be written"},
    {UpdateFailure::kFileListParse, "V10", "a module's file list is refused"},
    {UpdateFailure::kExperienceList, "V11",
     "experience list, primary root (V11 also names a file list's commit)"},
    {UpdateFailure::kExperienceListBackup, "V11_1", "experience list, backup root"},
    {UpdateFailure::kExperienceListParse, "V12",
     "the experience list is refused (V12 also names the module list's commit)"},
    {UpdateFailure::kExperienceListSave, "V13",
     "\"VersionListExperience.pb\" cannot be written (V13 also names the version's)"},
    {UpdateFailure::kFolderBusy, "", "another update holds the game folder"},
    {UpdateFailure::kFileListCommit, "V11",
     "a module's file list cannot be copied into place (V11 also names the experience list)"},
    {UpdateFailure::kModuleListCommit, "V12",
     "the module list cannot be copied into place (V12 also names the experience list)"},
    {UpdateFailure::kVersionSave, "V13",
     "\"VersionNum.bin\" or the update journal cannot be written (V13 also names the "
     "experience list)"},
    {UpdateFailure::kHttpResourceName, "H1", "resource name, primary root"},
    {UpdateFailure::kHttpResourceNameBackup, "H1_1", "resource name, backup root"},
    {UpdateFailure::kHttpFolder, "H2", "a folder for the game files cannot be created"},
    {UpdateFailure::kHttpPlace, "H3", "a downloaded file cannot be moved into place"},
    {UpdateFailure::kHttpFile, "H4", "a download worker failed a file (or none started)"},
    {UpdateFailure::kP2pResourceName, "P1", "resource name, primary root"},
    {UpdateFailure::kP2pResourceNameBackup, "P2", "resource name, backup root"},
    {UpdateFailure::kTorrentFolder, "P3", "\"TtsFile\" cannot be created"},
    {UpdateFailure::kTorrent, "P4", "torrent, primary root"},
    {UpdateFailure::kTorrentBackup, "P4_1", "torrent, backup root"},
    {UpdateFailure::kDownloader, "P5", "the downloader cannot be created"},
    {UpdateFailure::kDiskSpace, "P6", "not enough free space"},
    {UpdateFailure::kP2pDownload, "P7", "the download stays in the error state"},
    {UpdateFailure::kP2pFolder, "P8",
     "a game folder cannot be created (or a link is in the way) while moving"},
    {UpdateFailure::kP2pPlace, "P9", "a file cannot be moved into the game folder"},
    {UpdateFailure::kTorrentFiles, "P10", "listed files are missing from the torrent"},
    {UpdateFailure::kP2pVerify, "P11", "a file from peers fails its length or MD5"},
};

}  // namespace

// Linear scan for the first matching entry. A value missing from the table falls back to a shared
// entry with an empty code, so FailureCode never returns null.
const UpdateFailureInfo& DescribeFailure(UpdateFailure failure) {
  for (const UpdateFailureInfo& info : kFailures) {
    if (info.failure == failure) return info;
  }
  static const UpdateFailureInfo kUnknown{failure, "", "unknown failure"};
  return kUnknown;
}

// Takes the server IP, byte count, error code and message from the client's last request. The byte
// count is widened to long long to match the %lld in FormatDownloadFailure.
TransferFailure TransferFailure::Of(const HttpClient& client, std::string url, std::string file) {
  TransferFailure failure;
  failure.ip = client.GetServerIp();
  failure.url = std::move(url);
  failure.file = std::move(file);
  failure.downloaded = static_cast<long long>(client.GetDownloadedSize());
  failure.errorCode = client.GetErrorCode();
  failure.message = client.GetErrorMessage();
  return failure;
}

AString FormatDownloadFailure(const char* code, const TransferFailure& failure, bool tight) {
  AString file;
  // The File part is added only for a download into a local file; with an empty name it
  // disappears, leaving no stray separator.
  if (!failure.file.empty()) file.Format(", File=%s", failure.file.c_str());
  AString text;
  // tight only removes the blank after the colon. For kTorrent the line reads "P4…: Ip=…", while
  // for kTorrentBackup it reads "P4_1…:Ip=…".
  text.Format("%s下载失败:%sIp=%s, Url=%s%s, DownSize=%lld, ErrorCode=%d, ErrorMessage=%s", code,
              tight ? "" : " ", failure.ip.c_str(), failure.url.c_str(), file.c_str(),
              failure.downloaded, failure.errorCode, failure.message.c_str());
  return text;
}

void UpdateFailures::Fail(const char* file, int line, const char* method, UpdateFailure failure,
                          const char* userText, const char* format, ...) {
  char buffer[4096];
  // The code goes first, and the formatted text is written from just after it. For kVersion, "V2"
  // takes two bytes and the text starts at buffer+2; for kFolderBusy nothing is written first.
  // vsnprintf cuts the whole line off at the 4096-byte buffer.
  const int codeLength = std::snprintf(buffer, sizeof(buffer), "%s", FailureCode(failure));
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer + codeLength, sizeof(buffer) - codeLength, format, args);
  va_end(args);
  report(file, line, method, userText, buffer);
}

void UpdateFailures::FailDownload(const char* file, int line, const char* method,
                                  UpdateFailure failure, const char* userText,
                                  const TransferFailure& transfer) {
  // Only the torrent's backup-root failure uses the tight form.
  report(file, line, method, userText,
         FormatDownloadFailure(FailureCode(failure), transfer,
                               failure == UpdateFailure::kTorrentBackup)
             .c_str());
}

void UpdateFailures::report(const char* file, int line, const char* method, const char* userText,
                            const char* text) {
  // The event is sent for every failure, even one with no user text. The repair flag given at
  // construction chooses which event code is used.
  CPlaygateActionReport::GetInstance().ReportAction(text, mRepair ? kEventRepairFailed
                                                                  : kEventUpdateFailed);
  ErrorLine(file, line, method, "%s", text);
  // Without a user text the failure is logged and reported but not shown, and Last() keeps the
  // previous line.
  if (userText == nullptr) return;
  mLast = text;  // before the post, which makes it visible to the window
  mReports.PostError(userText);
}
