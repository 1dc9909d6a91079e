#pragma once
// Kernel-provided facts the device description reads: /proc and /sys files, folder listings,
// the host name and the processor count. Paths here are kernel paths (UTF-8, '/'), never
// drive-mapped: the readers point them at a fake tree in tests.
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Reads a whole file of at most limit bytes (one more counts as too large and fails); false
// when it cannot be opened or read.
bool ReadSystemFile(const std::string& path, std::string* text, std::size_t limit = 1 << 20);
// Entry names of a folder in byte order, without "." and ".."; empty when it cannot be read.
std::vector<std::string> ListSystemFolder(const std::string& path);

// The kernel's host name (may carry a DNS domain after its first "."); empty on failure.
std::string HostName();
// Processors currently online; at least 1.
int OnlineProcessorCount();

}  // namespace platform
