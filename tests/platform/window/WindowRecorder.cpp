/*
 * Makes a headless window whose user data points at the recorder, so the static procedure can find
 * the object. It logs timer messages and messages at or above WM_USER, along with the thread that
 * last handled one. It then passes each message to the test's answer, if one is set.
 */
#include "tests/platform/window/WindowRecorder.h"

namespace testing_support {

// In the body: WM_CREATE already reaches the procedure, which needs every member.
WindowRecorder::WindowRecorder(const char* className, const char* title) {
  hwnd_ = platform::window::CreateHeadlessWindow(Procedure, this, className, title);
}

WindowRecorder::~WindowRecorder() { destroy(); }

void WindowRecorder::destroy() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
}

LRESULT WindowRecorder::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<WindowRecorder*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self == nullptr) return 0;
  if (message >= WM_USER || message == WM_TIMER) {
    self->seen_.push_back({message, wParam, lParam});
    self->last_thread_ = std::this_thread::get_id();
  }
  return self->answer_ ? self->answer_(hwnd, message, wParam, lParam) : 0;
}

}  // namespace testing_support
