#pragma once
// The BitTorrent module's downloader operations: one downloader per torrent, for the game
// download and for seeding. Like the kernel operations they are looked up by name in the
// loaded module. Texts are UTF-16 unless said otherwise; operations answer 0 on success
// and non-zero on failure (an unknown handle included) unless said otherwise.
#include <cstddef>
#include <cstdint>

#include "platform/torrent/DLBT.h"

extern "C" {

// Downloader states in the information record.
enum DLBT_DOWNLOADER_STATE : std::int32_t {
  DLBT_STATE_QUEUED = 0,
  DLBT_STATE_CHECKING = 1,
  DLBT_STATE_HELD = 2,  // data checked, waiting for a resume (or paused)
  DLBT_STATE_DOWNLOADING = 3,
  DLBT_STATE_FINISHED = 5,  // every selected file is complete
  DLBT_STATE_SEEDING = 6,   // every file of the torrent is complete
  DLBT_STATE_ERROR = 8,
};

// The downloader information record; callers read the fields by these offsets.
struct DLBT_DOWNLOADER_INFO {
  std::int32_t state;
  std::int32_t reserved1[11];
  std::uint32_t downloadSpeed;  // payload bytes per second
  std::uint32_t uploadSpeed;
  std::int32_t reserved2[6];
  std::int64_t uploaded;       // since the torrent was added, across pauses
  std::int64_t totalSelected;  // bytes of the selected files
  std::int64_t done;           // bytes of the selected files verified on disk
  std::int64_t webSeedBytes;   // payload fetched from web seeds, at most downloaded
  std::int64_t reserved3;
  std::int64_t downloaded;  // since the torrent was added, across pauses
};
static_assert(offsetof(DLBT_DOWNLOADER_INFO, state) == 0);
static_assert(offsetof(DLBT_DOWNLOADER_INFO, downloadSpeed) == 48);
static_assert(offsetof(DLBT_DOWNLOADER_INFO, uploaded) == 80);
static_assert(offsetof(DLBT_DOWNLOADER_INFO, totalSelected) == 88);
static_assert(offsetof(DLBT_DOWNLOADER_INFO, done) == 96);
static_assert(offsetof(DLBT_DOWNLOADER_INFO, webSeedBytes) == 104);
static_assert(offsetof(DLBT_DOWNLOADER_INFO, downloaded) == 120);
static_assert(sizeof(DLBT_DOWNLOADER_INFO) == 128);

// Adds the torrent with its files below savePath/rootName (the torrent's own top folder
// takes that name). runAtOnce 1 starts at once (seeding); 0 checks the data on disk and then
// holds until DLBT_Downloader_Resume. mayDownload 0 makes an upload-only downloader (seeding):
// it checks the files and uploads what it has, but never fetches or writes anything.
// statusFile, option1, reserved and the last two values are accepted and unused. Null on
// failure.
void* DLBT_Downloader_Initialize(const char16_t* torrentFile, const char16_t* savePath,
                                 const char16_t* statusFile, int option1, int mayDownload,
                                 int runAtOnce, void* reserved, const char16_t* rootName,
                                 int reserved2, int reserved3);
// flushFiles 1 writes out and closes the files before the downloader goes; the files stay.
int DLBT_Downloader_Release(void* downloader, int flushFiles);
int DLBT_Downloader_Resume(void* downloader);
int DLBT_Downloader_Pause(void* downloader);
// Recorded only: one connection is kept per web seed.
int DLBT_Downloader_SetMaxSessionPerHttp(void* downloader, int count);
// rootUrl (ANSI) serves "<rootUrl>/<torrent name>/<file path>" with byte ranges.
int DLBT_Downloader_AddHttpDownload(void* downloader, const char* rootUrl);
// Bytes per second; negative is unlimited.
int DLBT_Downloader_SetDownloadLimit(void* downloader, int bytesPerSecond);
// Bytes per second; negative is unlimited, 0 stops uploading.
int DLBT_Downloader_SetUploadLimit(void* downloader, int bytesPerSecond);
// The number of files, -1 for an unknown handle.
int DLBT_Downloader_GetFileCount(void* downloader);
// 1 for a pad file, 0 otherwise.
int DLBT_Downloader_IsPadFile(void* downloader, int index);
// The file's path in the torrent, top folder first, parts joined with '\'. *length holds the
// buffer's units on entry and the name's units on return; a longer name answers non-zero
// and writes nothing. A terminator is written only when it fits. fullPath is unused.
int DLBT_Downloader_GetFilePathName(void* downloader, int index, char16_t* buffer, int* length,
                                    int fullPath);
// Collects a priority (0 leaves the file out, 1 to 7 take it); applyNow applies at once.
int DLBT_Downloader_SetFilePrioritize(void* downloader, int index, int priority, int applyNow);
// Applies the collected priorities and returns once they are in effect.
int DLBT_Downloader_ApplyPrioritize(void* downloader);
int DLBT_GetDownloaderInfo(void* downloader, DLBT_DOWNLOADER_INFO* info);
// The ANSI error text of a downloader in state 8. *size counts the terminator; a null or
// short buffer answers the needed size, a short one also non-zero.
int DLBT_Downloader_GetLastError(void* downloader, char* buffer, int* size);
// Clears the error and resumes; flag is unused.
int DLBT_Downloader_ResumeInError(void* downloader, int flag);
// Waits up to milliseconds for a change of the downloader's state (state, finish or error
// notifications of the session) since the last call: 1 when one came, 0 when the time ran
// out, non-zero negative for an unknown handle. A change before the call answers at once.
int DLBT_Downloader_WaitForChange(void* downloader, int milliseconds);

}  // extern "C"

using DLBT_Downloader_Initialize_Fn = decltype(&DLBT_Downloader_Initialize);
using DLBT_Downloader_Release_Fn = decltype(&DLBT_Downloader_Release);
using DLBT_Downloader_Resume_Fn = decltype(&DLBT_Downloader_Resume);
using DLBT_Downloader_Pause_Fn = decltype(&DLBT_Downloader_Pause);
using DLBT_Downloader_SetMaxSessionPerHttp_Fn = decltype(&DLBT_Downloader_SetMaxSessionPerHttp);
using DLBT_Downloader_AddHttpDownload_Fn = decltype(&DLBT_Downloader_AddHttpDownload);
using DLBT_Downloader_SetDownloadLimit_Fn = decltype(&DLBT_Downloader_SetDownloadLimit);
using DLBT_Downloader_SetUploadLimit_Fn = decltype(&DLBT_Downloader_SetUploadLimit);
using DLBT_Downloader_GetFileCount_Fn = decltype(&DLBT_Downloader_GetFileCount);
using DLBT_Downloader_IsPadFile_Fn = decltype(&DLBT_Downloader_IsPadFile);
using DLBT_Downloader_GetFilePathName_Fn = decltype(&DLBT_Downloader_GetFilePathName);
using DLBT_Downloader_SetFilePrioritize_Fn = decltype(&DLBT_Downloader_SetFilePrioritize);
using DLBT_Downloader_ApplyPrioritize_Fn = decltype(&DLBT_Downloader_ApplyPrioritize);
using DLBT_GetDownloaderInfo_Fn = decltype(&DLBT_GetDownloaderInfo);
using DLBT_Downloader_GetLastError_Fn = decltype(&DLBT_Downloader_GetLastError);
using DLBT_Downloader_ResumeInError_Fn = decltype(&DLBT_Downloader_ResumeInError);
using DLBT_Downloader_WaitForChange_Fn = decltype(&DLBT_Downloader_WaitForChange);
