/*
 * Checks DuiBaseDlg, the base window built from a layout in the process's skin package: TestDlg
 * overrides its handlers to record which of them each message reaches, and the fixture installs a
 * package with one working layout and one broken one. The tests cover the drag hit test, routing
 * of key, timer and mouse messages, the handled flag, the key policy for Escape, Return and
 * Alt+F4, centring arithmetic, and how layout failures are logged. Windows run on a headless
 * backend whose clock the timer test advances.
 */
#include "DuiKit/DuiBaseDlg.h"

#include <gtest/gtest.h>

#include "platform/skin/SkinPackage.h"
#include "platform/window/HeadlessBackend.h"
#include "platform/window/WindowInput.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/SkinFixture.h"

namespace {

using testing_support::ClickAt;
using testing_support::PumpPending;

// A 200×100 window over a container that takes no mouse: the button and the lower label take the
// mouse and the upper label does not, so only the button and the lower label count as client area
// in the hit test.
constexpr const char* kLayout = R"(<Window size="200,100"><Container mouse="false">
  <Button name="ButtonOk" float="true" pos="10,10,0,0" width="50" height="20"/>
  <Label name="LabelDecoration" float="true" pos="100,10,0,0" width="50" height="20" mouse="false"/>
  <Label name="LabelText" float="true" pos="100,50,0,0" width="50" height="20"/>
</Container></Window>)";

// The launcher's package for one test, as start-up hands it to the toolkit.
class ProcessPackage {
 public:
  // Installs the zip for the whole process and removes it on destruction, so a package never
  // outlives its test.
  explicit ProcessPackage(const std::vector<testing_support::ZipEntry>& entries) {
    const std::string zip = testing_support::MakeZip(entries);
    CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size()));
  }
  ~ProcessPackage() { CPaintManagerUI::SetResourceZip(nullptr, 0); }
};

// A launcher window that records which of its handlers each message reached.
class TestDlg : public DuiBaseDlg {
 public:
  // needs lists the controls OnCreate must find, or the window fails.
  explicit TestDlg(std::string layout = "test.xml", std::vector<const char*> needs = {})
      : layout_(std::move(layout)), needs_(std::move(needs)) {}

  std::vector<std::pair<std::string, UINT>> routed;
  std::vector<std::string> clicks;
  bool claim = false;  // handlers set the handled flag
  KeyPolicy policy;
  std::vector<PolicyKey> presses;  // what OnPolicyKey heard
  bool take = true;                // OnPolicyKey's answer

  void Notify(TNotifyUI& msg) override {
    if (msg.sType == "click") clicks.push_back(msg.pSender->GetName());
  }
  // Passes a message straight to the dispatcher and answers the handled flag it set.
  LRESULT Route(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    BOOL handled = FALSE;
    HandleCustomMessage(uMsg, wParam, lParam, handled);
    return handled;
  }
  // Shifts a client point by the window's origin into screen coordinates, as WM_NCHITTEST expects.
  LRESULT HitTest(POINT client) {
    RECT at;
    GetWindowRect(m_hWnd, &at);
    BOOL handled = TRUE;
    return OnNcHitTest(WM_NCHITTEST, 0, MAKELPARAM(at.left + client.x, at.top + client.y), handled);
  }

 protected:
  std::string GetSkinFile() override { return layout_; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (DuiBaseDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0) return -1;
    bool found = true;
    for (const char* name : needs_) {
      CControlUI* control = nullptr;
      // The lookup comes before && so every name is searched even after one fails.
      found = FindControl(control, name) && found;
    }
    return found ? 0 : -1;
  }
  LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) override {
    return Record("timer", uMsg, wParam, bHandled);
  }
  LRESULT OnKeyMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) override {
    return Record("key", uMsg, 0, bHandled);
  }
  KeyPolicy GetKeyPolicy() const override { return policy; }
  bool OnPolicyKey(PolicyKey key) override {
    presses.push_back(key);
    return take;
  }
  LRESULT OnMouseMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) override {
    return Record("mouse", uMsg, 0, bHandled);
  }

 private:
  LRESULT Record(const char* handler, UINT uMsg, WPARAM timer, BOOL& bHandled) {
    // For WM_TIMER the timer id is recorded in place of the message number.
    routed.emplace_back(handler, uMsg == WM_TIMER ? static_cast<UINT>(timer) : uMsg);
    // claim decides whether the toolkit still sees the message.
    bHandled = claim;
    return 0;
  }
  std::string layout_;
  std::vector<const char*> needs_;
};

class DuiBaseDlgTest : public ::testing::Test {
 protected:
  // Built per test, so each starts with the package installed; broken.xml is unclosed XML.
  ProcessPackage package{{{"test.xml", testing_support::Layout(kLayout)},
                          {"broken.xml", testing_support::Layout("<Window><Control>")}}};
  testing_support::CapturedLogs logs;
};

