#pragma once
// The per-user entry of the installed programs list that the installer writes and the
// uninstaller reads and removes; and what stood in it before a run wrote its own, which a run
// that is taken back puts back, so an earlier installation stays found.
#include <string>
#include <vector>

#include "Common/files/InstallNames.h"
#include "platform/os/system/WinTypes.h"

class UninstallEntry {
 public:
  // Reads the values a run writes, as they stand now.
  void Keep();
  // Puts them back: a value that was not there goes, and the key when it was not there. False,
  // logged, when some could not be.
  bool PutBack() const;
  // After a take-back: an entry that names folder, where no launcher is left, names no
  // installation (a run killed once it had written the entry, taken back since) and goes.
  // False, logged, when it could not.
  static bool DropIfNoInstallationAt(const char* folder);

 private:
  struct Value {
    std::string name;
    bool present = false;
    DWORD type = 0;
    std::string bytes;
  };
  bool mKeyExisted = false;
  std::vector<Value> mValues;
};
