// The foreign windows of a real X display: runs only under the Xvfb fixture (the suite runs
// without a display otherwise), with test games as the other programs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/window/ForeignWindow.h"
#include "platform/window/GtkBackend.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using platform::window::ForeignWindowInfo;
using testing_support::TempDir;

std::string WaitForFile(const std::string& path) {
  std::string text;
  testing_support::Eventually([&] {
    std::ifstream in(path);
    return static_cast<bool>(in >> text);
  });
  return text;
}

// A test game that shows its window at once and stays until the test ends it.
struct Game {
  TempDir record;
  std::unique_ptr<testing_support::ChildProcess> process =
      std::make_unique<testing_support::ChildProcess>();
  unsigned long window = 0;

  bool Start() {
    testing_support::ScopedEnv folder("TEST_GAME_RECORD", record.path().c_str());
    testing_support::ScopedEnv at("TEST_GAME_WINDOW_MS", "0");
    testing_support::ScopedEnv life("TEST_GAME_LIFE_MS", "60000");
    if (!process->Start(MORVANE_TEST_GAME, {})) return false;
    window = std::strtoul(WaitForFile(record.file("window")).c_str(), nullptr, 10);
    return window != 0;
  }
};

class ForeignWindowX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* file = std::getenv("MORVANE_TEST_DISPLAY_FILE");
    if (file == nullptr) return;
    std::string name;
    std::ifstream(file) >> name;
    setenv("DISPLAY", name.c_str(), 1);
    platform::window::StartGtkDisplay();
  }
  void SetUp() override {
    if (!platform::window::GtkDisplayStarted()) GTEST_SKIP() << "no X display";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  std::string NetTitle(unsigned long window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 256,
                           False, XInternAtom(display_, "UTF8_STRING", False), &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
      title.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return title;
  }

  // A panel along the top of the screen, as a desktop's taskbar.
  unsigned long Dock(int height) {
    const ::Window dock =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1366, height, 0, 0, 0);
    const Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display_, dock, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    XMapWindow(display_, dock);
    XSync(display_, False);
    return dock;
  }

  Display* display_ = nullptr;
};

// Two programs with windows of the game's class: each is found with its process, the later
// one in front; the game's is titled and placed; the taskbar is the dock window.
TEST_F(ForeignWindowX11, GameWindowsByClassAndProcessTitledPlacedBesideTheDock) {
  auto& windows = platform::window::CurrentForeignWindows();
  RECT bar{1, 1, 1, 1};
  EXPECT_FALSE(windows.GetTaskbarRect(&bar));
  EXPECT_EQ(bar.right, 0);

  Game other, game;
  ASSERT_TRUE(other.Start());
  ASSERT_TRUE(game.Start());
  const auto found = windows.FindByClass("UnityWndClass");
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found[0].id, game.window);
  EXPECT_EQ(found[0].processId, static_cast<DWORD>(game.process->pid()));
  EXPECT_EQ(found[1].id, other.window);
  EXPECT_EQ(found[1].processId, static_cast<DWORD>(other.process->pid()));
  EXPECT_TRUE(windows.FindByClass("NoSuchClass").empty());

  EXPECT_TRUE(windows.SetTitle(game.window, "Morvane"));
  EXPECT_EQ(NetTitle(game.window), "Morvane");
  const RECT target{100, 50, 900, 650};
  EXPECT_TRUE(windows.Place(game.window, target));
  RECT now{};
  testing_support::Eventually([&] {
    return windows.GetRect(game.window, &now) && now.left == target.left &&
           now.right == target.right;
  });
  ASSERT_TRUE(windows.GetRect(game.window, &now));
  EXPECT_EQ(now.left, 100);
  EXPECT_EQ(now.top, 50);
  EXPECT_EQ(now.right, 900);
  EXPECT_EQ(now.bottom, 650);

  const unsigned long dock = Dock(30);
  ASSERT_TRUE(windows.GetTaskbarRect(&bar));
  EXPECT_EQ(bar.left, 0);
  EXPECT_EQ(bar.top, 0);
  EXPECT_EQ(bar.right, 1366);
  EXPECT_EQ(bar.bottom, 30);
  XDestroyWindow(display_, dock);
  XSync(display_, False);

  // A window that went away fails the calls, never the process.
  game.process.reset();
  RECT gone{};
  testing_support::Eventually([&] { return !windows.GetRect(game.window, &gone); });
  EXPECT_FALSE(windows.GetRect(game.window, &gone));
  EXPECT_FALSE(windows.Place(game.window, target));
}

}  // namespace
