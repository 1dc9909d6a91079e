/*
 * Tests the global log front end. Log and LogError answer false until a normal or error log is
 * installed, and SetLog and SetErrorLog take the log out of the holder they are passed.
 * CloseAllLogs in TearDown makes each test start with no logs. LogPtr holders share one count
 * block from SmallBlockPool, and the last holder deletes the log, while CloseLog deletes it at
 * once and leaves every holder invalid.
 */
#include "Tabrix/core/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Tabrix/core/PoolAllocator.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing_support::CapturedLogs;
using testing_support::CaptureLog;

// Counts its lines and its own destruction.
class CountingLog : public SaveTableLog {
 public:
  explicit CountingLog(std::atomic<int>* deleted) : deleted_(deleted) {}
  ~CountingLog() override { ++*deleted_; }
  // Ignores the format and arguments and only counts, so the threads below can log without
  // producing output.
  bool logVa(va_list, const char*) override {
    ++lines;
    return true;
  }
  std::atomic<int> lines{0};

 private:
  std::atomic<int>* deleted_;
};

class LogFrontEnd : public ::testing::Test {
 protected:
  void TearDown() override { CloseAllLogs(); }
};

TEST_F(LogFrontEnd, LinesBeforeInstallationAreDropped) {
  EXPECT_FALSE(Log(1, "dropped %d", 1));
  EXPECT_FALSE(LogError("dropped %d", 2));
}

TEST_F(LogFrontEnd, InstalledLogsReceiveTheirLines) {
  CapturedLogs logs;
  EXPECT_TRUE(Log(0, "normal %d", 7));
  EXPECT_TRUE(LogError("error %s", "x"));
  EXPECT_EQ(logs.normal(), std::vector<std::string>{"normal 7"});
  EXPECT_EQ(logs.errors(), std::vector<std::string>{"error x"});
}

TEST_F(LogFrontEnd, SetLogReleasesTheArgumentHolder) {
  std::atomic<int> deleted{0};
  LogPtr holder(new CountingLog(&deleted));
  SetLog(holder);
  // SetLog leaves the argument holder empty; CloseAllLogs then deletes the log once, and later
  // lines are dropped.
  EXPECT_FALSE(holder.valid());
  EXPECT_TRUE(NormalLogHolder().valid());
  CloseAllLogs();
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(Log(0, "after close"));
}

TEST_F(LogFrontEnd, CloseLogOnASharedLogDeletesItAtOnce) {
  void* probe = SmallBlockPool().alloc();  // the next count block handed out
  SmallBlockPool().free(probe);

  std::atomic<int> deleted{0};
  auto* holderA = new LogPtr(new CountingLog(&deleted));
  LogPtr holderB(*holderA);
  CloseLog(*holderA);
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(holderA->valid());
  EXPECT_FALSE(holderB.valid());
  EXPECT_EQ(holderB.get(), nullptr);

  delete holderA;
  holderB.release();  // the last holder frees the count block
  void* next = SmallBlockPool().alloc();
  // The same address comes back only once the block is free again: CloseLog deleted the log at
  // once, but the count block lived until holderB, the last holder, let go.
  EXPECT_EQ(next, probe);
  SmallBlockPool().free(next);
}

TEST_F(LogFrontEnd, LastHolderDeletesTheLogOnce) {
  std::atomic<int> deleted{0};
  {
    LogPtr a(new CountingLog(&deleted));
    LogPtr b;
    b = a;
    b = a;  // same block and log: nothing changes
    // After a lets go, b still holds the log, which is deleted only when b leaves the scope.
    a.release();
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(b.valid());
  }
  EXPECT_EQ(deleted, 1);
}

TEST_F(LogFrontEnd, FailureLinesHaveTheLibraryLayout) {
  CapturedLogs logs;
  ErrorLine("Tabrix/DataStream", 58, "DataStream::readData",
            "DataStream::readData len more then [%d]", 536870912);
  WarnLine("Tabrix/DataStream", 73, "DataStream::readStringArray", "Read data fail");
  ASSERT_EQ(logs.errors().size(), 1u);
  // Errors go to the error log with an "X:" line and warnings to the normal log with "WARN:", each
  // after a header of module, number and function that ends in CR LF.
  EXPECT_EQ(logs.errors()[0],
            "ERROR [Tabrix/DataStream]>[58], [DataStream::readData]\r\n"
            "   X: DataStream::readData len more then [536870912]");
  ASSERT_EQ(logs.normal().size(), 1u);
  EXPECT_EQ(logs.normal()[0],
            "WARN [Tabrix/DataStream]>[73], [DataStream::readStringArray]\r\n"
            "   WARN: Read data fail");
}

TEST_F(LogFrontEnd, ClosingWhileOtherThreadsLogIsSafe) {
  std::atomic<int> deleted{0};
  LogPtr error(new CountingLog(&deleted));
  SetErrorLog(error);
  LogPtr normal(new CountingLog(&deleted));
  SetLog(normal);

  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&stop] {
      while (!stop.load()) {
        Log(1, "line %d", 1);
        LogError("line %d", 2);
      }
    });
  }
  std::this_thread::yield();
  // Four writers log without pause while both logs are closed; each log is deleted exactly once,
  // and LogError after the close answers false.
  CloseAllLogs();
  EXPECT_EQ(deleted, 2);
  EXPECT_FALSE(LogError("after close"));
  stop = true;
  for (auto& w : writers) w.join();
}

}  // namespace
