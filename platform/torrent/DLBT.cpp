// The module's C operations over the kernel. No exception leaves them: libtorrent's and the
// standard library's are caught here and answered as failures.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os/files/FileSystem.h"
#include "platform/os/text/CodePage.h"
#include "platform/torrent/DLBT.h"
#include "platform/torrent/DLBTDownloader.h"
#include "platform/torrent/DownloaderCall.h"
#include "platform/torrent/TorrentKernel.h"

using platform::TorrentDownloader;
using platform::TorrentKernel;

// Read by the test accessors of a test build.
std::atomic<int> gDlbtResumesInError{0};

namespace {

using platform::dlbt::kFailed;
using platform::dlbt::kOk;
using platform::dlbt::WithDownloader;

// Views the UTF-16 text as raw bytes for ConvertEncoding, up to the first zero unit; null gives an
// empty view, and the two units of "ab" give 4 bytes.
std::string_view Units(const char16_t* text) {
  if (text == nullptr) return {};
  size_t n = 0;
  while (text[n] != 0) ++n;
  return {reinterpret_cast<const char*>(text), n * sizeof(char16_t)};
}

// The callers convert their ANSI paths to UTF-16; the file layer maps ANSI paths (drive
// prefix, '\') to the system's.
bool SystemPathOf(const char16_t* text, std::string* path) {
  // A null or empty text, or one whose conversion fails or comes out empty, gives false, so
  // Initialize answers null instead of working with an empty path.
  std::string ansi;
  if (!platform::ConvertEncoding(platform::Encoding::Utf16, platform::Encoding::Ansi, Units(text),
                                 &ansi) ||
      ansi.empty()) {
    return false;
  }
  return platform::fs::ToSystemPath(ansi, path);
}

// Empty text when no error is set; disk-full and quota errors of the generic category give a fixed
// text, and every other error gives its message converted from UTF-8 to ANSI.
std::string ErrorText(const std::error_code& error) {
  if (!error) return {};
  // The updater looks for this text to tell the user to free disk space.
  if (error.category() == std::generic_category() &&
      (error.value() == ENOSPC || error.value() == EDQUOT)) {
    return "磁盘空间不足";
  }
  return platform::Utf8ToAnsi(error.message());
}

// Builds the add request; any failing step answers null, so no downloader is made without a usable
// torrent path, save folder and target directory.
void* Initialize(const char16_t* torrentFile, const char16_t* savePath, int mayDownload,
                 int runAtOnce, const char16_t* rootName) {
  platform::TorrentAddRequest request;
  std::string folder;
  if (!SystemPathOf(torrentFile, &request.torrentFile) || !SystemPathOf(savePath, &folder)) {
    return nullptr;
  }
  std::string root;
  std::string_view rootUnits = Units(rootName);
  // rootName is optional: null or empty keeps the files directly under the save folder; otherwise
  // it must convert to UTF-8 and be one plain name, so "a/b", "." and ".." are refused.
  if (!rootUnits.empty() &&
      (!platform::ConvertEncoding(platform::Encoding::Utf16, platform::Encoding::Utf8, rootUnits,
                                  &root) ||
       root.find_first_of("/\\") != std::string::npos || root == "." || root == "..")) {
    return nullptr;  // a name, never a path of its own
  }
  // With folder "/data" and rootName "game" the target is "/data/game"; with no rootName it is
  // "/data".
  request.target = root.empty() ? folder : folder + "/" + root;
  request.runAtOnce = runAtOnce != 0;
  request.uploadOnly = mayDownload == 0;
  std::error_code error;
  // Parents are created too and an existing directory is no error; a failure answers null before
  // the kernel sees the request.
  std::filesystem::create_directories(request.target, error);
  if (error) return nullptr;
  return TorrentKernel::Instance().Add(request);
}

}  // namespace

