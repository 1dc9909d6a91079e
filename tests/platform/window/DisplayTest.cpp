/*
 * Runs the window layer's monitor calls against a monitor list that tests can replace. SetMonitors
 * swaps in a list and ResetMonitors brings back the default of one 1920x1080 primary monitor at
 * the origin. Handles come only from EnumDisplayMonitors and are checked by GetMonitorInfoA.
 * GetSystemMetrics reports the primary's size. Each test reads the default or installs its own
 * list through MonitorsScope.
 */
#include "platform/window/Display.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace win = platform::window;

// Ties a replaced monitor list to a scope, so the default comes back even when an assertion
// returns early and later tests start from it.
class MonitorsScope {
 public:
  explicit MonitorsScope(std::vector<win::Monitor> monitors) {
    win::SetMonitors(std::move(monitors));
  }
  ~MonitorsScope() { win::ResetMonitors(); }
};

// The LPARAM carries the address of Enumerate's vector, and returning TRUE lets the enumeration go
// on to the next monitor.
BOOL Collect(HMONITOR monitor, HDC, LPRECT rect, LPARAM data) {
  reinterpret_cast<std::vector<std::pair<HMONITOR, RECT>>*>(data)->push_back({monitor, *rect});
  return TRUE;
}

std::vector<std::pair<HMONITOR, RECT>> Enumerate() {
  std::vector<std::pair<HMONITOR, RECT>> seen;
  EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)));
  return seen;
}

TEST(Display, DefaultIsOnePrimaryFullHdMonitorAtTheOrigin) {
  auto seen = Enumerate();
  ASSERT_EQ(seen.size(), 1u);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoA(seen[0].first, &info));
  EXPECT_EQ(info.rcMonitor.left, 0);
  EXPECT_EQ(info.rcMonitor.right, 1920);
  EXPECT_EQ(info.rcMonitor.bottom, 1080);
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
}

TEST(Display, MonitorsAreEnumeratedInOrderAndMetricsFollowThePrimary) {
  // Each entry is the monitor rectangle, the work rectangle, then the primary flag, as the checks
  // below read them: the left monitor is not primary, and the primary's work area ends at 1400.
  MonitorsScope scope({{{-1280, 0, 0, 1024}, {-1280, 0, 0, 984}, false},
                       {{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true}});
  auto seen = Enumerate();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second.left, -1280);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoA(seen[1].first, &info));
  EXPECT_EQ(info.rcWork.bottom, 1400);
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 2560);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1440);
  EXPECT_EQ(GetSystemMetrics(42), 0);
}

TEST(Display, StaleHandlesAndBadArgumentsAreRefused) {
  // This handle comes from the default list, so it no longer names a monitor once the scope has
  // replaced that list.
  HMONITOR old = Enumerate()[0].first;
  MonitorsScope scope({{{0, 0, 800, 600}, {0, 0, 800, 600}, false}});
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  EXPECT_FALSE(GetMonitorInfoA(old, &info));
  EXPECT_FALSE(GetMonitorInfoA(nullptr, &info));
  HMONITOR now = Enumerate()[0].first;
  EXPECT_FALSE(GetMonitorInfoA(now, nullptr));
  // A cbSize smaller than MONITORINFO is refused, even for a live handle.
  info.cbSize = 4;
  EXPECT_FALSE(GetMonitorInfoA(now, &info));
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoA(now, &info));
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);  // the only one becomes the primary
  RECT clip{0, 0, 1, 1};
  // Both a clip rectangle and a missing callback make the call fail before any monitor is
  // reported.
  EXPECT_FALSE(EnumDisplayMonitors(nullptr, &clip, Collect, 0));
  EXPECT_FALSE(EnumDisplayMonitors(nullptr, nullptr, nullptr, 0));
}

TEST(Display, EnumerationStopsWhenTheCallbackSaysSo) {
  MonitorsScope scope(
      {{{0, 0, 10, 10}, {0, 0, 10, 10}, true}, {{10, 0, 20, 10}, {10, 0, 20, 10}, false}});
  int calls = 0;
  auto once = [](HMONITOR, HDC, LPRECT, LPARAM data) -> BOOL {
    ++*reinterpret_cast<int*>(data);
    return FALSE;
  };
  // The call still answers TRUE after the callback stops it, and the count of 1 shows that the
  // second monitor was never reported.
  EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr, once, reinterpret_cast<LPARAM>(&calls)));
  EXPECT_EQ(calls, 1);
}

}  // namespace
