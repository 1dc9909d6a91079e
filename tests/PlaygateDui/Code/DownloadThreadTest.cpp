#include "PlaygateDui/Code/DownloadThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "Tabrix/core/MD5.h"
#include "platform/os/threads/EngineSleep.h"
#include "tests/PlaygateDui/Code/EngineTestSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

namespace {

using engine_test::ReadAll;

using testing_support::LocalHttpServer;
using testing_support::TempDir;

std::string Md5Of(const std::string& bytes) {
  return MD5(bytes.data(), bytes.size()).toString().c_str();
}

// One-shot flag a test waits on, with a bound.
class Signal {
 public:
  void Set() {
    std::lock_guard<std::mutex> lock(mMutex);
    mSet = true;
    mChanged.notify_all();
  }
  bool WaitFor(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, bound, [this] { return mSet; });
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mSet = false;
};

// A worker that tells when it waits paused and when its run has ended. With lostCancel its
// Pause sets only the flag, as when the client's cancel was reset by the start of its next
// request. Started workers live on in the registry, so the signals are shared.
class ObservedWorker : public DownloadThread {
 public:
  ObservedWorker(int64_t generation, bool lostCancel)
      : DownloadThread(generation), mLostCancel(lostCancel) {}

  void Run() override {
    DownloadThread::Run();
    mEnded->Set();
  }
  bool CheckPause() override {
    if (IsPaused() && !IsStopped()) mPaused->Set();
    return DownloadThread::CheckPause();
  }
  void Pause() override {
    if (mLostCancel) BaseThread::Pause();
    else DownloadThread::Pause();
  }

  std::shared_ptr<Signal> mEnded = std::make_shared<Signal>();
  std::shared_ptr<Signal> mPaused = std::make_shared<Signal>();

 private:
  const bool mLostCancel;
};

class DownloadThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_test::StartEngine());
    ASSERT_TRUE(server.Start());
  }
  void TearDown() override {
    for (int64_t id : workers) StopThread(id);
    server.Stop();
    engine_test::StopEngine();
  }

  std::unique_ptr<DownloadTask> Task(const std::string& name, const std::string& md5, uint64_t size,
                                     int64_t gen = -1) {
    auto task = std::make_unique<DownloadTask>();
    task->Path = name;
    task->Version = "1.0";
    task->Md5 = md5;
    task->Size = size;
    task->url = server.Url("/" + name);
    task->localPath = dir.file(name + "._down_");
    task->generation = gen >= 0 ? gen : generation;
    return task;
  }

  int64_t Start(DownloadThread* worker = nullptr) {
    const int64_t id = StartThread(worker != nullptr ? worker : new DownloadThread(generation));
    workers.push_back(id);
    return id;
  }

  // Results of this test's generation until one of the type arrives (null at the bound, once
  // the stack is empty; a bound of 0 looks only at what is there).
  std::unique_ptr<DownloadResult> WaitFor(int type, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      std::unique_ptr<DownloadResult> result = PopDownloadResult();
      if (!result) {
        if (std::chrono::steady_clock::now() >= end) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      if (result->generation != generation) continue;
      seen.push_back(result->type);
      if (result->type == DownloadProgress) progress.push_back(result->downloaded);
      if (result->type == type) return result;
    }
  }

  int Count(int type) const { return static_cast<int>(std::count(seen.begin(), seen.end(), type)); }

  LocalHttpServer server;
  TempDir dir;
  int64_t generation = NewDownloadGeneration();
  std::vector<int64_t> workers;
  std::vector<int> seen;
  std::vector<int64_t> progress;
};

TEST_F(DownloadThreadTest, FetchesTasksIntoTheirTemporaryFilesWithOrWithoutMd5) {
  const std::string a = testing_support::PseudorandomBytes(100000);
  const std::string b = "no check for this one";
  server.ServeBytes("/a.bin", a);
  server.ServeBytes("/b.txt", b);
  PushDownloadTask(Task("a.bin", Md5Of(a), a.size()));
  PushDownloadTask(Task("b.txt", "", b.size()));
  const int64_t id = Start();
  auto first = WaitFor(DownloadDone);
  auto second = WaitFor(DownloadDone);
  ASSERT_TRUE(first && second);
  // Results come back from a stack too: their order says nothing of the fetch order.
  if (first->Path != "b.txt") std::swap(first, second);
  EXPECT_EQ(first->Path, "b.txt");
  EXPECT_EQ(second->Path, "a.bin");
  EXPECT_EQ(first->workerId, id);
  EXPECT_EQ(second->workerId, id);
  EXPECT_EQ(first->downloaded, static_cast<int64_t>(b.size()));
  EXPECT_EQ(second->downloaded, static_cast<int64_t>(a.size()));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/b.txt");  // last pushed, first taken
  EXPECT_EQ(ReadAll(dir.file("a.bin._down_")), a);
  EXPECT_EQ(ReadAll(dir.file("b.txt._down_")), b);
}

