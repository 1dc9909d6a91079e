#pragma once
// The operations of the archive module: "7z64.dll", an ELF shared object under that name built
// over libarchive, which the installer writes beside itself and loads at run time by its full
// path. Paths and names are UTF-8 kernel paths. Nothing leaves the module as an exception: each
// operation answers a result code and fills the message with a short text for a failure.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <cstddef>
#include <cstdint>

extern "C" {

enum ArchiveKitResult {
  ARCHIVEKIT_OK = 0,
  // Not an archive of a known format, damaged, truncated, or a method the module lacks; or an
  // item whose data ends before its header's size or fails its checksum (the item is removed).
  ARCHIVEKIT_READ_FAILED = 1,
  // An entry whose name would leave the output folder, a symbolic or hard link, or an
  // encrypted entry: the whole archive is refused before anything is written.
  ARCHIVEKIT_REFUSED = 2,
  // The output folder or an item in it could not be written.
  ARCHIVEKIT_WRITE_FAILED = 3,
  // The progress callback asked to stop; the item being written was removed.
  ARCHIVEKIT_STOPPED = 4,
  ARCHIVEKIT_OUT_OF_MEMORY = 5,
};

// Called with the bytes of item data written so far; answering 0 stops the extraction.
typedef int (*ArchiveKit_ProgressFn)(void* context, std::uint64_t bytesDone);
// Called with each item's name (UTF-8, '/' separators) once it is in place.
typedef void (*ArchiveKit_ItemFn)(void* context, const char* name);

// The sum of the sizes the archive's headers give for its items.
int ArchiveKit_TotalSize(const char* archivePath, std::uint64_t* totalSize, char* message,
                         std::size_t messageSize);
// Calls item with the name of each item Extract would put in place, in its order, writing
// nothing: the same names Extract announces, known before any is written.
int ArchiveKit_Items(const char* archivePath, ArchiveKit_ItemFn item, void* context, char* message,
                     std::size_t messageSize);
// Unpacks every item under the output folder, which must exist.
int ArchiveKit_Extract(const char* archivePath, const char* outputFolder,
                       ArchiveKit_ProgressFn progress, ArchiveKit_ItemFn item, void* context,
                       char* message, std::size_t messageSize);

}  // extern "C"

using ArchiveKit_TotalSize_Fn = decltype(&ArchiveKit_TotalSize);
using ArchiveKit_Extract_Fn = decltype(&ArchiveKit_Extract);
using ArchiveKit_Items_Fn = decltype(&ArchiveKit_Items);
