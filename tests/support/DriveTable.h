#pragma once
// Installs a drive table for one scope (temporary folders as drives).
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DriveTable.h"
#include "tests/support/TempDir.h"

namespace testing_support {

class ScopedDriveTable {
 public:
  explicit ScopedDriveTable(std::vector<platform::fs::Drive> drives) {
    platform::fs::SetDriveTable(std::move(drives));
  }
  ~ScopedDriveTable() { platform::fs::ResetDriveTable(); }
  ScopedDriveTable(const ScopedDriveTable&) = delete;
  ScopedDriveTable& operator=(const ScopedDriveTable&) = delete;
};

// A fresh temporary folder installed as one drive for one scope.
class TempDrive {
 public:
  explicit TempDrive(char letter) : drives_({{letter, dir_.path()}}) {}
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
  ScopedDriveTable drives_;
};

// Makes fs operations fail for one scope; see platform::fs::SetFileFaultHook.
class ScopedFileFault {
 public:
  explicit ScopedFileFault(platform::fs::FileFaultHook hook) {
    platform::fs::SetFileFaultHook(std::move(hook));
  }
  ~ScopedFileFault() { platform::fs::SetFileFaultHook(nullptr); }
  ScopedFileFault(const ScopedFileFault&) = delete;
  ScopedFileFault& operator=(const ScopedFileFault&) = delete;
};

}  // namespace testing_support
