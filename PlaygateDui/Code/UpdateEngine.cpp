/*
 * Starts the update engine's process-wide services and the BitTorrent kernel, and maps an
 * installed version to its torrent path. StartTorrentKernel stops at the first failing step and
 * leaves its cause in *error.
 */
#include "PlaygateDui/Code/UpdateEngine.h"

#include "Common/threads/BaseThread.h"
#include "PlaygateDui/Code/DownloadTask.h"
#include "PlaygateDui/Code/GameFolder.h"
#include "PlaygateDui/Code/HttpClient.h"
#include "PlaygateDui/Code/UpdateLists.h"
#include "platform/os/text/CodePage.h"
#include "platform/torrent/DLBTLibrary.h"

namespace {

// The first and last listening ports handed to the kernel's start parameters.
constexpr std::uint16_t kFirstPort = 9010;
constexpr std::uint16_t kLastPort = 9030;
constexpr int kHalfOpenConnections = 30;

// Converts ANSI text to UTF-16, which the firewall call takes.
std::u16string Wide(const std::string& ansi) {
  return platform::ToUtf16(platform::Encoding::Ansi, ansi);
}

}  // namespace

bool StartUpdateEngine() {
  InitThreadRegistry();
  InitDownloadQueues();
  return HttpClient::GlobalInit() == 0;
}

bool StartTorrentKernel(platform::DLBTLibrary* library, const TorrentKernelOptions& options,
                        std::string* error) {
  if (!library->Load(options.modulePath, error)) return false;
  // The loopback switch is looked up by name, so a module without it fails the start instead of
  // listening beyond the machine. It is set before Startup.
  if (options.loopbackOnly) {
    DLBT_SetLoopbackOnly_Fn setLoopbackOnly = nullptr;
    if (!library->Resolve("DLBT_SetLoopbackOnly", &setLoopbackOnly)) {
      *error = options.modulePath + ": no loopback-only option";
      return false;
    }
    setLoopbackOnly(1);
  }
  library->AddAppToWindowsXPFirewall(Wide(options.programPath).c_str(), Wide("点量BT内核").c_str());
  DLBT_KERNEL_START_PARAM param = {};
  param.options[0] = 1;
  param.options[1] = 1;
  param.options[2] = 1;
  param.options[3] = options.preferLocalPeers ? 1 : 0;
  param.options[4] = 0;
  param.startPort = kFirstPort;
  param.endPort = kLastPort;
  if (library->Startup(&param) == 0) {
    *error = "DLBT_Startup failed";
    return false;
  }
  // Runs only after Startup has succeeded.
  library->DHT_Start(0);
  library->SetMaxHalfOpenConnection(kHalfOpenConnections);
  library->SetEncryptSetting(2, 3);
  return true;
}

std::string InstalledTorrentPath(const std::string& versionUtf8, std::string* shown) {
  std::string path = update_lists::TorrentFilePath(versionUtf8);
  // *shown is written only on the empty result; a found path leaves it as the caller had it.
  if (path.empty()) *shown = GameFolder::Describe(versionUtf8);
  return path;
}
