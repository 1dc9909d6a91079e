// The installer's windows on the X display (the Xvfb fixture's run; skipped without a
// display): screenshots read back from the screen, kept under screenshots/xvfb in the build
// tree, each held to the skin's images at the places the windows lay them out, and the exit
// question answered with a real click.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DuiKit/BoxText.h"
#include "OutfitterDui/DuiInstallProgressDlg.h"
#include "OutfitterDui/DuiInstallSetDlg.h"
#include "OutfitterDui/DuiLicenseDlg.h"
#include "OutfitterDui/InstallReport.h"
#include "OutfitterDui/InstallShortcuts.h"
#include "OutfitterDui/InstallThread.h"
#include "OutfitterDui/InstallerMessageBox.h"
#include "OutfitterDui/OutfitterResources.h"
#include "platform/skin/SkinPackage.h"
#include "platform/skin/UIButton.h"
#include "platform/window/FolderBrowser.h"
#include "platform/window/GtkBackend.h"
#include "tests/OutfitterDui/InstallerWindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DriveTable.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScreenDriver.h"

namespace {

using namespace installer_window_test;
using testing_support::PixelsNear;
using testing_support::ScreenDriver;

// Where the screenshots are kept.
constexpr const char* kShots = MORVANE_SCREENSHOT_DIR "/xvfb";
// Where no test window ever stands: the pointer waits there so that nothing shows hover.
constexpr POINT kAside{4, 1076};
constexpr uint32_t kTextColour = 0xE6EDF5;

class InstallerOnScreen : public InstallerWindowFixture {
 protected:
  void SetUp() override {
    if (!platform::window::GtkDisplayStarted()) GTEST_SKIP() << "runs on the Xvfb fixture only";
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(outfitter_resources::kSkinZipId),
                                outfitter_resources::kSkinZipType);
    skin_ = platform::skin::SkinPackage::Open(LockResource(LoadResource(nullptr, found)),
                                              SizeofResource(nullptr, found));
    ASSERT_NE(skin_, nullptr);
    screen_->move(kAside);
  }

  // The window as the screen shows it, kept under the screenshot folder; the caller releases.
  cairo_surface_t* Shoot(HWND hwnd, const std::string& name) {
    cairo_surface_t* shot = nullptr;
    EXPECT_TRUE(testing_support::CaptureWindow(*screen_, hwnd, kShots, name, &shot)) << name;
    return shot;
  }
  // Every opaque pixel of the image (of its columns fromX to toX) is on the screen where the
  // window laid the control out, as far as the control reaches.
  void ExpectImageOn(cairo_surface_t* shot, CWindowWnd& window, const char* control,
                     const char* image, int fromX = 0, int toX = INT_MAX) {
    CControlUI* laid = Find<CControlUI>(window, control);
    cairo_surface_t* want = skin_->Image(image);
    ASSERT_NE(laid, nullptr) << control;
    ASSERT_NE(want, nullptr) << image;
    const RECT at = laid->GetPos();
    const testing_support::ImageMatch match = testing_support::MatchImage(
        shot, POINT{at.left, at.top}, want, fromX, std::min<int>(toX, at.right - at.left));
    EXPECT_GT(match.opaque, 0) << image;
    EXPECT_EQ(match.differing, 0) << image << " at " << at.left << "," << at.top;
  }
  // Pixels of the text colour inside the control.
  int TextPixels(cairo_surface_t* shot, CWindowWnd& window, const char* control) {
    CControlUI* laid = Find<CControlUI>(window, control);
    return laid != nullptr ? PixelsNear(shot, laid->GetPos(), kTextColour) : 0;
  }
  POINT OnScreen(HWND hwnd, POINT client) {
    ClientToScreen(hwnd, &client);
    return client;
  }

  std::unique_ptr<ScreenDriver> screen_ = testing_support::MakeScreenDriver();
  std::shared_ptr<platform::skin::SkinPackage> skin_;
};

