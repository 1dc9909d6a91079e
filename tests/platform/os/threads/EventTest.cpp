/*
 * Checks the event calls. An auto-reset event is consumed by one successful wait, while a
 * manual-reset one stays signalled until ResetEvent. Events can be created signalled, named events
 * are refused, a wait returns when another thread signals, and event calls fail on thread or null
 * handles.
 */
#include "platform/os/threads/Event.h"

#include <gtest/gtest.h>

#include "platform/os/threads/Thread.h"

namespace {

struct EventCase {
  const char* name;
  BOOL manual_reset;
  DWORD second_wait;  // after one successful wait
};

TEST(Event, AutoResetIsConsumedByOneWaitManualResetStaysUntilReset) {
  const EventCase cases[] = {
      {"auto reset", FALSE, WAIT_TIMEOUT},
      {"manual reset", TRUE, WAIT_OBJECT_0},
  };
  for (const EventCase& c : cases) {
    HANDLE event = CreateEvent(nullptr, c.manual_reset, FALSE, nullptr);
    ASSERT_NE(event, nullptr) << c.name;
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << c.name;
    EXPECT_TRUE(SetEvent(event)) << c.name;
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << c.name;
    EXPECT_EQ(WaitForSingleObject(event, 0), c.second_wait) << c.name;
    EXPECT_TRUE(ResetEvent(event)) << c.name;
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << c.name;
    CloseHandle(event);
  }
}

TEST(Event, CreatedSignalledWhenAskedAndOnlyUnnamed) {
  HANDLE event = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
  // Creating a named event returns null instead of an unnamed event.
  EXPECT_EQ(CreateEvent(nullptr, FALSE, FALSE, "Global\\name"), nullptr);
}

// Thread body for the wake test. The delay makes it likely the main thread is already waiting,
// though an auto-reset event signalled earlier would still satisfy the wait.
unsigned SignalLater(void* event) {
  Sleep(20);
  SetEvent(static_cast<HANDLE>(event));
  return 0;
}

TEST(Event, WaiterWakesWhenAnotherThreadSignals) {
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE thread = BeginThreadEx(SignalLater, event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  // Joins the signalling thread before the event is closed, so its SetEvent never runs on a closed
  // handle.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(event);
}

TEST(Event, CallsOnAThreadHandleFail) {
  HANDLE thread = BeginThreadEx([](void*) -> unsigned { return 0; }, nullptr, nullptr);
  EXPECT_FALSE(SetEvent(thread));
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_FALSE(ResetEvent(nullptr));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

}  // namespace
