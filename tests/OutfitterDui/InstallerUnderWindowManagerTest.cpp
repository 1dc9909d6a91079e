// The installer's last window under a window manager (openbox on the Xvfb fixture that runs it;
// skipped elsewhere) as it hands over to the launcher it started: what the X server told of the
// windows' mapping, in its order, and the screen at the moment the installer's window went.
// A stand-in launcher (the application probe, built on the same window layer) shows its window
// after a start of its own.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OutfitterDui/DuiInstallProgressDlg.h"
#include "OutfitterDui/DuiInstallSetDlg.h"
#include "OutfitterDui/InstallerMessageBox.h"
#include "platform/skin/UIWindow.h"
#include "platform/window/GtkBackend.h"
#include "tests/OutfitterDui/InstallerWindowFixture.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/ManagedDisplay.h"
#include "tests/support/ScreenDriver.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace installer_window_test;
using testing_support::ScreenDriver;

constexpr const char* kShots = MORVANE_SCREENSHOT_DIR "/xvfb-wm";
constexpr long kNormalState = 1;

// The top-level windows' mapping as the X server reports it, in its order, on a connection of
// the test's own.
class MappingRecord {
 public:
  MappingRecord() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~MappingRecord() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // The root's child holding the X window (a window manager's frame, or the window itself).
  Window TopOf(Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    while (window != 0 && XQueryTree(display_, window, &root, &parent, &children, &count)) {
      if (children != nullptr) XFree(children);
      if (parent == root) return window;
      window = parent;
    }
    return 0;
  }
  // The top-level window of a client of the process, once one is managed.
  Window TopOfProcess(long pid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, DefaultRootWindow(display_),
                       XInternAtom(display_, "_NET_CLIENT_LIST", False), 0, 1024, False, XA_WINDOW,
                       &type, &format, &count, &after, &data);
    Window found = 0;
    for (unsigned long i = 0; data != nullptr && i < count && found == 0; ++i) {
      const Window client = reinterpret_cast<const Window*>(data)[i];
      if (PidOf(client) == pid) found = TopOf(client);
    }
    if (data != nullptr) XFree(data);
    return found;
  }
  // The events so far: each a map (true) or unmap of a root's child.
  std::vector<std::pair<Window, bool>> Take() {
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == MapNotify) events_.emplace_back(event.xmap.window, true);
      if (event.type == UnmapNotify) events_.emplace_back(event.xunmap.window, false);
      if (event.type == DestroyNotify) events_.emplace_back(event.xdestroywindow.window, false);
    }
    return events_;
  }

 private:
  long PidOf(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), 0, 1,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1)
      pid = *reinterpret_cast<const long*>(data);
    if (data != nullptr) XFree(data);
    return pid;
  }

  Display* display_;
  std::vector<std::pair<Window, bool>> events_;
};

// The position of the first event of the window of that kind; -1 for none.
long IndexOf(const std::vector<std::pair<Window, bool>>& events, Window window, bool map) {
  const auto it = std::find(events.begin(), events.end(), std::make_pair(window, map));
  return it != events.end() ? it - events.begin() : -1;
}

class InstallerUnderWindowManager : public InstallerWindowFixture {
 protected:
  void SetUp() override {
    if (!platform::window::GtkDisplayStarted())
      GTEST_SKIP() << "runs on the Xvfb fixture with openbox only";
    x_ = std::make_unique<testing_support::ManagedDisplay>();
    ASSERT_TRUE(x_->open());
    std::filesystem::create_directories(kShots);
  }
  void TearDown() override {
    if (launcherPid_ > 0) ::kill(launcherPid_, SIGTERM);
  }

  // The progress window installing into "D:\Morvane" from the installer's folder, which
  // carries the stand-in as the launcher and no archives; true once the window manager shows it.
  bool InstallOnScreen(DuiInstallProgressDlg& progress) {
    carried_ = PlaceInstaller(ReadFile(MORVANE_APP_PROBE));
    // Without the program's start-up no configuration row names the game folder, and a run
    // with archives but no game folder is refused: the window's hand-over needs none.
    for (const char* archive : {"Morvan_Game_1.zip", "MORVAN_GAME_2.zip"})
      std::filesystem::remove(work_.file("installer/") + archive);
    std::filesystem::create_directories(work_.file("d/Morvane"));
    progress.m_strInstallFolder = "D:\\Morvane";
    if (progress.Create(nullptr, "正在安装启动器", WS_POPUP, 0) == nullptr) return false;
    ShowWindow(progress, SW_SHOW);
    return ScreenDriver::WaitFor([&] { return x_->wmState(progress) == kNormalState; });
  }
  // The stand-in's pid once it has noted it; 0 when it never did.
  int LauncherPid() {
    ScreenDriver::WaitFor([&] {
      const std::string steps = ReadFile(work_.file("steps.txt"));
      const size_t at = steps.find("pid ");
      if (at != std::string::npos) launcherPid_ = std::atoi(steps.c_str() + at + 4);
      return launcherPid_ > 0;
    });
    return launcherPid_;
  }