TEST_F(InstallerOnScreen, TheOptionsWindowItsCustomPartAndTheExitQuestion) {
  DuiInstallSetDlg options;
  ASSERT_NE(options.Create(nullptr, "Morvane安装器", 0x96C80000, 0x100), nullptr);
  options.ShowWindow(true, true);
  cairo_surface_t* shot = Shoot(options, "install_options.png");
  ExpectImageOn(shot, options, "ButtonInstallDefault", "install_btn_install_normal.png");
  ExpectImageOn(shot, options, "ButtonMin", "common_btn_min_normal.png");
  ExpectImageOn(shot, options, "ButtonClose", "common_btn_close_normal.png");
  cairo_surface_destroy(shot);

  Find<COptionUI>(options, "OptionCustom")->Selected(true);
  shot = Shoot(options, "install_options_custom.png");
  ExpectImageOn(shot, options, "ButtonBrowser", "install_btn_browse_normal.png");
  ExpectImageOn(shot, options, "OptionDesktop", "common_check_selected.png");
  EXPECT_GT(TextPixels(shot, options, "LabelPath"), 0) << "the install folder";
  EXPECT_GT(TextPixels(shot, options, "LabelDesktop"), 0) << "the desktop option's label";
  cairo_surface_destroy(shot);

  // A click on the close button asks first; the box's cancel button, clicked, keeps the window.
  int asked = 0;
  platform::skin::SetModalRunHook([&](CWindowWnd& box) {
    ++asked;
    const HWND hwnd = box.GetHWND();
    cairo_surface_t* question = Shoot(hwnd, "install_exit_question.png");
    ExpectImageOn(question, box, "Button1", "common_btn_ok_normal.png");
    ExpectImageOn(question, box, "Button2", "common_btn_cancel_normal.png");
    EXPECT_GT(TextPixels(question, box, "LabelContent"), 0) << "the question";
    cairo_surface_destroy(question);
    screen_->click(OnScreen(hwnd, Centre(box, "Button2")));
    if (ScreenDriver::WaitFor([&] { return !IsWindow(hwnd); })) return;
    ADD_FAILURE() << "the question is still open";
    DestroyWindow(hwnd);
  });
  screen_->click(OnScreen(options, Centre(options, "ButtonClose")));
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return asked == 1; }));
  EXPECT_TRUE(IsWindow(options));
  screen_->move(kAside);
  DestroyWindow(options);
}

// A chosen folder with '\\' in its name is refused in a box that names it as the user saw it.
TEST_F(InstallerOnScreen, AFolderTheWindowsFormCannotCarryIsRefusedInABox) {
  DuiInstallSetDlg options;
  ASSERT_NE(options.Create(nullptr, "Morvane安装器", 0x96C80000, 0x100), nullptr);
  options.ShowWindow(true, true);
  const std::string folder = work_.file("e/a\\b");
  std::filesystem::create_directories(folder);
  // On the display the chooser is GTK's: the scripted answer comes before it.
  platform::window::SetScriptedFolder([folder]() -> std::optional<std::string> { return folder; });
  int refused = 0;
  platform::skin::SetModalRunHook([&](CWindowWnd& box) {
    ++refused;
    cairo_surface_t* shot = Shoot(box.GetHWND(), "install_folder_refused.png");
    ExpectImageOn(shot, box, "Button1", "common_btn_ok_normal.png");
    EXPECT_GT(TextPixels(shot, box, "LabelContent"), 0) << "the reason and the folder";
    cairo_surface_destroy(shot);
    DestroyWindow(box.GetHWND());
  });
  options.BrowseFolder();
  platform::window::SetScriptedFolder(nullptr);
  EXPECT_EQ(refused, 1);
  DestroyWindow(options);
}

