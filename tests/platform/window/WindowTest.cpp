/*
 * Tests headless windows and what is stored on them. Creation and destruction reach the procedure,
 * and handles are not reused. Only the owning thread can destroy a window. User data and
 * properties, which are found without regard to case, go with the window. FindWindowA matches
 * class and title without case and returns the newest match.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/window/WinUser.h"
#include "tests/platform/window/WindowRecorder.h"

namespace {

using testing_support::WindowRecorder;

// Collects only WM_CREATE and WM_DESTROY from windows made with Lifecycle. The first test clears
// it.
std::vector<UINT> gLifecycle;

LRESULT Lifecycle(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_CREATE || message == WM_DESTROY) gLifecycle.push_back(message);
  return 0;
}

// Returning -1 from WM_CREATE makes creation fail, so CreateHeadlessWindow returns null.
LRESULT Refuse(HWND, UINT message, WPARAM, LPARAM) { return message == WM_CREATE ? -1 : 0; }

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

TEST(Window, CreationAndDestructionReachTheProcedureAndHandlesAreNeverReused) {
  gLifecycle.clear();
  HWND first = platform::window::CreateHeadlessWindow(Lifecycle, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(IsWindow(first));
  EXPECT_TRUE(DestroyWindow(first));
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(DestroyWindow(first));
  HWND second = platform::window::CreateHeadlessWindow(Lifecycle, nullptr);
  // A window made after a destroy still gets a different handle, so the stale handle does not name
  // the new window.
  EXPECT_NE(second, first);
  DestroyWindow(second);
  EXPECT_EQ(gLifecycle, (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_CREATE, WM_DESTROY}));

  EXPECT_EQ(platform::window::CreateHeadlessWindow(Refuse, nullptr), nullptr);
  EXPECT_EQ(platform::window::CreateHeadlessWindow(nullptr, nullptr), nullptr);
  EXPECT_FALSE(IsWindow(nullptr));
}

TEST(Window, OnlyTheOwningThreadDestroysAWindow) {
  WindowRecorder window;
  BOOL fromOther = TRUE;
  std::thread([&] { fromOther = DestroyWindow(window.hwnd()); }).join();
  EXPECT_FALSE(fromOther);
  EXPECT_TRUE(IsWindow(window.hwnd()));
}

TEST(Window, UserDataIsWhatCreationGaveUntilReplaced) {
  int value = 0;
  int other = 0;
  HWND hwnd = platform::window::CreateHeadlessWindow(Lifecycle, &value);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&value));
  EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&other)),
            reinterpret_cast<LONG_PTR>(&value));
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&other));
  DestroyWindow(hwnd);
  // After destruction, the stale handle reads back 0 rather than the old pointer.
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), 0);
}

TEST(Window, PropertiesAreFoundWithoutCaseAndGoWithTheWindow) {
  WindowRecorder window;
  HWND hwnd = window.hwnd();
  EXPECT_TRUE(SetPropA(hwnd, "1_Version_Path", AsHandle(9001)));
  EXPECT_EQ(GetPropA(hwnd, "1_version_path"), AsHandle(9001));
  EXPECT_TRUE(SetPropA(hwnd, "1_VERSION_PATH", AsHandle(9002)));
  EXPECT_EQ(GetPropA(hwnd, "1_Version_Path"), AsHandle(9002));
  // Names must match whole: a prefix does not find the property.
  EXPECT_EQ(GetPropA(hwnd, "1_Version_Pat"), nullptr);
  EXPECT_EQ(GetPropA(hwnd, nullptr), nullptr);
  EXPECT_EQ(RemovePropA(hwnd, "1_version_PATH"), AsHandle(9002));
  EXPECT_EQ(GetPropA(hwnd, "1_Version_Path"), nullptr);

  SetPropA(hwnd, "kept", AsHandle(1));
  window.destroy();
  EXPECT_EQ(GetPropA(hwnd, "kept"), nullptr);
  EXPECT_FALSE(SetPropA(hwnd, "kept", AsHandle(1)));
}

TEST(Window, FindWindowTakesTheNewestMatchOfClassAndTitle) {
  WindowRecorder older("PlaygateMain", "Morvane");
  WindowRecorder newer("PlaygateMain", "Other");
  WindowRecorder game("UnityWndClass", "Morvane");
  // Class matching ignores case, and of two windows with this class the newer wins. Adding a title
  // narrows the match to the older one, and a null class matches on title alone.
  EXPECT_EQ(FindWindowA("playgatemain", nullptr), newer.hwnd());
  EXPECT_EQ(FindWindowA("PlaygateMain", "morvane"), older.hwnd());
  EXPECT_EQ(FindWindowA(nullptr, "Morvane"), game.hwnd());
  EXPECT_EQ(FindWindowA("Nothing", nullptr), nullptr);
  game.destroy();
  EXPECT_EQ(FindWindowA("UnityWndClass", nullptr), nullptr);
}

}  // namespace
