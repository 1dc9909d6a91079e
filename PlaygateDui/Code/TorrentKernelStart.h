#pragma once
// Loads the BitTorrent module and starts its kernel the one way the launcher does (the game
// updater's BitTorrent transport needs it running): firewall rule, listening ports 9010-9030,
// DHT, half-open and encryption settings.
#include <cstdint>
#include <string>

namespace platform {
class DLBTLibrary;
}

struct TorrentKernelOptions {
  std::string modulePath;         // ANSI
  std::string programPath;        // ANSI, for the firewall rule
  bool preferLocalPeers = false;  // the "dlmode.ini" type is 2
  // Listen on 127.0.0.1 only, without DHT, local discovery, UPnP, NAT-PMP or uTP (tests and
  // benchmarks on one machine).
  bool loopbackOnly = false;
};

// False with a text naming the cause when the module cannot be loaded or its kernel does not
// start; the library is then not to be used.
bool StartTorrentKernel(platform::DLBTLibrary* library, const TorrentKernelOptions& options,
                        std::string* error);
