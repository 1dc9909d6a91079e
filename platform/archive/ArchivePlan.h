#pragma once
// The header pass: every item of an archive read once without its data, to learn the total
// size and to refuse the archive before anything is written when an item is unsafe (a name
// leading out of the output folder, a symbolic or hard link, encryption).
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/archive/EntryName.h"

struct archive_entry;

namespace archive_kit {

struct PlannedItem {
  // Devices, FIFOs and sockets are skipped.
  enum Kind { kFolder, kFile, kSkipped };

  Kind kind = kSkipped;
  std::string rawName;  // as the archive gives it, to match the writing pass
  NameParts parts;
  std::int64_t size = 0;  // kFile: as the header gives it
  bool executable = false;
  bool hasTime = false;
  std::timespec modified{};
};

class ArchivePlan {
 public:
  // One of the ArchiveKitResult codes; message says why for anything but success.
  int Read(const char* archivePath, std::string* message);

  const std::vector<PlannedItem>& items() const { return items_; }
  std::uint64_t totalSize() const { return totalSize_; }

 private:
  // The item a header describes; false, with the message, when the header is unsafe.
  static bool Describe(archive_entry* entry, PlannedItem* item, std::string* message);

  std::vector<PlannedItem> items_;
  std::uint64_t totalSize_ = 0;
};

}  // namespace archive_kit
