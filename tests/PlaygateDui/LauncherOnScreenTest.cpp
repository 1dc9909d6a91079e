// The launcher as a process on the virtual X display (the Xvfb fixture's run; skipped without
// a display): its windows carry the launcher's own class, which its desktop entries name.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/PlaygateDui/LauncherProcess.h"
#include "tests/support/ScreenDriver.h"

namespace launcher_test {
namespace {

class LauncherOnScreen : public LauncherTest {
 protected:
  void SetUp() override {
    const char* file = std::getenv("MORVANE_TEST_DISPLAY_FILE");
    if (file == nullptr) GTEST_SKIP() << "runs on the virtual X display only";
    LauncherTest::SetUp();
    std::string display;
    std::ifstream(file) >> display;
    ASSERT_FALSE(display.empty()) << "no display in " << file;
    SetEnv("DISPLAY", display);
  }
};

// Installed, the launcher's file is "Playgate.exe"; its class does not come from that name.
TEST_F(LauncherOnScreen, ItsWindowsCarryTheLaunchersOwnClass) {
  const std::string installed = file("Playgate.exe");
  std::filesystem::copy_file(program(), installed);
  Launcher launcher;
  ASSERT_TRUE(launcher.Start(installed));
  const std::vector<std::string> classes =
      testing_support::WindowClassesOf(launcher.pid(), std::chrono::seconds(60));
  ::kill(launcher.pid(), SIGKILL);
  launcher.Wait();
  ASSERT_FALSE(classes.empty()) << "no window";
  for (const std::string& windowClass : classes) EXPECT_EQ(windowClass, "Playgate.Playgate");
}

}  // namespace
}  // namespace launcher_test
