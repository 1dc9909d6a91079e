#pragma once
// The launcher's skinned windows under test: the launcher's own skin package (carried by the
// test program as its SkinZip resource) handed to the toolkit as start-up does, a 1920 x 1040 work
// area above a 40-pixel taskbar, and a window that records the replies posted to it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/PlaygateResources.h"
#include "platform/os/process/Resource.h"
#include "platform/skin/UIManager.h"
#include "platform/skin/UIWindow.h"
#include "platform/window/Display.h"
#include "platform/window/WindowFrame.h"
#include "tests/platform/window/WindowRecorder.h"
#include "tests/support/SkinFixture.h"

namespace launcher_window_test {

constexpr RECT kScreen = {0, 0, 1920, 1080};
constexpr RECT kWorkArea = {0, 0, 1920, 1040};

// (wParam, lParam) of one posted reply.
using Reply = std::pair<WPARAM, LPARAM>;
// A rectangle as left, top, right, bottom.
using Box = std::array<LONG, 4>;
inline Box BoxOf(const RECT& r) { return Box{r.left, r.top, r.right, r.bottom}; }

class LauncherWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(playgate_resources::kSkinZipId),
                                playgate_resources::kSkinZipType);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(LockResource(LoadResource(nullptr, found)),
                                                SizeofResource(nullptr, found)));
    platform::window::SetMonitors({platform::window::Monitor{kScreen, kWorkArea, true}});
  }
  void TearDown() override {
    for (HWND other : others_)
      if (IsWindow(other)) DestroyWindow(other);
    platform::skin::SetModalRunHook(nullptr);
    CPaintManagerUI::SetResourceZip(nullptr, 0);
    platform::window::ResetMonitors();
  }

  // The replies posted so far with the launcher's reply message, once the queue is pumped.
  std::vector<Reply> Replies() {
    testing_support::PumpPending();
    std::vector<Reply> replies;
    for (const testing_support::Seen& seen : reply.seen())
      if (seen.message == WM_DIALOG_REPLY) replies.emplace_back(seen.wParam, seen.lParam);
    return replies;
  }
  static Box WindowRect(HWND hwnd) {
    RECT at{0, 0, 0, 0};
    GetWindowRect(hwnd, &at);
    return BoxOf(at);
  }
  static void Screenshot(HWND hwnd, const std::string& name) {
    const std::filesystem::path shots = MORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(platform::window::SaveWindowScreenshot(hwnd, (shots / name).string())) << name;
  }

  // A plain visible window beside the one under test (a main window, say), shown with the
  // focus; it goes with the test.
  HWND OpenOtherWindow(RECT rect, WNDPROC procedure = DefWindowProcA) {
    platform::window::WindowCreation creation;
    creation.procedure = procedure;
    creation.style = WS_POPUP | WS_VISIBLE;
    creation.rect = rect;
    const HWND other = platform::window::CreateNativeWindow(creation);
    others_.push_back(other);
    return other;
  }

  testing_support::WindowRecorder reply;

 private:
  std::vector<HWND> others_;
};

}  // namespace launcher_window_test
