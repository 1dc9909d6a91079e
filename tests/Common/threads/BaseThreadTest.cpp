/*
 * Checks the thread registry: StartThread registers a BaseThread job under the next id and runs
 * it, and StopThread, PauseThread, ResumeThread, NotifyThread and FindThread reach it by that id.
 * Jobs coordinate with the test through Signal events, so a test can hold a job before its
 * CheckPause call, set flags, then release it and read what CheckPause answered. Every wait is
 * bounded by kBoundMs, so a job that never arrives fails the test instead of hanging it.
 */
#include "Common/threads/BaseThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Common/threads/WindowMessages.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/threads/EngineSleep.h"
#include "platform/os/threads/Event.h"
#include "platform/os/threads/Thread.h"
#include "tests/support/CaptureLog.h"

namespace {

constexpr DWORD kBoundMs = 10000;  // generous bound for a job to reach a point

// Opens once; waited on by the test or the job.
class Signal {
 public:
  // Manual reset, initially closed: once set it stays set, so a wait that begins after set() still
  // returns at once.
  Signal() : event_(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
  ~Signal() { CloseHandle(event_); }
  void set() { SetEvent(event_); }
  // Answers false on timeout.
  bool wait() { return WaitForSingleObject(event_, kBoundMs) == WAIT_OBJECT_0; }

 private:
  HANDLE event_;
};

// Returns at once.
class QuickJob : public BaseThread {
 public:
  void Run() override { done.set(); }
  Signal done;
};

// Waits for the test to open the gate, then checks its flags once, as a job between steps.
class SteppedJob : public BaseThread {
 public:
  void Run() override {
    // Holding here lets the test pause or stop the job before it reaches CheckPause.
    gate.wait();
    stopped = CheckPause();
    done.set();
  }
  Signal gate;
  Signal done;
  // Atomic because the job's thread writes it and the test's thread reads it.
  std::atomic<bool> stopped{false};
};

class NotifiedJob : public QuickJob {
 public:
  void Notify(const char* name, int value) override {
    // A null name is kept as "(null)" so a test can see the call arrived.
    last_name = name != nullptr ? name : "(null)";
    last_value = value;
  }
  std::string last_name;
  int last_value = 0;
};

// Reports every step to its window as a heap text, as the updaters do, until stopped.
class ReportingJob : public BaseThread {
 public:
  void Run() override {
    while (!CheckPause()) {
      // Whoever takes the message owns the AString: CountReports deletes it, and FreeText does for
      // messages never delivered.
      PostMessage(owner, WM_UPDATESTART_REPORT, 1, reinterpret_cast<LPARAM>(new AString("step")));
      platform::EngineSleep(100);
    }
    done.set();
  }
  HWND owner = nullptr;
  Signal done;
};

// Registered as the deleter for report messages left undelivered once the window is gone.
void FreeText(WPARAM, LPARAM lParam) { delete reinterpret_cast<AString*>(lParam); }

LRESULT CountReports(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_UPDATESTART_REPORT) return 0;
  delete reinterpret_cast<AString*>(lParam);
  // The counter is the pointer handed to CreateHeadlessWindow, read back from the window's user
  // data.
  ++*reinterpret_cast<int*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  return 0;
}

class BaseThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitThreadRegistry();
    // Restored in TearDown so the divisor does not outlive the test.
    platform::SetEngineSleepDivisor(100);
  }
  void TearDown() override { platform::SetEngineSleepDivisor(1); }
};

// Started jobs belong to the registry for the rest of the process: they are never deleted.
template <class Job>
Job* Started(int64_t* id) {
  auto* job = new Job;
  *id = StartThread(job);
  return job;
}

TEST_F(BaseThreadTest, IdsFollowStartOrderAcrossJobClassesAndNullJobsTakeNone) {
  int64_t first = 0, second = 0, third = 0;
  QuickJob* a = Started<QuickJob>(&first);
  // A null job answers 0 and takes no id: the next start still gets first + 1.
  EXPECT_EQ(StartThread(nullptr), 0);
  SteppedJob* b = Started<SteppedJob>(&second);
  NotifiedJob* c = Started<NotifiedJob>(&third);

  // Id 0 is the failure answer, so real ids start at 1.
  EXPECT_GE(first, 1);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(third, first + 2);
  EXPECT_EQ(a->GetId(), first);
  EXPECT_EQ(b->GetId(), second);
  EXPECT_EQ(FindThread(third), c);
  EXPECT_TRUE(c->IsStarted());
  EXPECT_FALSE(c->IsStopped());
  EXPECT_FALSE(c->IsPaused());
  // Released and waited on so no job is still running when the test ends.
  b->gate.set();
  EXPECT_TRUE(b->done.wait());
  EXPECT_TRUE(c->done.wait());
}

TEST_F(BaseThreadTest, IdZeroAndUnknownIdsTouchNoJob) {
  int64_t id = 0;
  SteppedJob* job = Started<SteppedJob>(&id);
  // 0, an id never given out and a negative one each reach no job.
  for (int64_t other : {int64_t{0}, id + 1000, int64_t{-1}}) {
    StopThread(other);
    PauseThread(other);
    ResumeThread(other);
    NotifyThread(other, "speedLimitSize", 5);
    EXPECT_EQ(FindThread(other), nullptr);
  }
  EXPECT_FALSE(job->IsStopped());
  EXPECT_FALSE(job->IsPaused());
  job->gate.set();
  EXPECT_TRUE(job->done.wait());
  EXPECT_FALSE(job->stopped.load());
}

