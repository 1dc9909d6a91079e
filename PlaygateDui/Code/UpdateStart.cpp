#include "PlaygateDui/Code/UpdateStart.h"

#include <string>

#include "Common/files/FileHelpers.h"
#include "Common/files/InstallNames.h"
#include "Common/files/UpdateCommon.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Common/reports/ReportEventCode.h"
#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/Code/PackageSignature.h"
#include "PlaygateDui/Code/UpdateFailures.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/TimeManager.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/files/HardLink.h"
#include "platform/window/WinUser.h"

namespace {

constexpr const char* kSource = "PlaygateDui/UpdateStart";
constexpr const char* kMusicMethod = "UpdateStart::DoUpdateMusic";
constexpr const char* kLauncherMethod = "UpdateStart::DoUpdateStart";
constexpr const char* kDownSuffix = kDownloadSuffix;
constexpr const char* kBackupSuffix = kSideSuffix;

// The MD5 texts name the file they guard: anything but exactly 32 lower-case hex digits
// would switch the check off or never match.
bool IsMd5Text(const std::string& text) {
  if (text.size() != 32) return false;
  for (const char c : text)
    if ((c < '0' || c > '9') && (c < 'a' || c > 'f')) return false;
  return true;
}

// Heap copies for the window's thread: they share no block with the job's texts.
LPARAM NewText(const char* text) { return reinterpret_cast<LPARAM>(new AString(text)); }

AString Joined(const AString& path, const char* suffix) {
  AString joined = path;
  joined += suffix;
  return joined;
}

}  // namespace

UpdateStart::UpdateStart(const UpdateStartSettings& settings) : mSettings(settings) {
  // Posts to a window that is gone are freed by the window layer.
  platform::window::SetParamDeleter(WM_UPDATESTART_REPORT, FreeUpdateStartReport);
  mClient.SetProgressCallback(&UpdateStart::OnProgress, this);
}

void UpdateStart::Run() {
  Log(1, "音乐更新开始+");
  DoUpdateMusic();
  Log(1, "音乐更新结束-");
  if (CheckPause()) {
    Log(1, "取消启动器更新");
    PostCancelled();
    return;
  }
  Log(1, "启动器更新开始+");
  DoUpdateStart();
  Log(1, "启动器更新结束-");
  if (IsStopped()) {
    Log(1, "取消启动器更新");
    PostCancelled();
  }
}

void UpdateStart::Stop() {
  BaseThread::Stop();
  mClient.Cancel();
}

void UpdateStart::OnProgress(void* self, uint64_t, uint64_t, uint64_t, uint64_t) {
  auto* job = static_cast<UpdateStart*>(self);
  if (job->IsStopped()) job->mClient.Cancel();
}

void UpdateStart::DoUpdateMusic() {
  if (CheckPause()) return;
  Log(1, "获取音乐md5");
  PostStepText("检测音乐");
  if (fetchText(mSettings.musicMd5Url) != 0) {
    failMusic(downloadFailure("M1", mSettings.musicMd5Url));
    return;
  }
  AString serverMd5;
  if (!IsMd5Text(mClient.GetResponseText())) {
    AString text;
    text.Format("M4校验码无效: Url=%s, Length=%d", mSettings.musicMd5Url.c_str(),
                static_cast<int>(mClient.GetResponseText().size()));
    failMusic(text);
    return;
  }
  serverMd5 = mClient.GetResponseText().c_str();
  if (GetFileMd5(mSettings.localMusicFile.c_str()) == serverMd5) {
    Log(1, "音乐已是最新");
    return;
  }
  if (CheckPause()) return;
  Log(1, "下载音乐");
  PostStepText("下载音乐");
  const AString down = Joined(mSettings.localMusicFile, kDownSuffix);
  if (fetchFile(mSettings.musicUrl, down, serverMd5) != 0) {
    failMusic(downloadFailure("M2", mSettings.musicUrl));
    return;
  }
  // One rename replaces the old music: the path never goes without a file.
  if (!MoveFileExA(down.c_str(), mSettings.localMusicFile.c_str(), MOVEFILE_REPLACE_EXISTING))
    failMusic(fileFailure("M3重命名失败", down, mSettings.localMusicFile));
}

