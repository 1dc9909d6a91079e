#include "platform/os/PciNames.h"

// libpci is a C library whose header declares no C linkage itself.
extern "C" {
#include <pci/pci.h>
}

#include <mutex>

namespace platform {

std::string PciDeviceName(unsigned vendor, unsigned device) {
  // One access object for the process: the id list is parsed once, and libpci's name cache
  // is not safe for concurrent use.
  static std::mutex mutex;
  static pci_access* access = nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (access == nullptr) access = pci_alloc();
  if (access == nullptr) return std::string();
  char name[256] = {};
  const char* found = pci_lookup_name(access, name, sizeof(name),
                                      PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE, vendor, device);
  return found != nullptr ? std::string(found) : std::string();
}

}  // namespace platform
