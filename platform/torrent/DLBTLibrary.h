#pragma once
// Loads the BitTorrent module ("DLBT.dll", an ELF shared object under that name) at run time
// and looks up each operation by its C name, so a missing or damaged module is reported to
// the caller instead of stopping the program. The module stays loaded until the process
// ends: libtorrent's threads and exit handlers must not lose their code.
#include <string>

#include "platform/torrent/DLBT.h"
#include "platform/torrent/DLBTDownloader.h"

namespace platform {

class DLBTLibrary {
 public:
  // path: ANSI, drive prefix and '\' allowed. False with a text naming the path and the
  // cause (the loader's message, or the first operation the module lacks).
  bool Load(const std::string& path, std::string* error);
  bool loaded() const { return module_ != nullptr; }

  // Looks up any exported name; null when missing or nothing is loaded.
  void* Resolve(const char* name) const;
  template <typename Fn>
  bool Resolve(const char* name, Fn* fn) const {
    *fn = reinterpret_cast<Fn>(Resolve(name));
    return *fn != nullptr;
  }

  DLBT_AddAppToWindowsXPFirewall_Fn AddAppToWindowsXPFirewall = nullptr;
  DLBT_Startup_Fn Startup = nullptr;
  DLBT_DHT_Start_Fn DHT_Start = nullptr;
  DLBT_SetMaxHalfOpenConnection_Fn SetMaxHalfOpenConnection = nullptr;
  DLBT_SetEncryptSetting_Fn SetEncryptSetting = nullptr;
  DLBT_SetLocalNetworkLimit_Fn SetLocalNetworkLimit = nullptr;
  DLBT_Shutdown_Fn Shutdown = nullptr;
  DLBT_Downloader_Initialize_Fn Downloader_Initialize = nullptr;
  DLBT_Downloader_Release_Fn Downloader_Release = nullptr;
  DLBT_Downloader_Resume_Fn Downloader_Resume = nullptr;
  DLBT_Downloader_Pause_Fn Downloader_Pause = nullptr;
  DLBT_Downloader_SetMaxSessionPerHttp_Fn Downloader_SetMaxSessionPerHttp = nullptr;
  DLBT_Downloader_AddHttpDownload_Fn Downloader_AddHttpDownload = nullptr;
  DLBT_Downloader_SetDownloadLimit_Fn Downloader_SetDownloadLimit = nullptr;
  DLBT_Downloader_SetUploadLimit_Fn Downloader_SetUploadLimit = nullptr;
  DLBT_Downloader_GetFileCount_Fn Downloader_GetFileCount = nullptr;
  DLBT_Downloader_IsPadFile_Fn Downloader_IsPadFile = nullptr;
  DLBT_Downloader_GetFilePathName_Fn Downloader_GetFilePathName = nullptr;
  DLBT_Downloader_SetFilePrioritize_Fn Downloader_SetFilePrioritize = nullptr;
  DLBT_Downloader_ApplyPrioritize_Fn Downloader_ApplyPrioritize = nullptr;
  DLBT_GetDownloaderInfo_Fn GetDownloaderInfo = nullptr;
  DLBT_Downloader_GetLastError_Fn Downloader_GetLastError = nullptr;
  DLBT_Downloader_ResumeInError_Fn Downloader_ResumeInError = nullptr;
  DLBT_Downloader_WaitForChange_Fn Downloader_WaitForChange = nullptr;

 private:
  // Looks up every operation; the first missing name, or empty when all are there.
  std::string resolveAll();

  void* module_ = nullptr;
};

}  // namespace platform
