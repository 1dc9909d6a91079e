#pragma once
// Unpacks one game archive into a folder for the install thread and reports the share of the
// archive's bytes done. A thin layer over the archive kit and its module "7z64.dll", which
// the install thread writes beside the installer; failures come out as the kit's
// BitException, from the constructor (reading the size) or from Extract.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Tabrix/core/AutoString.h"
#include "platform/archive/BitArchiveInfo.h"

class ZlibHelper {
 public:
  using ProgressCallback = std::function<void(double fraction)>;
  using FileCallback = std::function<void(const char* name)>;
  // Asked at every block of data; true stops the extraction there.
  using StopCheck = std::function<bool()>;

  // Paths ANSI; library: the full path of the archive module. Reads the total size and the
  // item names from the headers, known before anything is unpacked.
  ZlibHelper(const char* archivePath, const char* library);
  ~ZlibHelper();
  ZlibHelper(const ZlibHelper&) = delete;
  ZlibHelper& operator=(const ZlibHelper&) = delete;

  void SetProgressCallback(ProgressCallback callback) { mProgress = std::move(callback); }
  void SetFileCallback(FileCallback callback) { mFile = std::move(callback); }
  void SetStopCheck(StopCheck check) { mStop = std::move(check); }

  // Every file under the output folder (ANSI). An archive whose headers give no size reports
  // no fraction until it is done, then 1.0. A stop throws BitException with code kStopped.
  void Extract(const char* outputFolder);

  std::uint64_t GetTotalSize() const { return mTotalSize; }
  // The first part of every item's name (kernel bytes), each once: what Extract puts straight
  // into the output folder, known before it writes anything.
  const std::vector<std::string>& GetTopNames() const { return mNames.tops; }
  // The longest item name in the form the installation holds paths in, '/' separators.
  const std::string& GetLongestName() const { return mNames.longest; }

 private:
  void ReadHeaders();
  bool OnProgress(std::uint64_t bytesDone);
  void OnFileExtracted(const std::u16string& name);

  AString mArchivePath;
  AString mLibrary;
  std::uint64_t mTotalSize = 0;
  BitArchiveInfo::Names mNames;
  ProgressCallback mProgress;
  FileCallback mFile;
  StopCheck mStop;
};
