#include "platform/archive/ArchivePlan.h"

#include <archive_entry.h>

#include <algorithm>

#include "platform/archive/ArchiveKit.h"
#include "platform/archive/ArchiveReader.h"

namespace archive_kit {
namespace {

// Names become kernel paths as they are, so they must be UTF-8.
bool IsUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t more = c >= 0xC2 && c <= 0xDF   ? 1
                             : c >= 0xE0 && c <= 0xEF ? 2
                             : c >= 0xF0 && c <= 0xF4 ? 3
                                                      : 0;
    if (more == 0 || i + more >= text.size()) return false;
    const unsigned char second = static_cast<unsigned char>(text[i + 1]);
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F))
      return false;
    for (std::size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

bool ArchivePlan::Describe(archive_entry* entry, PlannedItem* item, std::string* message) {
  item->rawName = Text(archive_entry_pathname(entry));
  if (archive_entry_filetype(entry) == AE_IFDIR && NamesOutputFolder(item->rawName)) {
    item->kind = PlannedItem::kSkipped;
    return true;
  }
  if (!IsUtf8(item->rawName) || !SplitEntryName(item->rawName, &item->parts)) {
    *message = "unsafe item name \"" + item->rawName + "\"";
    return false;
  }
  if (archive_entry_is_encrypted(entry)) {
    *message = "encrypted item " + item->rawName;
    return false;
  }
  // A link unpacked by one archive could lead the next one, or a later writer of the game
  // folder, anywhere; the game's archives hold none.
  if (archive_entry_hardlink(entry) != nullptr) {
    *message = "hard link " + item->rawName + ": links are not unpacked";
    return false;
  }
  if (archive_entry_filetype(entry) == AE_IFLNK) {
    *message = "link " + item->rawName + ": links are not unpacked";
    return false;
  }
  switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
      item->kind = PlannedItem::kFolder;
      break;
    case AE_IFREG:
      item->kind = PlannedItem::kFile;
      break;
    default:
      item->kind = PlannedItem::kSkipped;
      break;
  }
  if (item->kind == PlannedItem::kFile && archive_entry_size_is_set(entry))
    item->size = std::max<std::int64_t>(archive_entry_size(entry), 0);
  item->executable = (archive_entry_perm(entry) & 0111) != 0;
  item->hasTime = archive_entry_mtime_is_set(entry) != 0;
  if (item->hasTime) {
    item->modified.tv_sec = archive_entry_mtime(entry);
    item->modified.tv_nsec = archive_entry_mtime_nsec(entry);
  }
  return true;
}

int ArchivePlan::Read(const char* archivePath, std::string* message) {
  items_.clear();
  totalSize_ = 0;
  ArchiveReader reader;
  if (!reader.Open(archivePath)) {
    *message = reader.ArchiveError();
    return ARCHIVEKIT_READ_FAILED;
  }
  for (;;) {
    archive_entry* entry = nullptr;
    const ArchiveReader::Step step = reader.Next(&entry);
    if (step == ArchiveReader::kEnd) break;
    if (step == ArchiveReader::kFailed) {
      *message = reader.ArchiveError();
      return ARCHIVEKIT_READ_FAILED;
    }
    PlannedItem item;
    if (!Describe(entry, &item, message)) return ARCHIVEKIT_REFUSED;
    totalSize_ += static_cast<std::uint64_t>(item.size);
    items_.push_back(std::move(item));
  }
  return ARCHIVEKIT_OK;
}

}  // namespace archive_kit
