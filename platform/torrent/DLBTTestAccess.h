#pragma once
// Test accessors of the BitTorrent module, beside the library's own operations: what the
// tests must see or set that the library's interface does not show. Only the module of a
// test build (MORVANE_TESTS) exports them.
#include <cstdint>

extern "C" {

struct DLBTTest_Limits {
  std::int32_t localDownload;  // local peer class, -1 unlimited
  std::int32_t localUpload;
  std::int32_t download;  // the downloader's own, -1 unlimited
  std::int32_t upload;
  std::int32_t maxSessionPerHttp;
};

// The kernel's listening port, 0 when it does not run.
int DLBTTest_ListenPort();
int DLBTTest_LiveDownloaders();
// The limits as applied; downloader may be null for the local ones alone.
int DLBTTest_GetAppliedLimits(void* downloader, DLBTTest_Limits* limits);
// Puts the downloader in state 8 with this error number; DLBT_Downloader_ResumeInError
// clears it.
int DLBTTest_ForceError(void* downloader, int errorNumber);
// Like DLBTTest_ForceError, but DLBT_Downloader_ResumeInError leaves the error in place.
int DLBTTest_ForceLastingError(void* downloader, int errorNumber);
// How often DLBT_Downloader_ResumeInError was called in this process.
int DLBTTest_ResumesInError();
// 1 when the downloader may only upload, 0 when it may also download, -1 for an unknown one.
int DLBTTest_IsUploadOnly(void* downloader);
// Any live downloader (the one a job made for itself), null when there is none.
void* DLBTTest_AnyDownloader();

}  // extern "C"

using DLBTTest_ListenPort_Fn = decltype(&DLBTTest_ListenPort);
using DLBTTest_LiveDownloaders_Fn = decltype(&DLBTTest_LiveDownloaders);
using DLBTTest_GetAppliedLimits_Fn = decltype(&DLBTTest_GetAppliedLimits);
using DLBTTest_ForceError_Fn = decltype(&DLBTTest_ForceError);
using DLBTTest_ForceLastingError_Fn = decltype(&DLBTTest_ForceLastingError);
using DLBTTest_ResumesInError_Fn = decltype(&DLBTTest_ResumesInError);
using DLBTTest_AnyDownloader_Fn = decltype(&DLBTTest_AnyDownloader);
using DLBTTest_IsUploadOnly_Fn = decltype(&DLBTTest_IsUploadOnly);