TEST_F(DuiBaseDlgTest, TheHitTestDragsFromEverySpotThatTakesNoMouse) {
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr, "test", WS_POPUP, 0), nullptr);
  // (20,15) lies on the button, (110,15) on the mouse-less label, (110,55) on the lower label and
  // (180,90) on the bare container.
  EXPECT_EQ(dlg.HitTest(POINT{20, 15}), HTCLIENT);
  EXPECT_EQ(dlg.HitTest(POINT{110, 15}), HTCAPTION);  // mouse="false"
  EXPECT_EQ(dlg.HitTest(POINT{110, 55}), HTCLIENT);
  EXPECT_EQ(dlg.HitTest(POINT{180, 90}), HTCAPTION);  // bare background
  RECT at;
  GetWindowRect(dlg.GetHWND(), &at);
  EXPECT_EQ(at.left, 0);  // the window starts at the screen's origin
  EXPECT_EQ(at.right, 200);
  EXPECT_STREQ(dlg.GetPaintManager().GetRoot()->GetClass(), "ContainerUI");
}

TEST_F(DuiBaseDlgTest, KeysTimersAndMouseMessagesReachTheirHandlers) {
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr, "test", WS_POPUP, 0), nullptr);
  // Only 256 to 265 reach the key handler, WM_TIMER reaches the timer handler with wParam 4 as its
  // id, and 512 to 526 reach the mouse handler; every other number from 250 to 530 reaches none.
  for (UINT message = 250; message <= 530; ++message) dlg.Route(message, 4, 0);
  std::vector<std::pair<std::string, UINT>> expected;
  for (UINT message = 256; message <= 265; ++message) expected.emplace_back("key", message);
  expected.emplace_back("timer", 4);
  for (UINT message = 512; message <= 526; ++message) expected.emplace_back("mouse", message);
  EXPECT_EQ(dlg.routed, expected);
}

TEST_F(DuiBaseDlgTest, AnUnclaimedMessageGoesOnToTheToolkitAndAClaimedOneStops) {
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr, "test", WS_POPUP | WS_VISIBLE, 0), nullptr);
  // An unclaimed press reaches Notify as a click on ButtonOk; once claimed, the second press stops
  // at the handler and the click count stays at one.
  ClickAt(dlg.GetHWND(), POINT{20, 15});
  EXPECT_EQ(dlg.clicks, std::vector<std::string>{"ButtonOk"});
  dlg.claim = true;
  ClickAt(dlg.GetHWND(), POINT{20, 15});
  EXPECT_EQ(dlg.clicks.size(), 1u);
}

TEST_F(DuiBaseDlgTest, WindowTimersCountFromOneAndReachOnTimer) {
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr, "test", WS_POPUP, 0), nullptr);
  SetTimer(dlg.GetHWND(), 1, 1000, nullptr);
  SetTimer(dlg.GetHWND(), 2, 3000, nullptr);
  // Advancing 3000 ms gives one dispatch per timer, in id order; the 1000 ms timer is not
  // delivered three times.
  platform::window::HeadlessBackend::Instance().advanceClock(3000);
  PumpPending();
  EXPECT_EQ(dlg.routed, (std::vector<std::pair<std::string, UINT>>{{"timer", 1}, {"timer", 2}}));
}

TEST_F(DuiBaseDlgTest, EscapeEndsTheRunWithOneWithoutTheClickHandler) {
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr, "test", WS_POPUP, 0), nullptr);
  // The hook runs inside the modal loop and presses Escape; it is cleared afterwards so later
  // modal runs are unaffected.
  platform::skin::SetModalRunHook(
      [](CWindowWnd& w) { testing_support::PressKey(w.GetHWND(), VK_ESCAPE); });
  EXPECT_EQ(dlg.ShowModal(), 1u);
  platform::skin::SetModalRunHook(nullptr);
  EXPECT_TRUE(dlg.clicks.empty());
}

