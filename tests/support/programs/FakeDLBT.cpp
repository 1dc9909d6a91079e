// A stand-in BitTorrent module for the launcher's start-up tests: every operation appends one
// line with its name and arguments to "DLBT.calls" beside the module's file, so a test can
// check which kernel calls a launcher made, with what, and in which order.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/torrent/DLBT.h"
#include "platform/torrent/DLBTDownloader.h"

namespace {

// dladdr finds the shared object that holds this function, and the log goes beside that file. If
// dladdr fails the bare name is used, which resolves against the working folder.
std::string CallsPath() {
  Dl_info info = {};
  if (::dladdr(reinterpret_cast<void*>(&CallsPath), &info) == 0 || info.dli_fname == nullptr)
    return "DLBT.calls";
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "DLBT.calls";
}

void Note(const std::string& line) {
  // Each note reopens the file in append mode, so every line reaches the file before the call
  // returns; if the file cannot be opened, the line is dropped without notice.
  if (std::FILE* file = std::fopen(CallsPath().c_str(), "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

// UTF-16 to UTF-8, enough for paths and rule names (no surrogate pairs).
std::string Utf8(const char16_t* text) {
  std::string out;
  // A null pointer yields an empty string.
  for (; text != nullptr && *text != 0; ++text) {
    const unsigned c = *text;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes for code units below 0x800: for example, 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Any larger unit, a lone surrogate included, is written as three bytes.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The record's bytes as stored: each 32-bit field, then each port, as hex groups.
std::string RecordBytes(const DLBT_KERNEL_START_PARAM* param) {
  unsigned char bytes[sizeof(DLBT_KERNEL_START_PARAM)];
  // The record is copied byte for byte, so values appear in host byte order.
  std::memcpy(bytes, param, sizeof(bytes));
  std::string out;
  char hex[3];
  for (std::size_t i = 0; i < sizeof(bytes); ++i) {
    // Bytes 0 to 19 are grouped by four (five 32-bit fields) and the rest by two. Spaces therefore
    // fall before bytes 4, 8, 12, 16, then 20, 22 and onward.
    if (i > 0 && (i < 20 ? i % 4 == 0 : i % 2 == 0)) out += ' ';
    // hex holds two digits plus the terminating NUL.
    std::snprintf(hex, sizeof(hex), "%02x", bytes[i]);
    out += hex;
  }
  return out;
}

std::string Int(long long value) { return std::to_string(value); }

}  // namespace

extern "C" {

int DLBT_AddAppToWindowsXPFirewall(const char16_t* programPath, const char16_t* ruleName) {
  Note("DLBT_AddAppToWindowsXPFirewall " + Utf8(programPath) + " | " + Utf8(ruleName));
  // Each of the top-level calls shown here that returns a value gives a fixed 1, whatever its
  // arguments.
  return 1;
}
int DLBT_Startup(const DLBT_KERNEL_START_PARAM* param) {
  // A null record is written as "null", so a test can tell it apart from an all-zero record.
  Note("DLBT_Startup " + (param ? RecordBytes(param) : std::string("null")));
  return 1;
}
int DLBT_DHT_Start(std::uint16_t port) {
  Note("DLBT_DHT_Start " + Int(port));
  return 1;
}
void DLBT_SetMaxHalfOpenConnection(int count) {
  Note("DLBT_SetMaxHalfOpenConnection " + Int(count));
}
void DLBT_SetEncryptSetting(int level, int policy) {
  Note("DLBT_SetEncryptSetting " + Int(level) + " " + Int(policy));
}
void DLBT_SetLocalNetworkLimit(int on, int down, int up) {
  Note("DLBT_SetLocalNetworkLimit " + Int(on) + " " + Int(down) + " " + Int(up));
}
void DLBT_Shutdown() { Note("DLBT_Shutdown"); }

void* DLBT_Downloader_Initialize(const char16_t*, const char16_t*, const char16_t*, int, int, int,
                                 void*, const char16_t*, int, int) {
  // Only the call's name is noted, and no downloader is ever created: the result is always
  // nullptr.
  Note("DLBT_Downloader_Initialize");
  return nullptr;
}
int DLBT_Downloader_Release(void*, int) {
  Note("DLBT_Downloader_Release");
  return 0;
}
int DLBT_Downloader_Resume(void*) {
  Note("DLBT_Downloader_Resume");
  return 0;
}
int DLBT_Downloader_Pause(void*) {
  Note("DLBT_Downloader_Pause");
  return 0;
}
int DLBT_Downloader_SetMaxSessionPerHttp(void*, int) {
  Note("DLBT_Downloader_SetMaxSessionPerHttp");
  return 0;
}
int DLBT_Downloader_AddHttpDownload(void*, const char*) {
  Note("DLBT_Downloader_AddHttpDownload");
  return 0;
}
int DLBT_Downloader_SetDownloadLimit(void*, int) {
  Note("DLBT_Downloader_SetDownloadLimit");
  return 0;
}
int DLBT_Downloader_SetUploadLimit(void*, int) {
  Note("DLBT_Downloader_SetUploadLimit");
  return 0;
}
int DLBT_Downloader_GetFileCount(void*) {
  Note("DLBT_Downloader_GetFileCount");
  // A file count of -1 comes back unconditionally, whatever handle is passed.
  return -1;
}
int DLBT_Downloader_IsPadFile(void*, int) {
  Note("DLBT_Downloader_IsPadFile");
  return 0;
}
int DLBT_Downloader_GetFilePathName(void*, int, char16_t*, int*, int) {
  Note("DLBT_Downloader_GetFilePathName");
  return 1;
}
int DLBT_Downloader_SetFilePrioritize(void*, int, int, int) {
  Note("DLBT_Downloader_SetFilePrioritize");
  return 0;
}
int DLBT_Downloader_ApplyPrioritize(void*) {
  Note("DLBT_Downloader_ApplyPrioritize");
  return 0;
}
int DLBT_GetDownloaderInfo(void*, DLBT_DOWNLOADER_INFO*) {
  Note("DLBT_GetDownloaderInfo");
  return 1;
}
int DLBT_Downloader_GetLastError(void*, char*, int*) {
  Note("DLBT_Downloader_GetLastError");
  return 1;
}
int DLBT_Downloader_ResumeInError(void*, int) {
  Note("DLBT_Downloader_ResumeInError");
  return 1;
}
int DLBT_Downloader_WaitForChange(void*, int) {
  Note("DLBT_Downloader_WaitForChange");
  return 0;
}

}  // extern "C"
