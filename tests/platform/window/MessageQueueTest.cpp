/*
 * Exercises the emulated Win32 message queue: PostMessage, SendMessage, PeekMessage, GetMessage,
 * DispatchMessage and platform::window::PumpMessages, using WindowRecorder windows that log each
 * message their procedure receives. Posts of WM_RECORD and WM_TEXT carry heap parameters. SetUp
 * registers a deleter for each of these two messages, so the queue can free a parameter that never
 * reaches a procedure, and each deleter bumps gFreed so a test can count the frees. Tests that
 * cross threads pump on the owning thread until a predicate holds or kBound runs out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "Tabrix/core/AutoString.h"
#include "platform/window/WinUser.h"
#include "tests/platform/window/WindowRecorder.h"

namespace {

using testing_support::WindowRecorder;

// A pump that waits on another thread's work gives up after this, so a lost message fails the test
// instead of hanging it.
constexpr auto kBound = std::chrono::seconds(10);  // generous bound for another thread
// Carries only plain numbers, so no deleter is registered for it and a failed post of it frees
// nothing.
constexpr UINT WM_PING = WM_USER + 1;
constexpr UINT WM_RECORD = WM_USER + 2;  // lParam: a heap Payload
constexpr UINT WM_TEXT = WM_USER + 3;    // lParam: a heap AString

struct Payload {
  int value;
};

// A process-wide count shared by every test, which is why SetUp resets it and the failing-post
// test resets it for each case.
std::atomic<int> gFreed{0};

// Runs only for a Payload the queue drops; a delivered one belongs to the receiving procedure, as
// ADeliveredParameterBelongsToTheReceiver checks.
void FreePayload(WPARAM, LPARAM lParam) {
  delete reinterpret_cast<Payload*>(lParam);
  ++gFreed;
}

void FreeText(WPARAM, LPARAM lParam) {
  delete reinterpret_cast<AString*>(lParam);
  ++gFreed;
}

LRESULT Ignore(HWND, UINT, WPARAM, LPARAM) { return 0; }

// The Payload must then be deleted by the queue's deleter or by whoever takes the message, or it
// leaks.
LPARAM NewPayload(int value) { return reinterpret_cast<LPARAM>(new Payload{value}); }

class MessageQueueTest : public ::testing::Test {
 protected:
  // Registered before any post, so failed or dropped posts of WM_RECORD and WM_TEXT are freed and
  // counted from the start of each test.
  void SetUp() override {
    gFreed = 0;
    platform::window::SetParamDeleter(WM_RECORD, FreePayload);
    platform::window::SetParamDeleter(WM_TEXT, FreeText);
  }
  // Passing nullptr unregisters, so no deleter set here outlives this test.
  void TearDown() override {
    platform::window::SetParamDeleter(WM_RECORD, nullptr);
    platform::window::SetParamDeleter(WM_TEXT, nullptr);
  }
};

TEST_F(MessageQueueTest, PostsFromSeveralThreadsArriveInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 300;
  WindowRecorder window;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) EXPECT_TRUE(PostMessage(window.hwnd(), WM_PING, t, i));
    });
  }
  // Pumps on this thread, which owns the window, until all 4 × 300 = 1200 posts have been
  // dispatched; the posters may still be running when the pump starts.
  EXPECT_TRUE(platform::window::PumpMessages(
      [&] { return window.seen().size() == kThreads * kPosts; }, kBound));
  for (auto& poster : posters) poster.join();

  std::map<WPARAM, LPARAM> next;
  // wParam names the posting thread and lParam its post index, so next[t] is the index expected
  // next from thread t: threads may interleave, but each thread's posts must arrive 0, 1, 2… and
  // each counter must end at 300.
  for (const auto& seen : window.seen()) EXPECT_EQ(seen.lParam, next[seen.wParam]++);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kPosts);
}

TEST_F(MessageQueueTest, SendOnTheOwningThreadCallsTheProcedureAtOnce) {
  WindowRecorder window;
  window.answer([](HWND, UINT, WPARAM w, LPARAM) -> LRESULT { return w * 2; });
  EXPECT_TRUE(PostMessage(window.hwnd(), WM_PING, 1, 0));
  // A send on the owning thread calls the answer directly, bypassing the queue: 21 doubles to 42,
  // and the ping posted above is not dispatched first.
  EXPECT_EQ(SendMessage(window.hwnd(), WM_PING, 21, 0), 42);
  ASSERT_EQ(window.seen().size(), 1u);  // the post still waits in the queue
  EXPECT_EQ(window.seen()[0].wParam, 21u);
}

TEST_F(MessageQueueTest, SendFromAnotherThreadIsAnsweredByTheOwnersLoop) {
  WindowRecorder window;
  window.answer([](HWND, UINT, WPARAM w, LPARAM) -> LRESULT { return w + 1; });
  std::atomic<LRESULT> answer{0};
  // The sender blocks until this thread pumps; the answer 41 + 1 = 42 comes back through the
  // atomic.
  std::thread sender([&] { answer = SendMessage(window.hwnd(), WM_PING, 41, 0); });
  EXPECT_TRUE(platform::window::PumpMessages([&] { return window.seen().size() == 1; }, kBound));
  sender.join();
  EXPECT_EQ(answer.load(), 42);
  // The procedure ran on the owning thread, not on the sender's.
  EXPECT_EQ(window.lastThread(), std::this_thread::get_id());
}

// Thread B owns its own window and reaches this thread's window while this thread reaches
// B's: each waiting sender answers what is sent to it, so neither waits for ever.
TEST_F(MessageQueueTest, TwoThreadsSendingToEachOtherAtOnceBothGetAnswers) {
  WindowRecorder mine;
  mine.answer([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
  std::atomic<HWND> theirs{nullptr};
  std::atomic<LRESULT> theirAnswer{0};
  // Neither thread passes until B's window exists, so theirs is set before this thread sends to
  // it.
  std::barrier both(2);
  std::thread other([&] {
    WindowRecorder window;
    window.answer([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 2; });
    theirs = window.hwnd();
    both.arrive_and_wait();
    // While B waits here, it must still run the send that this thread makes to B's window, or both
    // threads would wait for ever.
    theirAnswer = SendMessage(mine.hwnd(), WM_PING, 0, 0);
    // Stays until this thread's send and its closing post have both arrived.
    EXPECT_TRUE(platform::window::PumpMessages([&] { return window.seen().size() == 2; }, kBound));
  });
  both.arrive_and_wait();
  EXPECT_EQ(SendMessage(theirs.load(), WM_PING, 0, 0), 2);
  // This thread's own send has already returned, answered by B while B waited; this pump serves
  // B's send to this thread's window.
  EXPECT_TRUE(platform::window::PumpMessages([&] { return mine.seen().size() == 1; }, kBound));
  // B has seen only this thread's send so far; this second message lets its pump reach 2 and end,
  // so the join below returns.
  EXPECT_TRUE(PostMessage(theirs.load(), WM_PING, 0, 0));
  other.join();
  EXPECT_EQ(theirAnswer.load(), 1);
}

// This window's procedure sends back to the sender's window while the sender waits.
TEST_F(MessageQueueTest, ASenderAnswersWhatIsSentToItWhileItWaits) {
  std::atomic<HWND> theirs{nullptr};
  WindowRecorder mine;
  // A nested send: the answer for 10 is 10 plus the other window's answer to 20, which is 20, so
  // the sender gets 30.
  mine.answer([&](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
    return w + SendMessage(theirs.load(), WM_PING, 20, 0);
  });
  std::atomic<LRESULT> answer{0};
  std::thread other([&] {
    WindowRecorder window;
    window.answer([](HWND, UINT, WPARAM w, LPARAM) -> LRESULT { return w; });
    theirs = window.hwnd();
    // While blocked here, this thread must serve the nested send from mine's procedure, or the two
    // threads deadlock.
    answer = SendMessage(mine.hwnd(), WM_PING, 10, 0);
  });
  EXPECT_TRUE(platform::window::PumpMessages([&] { return mine.seen().size() == 1; }, kBound));
  other.join();
  EXPECT_EQ(answer.load(), 30);
}

// For each failing target the WM_RECORD and WM_TEXT parameters are freed through their deleters,
// giving gFreed 2; the WM_PING post has no deleter and adds nothing.
TEST_F(MessageQueueTest, PostsThatCannotArriveAnswerFalseAndFreeTheirParameter) {
  WindowRecorder gone;
  HWND stale = gone.hwnd();
  gone.destroy();
  const struct {
    const char* name;
    HWND target;
  } cases[] = {
      {"null window", nullptr},
      {"never handed out", reinterpret_cast<HWND>(uintptr_t{0x7FFF0})},
      {"destroyed window", stale},
  };
  for (const auto& c : cases) {
    gFreed = 0;
    EXPECT_FALSE(PostMessage(c.target, WM_RECORD, 0, NewPayload(1))) << c.name;
    EXPECT_FALSE(PostMessage(c.target, WM_TEXT, 0, reinterpret_cast<LPARAM>(new AString("x"))))
        << c.name;
    EXPECT_FALSE(PostMessage(c.target, WM_PING, 0, 0)) << c.name;
    EXPECT_EQ(gFreed.load(), 2) << c.name;
  }
}

// Destroying a window frees all three of its queued payloads at once, while the neighbour's ping
// stays queued as the only message left.
TEST_F(MessageQueueTest, PostsStillQueuedWhenTheWindowGoesAreFreed) {
  WindowRecorder window;
  WindowRecorder neighbour;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(PostMessage(window.hwnd(), WM_RECORD, 0, NewPayload(i)));
  EXPECT_TRUE(PostMessage(neighbour.hwnd(), WM_PING, 7, 0));
  window.destroy();
  EXPECT_EQ(gFreed.load(), 3);

  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // the other window's post stays
  EXPECT_EQ(msg.hwnd, neighbour.hwnd());
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

// The owner thread ends without destroying its window: ending the thread destroys the window and
// frees both queued parameters.
TEST_F(MessageQueueTest, WindowsOfAnEndedThreadGoWithTheirQueuedPosts) {
  std::atomic<HWND> theirs{nullptr};
  std::thread owner([&] {
    HWND hwnd = platform::window::CreateHeadlessWindow(Ignore, nullptr);
    theirs = hwnd;
    EXPECT_TRUE(PostMessage(hwnd, WM_RECORD, 0, NewPayload(1)));
    EXPECT_TRUE(PostMessage(hwnd, WM_TEXT, 0, reinterpret_cast<LPARAM>(new AString("y"))));
  });
  owner.join();
  EXPECT_EQ(gFreed.load(), 2);
  EXPECT_FALSE(IsWindow(theirs.load()));
  // A send to a window that is gone returns 0.
  EXPECT_EQ(SendMessage(theirs.load(), WM_PING, 0, 0), 0);
}

TEST_F(MessageQueueTest, ADeliveredParameterBelongsToTheReceiver) {
  WindowRecorder window;
  window.answer([](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
    // The procedure deletes the Payload itself; gFreed staying 0 shows the queue does not free a
    // delivered parameter a second time.
    if (message == WM_RECORD) delete reinterpret_cast<Payload*>(lParam);
    return 0;
  });
  EXPECT_TRUE(PostMessage(window.hwnd(), WM_RECORD, 0, NewPayload(5)));
  EXPECT_TRUE(platform::window::PumpMessages([&] { return window.seen().size() == 1; }, kBound));
  EXPECT_EQ(gFreed.load(), 0);
}

TEST_F(MessageQueueTest, QuitComesAfterTheMessagesPostedBeforeIt) {
  WindowRecorder window;
  EXPECT_TRUE(PostMessage(window.hwnd(), WM_PING, 1, 0));
  PostQuitMessage(3);
  EXPECT_TRUE(PostMessage(window.hwnd(), WM_PING, 2, 0));
  MSG msg;
  // Both pings come out first, including the one posted after PostQuitMessage; only then does
  // GetMessage return FALSE with WM_QUIT, whose wParam is the exit code 3.
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  // GetMessage removed the quit, so the queue is empty.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, APumpThatMeetsQuitLeavesItForTheOuterLoop) {
  PostQuitMessage(9);
  // PumpMessages returns false on meeting the quit without taking it, so the following GetMessage
  // still gets it with the code 9.
  EXPECT_FALSE(platform::window::PumpMessages([] { return false; }, kBound));
  MSG msg;
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 9u);
}

TEST_F(MessageQueueTest, APumpEndsAfterItsBoundWhenNothingHappens) {
  // With a predicate that never holds, the pump returns false once the 20 ms have passed.
  EXPECT_FALSE(platform::window::PumpMessages([] { return false; }, std::chrono::milliseconds(20)));
}

TEST_F(MessageQueueTest, FiltersPickByWindowAndRangeAndPeekCanLeaveTheMessage) {
  WindowRecorder first;
  WindowRecorder second;
  EXPECT_TRUE(PostMessage(first.hwnd(), WM_PING, 1, 0));
  EXPECT_TRUE(PostMessage(second.hwnd(), WM_PING, 2, 0));
  EXPECT_TRUE(PostMessage(second.hwnd(), WM_RECORD, 3, NewPayload(3)));
  MSG msg;
  // A window filter with PM_NOREMOVE returns second's first post, wParam 2, and leaves it queued.
  ASSERT_TRUE(PeekMessage(&msg, second.hwnd(), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  // A range of just WM_RECORD skips both pings and removes the payload message.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_RECORD, WM_RECORD, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  delete reinterpret_cast<Payload*>(msg.lParam);  // taken, so the caller's
  // The window filter now gets the ping that the peek left in place.
  ASSERT_EQ(GetMessage(&msg, second.hwnd(), 0, 0), TRUE);
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.wParam, 1u);

  HWND stale = second.hwnd();
  second.destroy();
  // A filter that names a destroyed window makes GetMessage return -1.
  EXPECT_EQ(GetMessage(&msg, stale, 0, 0), -1);
}

TEST_F(MessageQueueTest, ADispatchToAWindowThatWentFreesTheParameter) {
  WindowRecorder window;
  EXPECT_TRUE(PostMessage(window.hwnd(), WM_RECORD, 0, NewPayload(1)));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  window.destroy();
  // The message was taken out of the queue before its window went; dispatching it returns 0 and
  // frees the Payload through the deleter, so gFreed is 1.
  EXPECT_EQ(DispatchMessage(&msg), 0);
  EXPECT_EQ(gFreed.load(), 1);
}

}  // namespace
