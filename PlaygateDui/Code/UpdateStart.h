#pragma once
// The launcher's self-updater: on a thread of its own it brings the background music and the
// launcher's own executable up to date from the resource server, one after the other, and tells
// its owner window what happened through WM_UPDATESTART_REPORT. A new launcher is installed only
// when its MD5 and the publisher's signature hold and its own version block is the published
// version, newer than the running one; the running one stays under its "._bak_" name.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <cstdint>
#include <string>

#include "Common/threads/BaseThread.h"
#include "PlaygateDui/Code/HttpClient.h"
#include "PlaygateDui/Code/UpdateStartReports.h"
#include "PlaygateDui/Code/UpdateStartSettings.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/system/WinTypes.h"

class UpdateStart : public BaseThread {
 public:
  // Every request's total time-out.
  static constexpr int kTimeoutSeconds = 600;

  explicit UpdateStart(const UpdateStartSettings& settings);

  void Run() override;
  // Also cancels the request in flight.
  void Stop() override;

  void DoUpdateMusic();
  void DoUpdateStart();

  void PostStepText(const char* text);
  void PostVersionInfo(const AString& local, const AString& server, bool updateFollows);
  void PostSuccess(const AString& version);
  void PostError(const char* text);
  void PostCancelled();

 private:
  // The client asks this while a transfer runs: a stop cancels it, also one that reached the
  // job just before the request began.
  static void OnProgress(void* self, uint64_t totalToDownload, uint64_t downloaded,
                         uint64_t totalToUpload, uint64_t uploaded);

  int fetchText(const AString& url);
  int fetchFile(const AString& url, const AString& file, const AString& expectedMd5);
  // "M1下载失败: Ip=..., ..." for the client's last request.
  AString downloadFailure(const char* step, const AString& url) const;
  AString fileFailure(const char* step, const AString& source, const AString& target) const;
  void failMusic(const AString& text);
  void failLauncher(const AString& text, const char* userText);

  bool fetchServerMd5(const AString& url, AString& md5, const char* step);
  bool verifyPackage(const AString& package);
  bool checkPackageVersion(const AString& package, const AString& serverVersion);
  // Backup, permission bits and the atomic rename; false after its failure step.
  bool swapLauncher(const AString& package);
  bool makeBackup(const AString& backup);
  void discardPackage(const AString& package);

  const UpdateStartSettings mSettings;
  HttpClient mClient;
};