TEST_F(BaseThreadTest, StopEndsThePauseWaitWithTrue) {
  int64_t id = 0;
  SteppedJob* job = Started<SteppedJob>(&id);
  // Paused before the gate opens, so CheckPause waits; StopThread ends the wait, or if it comes
  // first CheckPause sees the stop flag, and either way the answer is true.
  PauseThread(id);
  job->gate.set();  // the job now sits in its pause wait
  StopThread(id);
  ASSERT_TRUE(job->done.wait());
  EXPECT_TRUE(job->stopped.load());
  EXPECT_TRUE(job->IsPaused());  // stop does not clear the pause
}

TEST_F(BaseThreadTest, ResumeEndsThePauseWaitWithFalse) {
  int64_t id = 0;
  SteppedJob* job = Started<SteppedJob>(&id);
  PauseThread(id);
  job->gate.set();
  // Whether it lands before or during the wait, the job leaves CheckPause with false.
  ResumeThread(id);
  ASSERT_TRUE(job->done.wait());
  EXPECT_FALSE(job->stopped.load());
}

TEST_F(BaseThreadTest, ResumeOfARunningJobChangesNothing) {
  int64_t id = 0;
  SteppedJob* job = Started<SteppedJob>(&id);
  ResumeThread(id);
  EXPECT_FALSE(job->IsPaused());
  EXPECT_FALSE(job->IsStopped());
  job->gate.set();
  ASSERT_TRUE(job->done.wait());
  EXPECT_FALSE(job->stopped.load());
}

TEST_F(BaseThreadTest, CheckPauseAnswersTheStopFlagWithoutWaitingWhenNotPaused) {
  SteppedJob job;  // never started: flags only
  EXPECT_FALSE(job.CheckPause());
  job.Stop();
  EXPECT_TRUE(job.CheckPause());
  // Pausing a stopped job does not make CheckPause wait: the stop flag answers true at once.
  job.Pause();
  EXPECT_TRUE(job.CheckPause());
}

TEST_F(BaseThreadTest, AFinishedJobOnlyHasItsFlagsSet) {
  int64_t id = 0;
  NotifiedJob* job = Started<NotifiedJob>(&id);
  ASSERT_TRUE(job->done.wait());
  // After Run has returned the job stays registered: pause, resume and stop still set its flags,
  // and NotifyThread reaches Notify before returning, as the immediate checks show.
  PauseThread(id);
  EXPECT_TRUE(job->IsPaused());
  ResumeThread(id);
  EXPECT_FALSE(job->IsPaused());
  StopThread(id);
  EXPECT_TRUE(job->IsStopped());
  NotifyThread(id, "speedLimitSize", 300);
  EXPECT_EQ(job->last_name, "speedLimitSize");
  EXPECT_EQ(job->last_value, 300);
  NotifyThread(id, nullptr, -1);
  EXPECT_EQ(job->last_name, "(null)");
  EXPECT_EQ(job->GetId(), id);
}

TEST_F(BaseThreadTest, AJobWhoseThreadCannotStartIsNotRegistered) {
  testing_support::CapturedLogs logs;
  QuickJob refused;
  // Makes the next thread start fail.
  platform::FailNextThreadStarts(1);
  EXPECT_EQ(StartThread(&refused), 0);
  EXPECT_FALSE(refused.IsStarted());
  EXPECT_EQ(refused.GetId(), 0);
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_NE(logs.errors()[0].find("StartThread"), std::string::npos);

  int64_t next = 0;
  QuickJob* later = Started<QuickJob>(&next);
  // The refused start still used up an id, one below the next; that id finds no job and the
  // refused job's flags stay clear.
  StopThread(next - 1);  // the id the refused start took
  EXPECT_EQ(FindThread(next - 1), nullptr);
  EXPECT_FALSE(refused.IsStopped());
  EXPECT_TRUE(later->done.wait());
}

// The window closes while its job still reports: nothing the job posted is lost or leaked.
TEST_F(BaseThreadTest, AJobReportsToItsWindowUntilStoppedAndOutlivesIt) {
  // Frees the text of report messages still queued when the window goes; removed at the end so no
  // other test inherits it.
  platform::window::SetParamDeleter(WM_UPDATESTART_REPORT, FreeText);
  int reports = 0;
  HWND window = platform::window::CreateHeadlessWindow(CountReports, &reports);
  auto* job = new ReportingJob;
  job->owner = window;
  int64_t id = StartThread(job);
  ASSERT_NE(id, 0);
  EXPECT_TRUE(platform::window::PumpMessages([&] { return reports >= 3; },
                                             std::chrono::milliseconds(kBoundMs)));
  // The window goes first while the job still posts, then the job is stopped.
  DestroyWindow(window);
  StopThread(id);
  EXPECT_TRUE(job->done.wait());
  platform::window::SetParamDeleter(WM_UPDATESTART_REPORT, nullptr);
}

}  // namespace
