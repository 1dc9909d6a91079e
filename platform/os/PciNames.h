#pragma once
// Vendor and device names of PCI ids from the system's id database (libpci).
#include <string>

namespace platform {

// "Vendor Device" as the database names them (UTF-8); libpci's numeric form for unknown ids.
std::string PciDeviceName(unsigned vendor, unsigned device);

}  // namespace platform
