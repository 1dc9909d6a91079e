#include "platform/window/ModalLoop.h"

#include <mutex>

namespace platform::window {
namespace {

std::mutex& AnswerLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

ScriptedModalAnswer& Scripted() {
  static auto* scripted = new ScriptedModalAnswer;
  return *scripted;
}

bool AskScript(HWND hwnd) {
  ScriptedModalAnswer answer;
  {
    std::lock_guard<std::mutex> lock(AnswerLock());
    answer = Scripted();
  }
  return answer && answer(hwnd);
}

}  // namespace

void SetScriptedModalAnswer(ScriptedModalAnswer answer) {
  std::lock_guard<std::mutex> lock(AnswerLock());
  Scripted() = std::move(answer);
}

bool RunModal(HWND hwnd, const ModalRun& run) {
  auto ended = [&] { return !IsWindow(hwnd) || (run.ended && run.ended()); };
  const HWND owner = GetWindow(hwnd, GW_OWNER);
  // Only a window over an owner is modal to the window manager: an unowned one (the
  // launcher's main window runs so) would be modal to the whole program.
  if (owner != nullptr) SetModalWindow(hwnd, true);
  if (!ended()) {
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    if (owner != nullptr) EnableWindow(owner, FALSE);
    const bool answered = AskScript(hwnd);
    if (run.started) run.started(answered);
  }
  MSG msg{};
  bool quit = false;
  while (!ended()) {
    if (GetMessage(&msg, nullptr, 0, 0) <= 0) {
      quit = true;
      break;
    }
    if (!run.translate || !run.translate(msg)) DispatchMessage(&msg);
  }
  if (owner != nullptr && IsWindow(hwnd)) SetModalWindow(hwnd, false);  // ended, not gone
  if (owner != nullptr && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetFocus(owner);
  }
  if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
  return !quit;
}

}  // namespace platform::window