// Boxes of long texts: the folder refused for its length, and the four shortcuts a full home
// could not take, each path wrapping. A box is as tall as its text: the heading and the last
// line are drawn inside its label, which lies between the title and the button.
TEST_F(InstallerOnScreen, ALongBoxTextShowsFromItsHeadingToItsLastLine) {
  DuiInstallSetDlg options;
  ASSERT_NE(options.Create(nullptr, "Morvane安装器", 0x96C80000, 0x100), nullptr);
  options.CenterWindow();
  options.ShowWindow(true, true);
  std::vector<std::string> texts;
  platform::skin::SetModalRunHook([&](CWindowWnd& window) {
    auto& box = dynamic_cast<DuiMessageDlg&>(window);
    const HWND hwnd = box.GetHWND();
    cairo_surface_t* shot = Shoot(hwnd, texts.empty() ? "install_box_folder_too_long.png"
                                                      : "install_box_shortcuts.png");
    CLabelUI* label = Find<CLabelUI>(box, "LabelContent");
    texts.push_back(label->GetText());
    const RECT at = label->GetPos();
    const CPaintManagerUI& pm = box.GetPaintManager();
    EXPECT_EQ(at.bottom - at.top,
              MeasureBoxText(&pm, label->GetFont(), label->GetText(), at.right - at.left).cy);
    const RECT area = label->GetParent()->GetPos();
    EXPECT_GE(at.top, area.top);
    EXPECT_LE(at.bottom, area.bottom);
    EXPECT_LE(area.bottom, Find<CControlUI>(box, "Button1")->GetPos().top);
    const LONG line = MeasureBoxText(&pm, label->GetFont(), "行", 100).cy;
    EXPECT_GT(PixelsNear(shot, RECT{at.left, at.top, at.right, at.top + line}, kTextColour), 0)
        << "the heading";
    EXPECT_GT(PixelsNear(shot, RECT{at.left, at.bottom - line, at.right, at.bottom}, kTextColour),
              0)
        << "the last line";
    ExpectImageOn(shot, box, "Button1", "common_btn_ok_normal.png");
    cairo_surface_destroy(shot);
    DestroyWindow(hwnd);
  });

  const std::string folder = work_.file("e/" + std::string(128, 'o') + "/" + std::string(128, 'i'));
  std::filesystem::create_directories(folder);
  platform::window::SetScriptedFolder([folder]() -> std::optional<std::string> { return folder; });
  options.BrowseFolder();
  platform::window::SetScriptedFolder(nullptr);
  options.StartInstall();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], std::string(InstallThread::kTooLongText) + "\r\n" + folder);

  // The progress window's box, for the shortcuts of a home that takes no file.
  std::filesystem::create_directories(work_.file("d/Morvane"));
  std::vector<std::string> unmade;
  {
    testing_support::ScopedFileFault full([](platform::fs::FileFault, const std::string& path) {
      return path.ends_with(".desktop");
    });
    unmade = CreateInstallShortcuts("D:\\Morvane", true, false, true);
  }
  ASSERT_EQ(unmade.size(), 4u);
  std::string text = "创建快捷方式失败！";
  for (const std::string& path : unmade) text += "\r\n" + path;
  InstallerMessageBox(options, text.c_str(), 1);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], text);
  DestroyWindow(options);
}

TEST_F(InstallerOnScreen, TheAgreementShowsItsTextAndItsButton) {
  DuiLicenseDlg license;
  ASSERT_NE(license.Create(nullptr, "用户协议", WS_POPUP, 0), nullptr);
  license.CenterWindow();
  license.ShowWindow(true, true);
  cairo_surface_t* shot = Shoot(license, "install_license.png");
  ExpectImageOn(shot, license, "ButtonOk", "install_btn_agree_normal.png");
  EXPECT_GT(TextPixels(shot, license, "RichEditLicense"), 0) << "the agreement's text";
  cairo_surface_destroy(shot);
  DestroyWindow(license);
}

