#include "PlaygateDui/Services/IdleSeeding.h"

#include <string>

#include "PlaygateDui/Code/UpdateEngine.h"
#include "PlaygateDui/Services/CpuWatch.h"
#include "Tabrix/core/Log.h"
#include "platform/os/text/CodePage.h"
#include "platform/torrent/DLBTLibrary.h"

namespace {

std::u16string Wide(const std::string& ansi) {
  return platform::ToUtf16(platform::Encoding::Ansi, ansi);
}

}  // namespace

IdleSeeding::IdleSeeding(platform::DLBTLibrary& library, int p2pSwitch, const char* gameFolder)
    : library_(library), p2pSwitch_(p2pSwitch), gameFolder_(gameFolder) {}

IdleSeeding::~IdleSeeding() { StopSeeding(); }

void IdleSeeding::StartSeeding(const AString& installedVersion) {
  if (p2pSwitch_ == 0 || downloader_ != nullptr || !library_.loaded()) return;
  // The version text comes from a downloaded file: it must stay one name inside "TtsFile",
  // taken exactly when the updater takes it.
  std::string shown;
  const std::string torrentPath =
      InstalledTorrentPath(platform::AnsiToUtf8(installedVersion.c_str()), &shown);
  if (torrentPath.empty()) {
    LogError("IdleSeeding: the installed version \"%s\" names no torrent", shown.c_str());
    return;
  }
  // The game folder in use, wherever the player put it; its parent and its own name are what
  // the library takes.
  std::string folder = gameFolder_.c_str();
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const std::size_t slash = folder.find_last_of("/\\");
  const std::string parent = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  const std::u16string torrent = Wide(folder + "/" + torrentPath);
  // Upload only (fifth argument 0), running at once (sixth 1).
  void* downloader = library_.Downloader_Initialize(torrent.c_str(), Wide(parent).c_str(), u"", 1,
                                                    0, 1, nullptr, Wide(name).c_str(), 0, 0);
  if (downloader == nullptr) return;
  downloader_ = downloader;
  ApplyUploadLimit(UploadLimit(IsUploadLimited()));
}

void IdleSeeding::StopSeeding() {
  if (p2pSwitch_ == 0 || downloader_ == nullptr) return;
  library_.Downloader_Release(downloader_, 0);
  downloader_ = nullptr;
}

void IdleSeeding::OnUploadLimitTimer() {
  const bool limited = IsUploadLimited();
  if (limited == appliedLimited_) return;
  appliedLimited_ = limited;
  if (downloader_ != nullptr) ApplyUploadLimit(UploadLimit(limited));
  Log(0, "LimitUpload=%d", limited ? 1 : 0);
}

void IdleSeeding::ApplyUploadLimit(int limit) {
  library_.SetLocalNetworkLimit(1, -1, limit);
  library_.Downloader_SetUploadLimit(downloader_, limit);
}