TEST_F(DownloadThreadTest, Md5MismatchIsReportedWithTheServerAddressAndTheTaskStays) {
  server.ServeBytes("/c.bin", "corrupt");
  PushDownloadTask(Task("c.bin", Md5Of("expected"), 7));
  Start();
  auto failed = WaitFor(DownloadFailed);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->errorText, "file check md5 fail, Ip=127.0.0.1");
  EXPECT_EQ(failed->errorCode, -1);
  EXPECT_EQ(failed->Path, "c.bin");
}

TEST_F(DownloadThreadTest, TasksOfAnEarlierCallAreDroppedUnfetched) {
  server.ServeBytes("/old.bin", "old");
  server.ServeBytes("/new.bin", "new");
  PushDownloadTask(Task("new.bin", "", 3));
  PushDownloadTask(Task("old.bin", "", 3, generation - 1));
  Start();
  ASSERT_TRUE(WaitFor(DownloadDone));
  EXPECT_EQ(server.RequestCount("/old.bin"), 0);
}

TEST_F(DownloadThreadTest, ProgressNeverExceedsTheListedSize) {
  server.ServeBytes("/big.bin", testing_support::PseudorandomBytes(60000));
  server.SetSlow("/big.bin", 25000);
  PushDownloadTask(Task("big.bin", "", 1000));
  Start();
  ASSERT_TRUE(WaitFor(DownloadDone));
  ASSERT_FALSE(progress.empty());
  for (int64_t bytes : progress) EXPECT_LE(bytes, 1000);
}

struct PauseCase {
  const char* name;
  bool lostCancel;
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class DownloadThreadPause : public DownloadThreadTest,
                            public ::testing::WithParamInterface<PauseCase> {};

// A pause (even one whose cancel the client lost) aborts the transfer unreported; after the
// resume the file is fetched again from its first byte.
TEST_P(DownloadThreadPause, AbortsUnreportedAndRestartsFromTheFirstByte) {
  const std::string bytes = testing_support::PseudorandomBytes(80000);
  server.ServeBytes("/slow.bin", bytes);
  server.SetSlow("/slow.bin", 20000);
  PushDownloadTask(Task("slow.bin", Md5Of(bytes), bytes.size()));
  auto* worker = new ObservedWorker(generation, GetParam().lostCancel);
  const std::shared_ptr<Signal> paused = worker->mPaused;
  const int64_t id = Start(worker);
  ASSERT_TRUE(server.WaitForBytesSent(10000, 120000));
  PauseThread(id);
  // Once the worker waits paused, its transfer is over and no request can follow before the
  // resume; the body was cut short.
  ASSERT_TRUE(paused->WaitFor(std::chrono::seconds(10)));
  EXPECT_LT(server.BytesSent(), bytes.size());
  EXPECT_EQ(server.RequestCount("/slow.bin"), 1);
  ResumeThread(id);
  server.SetSlow("/slow.bin", 0);
  ASSERT_TRUE(WaitFor(DownloadDone));
  EXPECT_EQ(Count(DownloadFailed), 0);
  EXPECT_EQ(server.RequestCount("/slow.bin"), 2);
  EXPECT_EQ(ReadAll(dir.file("slow.bin._down_")), bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadThreadPause,
                         ::testing::Values(PauseCase{"Pause", false},
                                           PauseCase{"PauseWhoseCancelWasLost", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadThreadTest, StopDuringATransferPutsTheTaskBackUnreported) {
  server.ServeBytes("/stop.bin", testing_support::PseudorandomBytes(80000));
  server.SetSlow("/stop.bin", 20000);
  PushDownloadTask(Task("stop.bin", "", 80000));
  auto* worker = new ObservedWorker(generation, false);
  const std::shared_ptr<Signal> ended = worker->mEnded;
  const int64_t id = Start(worker);
  ASSERT_TRUE(server.WaitForBytesSent(10000, 120000));
  StopThread(id);
  // Everything the worker reports is on the stacks once its run has ended.
  ASSERT_TRUE(ended->WaitFor(std::chrono::seconds(10)));
  std::unique_ptr<DownloadTask> back;
  while (!back) {
    back = PopDownloadTask();
    ASSERT_TRUE(back);
    if (back->generation != generation) back.reset();
  }
  EXPECT_EQ(back->Path, "stop.bin");
  EXPECT_EQ(WaitFor(DownloadFailed, 0), nullptr);
}

}  // namespace
