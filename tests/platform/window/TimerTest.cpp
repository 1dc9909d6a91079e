/*
 * Tests window timers on the headless backend, whose clock moves only when a test advances it, so
 * due times are exact. A timer fires once per period, and a late timer gives one message and
 * restarts its period when it is taken. Killing or resetting a timer drops its old due time.
 * Posted messages come before timers, and a timer procedure takes the timer's messages in place of
 * the window procedure. The last test runs a real-time backend, then passes nullptr to
 * SetWindowBackend.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/window/HeadlessBackend.h"
#include "platform/window/WinUser.h"
#include "tests/platform/window/WindowRecorder.h"

namespace {

using platform::window::HeadlessBackend;
using testing_support::WindowRecorder;

void Advance(uint64_t ms) { HeadlessBackend::Instance().advanceClock(ms); }

// The ids of the WM_TIMER messages that can be taken now, in order.
std::vector<WPARAM> TakeTimers() {
  // Drains the whole queue and dispatches every message, so the recorder and any timer procedure
  // still see them, but keeps only the WM_TIMER ids. Called again without moving the clock, it
  // returns nothing.
  std::vector<WPARAM> ids;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_TIMER) ids.push_back(msg.wParam);
    DispatchMessage(&msg);
  }
  return ids;
}

using Ids = std::vector<WPARAM>;

TEST(Timer, FiresOncePerPeriodOfTheVirtualClock) {
  WindowRecorder window;
  ASSERT_NE(SetTimer(window.hwnd(), 4, 1000, nullptr), 0u);
  Advance(999);
  EXPECT_EQ(TakeTimers(), Ids{});
  Advance(1);
  EXPECT_EQ(TakeTimers(), Ids{4});
  EXPECT_EQ(TakeTimers(), Ids{});
  Advance(1000);
  EXPECT_EQ(TakeTimers(), Ids{4});
  ASSERT_EQ(window.seen().size(), 2u);
  EXPECT_EQ(window.seen()[0].message, WM_TIMER);
  EXPECT_EQ(window.seen()[0].wParam, 4u);
}

TEST(Timer, ALongGapGivesOneMessageAndTheNextPeriodStartsWhenItIsTaken) {
  WindowRecorder window;
  SetTimer(window.hwnd(), 1, 1000, nullptr);
  // 10500 ms spans ten periods, yet one WM_TIMER is queued. The next is due 1000 ms after it was
  // taken, at 11500, not at 11000.
  Advance(10500);
  EXPECT_EQ(TakeTimers(), Ids{1});
  Advance(999);
  EXPECT_EQ(TakeTimers(), Ids{});
  Advance(1);
  EXPECT_EQ(TakeTimers(), Ids{1});
}

TEST(Timer, KilledOrRestartedTimersKeepNoOldDueTime) {
  WindowRecorder window;
  SetTimer(window.hwnd(), 1, 1000, nullptr);
  SetTimer(window.hwnd(), 2, 1000, nullptr);
  EXPECT_TRUE(KillTimer(window.hwnd(), 1));
  EXPECT_FALSE(KillTimer(window.hwnd(), 1));
  Advance(600);
  SetTimer(window.hwnd(), 2, 1000, nullptr);  // starts again from now
  Advance(600);
  EXPECT_EQ(TakeTimers(), Ids{});
  // Timer 2 was reset at 600, so it is due at 1600: nothing at 1200 and one message now. Timer 1
  // was killed and never fires.
  Advance(400);
  EXPECT_EQ(TakeTimers(), Ids{2});
}

TEST(Timer, PostedMessagesComeFirstAndTheEarliestDueTimerLeads) {
  WindowRecorder window;
  SetTimer(window.hwnd(), 1, 300, nullptr);
  SetTimer(window.hwnd(), 2, 200, nullptr);
  Advance(300);
  EXPECT_TRUE(PostMessage(window.hwnd(), WM_USER, 9, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  // At 300 both timers are due. Timer 2, due at 200, comes before timer 1, due at 300.
  EXPECT_EQ(TakeTimers(), (Ids{2, 1}));
}

TEST(Timer, ADestroyedWindowsTimersGoWithIt) {
  WindowRecorder window;
  SetTimer(window.hwnd(), 1, 100, nullptr);
  HWND stale = window.hwnd();
  window.destroy();
  Advance(100);
  EXPECT_EQ(TakeTimers(), Ids{});
  EXPECT_EQ(SetTimer(stale, 1, 100, nullptr), 0u);
}

TEST(Timer, OnlyTheOwningThreadSetsTimers) {
  WindowRecorder window;
  UINT_PTR fromOther = 1;
  std::thread([&] { fromOther = SetTimer(window.hwnd(), 1, 100, nullptr); }).join();
  EXPECT_EQ(fromOther, 0u);
}

TEST(Timer, AWaitingLoopWakesWhenTheClockReachesItsTimer) {
  WindowRecorder window;
  SetTimer(window.hwnd(), 5, 1000, nullptr);
  // GetMessage blocks on this thread until the other thread moves the clock to the due time.
  std::thread clock([] { Advance(1000); });
  MSG msg;
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  clock.join();
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 5u);
}

int gTimerProcCalls = 0;
void CountTimer(HWND, UINT, UINT_PTR, DWORD) { ++gTimerProcCalls; }

TEST(Timer, ATimerProcedureIsCalledOnlyForItsOwnTimer) {
  WindowRecorder window;
  gTimerProcCalls = 0;
  SetTimer(window.hwnd(), 3, 100, CountTimer);
  Advance(100);
  EXPECT_EQ(TakeTimers(), Ids{3});
  EXPECT_EQ(gTimerProcCalls, 1);
  EXPECT_TRUE(window.seen().empty());

  // A posted look-alike reaches the window procedure; its lParam is never run as code.
  EXPECT_TRUE(PostMessage(window.hwnd(), WM_TIMER, 3, 0x1234));
  EXPECT_EQ(TakeTimers(), Ids{3});
  EXPECT_EQ(gTimerProcCalls, 1);
  ASSERT_EQ(window.seen().size(), 1u);
  EXPECT_EQ(window.seen()[0].lParam, 0x1234);
}

}  // namespace

namespace {

// A program without a display: a waiting loop takes its timer when the real clock reaches it,
// with nobody moving a clock.
TEST(Timer, WithoutADisplayAProgramsTimersRunOnTheRealClock) {
  platform::window::SetWindowBackend(&platform::window::RealTimeHeadlessBackend::Instance());
  {
    WindowRecorder window;
    SetTimer(window.hwnd(), 6, 20, nullptr);
    MSG msg;
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 6u);
  }
  platform::window::SetWindowBackend(nullptr);
}

}  // namespace
