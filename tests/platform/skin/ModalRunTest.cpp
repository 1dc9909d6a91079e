/*
 * Checks the modal run of skin windows. It covers the code a run ends with, how Escape, Enter, a
 * close request and a destroyed owner end it, and that the disabled owner gets no input while
 * other windows keep their messages and timers. It also covers nesting, a window that never
 * builds, and a window that deletes itself. ShowModal blocks the test, so the fixture's Script
 * installs a modal run hook that hands each run, as it starts, the next step to run from inside
 * the loop. SetUp opens the owner as a visible popup and clears its notes, so only notes caused
 * during the test count.
 */
#include <gtest/gtest.h>

#include "platform/os/system/PlatformError.h"
#include "platform/window/HeadlessBackend.h"
#include "platform/window/WindowInput.h"
#include "tests/platform/skin/SkinWindow.h"
#include "tests/platform/window/WindowRecorder.h"

namespace {

using skin_test::LayoutPackage;
using skin_test::SkinWindow;
using testing_support::ClickAt;
using testing_support::PressKey;
using Notes = std::vector<std::string>;

// The Container has mouse off, so the ok button, at 10,10 and 50 by 20, is the only control meant
// to take clicks.
constexpr const char* kDialog = R"(<Window size="200,100"><Container mouse="false">
  <Button name="ok" float="true" pos="10,10,0,0" width="50" height="20"/>
</Container></Window>)";

// Inside ok: x=20 lies in 10..60 and y=15 lies in 10..30.
const POINT kOk{20, 15};

class ModalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ownerHwnd = owner.Open(nullptr, WS_POPUP | WS_VISIBLE);
    ASSERT_NE(ownerHwnd, nullptr);
    // Pending messages from opening are pumped before the notes are cleared, so they never show up
    // in a test's notes.
    testing_support::PumpPending();
    owner.notes.clear();
  }
  void TearDown() override {
    // The hook is global, so clearing it keeps one test's script from reaching the next test's
    // runs.
    platform::skin::SetModalRunHook(nullptr);
    if (IsWindow(ownerHwnd)) DestroyWindow(ownerHwnd);
  }
  // Each modal run, as it starts, gets the next step.
  void Script(std::vector<std::function<void(CWindowWnd&)>> steps) {
    // The steps and the counter live behind shared pointers because the hook outlives this call.
    // Runs past the last step do nothing, and nested runs take steps in the order they start.
    auto shared = std::make_shared<decltype(steps)>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    platform::skin::SetModalRunHook([shared, next](CWindowWnd& window) {
      if (*next < shared->size()) (*shared)[(*next)++](window);
    });
  }

  SkinWindow owner{LayoutPackage(kDialog)};
  HWND ownerHwnd = nullptr;
};

TEST_F(ModalRun, EndsWithTheCodeOfItsCloseAndEscapeClosesWithOne) {
  SkinWindow dialog(LayoutPackage(kDialog));
  dialog.onNotify = [&](TNotifyUI& msg) {
    // The code passed to Close, 3, is the value ShowModal returns.
    if (msg.sType == "click") dialog.Close(3);
  };
  ASSERT_NE(dialog.Open(ownerHwnd), nullptr);
  Script({[](CWindowWnd& w) { ClickAt(w.GetHWND(), kOk); }});
  EXPECT_EQ(dialog.ShowModal(), 3u);
  EXPECT_TRUE(IsWindowEnabled(ownerHwnd));

  SkinWindow escaped(LayoutPackage(kDialog));
  // Escape ends the run with 1 without any notification reaching the handler, and it clears the
  // window's handle.
  escaped.onNotify = [&](TNotifyUI& msg) { FAIL() << "no handler runs on Escape"; };
  ASSERT_NE(escaped.Open(ownerHwnd), nullptr);
  Script({[](CWindowWnd& w) { PressKey(w.GetHWND(), VK_ESCAPE); }});
  EXPECT_EQ(escaped.ShowModal(), 1u);
  EXPECT_EQ(escaped.GetHWND(), nullptr);
}

TEST_F(ModalRun, EnterIsLeftAloneAndACloseRequestEndsWithZero) {
  SkinWindow dialog(LayoutPackage(kDialog));
  ASSERT_NE(dialog.Open(ownerHwnd), nullptr);
  Script({[](CWindowWnd& w) {
    // Enter leaves the window open; the close request then ends the run with 0.
    PressKey(w.GetHWND(), VK_RETURN);
    EXPECT_TRUE(IsWindow(w.GetHWND()));
    platform::window::DeliverCloseRequest(w.GetHWND());
  }});
  EXPECT_EQ(dialog.ShowModal(), 0u);
}

