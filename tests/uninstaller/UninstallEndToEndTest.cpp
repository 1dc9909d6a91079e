// The built uninstaller on the virtual X display, as a user meets it: started from the
// installation as the uninstall entry starts it, it restarts from its temporary copy, shows
// its window, and one click on the uninstall button removes that installation and nothing
// else of the user's; the done screen's button ends it.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Common/files/InstallNames.h"
#include "platform/window/Display.h"
#include "platform/window/GtkBackend.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScreenDriver.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TempDir.h"
#include "tests/uninstaller/UninstallFixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Eventually;
using testing_support::PathPresent;
using testing_support::ReadFile;
using testing_support::WriteFile;
using uninstall_test::RegistryKeyExists;

constexpr auto kBound = std::chrono::seconds(30);

// Every entry below the folder, links not followed, relative to it.
std::set<std::string> ListingSet(const std::string& folder) {
  const std::vector<std::string> paths = uninstall_test::Listing(folder);
  return std::set<std::string>(paths.begin(), paths.end());
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The leak suppressions built into the test programs; the program under test takes them from
// a file.
extern "C" const char* __lsan_default_suppressions();

class UninstallEndToEndTest : public uninstall_test::UninstallFixture {
 protected:
  void SetUp() override {
    const char* file = std::getenv("MORVANE_TEST_DISPLAY_FILE");
    if (file == nullptr) GTEST_SKIP() << "runs on the virtual X display only";
    std::string display;
    std::ifstream(file) >> display;
    ASSERT_FALSE(display.empty()) << "no display in " << file;
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(platform::window::StartGtkDisplay()) << "cannot open " << display;
    WriteFile(suppressions_.file("lsan.supp"), __lsan_default_suppressions());
    leaks_ = std::make_unique<testing_support::ScopedEnv>(
        "LSAN_OPTIONS", ("suppressions=" + suppressions_.file("lsan.supp")).c_str());
  }

  testing_support::TempDir suppressions_;
  std::unique_ptr<testing_support::ScopedEnv> leaks_;
};

TEST_F(UninstallEndToEndTest, OneClickRemovesTheInstallationAndNothingElse) {
  Install();
  // The program runs with the user's own drive table: the entry names the folder as the
  // kernel does.
  SetInstallLocation(REG_SZ, Installed() + '\0');
  fs::remove(Installed("uninstall/uninstall.exe"));
  fs::copy_file(UNINSTALL_PROGRAM, Installed("uninstall/uninstall.exe"));
  for (const char* key :
       {"Software\\Game\\Game\\Window", "Software\\RUzar\\RUzar", "Software\\Other"})
    uninstall_test::MakeKey(key);
  // The start page's cookies (the carried table's first row: a page on 127.0.0.1) and another
  // site's, in the web view's file.
  const std::string cookies = Home(".local/share/Morvane/webkit/cookies.txt");
  fs::create_directories(fs::path(cookies).parent_path());
  const std::string other = "other.example\tTRUE\t/\tFALSE\t4102444800\tkeep\t1\tNone\n";
  WriteFile(cookies, "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tsid\tabc\tNone\n" + other +
                         "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tlang\tzh\tLax\n");
  const std::set<std::string> before = ListingSet(Home());

  uninstall_test::Subreaper subreaper;
  testing_support::ChildProcess first;
  ASSERT_TRUE(first.Start(Installed("uninstall/uninstall.exe"), {}));
  EXPECT_EQ(first.Wait(), 0);
  const int copy = uninstall_test::FindProcess(Home(".local/share/Temp/~vesk.tmp/Korvix_u.exe"));
  ASSERT_NE(copy, 0);
  bool reaped = false;
  struct EndCopy {
    int pid;
    const bool& reaped;
    ~EndCopy() {
      if (reaped) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } endCopy{copy, reaped};

  // The window is centred on the work area and sized by its layout.
  RECT area{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  const POINT origin{area.left + (area.right - area.left - 540) / 2,
                     area.top + (area.bottom - area.top - 349) / 2};
  auto at = [&](int x, int y) { return POINT{origin.x + x, origin.y + y}; };
  std::unique_ptr<testing_support::ScreenDriver> screen = testing_support::MakeScreenDriver();
  ASSERT_TRUE(Eventually([&] { return screen->pixel(at(270, 100)) != 0; }, kBound)) << "no window";
  // Its windows carry the uninstaller's own class, which its menu entry names, whatever the
  // copy's file is called.
  const std::vector<std::string> classes = testing_support::WindowClassesOf(copy, kBound);
  ASSERT_FALSE(classes.empty());
  for (const std::string& windowClass : classes) EXPECT_EQ(windowClass, "UnInstall.UnInstall");
  screen->click(at(155, 305));  // "BtnUinstall"
  ASSERT_TRUE(Eventually([&] { return !PathPresent(Installed("Playgate.exe")); }, kBound));

  // Until the done screen shows its button there, a click there lands on the background.
  int status = 0;
  ASSERT_TRUE(Eventually(
      [&] {
        screen->click(at(270, 305));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reaped = ::waitpid(copy, &status, WNOHANG) == copy;
        return reaped;
      },
      kBound))
      << "the uninstaller did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Only the uninstaller's two logs stay of the installation.
  const std::set<std::string> left = ListingSet(Installed());
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(*left.begin(), "Log");
  // Entry, keys and shortcuts gone; other keys stay.
  EXPECT_FALSE(RegistryKeyExists(kUninstallKey));
  EXPECT_FALSE(RegistryKeyExists("Software\\Game\\Game"));
  EXPECT_FALSE(RegistryKeyExists("Software\\RUzar\\RUzar"));
  EXPECT_TRUE(RegistryKeyExists("Software\\Other"));
  EXPECT_EQ(ReadFile(cookies), other);

  // The rest of the user's home is as it was: the installation, the shortcuts and the menu
  // folders they were in went, the temporary copy and the logs came.
  const std::string menu = ".local/share/applications/" + testing_support::U8(u8"Brannoc游戏");
  const std::set<std::string> after = ListingSet(Home());
  for (const std::string& path : before) {
    const bool removed = after.count(path) == 0;
    const bool expected = StartsWith(path, "d/Morvane/") || StartsWith(path, menu) ||
                          fs::path(path).filename() == "Morvane.desktop";
    EXPECT_EQ(removed, expected) << path;
  }
  for (const std::string& path : after) {
    if (before.count(path) != 0) continue;
    EXPECT_TRUE(StartsWith(path, ".local/share/Temp") || StartsWith(path, "d/Morvane/Log")) << path;
  }
}

}  // namespace
