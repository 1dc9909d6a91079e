/*
 * Opens the module with the system loader and fills the public operation pointers by their C
 * names. Load must succeed before any operation is used: it maps the path, opens the module, then
 * runs resolveAll. resolveAll relies on module_ already being set, because Resolve answers null
 * without it. A module lacking any operation leaves loaded() false, yet it is never closed.
 */
#include "platform/torrent/DLBTLibrary.h"

#include <dlfcn.h>

#include "platform/os/files/FileSystem.h"

namespace platform {

// error must be non-null; every failure writes it.
bool DLBTLibrary::Load(const std::string& path, std::string* error) {
  std::string systemPath;
  if (!fs::ToSystemPath(path, &systemPath)) {
    *error = path + ": unknown drive";
    return false;
  }
  // RTLD_NOW binds the module's own undefined symbols at open, so a broken dependency fails here
  // rather than at a later call; RTLD_LOCAL keeps its symbols out of lookups made for later
  // modules.
  void* module = ::dlopen(systemPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* cause = ::dlerror();
    *error = path + ": " + (cause ? cause : "cannot be loaded");
    return false;
  }
  module_ = module;
  std::string missing = resolveAll();
  if (!missing.empty()) {
    // A module without every operation is as good as none; it stays mapped (see header).
    module_ = nullptr;
    *error = path + ": missing operation " + missing;
    return false;
  }
  return true;
}

void* DLBTLibrary::Resolve(const char* name) const {
  return module_ ? ::dlsym(module_, name) : nullptr;
}

std::string DLBTLibrary::resolveAll() {
// Each line returns the name of the first operation not found, so the order of the list decides
// which missing name is reported.
#define DLBT_RESOLVE(member, name) \
  if (!Resolve(name, &member)) return name;
  DLBT_RESOLVE(AddAppToWindowsXPFirewall, "DLBT_AddAppToWindowsXPFirewall")
  DLBT_RESOLVE(Startup, "DLBT_Startup")
  DLBT_RESOLVE(DHT_Start, "DLBT_DHT_Start")
  DLBT_RESOLVE(SetMaxHalfOpenConnection, "DLBT_SetMaxHalfOpenConnection")
  DLBT_RESOLVE(SetEncryptSetting, "DLBT_SetEncryptSetting")
  DLBT_RESOLVE(SetLocalNetworkLimit, "DLBT_SetLocalNetworkLimit")
  DLBT_RESOLVE(Shutdown, "DLBT_Shutdown")
  DLBT_RESOLVE(Downloader_Initialize, "DLBT_Downloader_Initialize")
  DLBT_RESOLVE(Downloader_Release, "DLBT_Downloader_Release")
  DLBT_RESOLVE(Downloader_Resume, "DLBT_Downloader_Resume")
  DLBT_RESOLVE(Downloader_Pause, "DLBT_Downloader_Pause")
  DLBT_RESOLVE(Downloader_SetMaxSessionPerHttp, "DLBT_Downloader_SetMaxSessionPerHttp")
  DLBT_RESOLVE(Downloader_AddHttpDownload, "DLBT_Downloader_AddHttpDownload")
  DLBT_RESOLVE(Downloader_SetDownloadLimit, "DLBT_Downloader_SetDownloadLimit")
  DLBT_RESOLVE(Downloader_SetUploadLimit, "DLBT_Downloader_SetUploadLimit")
  DLBT_RESOLVE(Downloader_GetFileCount, "DLBT_Downloader_GetFileCount")
  DLBT_RESOLVE(Downloader_IsPadFile, "DLBT_Downloader_IsPadFile")
  DLBT_RESOLVE(Downloader_GetFilePathName, "DLBT_Downloader_GetFilePathName")
  DLBT_RESOLVE(Downloader_SetFilePrioritize, "DLBT_Downloader_SetFilePrioritize")
  DLBT_RESOLVE(Downloader_ApplyPrioritize, "DLBT_Downloader_ApplyPrioritize")
  DLBT_RESOLVE(GetDownloaderInfo, "DLBT_GetDownloaderInfo")
  DLBT_RESOLVE(Downloader_GetLastError, "DLBT_Downloader_GetLastError")
  DLBT_RESOLVE(Downloader_ResumeInError, "DLBT_Downloader_ResumeInError")
  DLBT_RESOLVE(Downloader_WaitForChange, "DLBT_Downloader_WaitForChange")
#undef DLBT_RESOLVE
  return {};
}

}  // namespace platform