void UpdateStart::DoUpdateStart() {
  if (CheckPause()) return;
  Log(1, "获取启动器版本号");
  PostStepText("检测启动器");
  if (fetchText(mSettings.launcherVersionUrl) != 0) {
    failLauncher(downloadFailure("S1", mSettings.launcherVersionUrl), "获取启动器版本号失败");
    return;
  }
  // A zero byte would hide whatever follows it from the comparison.
  const std::string& response = mClient.GetResponseText();
  const AString serverVersion = response.c_str();
  int newer = 0;
  if (response.find('\0') != std::string::npos ||
      !UpdateCommon::CompareVersion(mSettings.ownVersion.c_str(), serverVersion.c_str(), newer)) {
    AString text;
    text.Format("S2版本比较失败: LocalVersion=%s, ServerVersion=%s", mSettings.ownVersion.c_str(),
                serverVersion.c_str());
    failLauncher(text, "启动器版本号比较失败");
    return;
  }
  if (newer >= 0) {
    PostVersionInfo(mSettings.ownVersion, serverVersion, false);
    return;
  }
  if (CheckPause()) return;
  Log(1, "获取启动器md5");
  AString serverMd5;
  if (!fetchServerMd5(mSettings.launcherMd5Url, serverMd5, "S3")) return;
  if (GetFileMd5(mSettings.ownExecutable.c_str()) == serverMd5) {
    PostVersionInfo(mSettings.ownVersion, serverVersion, false);
    return;
  }
  const AString package = Joined(mSettings.ownExecutable, kDownSuffix);
  AString reason;
  if (!PackageSignature::CheckKey(mSettings.publisherKey.c_str(), reason)) {
    AString text;
    text.Format("S9签名校验失败: File=%s, Reason=%s", package.c_str(), reason.c_str());
    failLauncher(text, "下载启动器失败");
    return;
  }
  Log(1, "启动器版本号: %s - %s", mSettings.ownVersion.c_str(), serverVersion.c_str());
  PostVersionInfo(mSettings.ownVersion, serverVersion, true);
  if (CheckPause()) return;
  Log(1, "下载启动器");
  PostStepText("下载启动器");
  if (fetchFile(mSettings.launcherPackageUrl, package, serverMd5) != 0) {
    const AString text = downloadFailure("S4", mSettings.launcherPackageUrl);
    discardPackage(package);
    failLauncher(text, "下载启动器失败");
    return;
  }
  if (!verifyPackage(package) || !checkPackageVersion(package, serverVersion)) return;
  // A stop that came too late to cancel the download still keeps the launcher as it is.
  if (CheckPause()) {
    discardPackage(package);
    return;
  }
  if (!swapLauncher(package)) return;
  PostSuccess(serverVersion);
}

bool UpdateStart::fetchServerMd5(const AString& url, AString& md5, const char* step) {
  if (fetchText(url) != 0) {
    failLauncher(downloadFailure(step, url), "获取启动器版本校验码失败");
    return false;
  }
  if (!IsMd5Text(mClient.GetResponseText())) {
    AString text;
    text.Format("S7校验码无效: Url=%s, Length=%d", url.c_str(),
                static_cast<int>(mClient.GetResponseText().size()));
    failLauncher(text, "获取启动器版本校验码失败");
    return false;
  }
  md5 = mClient.GetResponseText().c_str();
  return true;
}

bool UpdateStart::verifyPackage(const AString& package) {
  const AString signatureUrl = Joined(mSettings.launcherPackageUrl, ".sig");
  if (fetchText(signatureUrl) != 0) {
    const AString text = downloadFailure("S8", signatureUrl);
    discardPackage(package);
    failLauncher(text, "下载启动器失败");
    return false;
  }
  AString reason;
  if (!PackageSignature::Verify(mSettings.publisherKey.c_str(), mClient.GetResponseText(),
                                package.c_str(), reason)) {
    AString text;
    text.Format("S9签名校验失败: File=%s, Reason=%s", package.c_str(), reason.c_str());
    discardPackage(package);
    failLauncher(text, "下载启动器失败");
    return false;
  }
  return true;
}

// The signature vouches for the bytes only, and the version text comes unsigned from the
// server: any older signed launcher could be served as the newest. The package's own version
// block must be the published version and newer than this launcher.
bool UpdateStart::checkPackageVersion(const AString& package, const AString& serverVersion) {
  const AString packageVersion = GetFileVersionText(package.c_str());
  int toServer = 0;
  int toOwn = 0;
  if (UpdateCommon::CompareVersion(packageVersion.c_str(), serverVersion.c_str(), toServer) &&
      toServer == 0 &&
      UpdateCommon::CompareVersion(packageVersion.c_str(), mSettings.ownVersion.c_str(), toOwn) &&
      toOwn > 0)
    return true;
  AString text;
  text.Format("S11版本校验失败: File=%s, PackageVersion=%s, ServerVersion=%s, LocalVersion=%s",
              package.c_str(), packageVersion.c_str(), serverVersion.c_str(),
              mSettings.ownVersion.c_str());
  discardPackage(package);
  failLauncher(text, "下载启动器失败");
  return false;
}