TEST_F(DuiBaseDlgTest, TheKeyPolicyDecidesEachKeyOnceBeforeTheWindowsKeyHandler) {
  constexpr KeyAction kToolkit = KeyAction::kToolkit;
  constexpr KeyAction kSwallow = KeyAction::kSwallow;
  constexpr KeyAction kWindow = KeyAction::kWindow;
  // KeyPolicy gives the action for Escape, Return and Alt+F4 in that order, as the cases show; {}
  // is the default policy.
  const struct {
    const char* what;
    KeyPolicy policy;
    bool take;
    WPARAM key;
    bool alt;
    bool open;                                         // the window is still there after the press
    std::vector<PolicyKey> heard;                      // by OnPolicyKey, once per press
    std::vector<std::pair<std::string, UINT>> routed;  // to OnKeyMessage
  } cases[] = {
      {"swallowed Escape", {kSwallow, kToolkit, kToolkit}, true, VK_ESCAPE, false, true, {}, {}},
      {"the toolkit's Escape closes", {}, true, VK_ESCAPE, false, false, {}, {{"key", WM_KEYUP}}},
      {"Return taken by the window",
       {kToolkit, kWindow, kToolkit},
       true,
       VK_RETURN,
       false,
       true,
       {PolicyKey::kReturn},
       {{"key", WM_KEYUP}}},
      {"Return left to the window's key handler",
       {},
       true,
       VK_RETURN,
       false,
       true,
       {},
       {{"key", WM_KEYDOWN}, {"key", WM_KEYUP}}},
      {"Alt+F4 heard, then the default close",
       {kToolkit, kToolkit, kWindow},
       false,
       VK_F4,
       true,
       false,
       {PolicyKey::kAltF4},
       {{"key", WM_SYSKEYUP}}},
      {"swallowed Alt+F4",
       {kToolkit, kToolkit, kSwallow},
       true,
       VK_F4,
       true,
       true,
       {},
       {{"key", WM_SYSKEYUP}}},
  };
  // kSwallow stops a press before OnPolicyKey and OnKeyMessage, letting at most the key-up
  // through; kWindow asks OnPolicyKey once, and when it answers false, as in the first Alt+F4
  // case, the default close still follows.
  for (const auto& c : cases) {
    TestDlg dlg;
    dlg.policy = c.policy;
    dlg.take = c.take;
    ASSERT_NE(dlg.Create(nullptr, "test", WS_POPUP, 0), nullptr);
    const HWND hwnd = dlg.GetHWND();
    testing_support::PressKey(hwnd, c.key, c.alt);
    EXPECT_EQ(IsWindow(hwnd) != FALSE, c.open) << c.what;
    EXPECT_EQ(dlg.presses, c.heard) << c.what;
    EXPECT_EQ(dlg.routed, c.routed) << c.what;
    // A window the press did not close is destroyed before its dialog object goes.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
}

TEST_F(DuiBaseDlgTest, CentringTruncatesTheHalfDifferenceTowardZero) {
  const struct {
    int referenceWidth;
    int width;
    int x;
  } cases[] = {{100, 95, 102}, {100, 105, 98}, {300, 1075, -287}, {100, 100, 100}};
  for (const auto& c : cases) {
    TestDlg reference;
    TestDlg moved;
    reference.Create(nullptr, "r", WS_POPUP, 0);
    moved.Create(nullptr, "m", WS_POPUP, 0);
    SetWindowPos(reference.GetHWND(), nullptr, 100, 50, c.referenceWidth, 80, SWP_NOZORDER);
    SetWindowPos(moved.GetHWND(), nullptr, 7, 7, c.width, 75, SWP_NOZORDER);
    moved.CenterOnWindow(moved.GetHWND(), reference.GetHWND());
    RECT at;
    GetWindowRect(moved.GetHWND(), &at);
    EXPECT_EQ(at.left, c.x) << c.width;
    EXPECT_EQ(at.top, 52) << c.width;  // (80 - 75) / 2 = 2
    EXPECT_EQ(at.right - at.left, c.width);
  }
}

TEST_F(DuiBaseDlgTest, ALayoutThatCannotBeBuiltFailsTheWindowWithTheErrorLine) {
  const struct {
    const char* name;
    std::string layout;
    std::vector<const char*> needs;
    const char* line;
  } cases[] = {
      {"missing entry", "absent.xml", {}, "加载资源文件失败 [absent.xml]"},
      {"parse failure", "broken.xml", {}, "加载资源文件失败 [broken.xml]"},
      {"missing control",
       "test.xml",
       {"ButtonOk", "ButtonGone"},
       "加载资源文件失败 [test.xml] [ButtonGone]"},
  };
  for (const auto& c : cases) {
    logs.clear();
    TestDlg dlg(c.layout, c.needs);
    EXPECT_EQ(dlg.Create(nullptr, "test", WS_POPUP, 0), nullptr) << c.name;
    // A window that failed to create still answers ShowModal with 0.
    EXPECT_EQ(dlg.ShowModal(), 0u) << c.name;
    ASSERT_EQ(logs.errors().size(), 1u) << c.name;
    EXPECT_NE(logs.errors()[0].find(c.line), std::string::npos) << logs.errors()[0];
  }
  logs.clear();
  // With no package at all the error line says so.
  CPaintManagerUI::SetResourceZip(nullptr, 0);
  TestDlg noPackage;
  EXPECT_EQ(noPackage.Create(nullptr, "test", WS_POPUP, 0), nullptr);
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_NE(logs.errors()[0].find("加载资源文件失败 [test.xml]: no skin package"),
            std::string::npos);
}

// A plain TEST, so there is no fixture package: it installs its own.
TEST(DuiBaseDlg, TheWindowClassIsNamedAfterTheWindowsOwnClass) {
  ProcessPackage package{{{"test.xml", testing_support::Layout(kLayout)}}};
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr, "test", WS_POPUP, 0), nullptr);
  // The class name carries the namespace, so the bare type name finds no window.
  EXPECT_EQ(FindWindowA("TestDlg", nullptr), nullptr);  // in an anonymous namespace
  EXPECT_NE(FindWindowA("(anonymous namespace)::TestDlg", "test"), nullptr);
}

}  // namespace
