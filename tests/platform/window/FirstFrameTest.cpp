// Work that waits for the process's first frame on the GTK display (run in a process of its
// own under Xvfb: Gtk.FirstFrame; without a display it skips).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/window/GtkBackend.h"
#include "platform/window/WinUser.h"

namespace {

namespace win = platform::window;
using namespace std::chrono_literals;

// The display comes from the suite's environment, under the Xvfb fixture only.
class FirstFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!win::GtkDisplayStarted()) GTEST_SKIP() << "no X display";
  }
};

// Queued work runs once a shown window's picture is on the screen, without waiting while no
// shown window is left to draw one, and at once after the first frame.
TEST_F(FirstFrame, WorkWaitsForAShownWindowsPictureOnlyAndThenRunsAtOnce) {
  const HWND anchor = win::CreateHeadlessWindow(&DefWindowProcA, nullptr);
  bool unhindered = false;
  win::AfterFirstFrame([&] {
    unhindered = true;
    PostMessage(anchor, WM_NULL, 0, 0);  // the pump looks again after a message
  });
  EXPECT_TRUE(win::PumpMessages([&] { return unhindered; }, 10s)) << "nothing shown waits";

  win::WindowCreation creation;
  creation.procedure = &DefWindowProcA;
  creation.style = WS_POPUP;
  creation.rect = RECT{10, 10, 110, 60};
  const HWND hwnd = win::CreateNativeWindow(creation);
  ShowWindow(hwnd, SW_SHOWNA);
  UpdateWindow(hwnd);  // painted: its picture has yet to reach the screen
  bool ran = false;
  uint64_t framesThen = 0;
  win::AfterFirstFrame([&] {
    ran = true;
    framesThen = win::GtkFramesShown(hwnd);
    PostMessage(anchor, WM_NULL, 0, 0);
  });
  EXPECT_FALSE(ran);
  ASSERT_TRUE(win::PumpMessages([&] { return ran; }, 10s));
  EXPECT_GE(framesThen, 1u);

  bool later = false;
  win::AfterFirstFrame([&] { later = true; });
  EXPECT_TRUE(later);
  DestroyWindow(hwnd);
  DestroyWindow(anchor);
}

// Xvfb renders GL in software only: the display opened without it, so Mesa's renderer (and
// LLVM) never loaded, and the switch that kept GDK from GL is not left for child processes.
TEST_F(FirstFrame, TheDisplayOpensWithoutSoftwareGl) {
  EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    EXPECT_EQ(line.find("_dri.so"), std::string::npos) << line;
    EXPECT_EQ(line.find("libLLVM"), std::string::npos) << line;
  }
}

}  // namespace
