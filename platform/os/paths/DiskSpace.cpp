/*
 * Answers Windows-style drive queries from the drive table: free space of a folder's volume, the
 * list of drive roots, and a root's drive type. Space comes from statvfs on the folder's kernel
 * path, and fixed values on a matching drive entry override the free counts. DriveOf matches a
 * "X:" prefix against the table first and then against the shell folders' own drives.
 */
#include "platform/os/paths/DiskSpace.h"

#include <sys/statvfs.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DriveTable.h"
#include "platform/os/shell/ShellFolder.h"

namespace {

// The drive of a path with a drive prefix: the table's, else a shell folder's own drive (a
// folder picked on the desktop "U:/" is on a fixed disk whose space the file system tells).
std::optional<platform::fs::Drive> DriveOf(const char* path) {
  // A path of fewer than two characters, or one without a letter followed by ':', has no drive;
  // testing path[0] first keeps the read of path[1] inside the string.
  if (path[0] == '\0' || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
    return std::nullopt;
  // Letters compare without case, so "d:" finds drive 'D'.
  const int letter = std::toupper(static_cast<unsigned char>(path[0]));
  // Table drives are searched before shell folder drives, so a shell folder drive whose letter the
  // table also uses is never found.
  for (const std::vector<platform::fs::Drive>& drives :
       {platform::fs::DriveTable(), platform::ShellFolderDrives()})
    for (const platform::fs::Drive& d : drives)
      if (std::toupper(static_cast<unsigned char>(d.letter)) == letter) return d;
  return std::nullopt;
}

}  // namespace

BOOL GetDiskFreeSpaceExA(const char* folder, unsigned long long* free_to_caller,
                         unsigned long long* total, unsigned long long* total_free) {
  // A null or empty folder asks about the working folder's volume.
  const char* path = folder != nullptr && *folder != '\0' ? folder : ".";
  std::string system_path;
  if (!platform::fs::ToSystemPath(path, &system_path)) return FALSE;
  struct statvfs st;
  if (::statvfs(system_path.c_str(), &st) != 0) return FALSE;
  // statvfs counts blocks in f_frsize units; f_bsize is the unit only when that is zero. With
  // f_bavail 1000 and a unit of 4096, 4,096,000 bytes are available.
  unsigned long long unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
  unsigned long long available = st.f_bavail * unit;
  unsigned long long free = st.f_bfree * unit;
  // The drive is looked up from the given path, not the kernel path, so "." or a relative folder
  // keeps the statvfs counts.
  const std::optional<platform::fs::Drive> drive = DriveOf(path);
  // Only a fixed free_bytes overrides; an unset available_bytes then takes the fixed free value,
  // never the statvfs one.
  if (drive && drive->free_bytes >= 0) {
    free = static_cast<unsigned long long>(drive->free_bytes);
    available = drive->available_bytes >= 0
                    ? static_cast<unsigned long long>(drive->available_bytes)
                    : free;
  }
  if (free_to_caller != nullptr) *free_to_caller = available;
  // The total always comes from the file system, even on a drive with fixed free space.
  if (total != nullptr) *total = st.f_blocks * unit;
  if (total_free != nullptr) *total_free = free;
  return TRUE;
}

DWORD GetLogicalDriveStringsA(DWORD bufferLength, char* buffer) {
  std::string roots;
  for (const platform::fs::Drive& d : platform::fs::DriveTable()) {
    roots += static_cast<char>(std::toupper(static_cast<unsigned char>(d.letter)));
    roots += ":\\";
    roots += '\0';
  }
  // With drives C and D, roots is "C:\", zero, "D:\", zero: 8 characters, so 9 are needed and 8
  // are answered once written.
  const DWORD needed = static_cast<DWORD>(roots.size() + 1);
  if (buffer == nullptr || bufferLength < needed) return needed;
  // copy writes no terminator of its own; the final zero is added next.
  roots.copy(buffer, roots.size());
  buffer[roots.size()] = '\0';
  return static_cast<DWORD>(roots.size());
}

UINT GetDriveTypeA(const char* rootPath) {
  if (rootPath == nullptr) return DRIVE_NO_ROOT_DIR;
  const std::string_view root(rootPath);
  // Only "D:", "D:\" or "D:/" pass; "D:\x" or "D" is no root.
  if (root.size() != 2 && !(root.size() == 3 && (root[2] == '\\' || root[2] == '/')))
    return DRIVE_NO_ROOT_DIR;
  const std::optional<platform::fs::Drive> drive = DriveOf(rootPath);
  return drive ? drive->type : DRIVE_NO_ROOT_DIR;
}
