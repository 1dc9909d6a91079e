/*
 * Exercises the platform's Win32-style thread layer, its critical section, its usable-processor
 * count and its clock. Several cases start a thread in WaitAtGate, which loops on a shared Gate
 * until the test opens it. They judge whether that thread is running by the Gate's tick count
 * rather than by fixed sleeps. Advances and Companion give that judgement a bound: a suspended
 * thread's frozen count is compared against a companion thread's progress. Clock cases set a fixed
 * time and clear it again, so later cases read the real clock.
 */
#include "platform/os/threads/Thread.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/os/threads/Clock.h"
#include "platform/os/threads/CriticalSection.h"
#include "tests/support/SkipUnderTsan.h"

namespace {

// Every wait for a thread has a bound, so a hang fails the case instead of the whole run.
constexpr DWORD kBoundMs = 10000;

// Shared between a test and its thread: open releases the loop, seen_id receives the thread's own
// id, and ticks grows once per loop pass so a test can tell a running thread from a stopped one.
struct Gate {
  std::atomic<bool> open{false};
  std::atomic<unsigned> seen_id{0};
  std::atomic<long> ticks{0};  // passes of the waiting loop
};

// Stores its id before looping so the test can compare it with the id BeginThreadEx reported; it
// returns 7 only after the gate opens, which the exit-code checks rely on.
unsigned WaitAtGate(void* p) {
  auto* gate = static_cast<Gate*>(p);
  gate->seen_id = GetCurrentThreadId();
  while (!gate->open.load()) {
    ++gate->ticks;
    Sleep(1);
  }
  return 7;
}

TEST(Thread, RunsAtOnceAndIsJoinedWithATimeOut) {
  Gate gate;
  unsigned id = 0;
  HANDLE h = BeginThreadEx(WaitAtGate, &gate, &id);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(id, 0u);
  // The gate is still closed, so a 20 ms wait must time out and the exit code must read
  // STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(h, 20), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  gate.open = true;
  EXPECT_EQ(WaitForSingleObject(h, kBoundMs), WAIT_OBJECT_0);
  // Checked only after the join, so the thread's store of its id has certainly happened.
  EXPECT_EQ(gate.seen_id.load(), id);
  ASSERT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(h));
}

// The thread shares the gate, so it may still read it after the test has returned.
unsigned WaitAtSharedGate(void* p) {
  // Takes ownership of the heap-allocated shared_ptr the test passed in, so the gate stays alive
  // until this function returns, however early the test ends.
  std::unique_ptr<std::shared_ptr<Gate>> held(static_cast<std::shared_ptr<Gate>*>(p));
  Gate& gate = **held;
  gate.seen_id = GetCurrentThreadId();
  while (!gate.open.load()) Sleep(1);
  // This loop does not count ticks, so -1 can only mean the loop ended; the test polls for that
  // value.
  gate.ticks = -1;  // the loop has ended
  return 0;
}

TEST(Thread, HandleMayBeClosedBeforeTheThreadEnds) {
  auto gate = std::make_shared<Gate>();
  // The new shared_ptr is freed by the thread, and the id out-parameter is not wanted here.
  HANDLE h = BeginThreadEx(WaitAtSharedGate, new std::shared_ptr<Gate>(gate), nullptr);
  ASSERT_NE(h, nullptr);
  CloseHandle(h);
  gate->open = true;  // the thread still holds its own reference
  // At most kBoundMs one-millisecond sleeps, ending early once the thread has written -1.
  for (DWORD waited = 0; gate->ticks.load() != -1 && waited < kBoundMs; ++waited) Sleep(1);
  EXPECT_EQ(gate->ticks.load(), -1);
  EXPECT_NE(gate->seen_id.load(), 0u);
}

TEST(Thread, RefusedStartsGiveNullHandlesOnlyAsOftenAsAsked) {
  // Only one start is made to fail: the first call below returns null, and the second must succeed
  // because the count is used up.
  platform::FailNextThreadStarts(1);
  Gate gate;
  // Opened beforehand so the thread that does start returns at once and the wait below ends.
  gate.open = true;
  EXPECT_EQ(BeginThreadEx(WaitAtGate, &gate, nullptr), nullptr);
  HANDLE h = BeginThreadEx(WaitAtGate, &gate, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, kBoundMs), WAIT_OBJECT_0);
  CloseHandle(h);
}

// A process narrowed to one processor (taskset, a container's CPU set) counts one.
TEST(Thread, UsableProcessorsFollowTheAffinity) {
  cpu_set_t all;
  // Pid 0 asks for the calling thread's mask; the platform count must equal the number of
  // processors in it.
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(platform::UsableProcessorCount(), CPU_COUNT(&all));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(platform::UsableProcessorCount(), 1);
  // Restores the full mask so later cases run on the same processors as before.
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
}

TEST(Thread, WaitOnNullHandleFails) { EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED); }

TEST(CriticalSection, OwnerMayEnterAgain) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // The owner's TryEnter succeeds, so entries nest, and each entry needs its own Leave before
  // Delete.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

TEST(Clock, FixedTimeIsNowUntilCleared) {
  platform::SetFixedTime(1625475907);
  EXPECT_EQ(platform::TimeNow(), 1625475907);
  platform::ClearFixedTime();
  EXPECT_GT(platform::TimeNow(), 1625475907);
}

