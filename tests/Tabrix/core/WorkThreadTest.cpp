/*
 * Tests WorkThread starting, closing, forced ends, suspending and resuming, and the event helpers
 * it builds on, through two subclasses. EventWorker waits on an auto-reset event that its wake
 * signals, and it leaves its loop once it sees the closing flag. StubbornWorker ignores the flag
 * and loops until release is set, waiting in one of three styles. Both pass kShortClose to
 * setCloseTimeout so forced ends come quickly, and both call Close in their destructor before
 * closing their event handle. Error lines are compared word for word through CapturedLogs.
 */
#include "Tabrix/core/WorkThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "Tabrix/core/Assertx.h"
#include "platform/os/process/Module.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/Eventually.h"
#include "tests/support/FixedClock.h"
#include "tests/support/SkipUnderTsan.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CapturedLogs;
using testing_support::Eventually;

// The bound both workers pass to setCloseTimeout, kept short so forced ends happen within the
// test.
constexpr DWORD kShortClose = 50;

// The exact line Close writes when it has to force the thread; only the thread id varies.
std::string CloseTimeoutLine(unsigned id) {
  return "ERROR [Tabrix/WorkThread]>[57], [WorkThread::Close]\r\n   X: [Defaul]正常关闭线程失败>[" +
         std::to_string(id) + "] (关闭超时6秒), 当前强制关闭";
}

// A well-behaved worker: waits for its wake event and counts passes until it sees the flag,
// and counts the runs that ended.
class EventWorker : public WorkThread {
 public:
  EventWorker() : event_(CreateEventHandle(false, false)) { setCloseTimeout(kShortClose); }
  ~EventWorker() override {
    Close();
    CloseHandle(event_);
  }
  // Each pass waits on the event with a bound of 10000, so without a wake the flag is only seen
  // once that wait ends.
  void run() override {
    while (!isClosing()) {
      WaitEvent(event_, 10000);
      ++passes;
    }
    // Counted after the loop, so a test can tell that run returned and not just that the flag was
    // set.
    ++ended_runs;
  }
  void wake() override { SignalEvent(event_); }

  std::atomic<int> passes{0};
  std::atomic<int> ended_runs{0};

 private:
  HANDLE event_;
};

// Ignores the closing flag; how it waits decides how a forced end can reach it.
class StubbornWorker : public WorkThread {
 public:
  enum class Wait { Sleep, Event, Spin };
  // A manual-reset event that nothing here signals, so the Event style blocks until the thread is
  // forced to end.
  explicit StubbornWorker(Wait wait) : wait_(wait), event_(CreateEventHandle(true, false)) {
    setCloseTimeout(kShortClose);
  }
  ~StubbornWorker() override {
    // release is set before Close so that a thread the forced end could not stop, such as the Spin
    // style, can leave its loop and be joined.
    release = true;
    Close();
    CloseHandle(event_);
  }
  void run() override {
    started = true;
    while (!release.load()) {
      ++ticks;
      if (wait_ == Wait::Sleep) Sleep(1);
      if (wait_ == Wait::Event) WaitEvent(event_, INFINITE);
    }
  }
  void waitUntilStarted() const {
    // Waits until run has begun, so Close meets a running loop and not a thread that has not
    // started yet.
    ASSERT_TRUE(Eventually([this] { return started.load(); }));
  }

  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::atomic<long> ticks{0};

 private:
  Wait wait_;
  HANDLE event_;
};

TEST(WorkThread, CloseOfANeverStartedObjectOnlySetsTheFlag) {
  CapturedLogs logs;
  EventWorker worker;
  worker.Close();
  // Close on an object with no thread sets the flag and reports it stopped, with no error line.
  EXPECT_TRUE(worker.isClosing());
  EXPECT_TRUE(worker.isStopped());
  EXPECT_TRUE(logs.errors().empty());
}

TEST(WorkThread, CloseWakesTheWorkerAndJoinsIt) {
  CapturedLogs logs;
  EventWorker worker;
  ASSERT_NE(worker.Start(), nullptr);
  EXPECT_FALSE(worker.isStopped());
  EXPECT_FALSE(worker.isClosing());
  worker.Close();
  EXPECT_TRUE(worker.isStopped());
  EXPECT_EQ(worker.ended_runs.load(), 1);
  EXPECT_TRUE(logs.errors().empty());
}

TEST(WorkThread, StartOnARunningObjectClosesTheOldThreadFirst) {
  CapturedLogs logs;
  EventWorker worker;
  ASSERT_NE(worker.Start(), nullptr);
  unsigned first = worker.threadId();
  ASSERT_NE(worker.Start(), nullptr);
  EXPECT_EQ(worker.ended_runs.load(), 1);  // the old thread saw the flag and ended
  EXPECT_NE(worker.threadId(), first);
  EXPECT_FALSE(worker.isClosing());
  worker.wake();
  EXPECT_TRUE(Eventually([&] { return worker.passes.load() > 0; }));  // the new thread runs
  EXPECT_TRUE(logs.errors().empty());
}

TEST(WorkThread, AWorkerThatIgnoresTheFlagIsEndedAfterTheBoundWithOneErrorLine) {
  // Spin is left out here: only the Sleep and Event styles are ended by the forced end within the
  // bound.
  for (StubbornWorker::Wait wait : {StubbornWorker::Wait::Sleep, StubbornWorker::Wait::Event}) {
    CapturedLogs logs;
    StubbornWorker worker(wait);
    ASSERT_NE(worker.Start(), nullptr);
    worker.waitUntilStarted();
    worker.Close();
    EXPECT_TRUE(worker.isStopped());
    // Exactly one line, the timeout with this thread's id; the forced end succeeded, so no second
    // line follows.
    EXPECT_EQ(logs.errors(), std::vector<std::string>{CloseTimeoutLine(worker.threadId())});
  }
}