TEST_F(ModalRun, TheOwnerGetsNoInputWhileOtherWindowsMessagesAndTimersFlow) {
  testing_support::WindowRecorder other;
  SkinWindow dialog(LayoutPackage(kDialog));
  ASSERT_NE(dialog.Open(ownerHwnd), nullptr);
  other.answer([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_TIMER) dialog.Close(5);
    return 0;
  });
  Script({[&](CWindowWnd&) {
    EXPECT_FALSE(IsWindowEnabled(ownerHwnd));
    // The owner is disabled, so this click must add no notes, which is checked after the run.
    ClickAt(ownerHwnd, kOk);
    PostMessage(other.hwnd(), WM_USER, 1, 2);
    SetTimer(other.hwnd(), 1, 100, nullptr);
    // Advancing the headless clock by the timer's 100 fires WM_TIMER during the run, and the
    // recorder's answer closes the dialog with 5. WM_USER, posted first, is seen first.
    platform::window::HeadlessBackend::Instance().advanceClock(100);
  }});
  EXPECT_EQ(dialog.ShowModal(), 5u);
  EXPECT_EQ(owner.notes, Notes{});
  ASSERT_EQ(other.seen().size(), 2u);
  EXPECT_EQ(other.seen()[0].message, WM_USER);
  EXPECT_EQ(other.seen()[1].message, WM_TIMER);
  EXPECT_TRUE(IsWindowEnabled(ownerHwnd));
  EXPECT_EQ(GetFocus(), ownerHwnd);
}

TEST_F(ModalRun, RunsNest) {
  SkinWindow outer(LayoutPackage(kDialog));
  ASSERT_NE(outer.Open(ownerHwnd), nullptr);
  UINT innerResult = 99;
  outer.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType != "click") return;
    SkinWindow inner(LayoutPackage(kDialog));
    inner.Open(outer.GetHWND());
    innerResult = inner.ShowModal();
    EXPECT_TRUE(IsWindowEnabled(outer.GetHWND()));
    outer.Close(7);
  };
  // The first step clicks ok in outer. Its handler opens inner and starts a second run, which
  // takes the second step. outer is disabled during that run, Escape ends inner with 1, and outer
  // then closes with 7.
  Script({[](CWindowWnd& w) { ClickAt(w.GetHWND(), kOk); },
          [&](CWindowWnd& w) {
            EXPECT_FALSE(IsWindowEnabled(outer.GetHWND()));
            PressKey(w.GetHWND(), VK_ESCAPE);
          }});
  EXPECT_EQ(outer.ShowModal(), 7u);
  EXPECT_EQ(innerResult, 1u);
}

TEST_F(ModalRun, ARunWhoseOwnerIsDestroyedEndsWithZero) {
  SkinWindow dialog(LayoutPackage(kDialog));
  ASSERT_NE(dialog.Open(ownerHwnd), nullptr);
  // Closing the owner from inside the run ends the run with 0, and the dialog's handle is cleared
  // along with the owner.
  Script({[&](CWindowWnd&) { PostMessage(ownerHwnd, WM_CLOSE, 0, 0); }});
  EXPECT_EQ(dialog.ShowModal(), 0u);
  EXPECT_FALSE(IsWindow(ownerHwnd));
  EXPECT_EQ(dialog.GetHWND(), nullptr);
}

TEST_F(ModalRun, AWindowThatCannotBeBuiltIsNeverCreatedAndItsRunEndsWithZero) {
  testing_support::SkinErrors errors;
  class Broken : public WindowImplBase {
   protected:
    const char* GetWindowClassName() const override { return "Broken"; }
    // The package for resource 999 holds no absent.xml, so Create fails.
    std::string GetSkinFile() override { return "absent.xml"; }
    UILIB_RESOURCETYPE GetResourceType() const override { return UILIB_ZIPRESOURCE; }
    int GetResourceID() const override { return 999; }
  } broken;
  bool hooked = false;
  platform::skin::SetModalRunHook([&](CWindowWnd&) { hooked = true; });
  EXPECT_EQ(broken.Create(ownerHwnd, "broken", WS_POPUP, 0), nullptr);
  EXPECT_EQ(broken.ShowModal(), 0u);
  // The hook never ran: ShowModal on a window that was never created returns 0 without starting a
  // run.
  EXPECT_FALSE(hooked);
  // Exactly one error line is logged, and it names the missing file.
  ASSERT_EQ(errors.lines().size(), 1u);
  EXPECT_NE(errors.lines()[0].find(testing_support::U8(u8"加载资源文件失败 [absent.xml]")),
            std::string::npos)
      << errors.lines()[0];
}

TEST_F(ModalRun, ASelfOwnedWindowDeletesItselfAfterItsLastMessage) {
  auto* window = new SkinWindow(LayoutPackage(kDialog));
  // With deleteOnFinal set, the object frees itself after its final message, so the test never
  // touches window after Close.
  window->deleteOnFinal = true;
  HWND hwnd = window->Open();
  ASSERT_NE(hwnd, nullptr);
  window->Close(1);
  testing_support::PumpPending();
  EXPECT_FALSE(IsWindow(hwnd));  // ASan reports the object if it stayed
}

}  // namespace
