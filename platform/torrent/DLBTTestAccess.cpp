// The test accessors of the BitTorrent module (DLBTTestAccess.h), built into the module of
// test builds only: a shipped module has no way to force errors or look inside.
#include <atomic>
#include <exception>

#include "platform/torrent/DLBTTestAccess.h"
#include "platform/torrent/DownloaderCall.h"
#include "platform/torrent/TorrentKernel.h"

using platform::TorrentDownloader;
using platform::TorrentKernel;

// Defined in DLBT.cpp and raised by every DLBT_Downloader_ResumeInError call, even for unknown
// handles.
extern std::atomic<int> gDlbtResumesInError;

using platform::dlbt::kFailed;
using platform::dlbt::kOk;
using platform::dlbt::WithDownloader;

extern "C" {

// 0 when the kernel throws as well as when it does not run.
int DLBTTest_ListenPort() {
  try {
    return TorrentKernel::Instance().ListenPort();
  } catch (const std::exception&) {
    return 0;
  }
}

int DLBTTest_LiveDownloaders() { return TorrentKernel::Instance().LiveCount(); }

int DLBTTest_GetAppliedLimits(void* downloader, DLBTTest_Limits* limits) {
  if (limits == nullptr) return kFailed;
  TorrentKernel::Instance().LocalNetworkLimit(&limits->localDownload, &limits->localUpload);
  // Defaults for the downloader's part, so a null downloader or an unknown handle leaves -1, -1
  // and 0 there; the local limits are filled in either way.
  limits->download = limits->upload = -1;
  limits->maxSessionPerHttp = 0;
  if (downloader == nullptr) return kOk;
  return WithDownloader(downloader, [limits](TorrentDownloader& d) {
    limits->download = d.downloadLimit();
    limits->upload = d.uploadLimit();
    limits->maxSessionPerHttp = d.maxSessionPerHttp();
    return kOk;
  });
}

int DLBTTest_ForceError(void* downloader, int errorNumber) {
  return WithDownloader(downloader, [errorNumber](TorrentDownloader& d) {
    d.ForceError(errorNumber);
    return kOk;
  });
}

// Differs from DLBTTest_ForceError only by passing true as ForceError's second argument.
int DLBTTest_ForceLastingError(void* downloader, int errorNumber) {
  return WithDownloader(downloader, [errorNumber](TorrentDownloader& d) {
    d.ForceError(errorNumber, true);
    return kOk;
  });
}

int DLBTTest_ResumesInError() { return gDlbtResumesInError.load(); }

// 1 or 0 for a live downloader; an unknown handle gives kFailed, -1.
int DLBTTest_IsUploadOnly(void* downloader) {
  return WithDownloader(downloader, [](TorrentDownloader& d) { return d.IsUploadOnly() ? 1 : 0; });
}

// Null also when the kernel throws.
void* DLBTTest_AnyDownloader() {
  try {
    return TorrentKernel::Instance().AnyHandle();
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // extern "C"