TEST(WorkThread, AWorkerThatCannotBeEndedKeepsItsObjectUntilItReturns) {
  CapturedLogs logs;
  // Made on the heap and deleted only at the end, because its thread keeps running and still reads
  // the object after Close returns.
  auto* worker = new StubbornWorker(StubbornWorker::Wait::Spin);
  ASSERT_NE(worker->Start(), nullptr);
  worker->waitUntilStarted();
  worker->Close();
  EXPECT_FALSE(worker->isStopped());
  EXPECT_EQ(worker->Start(), nullptr);  // never two threads on one object
  std::vector<std::string> errors = logs.errors();
  // At least two lines, the timeout and then the failed forced end; more may follow.
  ASSERT_GE(errors.size(), 2u);
  EXPECT_EQ(errors[0], CloseTimeoutLine(worker->threadId()));
  EXPECT_EQ(errors[1],
            "ERROR [Tabrix/WorkThread]>[70], [WorkThread::Terminate]\r\n   X: [Defaul]"
            "强制关闭线程失败>[" +
                std::to_string(worker->threadId()) + "], 线程仍在运行");
  delete worker;  // lets the thread go and waits for it
}

TEST(WorkThread, ResumeUndoesEverySuspension) {
  SKIP_SUSPEND_UNDER_TSAN();
  CapturedLogs logs;
  StubbornWorker worker(StubbornWorker::Wait::Sleep);
  ASSERT_NE(worker.Start(), nullptr);
  worker.waitUntilStarted();
  // Suspend returns the previous suspend count, 0 and then 1; a single Resume must then undo both.
  EXPECT_EQ(worker.Suspend(), 0u);
  EXPECT_EQ(worker.Suspend(), 1u);
  long frozen = worker.ticks.load();
  // A second worker in the same loop measures "a while": the suspended one makes no pass.
  StubbornWorker companion(StubbornWorker::Wait::Sleep);
  ASSERT_NE(companion.Start(), nullptr);
  companion.waitUntilStarted();
  const long companionStart = companion.ticks.load();
  // The companion's 20 passes each sleep at least once, giving the suspended worker time to tick
  // if it were running.
  ASSERT_TRUE(Eventually([&] { return companion.ticks.load() >= companionStart + 20; }));
  EXPECT_EQ(worker.ticks.load(), frozen);
  EXPECT_TRUE(worker.Resume());
  EXPECT_TRUE(Eventually([&] { return worker.ticks.load() >= frozen + 3; }));
  EXPECT_TRUE(logs.errors().empty());
}

TEST(WorkThread, ResumeWithoutAThreadFailsWithAnErrorLine) {
  CapturedLogs logs;
  EventWorker worker;
  // With no thread, Suspend returns kThreadCallFailed and Resume fails; only Resume writes an
  // error line.
  EXPECT_EQ(worker.Suspend(), kThreadCallFailed);
  EXPECT_FALSE(worker.Resume());
  EXPECT_EQ(logs.errors(),
            std::vector<std::string>{
                "ERROR [Tabrix/WorkThread]>[84], [WorkThread::Resume]\r\n   X: 线程恢复失败"});
}

TEST(WorkThreadEvent, AnswersZeroOnSignalOneOnTimeOutMinusOneOnFailure) {
  HANDLE event = CreateEventHandle(false, false);
  // WaitEvent returns 1 on timeout, 0 when signalled and -1 on failure.
  EXPECT_EQ(WaitEvent(event, 0), 1);
  EXPECT_EQ(SignalEvent(event), 0);
  EXPECT_EQ(WaitEvent(event, 0), 0);
  EXPECT_EQ(WaitEvent(event, 0), 1);  // auto reset
  CloseHandle(event);

  // Created signalled with manual reset, so two waits in a row both succeed.
  HANDLE manual = CreateEventHandle(true, true);
  EXPECT_EQ(WaitEvent(manual, 0), 0);
  EXPECT_EQ(WaitEvent(manual, 0), 0);
  CloseHandle(manual);

  // A null handle makes WaitEvent return -1 and SignalEvent return a non-zero value, unlike its 0
  // on success.
  EXPECT_EQ(WaitEvent(nullptr, 0), -1);
  EXPECT_NE(SignalEvent(nullptr), 0);
}

class FaultingWorker : public WorkThread {
 public:
  // The assertion inside run is expected to end the process and write a dump, which the death test
  // looks for.
  void run() override { AssertRaise("Tabrix/Test", 1, "FaultingWorker::run", "0", "fault"); }
};

TEST(WorkThreadDeathTest, AFaultInRunWritesTheDump) {
  testing_support::TempDir dir;
  testing_support::ScopedWorkingDir cwd(dir.path());
  testing_support::FixedClock clock(2021, 7, 5, 9, 5, 7);
  // The dump goes into a Dump folder under the working directory, which the test creates first.
  std::filesystem::create_directory(dir.file("Dump"));
  EXPECT_DEATH(
      {
        FaultingWorker worker;
        worker.Start();
        Sleep(10000);
      },
      "");
  // The dump name joins the module name with the fixed clock's time, with single digits padded by
  // spaces: 2021-7-5 9:05:07 gives "2021- 7- 5  9- 5- 7".
  EXPECT_TRUE(std::filesystem::exists(
      dir.file("Dump/" + platform::ModuleFileName() + "_dump_2021- 7- 5  9- 5- 7.dmp")));
}

}  // namespace
