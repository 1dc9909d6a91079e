#pragma once
// The update engine's start and the little the launcher's services take from it. With the two
// settings headers (UpdateGameSettings.h, UpdateStartSettings.h) and the two reports headers
// (UpdateReports.h, UpdateStartReports.h) this is the engine's public face: the only headers of
// PlaygateDui/Code that the windows and tools include (scripts/check-layers.sh).
#include <cstdint>
#include <string>

namespace platform {
class DLBTLibrary;
}

// Once per process, before any update job runs (later calls do nothing more): the thread
// registry, the download stacks and the HTTP library. False when the HTTP library cannot be
// initialised; every transfer then fails with its own error.
bool StartUpdateEngine();

struct TorrentKernelOptions {
  std::string modulePath;         // ANSI
  std::string programPath;        // ANSI, for the firewall rule
  bool preferLocalPeers = false;  // the "dlmode.ini" type is 2
  // Listen on 127.0.0.1 only, without DHT, local discovery, UPnP, NAT-PMP or uTP (tests and
  // benchmarks on one machine).
  bool loopbackOnly = false;
};

// Loads the BitTorrent module and starts its kernel the one way the launcher does (the game
// updater's BitTorrent transport needs it running): firewall rule, listening ports 9010-9030,
// DHT, half-open and encryption settings. False with a text naming the cause when the module
// cannot be loaded or its kernel does not start; the library is then not to be used.
bool StartTorrentKernel(platform::DLBTLibrary* library, const TorrentKernelOptions& options,
                        std::string* error);

// The torrent the game updater keeps for an installed version, relative to the game folder
// ("TtsFile/<version>.Res.torrent"): what the launcher seeds that version's files from. The
// version text comes from a downloaded file, so it is checked as the updater checks it; empty
// when it names no file there, *shown then holding the version as an error line may show it.
std::string InstalledTorrentPath(const std::string& versionUtf8, std::string* shown);