extern "C" {

int DLBT_AddAppToWindowsXPFirewall(const char16_t*, const char16_t*) {
  return 1;  // there is no such firewall here
}

// A null param passes ports 0 and 0; the answer is 1 when the kernel reports a start, 0 otherwise
// or on an exception.
int DLBT_Startup(const DLBT_KERNEL_START_PARAM* param) {
  try {
    // The five options are the library's own switches: accepted, unused.
    int first = param ? param->startPort : 0;
    int last = param ? param->endPort : 0;
    return TorrentKernel::Instance().Startup(first, last) ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// The port argument is unused; the answer is whether the kernel is running after StartDht, not a
// result of StartDht itself.
int DLBT_DHT_Start(std::uint16_t) {
  try {
    TorrentKernel::Instance().StartDht();
    return TorrentKernel::Instance().running() ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

void DLBT_SetMaxHalfOpenConnection(int) {
  // libtorrent 2.0 has no half-open limit.
}

void DLBT_SetEncryptSetting(int, int) {
  // libtorrent's default policy already takes encrypted and plain peers alike.
}

void DLBT_SetLocalNetworkLimit(int on, int downloadBytesPerSecond, int uploadBytesPerSecond) {
  try {
    TorrentKernel::Instance().SetLocalNetworkLimit(on != 0, downloadBytesPerSecond,
                                                   uploadBytesPerSecond);
  } catch (const std::exception&) {
  }
}

void DLBT_SetLoopbackOnly(int on) { TorrentKernel::Instance().SetLoopbackOnly(on != 0); }

void DLBT_Shutdown() {
  try {
    TorrentKernel::Instance().Shutdown();
  } catch (const std::exception&) {
  }
}

void* DLBT_Downloader_Initialize(const char16_t* torrentFile, const char16_t* savePath,
                                 const char16_t*, int, int mayDownload, int runAtOnce, void*,
                                 const char16_t* rootName, int, int) {
  try {
    return Initialize(torrentFile, savePath, mayDownload, runAtOnce, rootName);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Answers kOk (0) or kFailed (-1), unlike Startup's 1 for success.
int DLBT_Downloader_Release(void* downloader, int flushFiles) {
  try {
    return TorrentKernel::Instance().Release(downloader, flushFiles != 0) ? kOk : kFailed;
  } catch (const std::exception&) {
    return kFailed;
  }
}

int DLBT_Downloader_Resume(void* downloader) {
  return WithDownloader(downloader, [](TorrentDownloader& d) {
    d.Resume();
    return kOk;
  });
}

int DLBT_Downloader_Pause(void* downloader) {
  return WithDownloader(downloader, [](TorrentDownloader& d) {
    d.Pause();
    return kOk;
  });
}

int DLBT_Downloader_SetMaxSessionPerHttp(void* downloader, int count) {
  return WithDownloader(downloader, [count](TorrentDownloader& d) {
    d.SetMaxSessionPerHttp(count);
    return kOk;
  });
}

int DLBT_Downloader_AddHttpDownload(void* downloader, const char* rootUrl) {
  if (rootUrl == nullptr || *rootUrl == 0) return kFailed;
  return WithDownloader(downloader, [rootUrl](TorrentDownloader& d) {
    // A folder URL: libtorrent appends the torrent's name and the file's path to it.
    std::string url = platform::AnsiToUtf8(rootUrl);
    // A slash is added when missing, so "root" and "root/" both register the seed "root/".
    if (url.back() != '/') url += '/';
    d.handle().add_url_seed(url);
    return kOk;
  });
}

int DLBT_Downloader_SetDownloadLimit(void* downloader, int bytesPerSecond) {
  return WithDownloader(downloader, [bytesPerSecond](TorrentDownloader& d) {
    d.SetDownloadLimit(bytesPerSecond);
    return kOk;
  });
}

int DLBT_Downloader_SetUploadLimit(void* downloader, int bytesPerSecond) {
  return WithDownloader(downloader, [bytesPerSecond](TorrentDownloader& d) {
    d.SetUploadLimit(bytesPerSecond);
    return kOk;
  });
}

int DLBT_Downloader_GetFileCount(void* downloader) {
  return WithDownloader(downloader, [](TorrentDownloader& d) { return d.FileCount(); });
}

int DLBT_Downloader_IsPadFile(void* downloader, int index) {
  int answer = WithDownloader(downloader,
                              [index](TorrentDownloader& d) { return d.IsPadFile(index) ? 1 : 0; });
  // WithDownloader answers kFailed (-1) for an unknown handle or an exception; comparing with 1
  // folds that into 0, so the answer is only ever 0 or 1.
  return answer == 1 ? 1 : 0;
}

int DLBT_Downloader_GetFilePathName(void* downloader, int index, char16_t* buffer, int* length,
                                    int) {
  // A negative *length is refused before the lookup; *length counts UTF-16 units, not bytes.
  if (buffer == nullptr || length == nullptr || *length < 0) return kFailed;
  return WithDownloader(downloader, [&](TorrentDownloader& d) {
    std::string path;
    std::string units;
    if (!d.FilePath(index, &path) ||
        !platform::ConvertEncoding(platform::Encoding::Utf8, platform::Encoding::Utf16, path,
                                   &units)) {
      return kFailed;
    }
    // units holds UTF-16 bytes, so a three-unit name is 6 bytes and needed is 3: room 3 copies it
    // with no terminator, room 4 adds a zero, room 2 writes nothing, sets *length to 3 and answers
    // kFailed.
    int needed = static_cast<int>(units.size() / sizeof(char16_t));
    int room = *length;
    *length = needed;
    if (needed > room) return kFailed;
    std::memcpy(buffer, units.data(), units.size());
    if (needed < room) buffer[needed] = 0;
    return kOk;
  });
}

int DLBT_Downloader_SetFilePrioritize(void* downloader, int index, int priority, int applyNow) {
  // A priority the downloader refuses fails before anything is applied; without applyNow the
  // priority waits for DLBT_Downloader_ApplyPrioritize.
  return WithDownloader(downloader, [=](TorrentDownloader& d) {
    if (!d.SetFilePriority(index, priority)) return kFailed;
    if (applyNow && !TorrentKernel::Instance().ApplyPriorities(d)) return kFailed;
    return kOk;
  });
}

int DLBT_Downloader_ApplyPrioritize(void* downloader) {
  return WithDownloader(downloader, [](TorrentDownloader& d) {
    return TorrentKernel::Instance().ApplyPriorities(d) ? kOk : kFailed;
  });
}

int DLBT_GetDownloaderInfo(void* downloader, DLBT_DOWNLOADER_INFO* info) {
  if (info == nullptr) return kFailed;
  return WithDownloader(downloader, [info](TorrentDownloader& d) {
    d.Fill(info);
    return kOk;
  });
}

int DLBT_Downloader_GetLastError(void* downloader, char* buffer, int* size) {
  if (size == nullptr) return kFailed;
  return WithDownloader(downloader, [&](TorrentDownloader& d) {
    std::string text = ErrorText(d.Error());
    // needed counts the terminator: with no error the text is empty and needed is 1, so the caller
    // gets just a zero. A null buffer only reports the size and answers kOk; a short one reports
    // it and answers kFailed.
    int needed = static_cast<int>(text.size()) + 1;
    int room = *size;
    *size = needed;
    if (buffer == nullptr) return kOk;
    if (room < needed) return kFailed;
    std::memcpy(buffer, text.c_str(), static_cast<size_t>(needed));
    return kOk;
  });
}

int DLBT_Downloader_WaitForChange(void* downloader, int milliseconds) {
  return WithDownloader(downloader, [&](TorrentDownloader& d) {
    // A zero or negative wait becomes a wait of zero milliseconds; a live handle answers 1 or 0,
    // an unknown one kFailed (-1).
    return TorrentKernel::Instance().WaitForChange(
               d, std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0))
               ? 1
               : 0;
  });
}

int DLBT_Downloader_ResumeInError(void* downloader, int) {
  // Counted before the handle is looked up, so calls with unknown handles are counted too; the
  // test accessors read this count.
  gDlbtResumesInError.fetch_add(1);
  return WithDownloader(downloader, [](TorrentDownloader& d) {
    d.ResumeInError();
    return kOk;
  });
}

}  // extern "C"
