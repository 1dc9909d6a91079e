#pragma once
// The BitTorrent module as the suites load it: by path (DLBT_MODULE_PATH, set by the build),
// once per process and never unloaded, with its test accessors looked up beside the
// operations. Header-only: the path is the including suite's.
#include <string>

#include <gtest/gtest.h>

#include "platform/torrent/DLBTLibrary.h"
#include "platform/torrent/DLBTTestAccess.h"

namespace testing_support {

struct TorrentModule {
  platform::DLBTLibrary lib;
  DLBT_SetLoopbackOnly_Fn SetLoopbackOnly = nullptr;
  DLBTTest_ListenPort_Fn ListenPort = nullptr;
  DLBTTest_LiveDownloaders_Fn LiveDownloaders = nullptr;
  DLBTTest_GetAppliedLimits_Fn GetAppliedLimits = nullptr;
  DLBTTest_ForceError_Fn ForceError = nullptr;
  DLBTTest_ForceLastingError_Fn ForceLastingError = nullptr;
  DLBTTest_ResumesInError_Fn ResumesInError = nullptr;
  DLBTTest_AnyDownloader_Fn AnyDownloader = nullptr;
  DLBTTest_IsUploadOnly_Fn IsUploadOnly = nullptr;
};

inline TorrentModule& LoadedTorrentModule() {
  static TorrentModule* module = [] {
    auto* m = new TorrentModule;
    std::string error;
    if (!m->lib.Load(DLBT_MODULE_PATH, &error)) ADD_FAILURE() << error;
    m->lib.Resolve("DLBT_SetLoopbackOnly", &m->SetLoopbackOnly);
    m->lib.Resolve("DLBTTest_ListenPort", &m->ListenPort);
    m->lib.Resolve("DLBTTest_LiveDownloaders", &m->LiveDownloaders);
    m->lib.Resolve("DLBTTest_GetAppliedLimits", &m->GetAppliedLimits);
    m->lib.Resolve("DLBTTest_ForceError", &m->ForceError);
    m->lib.Resolve("DLBTTest_ForceLastingError", &m->ForceLastingError);
    m->lib.Resolve("DLBTTest_ResumesInError", &m->ResumesInError);
    m->lib.Resolve("DLBTTest_AnyDownloader", &m->AnyDownloader);
    m->lib.Resolve("DLBTTest_IsUploadOnly", &m->IsUploadOnly);
    return m;
  }();
  return *module;
}

// Starts the module's kernel on 127.0.0.1 only (before any other kernel call of the process).
inline bool StartLoopbackKernel(TorrentModule& module) {
  if (!module.lib.loaded()) return false;
  module.SetLoopbackOnly(1);
  DLBT_KERNEL_START_PARAM start = {{1, 1, 1, 0, 0}, 9010, 9030};
  return module.lib.Startup(&start) != 0;
}

}  // namespace testing_support
