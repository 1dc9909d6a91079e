#pragma once
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
// Every open of a file the programs keep their own data in (settings, stores, records, logs,
// what they read back) goes through here: what stands at the name is never waited on (a FIFO
// with no one at its other end would hold the program for good), and anything but a regular
// file is refused before a byte is read or written.

#include <cstddef>
#include <string>

namespace platform::fs {

// openat(2) of the name in the folder (AT_FDCWD: a path) with the flags and, when it is made,
// the mode, answering a regular file only: -1 with errno EISDIR for a folder and EINVAL for
// anything else (a FIFO, a socket, a device node), with the open's own errno otherwise. O_TRUNC
// empties only a file so accepted. The descriptor comes back blocking and close-on-exec.
// Async-signal-safe.
int OpenRegularFile(int folder, const char* name, int flags, unsigned mode = 0);

// Reads no more than limit bytes from the descriptor into *bytes, then closes it; errno is the
// read's. False when a read failed.
bool ReadAndClose(int fd, std::size_t limit, std::string* bytes);

}  // namespace platform::fs
