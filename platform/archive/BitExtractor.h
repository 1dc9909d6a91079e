#pragma once
// Unpacks whole archives into a folder, reporting the bytes written and each item on the way.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/archive/Bit7zLibrary.h"

class BitExtractor {
 public:
  // Answers false to stop the extraction at the next block of data.
  using ProgressCallback = std::function<bool(std::uint64_t bytesDone)>;
  using FileCallback = std::function<void(const std::u16string& name)>;

  explicit BitExtractor(const Bit7zLibrary& library, BitFormat format = BitFormat::Auto)
      : library_(library) {}

  void setProgressCallback(ProgressCallback callback) { progress_ = std::move(callback); }
  void setFileCallback(FileCallback callback) { file_ = std::move(callback); }

  // Every item under the output folder with its folders; a file already there is replaced.
  // Paths: ANSI text as UTF-16. Throws BitException: nothing is written for an archive that
  // cannot be read or is refused; a stop (code kStopped) removes the item being written.
  void extract(const std::u16string& archivePath, const std::u16string& outputFolder) const;

 private:
  const Bit7zLibrary& library_;
  ProgressCallback progress_;
  FileCallback file_;
};

namespace platform::archive {

// Test-only: called on the extracting thread with the bytes done before each progress
// callback (an empty hook removes it).
void SetExtractProgressHook(std::function<void(std::uint64_t)> hook);

}  // namespace platform::archive
