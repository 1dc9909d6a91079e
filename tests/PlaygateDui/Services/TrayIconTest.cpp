/*
 * Tests the tray icon against a headless window. The fixture clears the recorded tray calls and
 * makes a window whose procedure answers nothing; each case then reads back the tray calls in the
 * order they were made. The cases check the add, re-add, balloon and delete sequence and the icon
 * bytes, that an icon never added is refused, and that the balloon becomes a desktop notice or is
 * dropped when there is no session bus.
 */
#include "PlaygateDui/PlaygateResources.h"
#include "PlaygateDui/Services/TrayIcon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/threads/WindowMessages.h"
#include "platform/os/process/Resource.h"
#include "platform/os/text/CodePage.h"
#include "platform/window/WindowManager.h"
#include "tests/support/NotificationService.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using platform::window::TrayCall;

// Reads the program's own window icon resource (module nullptr) as raw bytes, for comparison with
// the iconPng the add call recorded. It gives an empty string when the resource is missing, which
// is why the test first checks that iconPng is not empty.
std::string IconResource() {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(playgate_resources::kWindowIconId),
                              playgate_resources::kWindowIconType);
  if (found == nullptr) return std::string();
  return std::string(static_cast<const char*>(LockResource(LoadResource(nullptr, found))),
                     SizeofResource(nullptr, found));
}

// Answers 0 to every message, so the headless window does nothing on its own while a case runs.
LRESULT Quiet(HWND, UINT, WPARAM, LPARAM) { return 0; }

class TrayIconTest : public ::testing::Test {
 protected:
  TrayIconTest() {
    // Cleared before and after each case, so the indices read from Calls() count only this case's
    // calls.
    platform::window::ClearHeadlessTrayCalls();
    main_ = platform::window::CreateHeadlessWindow(&Quiet, nullptr);
  }
  ~TrayIconTest() override {
    DestroyWindow(main_);
    platform::window::ClearHeadlessTrayCalls();
  }
  static std::vector<TrayCall> Calls() { return platform::window::HeadlessTrayCalls(); }

  HWND main_ = nullptr;
};

// The icon the main window adds (again after the tray comes back), changes for the balloon
// and removes at its close.
TEST_F(TrayIconTest, AddedWithTheLaunchersIconAndTipThenBalloonAndRemoval) {
  TrayIcon tray(main_);
  EXPECT_FALSE(tray.IsShown());
  tray.AddTrayIcon();
  EXPECT_TRUE(tray.IsShown());
  // The repeated add stands for the tray coming back, and it is recorded as a second NIM_ADD
  // rather than a NIM_MODIFY.
  tray.AddTrayIcon();  // "TaskbarCreated"
  tray.ShowTrayBalloon();
  tray.RemoveTrayIcon();
  EXPECT_FALSE(tray.IsShown());

  const std::vector<TrayCall> calls = Calls();
  // Four calls in all: add, re-add, the balloon's modify and the delete. The IsShown checks record
  // nothing.
  ASSERT_EQ(calls.size(), 4u);
  const std::vector<DWORD> messages = {calls[0].message, calls[1].message, calls[2].message,
                                       calls[3].message};
  EXPECT_EQ(messages, (std::vector<DWORD>{NIM_ADD, NIM_ADD, NIM_MODIFY, NIM_DELETE}));
  const TrayCall& add = calls[0];
  EXPECT_EQ(add.owner, main_);
  EXPECT_EQ(add.id, 128u);
  EXPECT_EQ(add.flags, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO);
  EXPECT_EQ(add.callbackMessage, WM_TRAY_ICON);
  EXPECT_EQ(add.tip, "Morvane启动器");
  EXPECT_FALSE(add.iconPng.empty());
  EXPECT_EQ(add.iconPng, IconResource());
  EXPECT_EQ(add.info, "");
  const TrayCall& balloon = calls[2];
  EXPECT_EQ(balloon.infoTitle, "版本检测");
  EXPECT_EQ(balloon.info, "发现新版本是否更新");
  EXPECT_EQ(balloon.timeout, 5000u);
  EXPECT_EQ(balloon.infoFlags, NIIF_INFO);
}

TEST_F(TrayIconTest, AnIconNeverAddedCannotBeChangedOrRemoved) {
  // With no add for id 7, modify and delete both fail; an add with no owner window fails too.
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof(data);
  data.hWnd = main_;
  data.uID = 7;
  EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &data));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &data));
  data.hWnd = nullptr;
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
}

// The balloon is a desktop notice of five seconds; adding the icon again repeats no notice.
TEST_F(TrayIconTest, TheBalloonIsADesktopNotice) {
  testing_support::NotificationService service;
  ASSERT_TRUE(service.ready());
  TrayIcon tray(main_);
  tray.AddTrayIcon();
  tray.ShowTrayBalloon();
  // Two notices are awaited, one for each ShowTrayBalloon, so the re-add between them adds no
  // notice of its own.
  tray.AddTrayIcon();
  tray.ShowTrayBalloon();
  const auto notices = service.WaitForNotices(2);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].appName, platform::AnsiToUtf8("Morvane启动器"));
  EXPECT_EQ(notices[0].title, platform::AnsiToUtf8("版本检测"));
  EXPECT_EQ(notices[0].text, platform::AnsiToUtf8("发现新版本是否更新"));
  EXPECT_EQ(notices[0].timeoutMs, 5000);
  tray.RemoveTrayIcon();
}

// Without a session bus the balloon is dropped, quietly.
TEST_F(TrayIconTest, WithoutABusTheBalloonIsDropped) {
  testing_support::TempDir runtime;
  testing_support::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  testing_support::ScopedEnv noRuntime("XDG_RUNTIME_DIR", runtime.path().c_str());
  TrayIcon tray(main_);
  tray.AddTrayIcon();
  tray.ShowTrayBalloon();
  // The add and the balloon's modify are still recorded; only the notice is dropped, as the direct
  // send returning false shows.
  EXPECT_EQ(Calls().size(), 2u);
  EXPECT_FALSE(platform::window::SendDesktopNotification("a", "b", "c", 5000));
  tray.RemoveTrayIcon();
}

}  // namespace
