#pragma once
// A user of the test's own: HOME and the XDG folders in a temporary folder (the registry store,
// the shortcuts and the cookie file live there), C: at "/" and D: at "d" in that home, and an
// installation laid out as the installer leaves it in "D:\Morvane": the programs, the settings
// file, a game folder, the uninstall entry and the shortcuts. Reports go to a local server.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/process/Resource.h"
#include "platform/os/stores/Registry.h"
#include "platform/skin/UIManager.h"
#include "tests/support/DriveTable.h"
#include "tests/support/FormFields.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace uninstall_test {

// The uninstaller's configuration table with one row (id 1) whose cells are the given ones by
// column name (the others empty or 0), as the program carries it: the launcher's columns
// without the backup root, ANSI text.
std::string ConfigTable(const std::map<std::string, std::string>& cells);

// The process started from that program file, looked for until the bound passes; 0 if none.
int FindProcess(const std::string& program);

// Orphans of the test (the copy, once the first start has ended) become its children, so the
// test can end and reap them.
class Subreaper {
 public:
  Subreaper();
  ~Subreaper();
};

// Every entry below a folder, links not followed, as paths relative to it, sorted.
std::vector<std::string> Listing(const std::string& folder);
// Creates the HKCU key with its parents.
void MakeKey(const char* path);

// Whether the HKCU key exists.
bool RegistryKeyExists(const char* path);

class UninstallFixture : public ::testing::Test {
 protected:
  UninstallFixture();
  ~UninstallFixture() override;

  // Paths in the home folder, as the kernel names them.
  std::string Home(const std::string& relative = "") const;
  // "D:\Morvane\" and its kernel path.
  static constexpr const char* kFolder = "D:\\Morvane\\";
  std::string Installed(const std::string& relative = "") const;

  // The installation: Playgate.exe, uninstall/uninstall.exe, DLBT.dll, the settings file
  // naming version type 1, channel code "7788" and the game "MGame", a game folder "Trunk"
  // with files, the uninstall entry and the three shortcuts.
  void Install();
  // Serves the ConfigTable resource with a row for version type 1: game folder "Trunk", the reports
  // to the local server, platform id 42 and this start page.
  void UseConfigRow(
      const std::string& startPage = "https://user@name.site.tld:8443/web/start.html");

  // Sets the uninstall entry's "InstallLocation" (its bytes as stored, zero included).
  static void SetInstallLocation(DWORD type, const std::string& bytes);

  // The texts of the message boxes shown so far (each closed with its first button).
  const std::vector<std::string>& BoxTexts() const { return boxTexts_; }

  // The event reports the server got, in order: their "ctype" values.
  std::vector<std::string> ReportCodes() const;
  std::vector<testing_support::FormFields> Reports() const;

  testing_support::TempDir home_;
  testing_support::ScopedEnv homeEnv_, dataEnv_, configEnv_, cacheEnv_, stateEnv_;
  testing_support::ScopedDriveTable drives_;
  testing_support::LocalHttpServer server_;
  std::unique_ptr<platform::ScopedResource> table_;
  std::vector<std::string> boxTexts_;
};

// Clicks the named control of a skinned window at its centre, as the pointer would.
void ClickControl(CPaintManagerUI& pm, const char* name);

}  // namespace uninstall_test
