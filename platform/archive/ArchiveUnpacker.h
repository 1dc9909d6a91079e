#pragma once
// Unpacks one archive into a folder: the header pass first (ArchivePlan), then a second pass
// that writes the items through OutputFolder. Nothing is written before the archive has
// delivered the data of its first file, so an archive whose method the module lacks leaves no
// trace; an item whose data fails, ends before its header's size or is stopped half-way is
// removed, the items before it stay.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive/ArchiveKit.h"
#include "platform/archive/ArchivePlan.h"

namespace archive_kit {

class ArchiveReader;
class OutputFolder;

class ArchiveUnpacker {
 public:
  ArchiveUnpacker(ArchiveKit_ProgressFn progress, ArchiveKit_ItemFn item, void* context)
      : progress_(progress), item_(item), context_(context) {}

  // One of the ArchiveKitResult codes; message says why for anything but success.
  int Extract(const char* archivePath, const char* outputFolder, std::string* message);

 private:
  int writeItem(const PlannedItem& item, ArchiveReader& reader, OutputFolder& out,
                std::string* message);
  int writeFile(const PlannedItem& item, ArchiveReader& reader, OutputFolder& out,
                std::string* message);
  int writePending(OutputFolder& out, std::string* message);
  int writeFolder(const PlannedItem& item, OutputFolder& out, std::string* message);
  void announce(const PlannedItem& item);

  ArchiveKit_ProgressFn progress_;
  ArchiveKit_ItemFn item_;
  void* context_;
  ArchivePlan plan_;
  // Folders wait here until the first file's data has come.
  std::vector<const PlannedItem*> pending_;
  bool dataSeen_ = false;
  std::uint64_t done_ = 0;
};

}  // namespace archive_kit
