#pragma once
// Turns SIGINT and SIGTERM into a message posted to a window (wParam: the signal's number, or
// the code the window asked for), so
// a program without a display still ends through its window's own close path (Ctrl-C, a
// service stop). One at a time per process; the previous handlers come back when it goes.
#include <optional>
#include <thread>

#include "platform/os/system/WinTypes.h"
#include "platform/os/threads/Handle.h"

namespace platform::window {

class TerminationSignalPoster {
 public:
  TerminationSignalPoster(HWND hwnd, UINT message, std::optional<WPARAM> code = std::nullopt);
  ~TerminationSignalPoster();
  TerminationSignalPoster(const TerminationSignalPoster&) = delete;
  TerminationSignalPoster& operator=(const TerminationSignalPoster&) = delete;

  // False when the handlers could not be installed (or another poster is active).
  bool active() const { return thread_.joinable(); }

 private:
  void Run();

  HWND hwnd_;
  UINT message_;
  std::optional<WPARAM> code_;
  int readFd_ = -1;
  std::thread thread_;
};

}  // namespace platform::window
