// Scripted input through the uninstaller, headless, as the demo drives the installer and the
// launcher: the program's second start runs its window on the real clock while a script
// confirms, answers the message box the running launcher brings up, confirms again once the
// launcher has gone, and closes the done screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Common/files/InstallNames.h"
#include "platform/app/Dialog.h"
#include "platform/skin/UIControl.h"
#include "platform/skin/UiScript.h"
#include "platform/window/GtkBackend.h"
#include "platform/window/HeadlessBackend.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/uninstaller/UninstallFixture.h"
#include "uninstaller/MessageBox.h"
#include "uninstaller/UnInstallApp.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFile;

class UninstallScriptTest : public uninstall_test::UninstallFixture {
 protected:
  UninstallScriptTest() : headless_("MORVANE_HEADLESS", "1") {}
  void SetUp() override {
    if (platform::window::GtkDisplayStarted()) GTEST_SKIP() << "runs without a display only";
    // The program's own backend: its timers run on the real clock.
    platform::window::SetWindowBackend(&platform::window::RealTimeHeadlessBackend::Instance());
  }
  ~UninstallScriptTest() override {
    platform::skin::StopUiScript();
    platform::window::SetWindowBackend(nullptr);
  }

  // Starts the lines as the script of the uninstaller's copy ("Korvix_u.exe"). A step that
  // times out ends the window's loop, so a script that stalls fails the test instead of
  // holding it.
  void RunScript(const std::string& lines) {
    WriteFile(dir_.file("script"), lines);
    platform::skin::UiScriptOptions options;
    options.program = "Korvix_u";
    options.bound = std::chrono::seconds(30);
    options.report = [this](const std::string& line) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        scriptErrors_.push_back(line);
      }
      if (HWND window = FindWindowA("uninstall.exe", nullptr)) PostMessage(window, WM_QUIT, 0, 0);
    };
    ASSERT_TRUE(platform::skin::StartUiScript(dir_.file("script"), std::move(options)));
  }

  std::vector<std::string> ScriptErrors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return scriptErrors_;
  }

  testing_support::ScopedEnv headless_;
  testing_support::TempDir dir_;
  std::mutex mutex_;
  std::vector<std::string> scriptErrors_;
};

TEST_F(UninstallScriptTest, AScriptConfirmsAnswersTheBoxAndClosesTheDoneScreen) {
  Install();
  UseConfigRow();
  fs::remove(Installed("Playgate.exe"));
  fs::copy_file(MORVANE_LAUNCHER_STUB, Installed("Playgate.exe"));
  testing_support::ChildProcess launcher;
  ASSERT_TRUE(launcher.Start(Installed("Playgate.exe"), {"wait"}));
  ASSERT_EQ(launcher.ReadLine(), "ready");
  RunScript(
      "# confirm; the launcher runs: answer the box; confirm again; close when done\n"
      "Korvix_u click UnInstallUI.xml BtnUinstall\n"
      "Korvix_u box 1\n"
      "Korvix_u click UnInstallUI.xml BtnUinstall\n"
      "Korvix_u click UnInstallUI.xml BtnUinstall\n");
  // The box only looks on: the script answers it. Then the user quits the launcher, as the
  // box asks.
  std::vector<std::string> boxes;
  size_t stepsAtBox = 0;
  platform::SetDialogRunHook([&](CDialog& dialog) {
    auto* box = dynamic_cast<CMessageBox*>(&dialog);
    CControlUI* text = box != nullptr ? box->GetPaintManager().FindControl("TextUI1") : nullptr;
    boxes.push_back(text != nullptr ? text->GetText() : "<no text>");
    stepsAtBox = platform::skin::UiScriptStepsDone();
    launcher.CloseInput();
    EXPECT_EQ(launcher.Wait(), 0);
  });

  CUnInstallApp app;
  std::string program = "Korvix_u.exe", folder = kFolder;
  char* argv[] = {program.data(), folder.data()};
  app.m_argc = 2;
  app.m_argv = argv;
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();

  EXPECT_EQ(ScriptErrors(), std::vector<std::string>{});
  EXPECT_EQ(platform::skin::UiScriptStepsDone(), 4u);
  EXPECT_EQ(boxes, std::vector<std::string>{"请先退出启动器与游戏进程再卸载"});
  EXPECT_EQ(stepsAtBox, 2u);
  // Only the uninstaller's two logs stay of the installation.
  const std::vector<std::string> left = uninstall_test::Listing(Installed());
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0], "Log");
  EXPECT_FALSE(uninstall_test::RegistryKeyExists(kUninstallKey));
  EXPECT_EQ(ReportCodes(), (std::vector<std::string>{"17", "18", "19"}));
}

}  // namespace
