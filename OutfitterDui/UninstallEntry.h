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
  // After a take-back: an entry that names folder, where nothing of an installation is left
  // (the launcher, the uninstaller, the BitTorrent module, the settings file, the game folder
  // gameFolder under it), names none (a run killed once it had written the entry, taken back
  // since) and goes. One that names an installation of which anything stays (a repair's, whose
  // launcher was lost) is kept, so the uninstaller and a later repair still find it. False,
  // logged, when it could not go.
  static bool DropIfNoInstallationAt(const char* folder, const char* gameFolder);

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