// The old launcher keeps its bytes under "._bak_" (a second name, so a running launcher is not
// disturbed), the new one gets the old one's permission bits, and one rename puts it in place:
// there is never a moment without a launcher at the path.
bool UpdateStart::swapLauncher(const AString& package) {
  const AString backup = Joined(mSettings.ownExecutable, kBackupSuffix);
  // A read-only launcher refuses to be replaced until the attribute is cleared. It is read
  // before the old backup goes: that may be a second name of the launcher itself (left by a
  // failed swap), and removing it clears the attribute they share.
  const DWORD attributes = GetFileAttributesA(mSettings.ownExecutable.c_str());
  const bool readOnly =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  AString text;
  if (!makeBackup(backup)) {
    text = fileFailure("S10备份失败", mSettings.ownExecutable, backup);
  } else if ((!readOnly || SetFileAttributesA(mSettings.ownExecutable.c_str(),
                                              attributes & ~FILE_ATTRIBUTE_READONLY)) &&
             platform::fs::CopyPermissionBits(mSettings.ownExecutable.c_str(), package.c_str()) &&
             MoveFileExA(package.c_str(), mSettings.ownExecutable.c_str(),
                         MOVEFILE_REPLACE_EXISTING)) {
    return true;  // the new launcher has the old one's bits, the attribute cleared
  } else {
    text = fileFailure("S5重命名失败", package, mSettings.ownExecutable);
  }
  if (readOnly) SetFileAttributesA(mSettings.ownExecutable.c_str(), attributes);
  discardPackage(package);
  failLauncher(text, "下载启动器保存失败");
  return false;
}

bool UpdateStart::makeBackup(const AString& backup) {
  // Whether the old backup went is told by the link below, which needs its name free.
  UpdateCommon::ForceDeleteFile(backup.c_str());
  return CreateHardLinkA(backup.c_str(), mSettings.ownExecutable.c_str(), nullptr) ||
         CopyFileA(mSettings.ownExecutable.c_str(), backup.c_str(), FALSE);
}

void UpdateStart::discardPackage(const AString& package) {
  UpdateCommon::ForceDeleteFile(package.c_str());
}

int UpdateStart::fetchText(const AString& url) {
  const HttpClient::Parameters parameters{{"_tm", std::to_string(TimeManager::Now())}};
  return mClient.Get(url.c_str(), parameters, kTimeoutSeconds);
}

int UpdateStart::fetchFile(const AString& url, const AString& file, const AString& expectedMd5) {
  const HttpClient::Parameters parameters{{"_tm", std::to_string(TimeManager::Now())}};
  mClient.SetExpectedMd5(expectedMd5.c_str());
  const int result = mClient.DownloadFile(url.c_str(), parameters, file.c_str(), kTimeoutSeconds);
  mClient.SetExpectedMd5("");
  return result;
}

AString UpdateStart::downloadFailure(const char* step, const AString& url) const {
  return FormatDownloadFailure(step, TransferFailure::Of(mClient, url.c_str()));
}

AString UpdateStart::fileFailure(const char* step, const AString& source,
                                 const AString& target) const {
  // The code first: reading the text must not change it.
  const int code = static_cast<int>(GetLastError());
  const AString message = GetLastErrorText();
  AString text;
  text.Format("%s: FileSrc=%s, FileDst=%s, ErrorCode=%d, ErrorMessage=%s", step, source.c_str(),
              target.c_str(), code, message.c_str());
  return text;
}

void UpdateStart::failMusic(const AString& text) {
  CPlaygateActionReport::GetInstance().ReportAction(text.c_str(), kEventUpdateFailed);
  ErrorLine(kSource, __LINE__, kMusicMethod, "%s", text.c_str());
}

void UpdateStart::failLauncher(const AString& text, const char* userText) {
  CPlaygateActionReport::GetInstance().ReportAction(text.c_str(), kEventUpdateFailed);
  ErrorLine(kSource, __LINE__, kLauncherMethod, "%s", text.c_str());
  PostError(userText);
}

void UpdateStart::PostStepText(const char* text) {
  if (mSettings.owner == nullptr) return;
  PostMessage(mSettings.owner, WM_UPDATESTART_REPORT, kUpdateStartStepText, NewText(text));
}

void UpdateStart::PostVersionInfo(const AString& local, const AString& server, bool updateFollows) {
  if (mSettings.owner == nullptr) return;
  auto* record = new LauncherVersionRecord;
  record->localVersion = local.c_str();
  record->serverVersion = server.c_str();
  record->updateFollows = updateFollows;
  PostMessage(mSettings.owner, WM_UPDATESTART_REPORT, kUpdateStartVersion,
              reinterpret_cast<LPARAM>(record));
}

void UpdateStart::PostSuccess(const AString& version) {
  if (mSettings.owner == nullptr) return;
  PostMessage(mSettings.owner, WM_UPDATESTART_REPORT, kUpdateStartSuccess,
              NewText(version.c_str()));
}

void UpdateStart::PostError(const char* text) {
  if (mSettings.owner == nullptr) return;
  PostMessage(mSettings.owner, WM_UPDATESTART_REPORT, kUpdateStartError, NewText(text));
}

void UpdateStart::PostCancelled() {
  if (mSettings.owner == nullptr) return;
  PostMessage(mSettings.owner, WM_UPDATESTART_REPORT, kUpdateStartCancelled, 0);
}

int64_t StartUpdateStartJob(const UpdateStartSettings& settings) {
  return StartThread(new UpdateStart(settings));
}
