#include "platform/archive/ArchiveUnpacker.h"

#include <archive_entry.h>
#include <errno.h>

#include <algorithm>
#include <cstring>

#include "platform/archive/ArchiveReader.h"
#include "platform/archive/OutputFolder.h"

namespace archive_kit {

int ArchiveUnpacker::Extract(const char* archivePath, const char* outputFolder,
                             std::string* message) {
  const int planned = plan_.Read(archivePath, message);
  if (planned != ARCHIVEKIT_OK) return planned;
  OutputFolder out;
  if (!out.Open(outputFolder)) {
    *message = out.Error();
    return ARCHIVEKIT_WRITE_FAILED;
  }
  ArchiveReader reader;
  if (!reader.Open(archivePath)) {
    *message = reader.ArchiveError();
    return ARCHIVEKIT_READ_FAILED;
  }
  const std::vector<PlannedItem>& items = plan_.items();
  std::size_t index = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const ArchiveReader::Step step = reader.Next(&entry);
    if (step == ArchiveReader::kEnd) break;
    if (step == ArchiveReader::kFailed) {
      *message = reader.ArchiveError();
      return ARCHIVEKIT_READ_FAILED;
    }
    // Only what the header pass approved is written.
    const char* name = archive_entry_pathname(entry);
    if (index >= items.size() || name == nullptr || items[index].rawName != name) {
      *message = "the archive changed while it was read";
      return ARCHIVEKIT_READ_FAILED;
    }
    const int written = writeItem(items[index++], reader, out, message);
    if (written != ARCHIVEKIT_OK) return written;
  }
  if (index != items.size()) {
    *message = "the archive changed while it was read";
    return ARCHIVEKIT_READ_FAILED;
  }
  return writePending(out, message);
}

int ArchiveUnpacker::writeItem(const PlannedItem& item, ArchiveReader& reader, OutputFolder& out,
                               std::string* message) {
  switch (item.kind) {
    case PlannedItem::kSkipped:
      return ARCHIVEKIT_OK;
    case PlannedItem::kFile:
      return writeFile(item, reader, out, message);
    default:
      break;
  }
  if (!dataSeen_) {
    pending_.push_back(&item);
    return ARCHIVEKIT_OK;
  }
  return writeFolder(item, out, message);
}

int ArchiveUnpacker::writeFile(const PlannedItem& item, ArchiveReader& reader, OutputFolder& out,
                               std::string* message) {
  const void* data = nullptr;
  std::size_t size = 0;
  std::int64_t offset = 0;
  ArchiveReader::Step step = reader.ReadBlock(&data, &size, &offset);
  if (step == ArchiveReader::kFailed) {
    *message = item.rawName + ": " + reader.Error();
    return ARCHIVEKIT_READ_FAILED;
  }
  if (!dataSeen_) {
    dataSeen_ = true;
    const int flushed = writePending(out, message);
    if (flushed != ARCHIVEKIT_OK) return flushed;
  }
  OutputFile file = out.CreateFile(item.parts);
  if (!file.open()) {
    *message = out.Error();
    return ARCHIVEKIT_WRITE_FAILED;
  }
  while (step == ArchiveReader::kMore) {
    if (!file.Write(data, size, offset)) {
      *message = "cannot write file " + item.rawName + ": " + std::strerror(errno);
      return ARCHIVEKIT_WRITE_FAILED;
    }
    done_ += size;
    if (progress_ != nullptr && progress_(context_, done_) == 0) {
      *message = "stopped";
      return ARCHIVEKIT_STOPPED;
    }
    step = reader.ReadBlock(&data, &size, &offset);
  }
  if (step == ArchiveReader::kFailed) {
    *message = item.rawName + ": " + reader.Error();
    return ARCHIVEKIT_READ_FAILED;
  }
  // Data that stops short of the header's size is a cut or forged item, never one to pad
  // with zeros; only a sparse item's final hole, which the reader reports, may stand in for it.
  const std::int64_t length = std::max(file.end(), std::min(offset, item.size));
  if (length < item.size) {
    *message = item.rawName + ": the data ends after " + std::to_string(length) + " of " +
               std::to_string(item.size) + " bytes";
    return ARCHIVEKIT_READ_FAILED;
  }
  if (!file.Finish(length, item.executable, item.hasTime ? &item.modified : nullptr)) {
    *message = "cannot write file " + item.rawName + ": " + std::strerror(errno);
    return ARCHIVEKIT_WRITE_FAILED;
  }
  announce(item);
  return ARCHIVEKIT_OK;
}

int ArchiveUnpacker::writePending(OutputFolder& out, std::string* message) {
  for (const PlannedItem* item : pending_) {
    const int written = writeFolder(*item, out, message);
    if (written != ARCHIVEKIT_OK) return written;
  }
  pending_.clear();
  return ARCHIVEKIT_OK;
}

int ArchiveUnpacker::writeFolder(const PlannedItem& item, OutputFolder& out, std::string* message) {
  if (!out.MakeFolder(item.parts)) {
    *message = out.Error();
    return ARCHIVEKIT_WRITE_FAILED;
  }
  announce(item);
  return ARCHIVEKIT_OK;
}

void ArchiveUnpacker::announce(const PlannedItem& item) {
  if (item_ != nullptr) item_(context_, JoinParts(item.parts).c_str());
}

}  // namespace archive_kit