// The install thread is held at its first write while the window shows half the work done.
TEST_F(InstallerOnScreen, TheProgressWindowShowsTheBarItsGlowAndThePercent) {
  FirstWriteGate gate;
  DuiInstallProgressDlg progress;
  ASSERT_TRUE(OpenHeldProgress(progress, gate));
  progress.CenterWindow();
  progress.ShowWindow(true, true);
  testing_support::PumpPending();  // what the thread said before its first write
  SendMessage(progress, WM_INSTALL_REPORT, kInstallProgress,
              reinterpret_cast<LPARAM>(new InstallProgressInfo{0, 100, 50}));
  // Laid out anew when painted.
  CControlUI* bar = Find<CControlUI>(progress, "ControlProgressFg");
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return bar->GetPos().right > bar->GetPos().left; }));
  cairo_surface_t* shot = Shoot(progress, "install_progress.png");
  // The fill shows its picture up to where the glow lies over its end, the track beyond it.
  const RECT fill = bar->GetPos();
  const RECT glow = Find<CControlUI>(progress, "ControlProgressLight")->GetPos();
  const RECT track = Find<CControlUI>(progress, "ControlProgressBk")->GetPos();
  ASSERT_GT(glow.left, fill.left);
  ExpectImageOn(shot, progress, "ControlProgressFg", "install_progress_fg.png", 0,
                glow.left - fill.left);
  ExpectImageOn(shot, progress, "ControlProgressBk", "install_progress_bk.png",
                glow.right - track.left);
  EXPECT_GT(PixelsNear(shot, Find<CControlUI>(progress, "LabelProgressValue")->GetPos(), 0xE8B04A),
            0)
      << "50.00%";
  cairo_surface_destroy(shot);
  // Asked to stop, the thread takes back its files first; the window waits for it, busy, with
  // its close button gone.
  const HWND hwnd = progress;
  SendMessage(hwnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(IsWindow(hwnd));
  cairo_surface_t* stopping = Shoot(progress, "install_progress_stopping.png");
  EXPECT_GT(TextPixels(stopping, progress, "LabelProgressTip"), 0);
  cairo_surface_destroy(stopping);
  gate.Release();
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return !IsWindow(hwnd); }));
}

// Installed, the launcher started but its window not yet shown (it waits on a pipe the test
// holds): closing the window then ends the installer as the launcher's window would, never
// asking to stop or bringing the options window back for a second installation.
TEST_F(InstallerOnScreen, OnceInstalledClosingWhileTheLauncherStartsEndsTheInstaller) {
  const std::string pipe = work_.file("launcher-waits");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string ended = work_.file("launcher-ended");
  const auto carried = PlaceInstaller("#!/bin/sh\nread x < '" + pipe + "'\n: > '" + ended + "'\n");
  bool optionsBack = true;
  InstallFromStartUp(
      [&](DuiInstallSetDlg& options) {
        optionsBack = IsWindowVisible(options);
        if (optionsBack) options.Close(2);
      },
      [&](DuiInstallProgressDlg& progress) {
        CLabelUI* tip = Find<CLabelUI>(progress, "LabelProgressTip");
        // Set as the finishing steps begin; the launcher is started by the time they return.
        ASSERT_TRUE(
            platform::window::PumpMessages([&] { return tip->GetText() == "安装成功"; }, kBound));
        testing_support::PumpPending();
        ASSERT_TRUE(IsWindow(progress));
        progress.ConfirmExit();  // what the close button does
      });
  // The launcher reads its pipe once its shell gets there, which on a loaded machine may come
  // after the window is gone: let it end.
  int writer = -1;
  EXPECT_TRUE(testing_support::Eventually([&] {
    writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    return writer >= 0;
  }));
  if (writer >= 0) ::close(writer);
  EXPECT_TRUE(testing_support::Eventually([&] { return std::filesystem::exists(ended); },
                                          std::chrono::seconds(30)));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(optionsBack);
}

// The installer's file name carries its channel code ("Outfitter_demo"); its windows keep the
// installer's own class, so that a desktop can match them to an entry.
TEST_F(InstallerOnScreen, TheProgramsWindowsCarryItsOwnClassWhateverItsFileName) {
  testing_support::TempDir downloads;
  const std::string program = downloads.file("Outfitter_demo");
  std::filesystem::copy_file(MORVANE_INSTALLER_PROGRAM, program);
  testing_support::ChildProcess installer;
  ASSERT_TRUE(installer.Start(program, {}));
  const std::vector<std::string> classes =
      testing_support::WindowClassesOf(installer.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(classes.empty()) << "no window";
  for (const std::string& windowClass : classes) EXPECT_EQ(windowClass, "Outfitter.Outfitter");
}

}  // namespace