TEST(Clock, SignalSafeLocalTimeAgreesWithTheLibrary) {
  // Each time is also set as the fixed time, because SignalSafeLocalTime takes no time argument
  // and must read the same instant that LocalTime is given.
  const long long times[] = {0, 951782400 /* 2000-02-29 */, 1625475907, 4102444799};
  for (long long t : times) {
    platform::SetFixedTime(t);
    std::tm expected{}, actual{};
    ASSERT_TRUE(platform::LocalTime(t, &expected));
    platform::SignalSafeLocalTime(&actual);
    EXPECT_EQ(actual.tm_year, expected.tm_year) << t;
    EXPECT_EQ(actual.tm_mon, expected.tm_mon) << t;
    EXPECT_EQ(actual.tm_mday, expected.tm_mday) << t;
    EXPECT_EQ(actual.tm_hour, expected.tm_hour) << t;
    EXPECT_EQ(actual.tm_min, expected.tm_min) << t;
    EXPECT_EQ(actual.tm_sec, expected.tm_sec) << t;
  }
  // Cleared so that later cases read the real clock.
  platform::ClearFixedTime();
}

// Waits until the waiting loop has moved on by a few passes, or gives up at the bound.
bool Advances(const Gate& gate, long passes = 3) {
  // Sleeps 1 ms per loop until ticks has grown by passes or kBoundMs loops have passed; the last
  // check tells a real advance from a time-out. For example, start 5 and passes 3 return true once
  // ticks reaches 8.
  long start = gate.ticks.load();
  for (DWORD i = 0; i < kBoundMs && gate.ticks.load() < start + passes; ++i) Sleep(1);
  return gate.ticks.load() >= start + passes;
}

// A second thread in the same loop: while it makes some passes, a suspended one makes none.
// Its progress, not a fixed time, is the measure of "a while".
class Companion {
 public:
  // Starts its own thread on its own gate; if that start fails, h_ is null and MakesSomePasses
  // returns false.
  Companion() : h_(BeginThreadEx(WaitAtGate, &gate_, nullptr)) {}
  // Opens the gate and waits, with a bound, before closing the handle, so the thread stops using
  // gate_ before gate_ is destroyed.
  ~Companion() {
    gate_.open = true;
    WaitForSingleObject(h_, kBoundMs);
    CloseHandle(h_);
  }
  bool MakesSomePasses() { return h_ != nullptr && Advances(gate_, 20); }

 private:
  Gate gate_;
  HANDLE h_;
};

TEST(Thread, TerminateEndsAThreadAtItsNextWaitWithTheGivenCode) {
  Gate gate;
  HANDLE h = BeginThreadEx(WaitAtGate, &gate, nullptr);
  // Waits until the thread is surely in its loop before terminating it.
  ASSERT_TRUE(Advances(gate));
  EXPECT_TRUE(TerminateThread(h, 10));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 10u);
  EXPECT_TRUE(TerminateThread(h, 11));  // already ended
  CloseHandle(h);
}

TEST(Thread, SuspendCountsAreUndoneOneResumeAtATime) {
  SKIP_SUSPEND_UNDER_TSAN();
  Gate gate;
  HANDLE h = BeginThreadEx(WaitAtGate, &gate, nullptr);
  ASSERT_TRUE(Advances(gate));

  // Made after the target thread is running; its passes measure elapsed time while the target is
  // suspended.
  Companion companion;
  // SuspendThread returns once the thread has stopped.
  EXPECT_EQ(SuspendThread(h), 0u);
  // SuspendThread returns the count before the increment, here 0 and then 1, so the count is now
  // 2.
  EXPECT_EQ(SuspendThread(h), 1u);
  long frozen = gate.ticks.load();
  ASSERT_TRUE(companion.MakesSomePasses());
  EXPECT_EQ(gate.ticks.load(), frozen);

  // ResumeThread also returns the count before the decrement: 2 becomes 1, so the thread stays
  // stopped and its ticks stay frozen.
  EXPECT_EQ(ResumeThread(h), 2u);
  ASSERT_TRUE(companion.MakesSomePasses());
  EXPECT_EQ(gate.ticks.load(), frozen);
  // 1 becomes 0, so the thread runs again, which Advances confirms.
  EXPECT_EQ(ResumeThread(h), 1u);
  EXPECT_TRUE(Advances(gate));
  // A resume on a thread that is already running returns 0.
  EXPECT_EQ(ResumeThread(h), 0u);

  gate.open = true;
  WaitForSingleObject(h, kBoundMs);
  // Once the thread has ended, SuspendThread returns kThreadCallFailed, and so do both calls on a
  // null handle.
  EXPECT_EQ(SuspendThread(h), kThreadCallFailed);
  CloseHandle(h);
  EXPECT_EQ(SuspendThread(nullptr), kThreadCallFailed);
  EXPECT_EQ(ResumeThread(nullptr), kThreadCallFailed);
}

TEST(Thread, RepeatedSuspendAndResumeNeverLosesTheThread) {
  SKIP_SUSPEND_UNDER_TSAN();
  Gate gate;
  HANDLE h = BeginThreadEx(WaitAtGate, &gate, nullptr);
  for (int i = 0; i < 200; ++i) {
    // Every round must find the count at 0 and leave it at 0, so no suspension builds up; Advances
    // then shows the thread still runs.
    ASSERT_EQ(SuspendThread(h), 0u);
    ASSERT_EQ(ResumeThread(h), 1u);
  }
  EXPECT_TRUE(Advances(gate));
  gate.open = true;
  EXPECT_EQ(WaitForSingleObject(h, kBoundMs), WAIT_OBJECT_0);
  CloseHandle(h);
}

TEST(Thread, TerminateReachesASuspendedThread) {
  SKIP_SUSPEND_UNDER_TSAN();
  Gate gate;
  HANDLE h = BeginThreadEx(WaitAtGate, &gate, nullptr);
  ASSERT_TRUE(Advances(gate));
  ASSERT_EQ(SuspendThread(h), 0u);
  // Termination works on a suspended thread, and the handle is closed without any resume.
  EXPECT_TRUE(TerminateThread(h, 10));
  CloseHandle(h);
}

}  // namespace
