#pragma once
// Vendor and device names of PCI ids from an id database read through libpci.
#include <mutex>
#include <string>

struct pci_access;

namespace platform {

// One id list, read at the first question. A fatal libpci error (a list it cannot read to the
// end, memory run out) ends the question it came in, not the program: that question and every
// later one answer "". Any thread; questions are answered one at a time.
class PciNames {
 public:
  // idFile: the list's kernel path; empty, the system's list.
  explicit PciNames(std::string idFile = std::string());
  ~PciNames();
  PciNames(const PciNames&) = delete;
  PciNames& operator=(const PciNames&) = delete;

  // "Vendor Device" as the list names them (UTF-8); libpci's numeric form for unknown ids; ""
  // without the library or after a fatal error.
  std::string DeviceName(unsigned vendor, unsigned device);

 private:
  std::mutex mutex_;
  std::string idFile_;            // libpci points into it
  pci_access* access_ = nullptr;  // guarded by mutex_, as libpci's name cache needs
  bool tried_ = false;            // guarded by mutex_
};

// The same from the system's list, through one database for the process.
std::string PciDeviceName(unsigned vendor, unsigned device);

}  // namespace platform
