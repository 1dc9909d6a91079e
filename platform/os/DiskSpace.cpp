/*
 * Answers free and total space from statvfs on the mapped folder; a null or empty folder means the
 * current directory. When the path starts with a drive letter whose table entry has a non-negative
 * free_bytes, that value replaces both free counts. The total still comes from statvfs.
 */
#include "platform/os/DiskSpace.h"

#include <sys/statvfs.h>

#include <cctype>
#include <string>

#include "platform/os/FileSystem.h"

namespace {

// Only an "X:" prefix is looked up, and relative or system paths give -1. Letters compare without
// case, so "d:\x" finds drive 'D'.
long long FixedFreeSpace(const char* path) {
  if (path[0] == '\0' || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
    return -1;
  int letter = std::toupper(static_cast<unsigned char>(path[0]));
  for (const platform::fs::Drive& d : platform::fs::DriveTable())
    if (std::toupper(static_cast<unsigned char>(d.letter)) == letter) return d.free_bytes;
  return -1;
}

}  // namespace

BOOL GetDiskFreeSpaceExA(const char* folder, unsigned long long* free_to_caller,
                         unsigned long long* total, unsigned long long* total_free) {
  const char* path = folder != nullptr && *folder != '\0' ? folder : ".";
  std::string system_path;
  if (!platform::fs::ToSystemPath(path, &system_path)) return FALSE;
  struct statvfs st;
  if (::statvfs(system_path.c_str(), &st) != 0) return FALSE;
  // Block counts are given in units of f_frsize; f_bsize is used when f_frsize is zero.
  unsigned long long unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
  unsigned long long available = st.f_bavail * unit;
  unsigned long long free = st.f_bfree * unit;
  long long fixed = FixedFreeSpace(path);
  if (fixed >= 0) available = free = static_cast<unsigned long long>(fixed);
  if (free_to_caller != nullptr) *free_to_caller = available;
  if (total != nullptr) *total = st.f_blocks * unit;
  if (total_free != nullptr) *total_free = free;
  return TRUE;
}
