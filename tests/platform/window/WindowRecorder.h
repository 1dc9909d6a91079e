#pragma once
// A window whose procedure records what reaches it and may answer through a test's function.
#include <functional>
#include <thread>
#include <vector>

#include "platform/window/WinUser.h"

namespace testing_support {

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class WindowRecorder {
 public:
  using Answer = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

  // Created on (and owned by) the calling thread.
  explicit WindowRecorder(const char* className = nullptr, const char* title = nullptr);
  ~WindowRecorder();
  WindowRecorder(const WindowRecorder&) = delete;
  WindowRecorder& operator=(const WindowRecorder&) = delete;

  HWND hwnd() const { return hwnd_; }
  // Messages at or above WM_USER and WM_TIMER, in arrival order; read on the owning thread.
  const std::vector<Seen>& seen() const { return seen_; }
  std::thread::id lastThread() const { return last_thread_; }
  void answer(Answer answer) { answer_ = std::move(answer); }
  void destroy();

 private:
  static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  std::vector<Seen> seen_;
  std::thread::id last_thread_;
  Answer answer_;
};

}  // namespace testing_support
