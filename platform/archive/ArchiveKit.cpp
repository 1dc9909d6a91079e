// The module's exported operations; every failure, an exception included, becomes a
// result code and a message, since nothing may unwind into the program that loaded it.
#include "platform/archive/ArchiveKit.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/archive/ArchivePlan.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ArchiveUnpacker.h"

namespace {

// Copies at most messageSize - 1 bytes and always terminates: with size 5, "no archive" becomes
// "no a". A null buffer or zero size writes nothing.
void CopyMessage(const std::string& text, char* message, std::size_t messageSize) {
  if (message == nullptr || messageSize == 0) return;
  const std::size_t n = text.size() < messageSize - 1 ? text.size() : messageSize - 1;
  std::memcpy(message, text.data(), n);
  message[n] = '\0';
}

// Every exported operation runs through here with a UTF-8 locale held for its whole run. A failed
// locale, bad_alloc or any other exception becomes a result code and text, so nothing unwinds to
// the caller.
template <class Operation>
int Guarded(char* message, std::size_t messageSize, Operation operation) {
  std::string text;
  int result;
  try {
    archive_kit::Utf8Locale locale;
    if (!locale.ok()) {
      text = "no UTF-8 locale for the item names";
      result = ARCHIVEKIT_READ_FAILED;
    } else {
      result = operation(&text);
    }
  } catch (const std::bad_alloc&) {
    text = "out of memory";
    result = ARCHIVEKIT_OUT_OF_MEMORY;
  } catch (...) {
    text = "unexpected failure";
    result = ARCHIVEKIT_READ_FAILED;
  }
  // On success the buffer gets an empty string, so no older message is left in it.
  CopyMessage(result == ARCHIVEKIT_OK ? std::string() : text, message, messageSize);
  return result;
}

}  // namespace

// totalSize is written only when the archive was read without error.
extern "C" int ArchiveKit_TotalSize(const char* archivePath, std::uint64_t* totalSize,
                                    char* message, std::size_t messageSize) {
  return Guarded(message, messageSize, [&](std::string* text) {
    // The argument check sits inside Guarded, so its message still reaches the caller's buffer.
    if (archivePath == nullptr || totalSize == nullptr) {
      *text = "no archive";
      return static_cast<int>(ARCHIVEKIT_READ_FAILED);
    }
    archive_kit::ArchivePlan plan;
    const int result = plan.Read(archivePath, text);
    if (result == ARCHIVEKIT_OK) *totalSize = plan.totalSize();
    return result;
  });
}

// The whole plan is read before any callback, so a failed read reports no items at all.
extern "C" int ArchiveKit_Items(const char* archivePath, ArchiveKit_ItemFn item, void* context,
                                char* message, std::size_t messageSize) {
  return Guarded(message, messageSize, [&](std::string* text) {
    if (archivePath == nullptr || item == nullptr) {
      *text = "no archive";
      return static_cast<int>(ARCHIVEKIT_READ_FAILED);
    }
    archive_kit::ArchivePlan plan;
    const int result = plan.Read(archivePath, text);
    if (result != ARCHIVEKIT_OK) return result;
    // Skipped items are never reported; each reported name is built from its planned parts by
    // JoinParts.
    for (const archive_kit::PlannedItem& planned : plan.items())
      if (planned.kind != archive_kit::PlannedItem::kSkipped)
        item(context, archive_kit::JoinParts(planned.parts).c_str());
    return result;
  });
}

// The unpacker gets both callbacks and the context, and its result and text are passed back
// unchanged.
extern "C" int ArchiveKit_Extract(const char* archivePath, const char* outputFolder,
                                  ArchiveKit_ProgressFn progress, ArchiveKit_ItemFn item,
                                  void* context, char* message, std::size_t messageSize) {
  return Guarded(message, messageSize, [&](std::string* text) {
    if (archivePath == nullptr || outputFolder == nullptr) {
      *text = "no archive or output folder";
      return static_cast<int>(ARCHIVEKIT_READ_FAILED);
    }
    archive_kit::ArchiveUnpacker unpacker(progress, item, context);
    return unpacker.Extract(archivePath, outputFolder, text);
  });
}
