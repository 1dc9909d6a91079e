#include "platform/os/PciNames.h"

// libpci is a C library whose header declares no C linkage itself.
extern "C" {
#include <pci/pci.h>
}

#include <mutex>

#include "platform/os/DelayLoadLibrary.h"

namespace platform {

namespace {

// The id database's library, loaded at the first name asked for: most runs of a program never
// describe the device, and every library linked in costs each start (libpci brings libudev).
// Through the loader's table rather than stubs: pci_lookup_name takes variable arguments.
enum PciFunction : std::size_t { kAlloc, kLookupName };

using AllocFunction = pci_access* (*)();
using LookupFunction = char* (*)(pci_access*, char*, int, int, ...);

// libpci reports through the access object's functions, which only its full set-up (that also
// probes the bus) fills in: without them its first message, for an id the database lacks,
// called a null function. A name lookup has nothing to say that matters here.
void Quiet(char*, ...) {}

struct Pci {
  LookupFunction lookup = nullptr;
  pci_access* access = nullptr;
};

// Null members when the library or its access object is missing; loaded once, kept for the
// process.
Pci LoadPci() {
  Pci pci;
  static DelayLoadLibrary library("libpci.so.3", {"pci_alloc", "pci_lookup_name"});
  if (!library.Load(nullptr)) return pci;
  pci.lookup = reinterpret_cast<LookupFunction>(library.Symbol(kLookupName));
  pci.access = reinterpret_cast<AllocFunction>(library.Symbol(kAlloc))();
  if (pci.access != nullptr) pci.access->error = pci.access->warning = pci.access->debug = &Quiet;
  return pci;
}

}  // namespace

std::string PciDeviceName(unsigned vendor, unsigned device) {
  // One access object for the process: the id list is parsed once, and libpci's name cache
  // is not safe for concurrent use.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  static const Pci pci = LoadPci();
  if (pci.access == nullptr) return std::string();
  char name[256] = {};
  const char* found = pci.lookup(pci.access, name, sizeof(name),
                                 PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE, vendor, device);
  return found != nullptr ? std::string(found) : std::string();
}

}  // namespace platform