  std::unique_ptr<testing_support::ManagedDisplay> x_;
  std::vector<platform::ScopedResource> carried_;
  ScopedEnv steps_{"PROBE_OUT", work_.file("steps.txt").c_str()};
  ScopedEnv onScreen_{"MORVANE_HEADLESS", nullptr};
  int launcherPid_ = 0;
};

// The launcher takes a while before its first window: the installer's window stays until
// that window is mapped (never an empty desktop between the two), then goes, told so by the
// launcher, not by the bound of its wait.
TEST_F(InstallerUnderWindowManager, TheProgressWindowGoesOnlyOnceTheLaunchersWindowShows) {
  testing_support::CapturedLogs logs;
  ScopedEnv window("PROBE_WINDOW", "1");
  ScopedEnv slowStart("PROBE_SLEEP", "1500");
  MappingRecord record;
  DuiInstallProgressDlg progress;
  ASSERT_TRUE(InstallOnScreen(progress));
  const Window installer = record.TopOf(platform::window::GtkWindowXid(progress));
  ASSERT_NE(installer, 0u);
  const HWND hwnd = progress;
  ASSERT_TRUE(platform::window::PumpMessages([&] { return !IsWindow(hwnd); }, kBound));
  EXPECT_TRUE(x_->saveScreen(kShots + std::string("/installer_gone_launcher_shown.png")));
  ASSERT_GT(LauncherPid(), 0);
  Window launcher = 0;
  ASSERT_TRUE(
      ScreenDriver::WaitFor([&] { return (launcher = record.TopOfProcess(launcherPid_)); }));
  const auto events = record.Take();
  const long launcherMapped = IndexOf(events, launcher, true);
  const long installerGone = IndexOf(events, installer, false);
  ASSERT_GE(launcherMapped, 0);
  ASSERT_GE(installerGone, 0);
  EXPECT_LT(launcherMapped, installerGone) << "the desktop was empty in between";
  for (const std::string& line : logs.normal())
    EXPECT_EQ(line.find("启动器窗口"), std::string::npos) << line;
  EXPECT_TRUE(boxes_.empty());
}

// A launcher that ends without a window (a second one handing over, one that fails) lets the
// installer's window go at once, not at the end of the wait's bound.
TEST_F(InstallerUnderWindowManager, ALauncherThatEndsWithoutAWindowLetsItGoAtOnce) {
  testing_support::CapturedLogs logs;
  DuiInstallProgressDlg progress;
  ASSERT_TRUE(InstallOnScreen(progress));
  const HWND hwnd = progress;
  ASSERT_TRUE(platform::window::PumpMessages([&] { return !IsWindow(hwnd); }, kBound));
  EXPECT_NE(ReadFile(work_.file("steps.txt")).find("exit"), std::string::npos);
  for (const std::string& line : logs.normal())
    EXPECT_EQ(line.find("启动器窗口"), std::string::npos) << line;
  EXPECT_TRUE(boxes_.empty());
}

// A box whose text is taller than the screen, over the options window: it grows to the work
// area and stays inside it under the window manager, frame and all; its list ends with how many
// more.
TEST_F(InstallerUnderWindowManager, ATallBoxStaysInsideTheWorkAreaOverItsWindow) {
  DuiInstallSetDlg options;
  ASSERT_NE(options.Create(nullptr, "Morvane安装器", 0x96C80000, 0x100), nullptr);
  options.CenterWindow();
  options.ShowWindow(true, true);
  ASSERT_TRUE(ScreenDriver::WaitFor([&] { return x_->wmState(options) == kNormalState; }));
  const std::optional<RECT> work = x_->workArea();
  ASSERT_TRUE(work.has_value());
  std::string text = "创建快捷方式失败！";
  for (int i = 1; i <= 200; ++i) text += "\r\n/home/zs/Desktop/M" + std::to_string(i) + ".desktop";
  const std::unique_ptr<ScreenDriver> screen = testing_support::MakeScreenDriver();
  int boxes = 0;
  platform::skin::SetModalRunHook([&](CWindowWnd& box) {
    ++boxes;
    const HWND hwnd = box.GetHWND();
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return x_->wmState(hwnd) == kNormalState; }));
    const unsigned long xid = platform::window::GtkWindowXid(hwnd);
    const std::optional<RECT> framed = x_->framedArea(xid);
    EXPECT_TRUE(framed.has_value());
    if (framed) {
      EXPECT_GT(framed->bottom - framed->top, 249) << "the box did not grow";
      EXPECT_TRUE(framed->left >= work->left && framed->top >= work->top &&
                  framed->right <= work->right && framed->bottom <= work->bottom);
    }
    EXPECT_TRUE(screen->shown(hwnd));
    EXPECT_TRUE(x_->saveScreen(kShots + std::string("/install_box_tall.png")));
    DestroyWindow(hwnd);
  });
  InstallerMessageBox(options, text.c_str(), 1);
  EXPECT_EQ(boxes, 1);
}

}  // namespace
