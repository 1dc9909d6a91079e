/*
 * Checks that a signal poster turns each SIGTERM or SIGINT raised in the process into one message
 * posted to a headless window. The message carries the signal number, or a code the poster was
 * given. Only one poster is active at a time, and the earlier SIGTERM handler is back once the
 * poster is gone. The window procedure counts the messages in globals that the pumping loop polls.
 */
#include "platform/window/TerminationSignal.h"

#include <signal.h>

#include <chrono>

#include <gtest/gtest.h>

#include "platform/window/WinUser.h"

namespace {

constexpr UINT kClose = WM_USER + 7;
int g_closes = 0;
WPARAM g_signal = 0;

LRESULT CountCloses(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == kClose) {
    ++g_closes;
    g_signal = wParam;
  }
  return 0;
}

TEST(TerminationSignalPoster, EachSignalPostsOneMessageAndTheOldHandlersComeBack) {
  g_closes = 0;
  HWND hwnd = platform::window::CreateHeadlessWindow(&CountCloses, nullptr);
  ASSERT_NE(hwnd, nullptr);
  // Read before any poster exists, so the check after the block shows that the poster's end put
  // back exactly this handler.
  struct sigaction before = {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    platform::window::TerminationSignalPoster poster(hwnd, kClose);
    ASSERT_TRUE(poster.active());
    platform::window::TerminationSignalPoster second(hwnd, kClose);
    EXPECT_FALSE(second.active()) << "one poster at a time";
    for (int signal : {SIGTERM, SIGINT}) {
      // The count keeps growing across both signals, so each round waits for one more than it has
      // seen: 1 after SIGTERM, then 2 after SIGINT.
      const int expected = g_closes + 1;
      ASSERT_EQ(::raise(signal), 0);
      EXPECT_TRUE(platform::window::PumpMessages([&] { return g_closes == expected; },
                                                 std::chrono::seconds(30)));
      EXPECT_EQ(g_signal, static_cast<WPARAM>(signal));
    }
  }
  struct sigaction after = {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  {
    // A window that asks for a code of its own gets it, whichever signal came.
    platform::window::TerminationSignalPoster poster(hwnd, kClose, 1);
    ASSERT_TRUE(poster.active());
    const int expected = g_closes + 1;
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(platform::window::PumpMessages([&] { return g_closes == expected; },
                                               std::chrono::seconds(30)));
    EXPECT_EQ(g_signal, 1u);
  }
  DestroyWindow(hwnd);
}

}  // namespace
