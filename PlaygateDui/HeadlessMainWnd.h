#pragma once
// Stands in for the main window until the skinned one exists: a window without a display
// that carries the launchers' property, answers a second launcher's hand-over with
// WM_ACTIVATE_RUNNING to itself, closes on SIGINT or SIGTERM, and restarts the launcher on the
// reply to the launcher-restart notice (WM_DIALOG_REPLY, reply id 6).
#include <memory>
#include <string>

#include "platform/os/Handle.h"
#include "platform/os/WinTypes.h"

namespace platform {
class ActivationListener;
namespace window {
class TerminationSignalPoster;
}
}  // namespace platform

class CHeadlessMainWnd {
 public:
  CHeadlessMainWnd(const char* propName, int propValue, const char* exePath);
  ~CHeadlessMainWnd();
  CHeadlessMainWnd(const CHeadlessMainWnd&) = delete;
  CHeadlessMainWnd& operator=(const CHeadlessMainWnd&) = delete;

  // Creates the window, sets the property and starts answering other launchers.
  bool Create(const char* title);
  // Runs the loop until the window is destroyed.
  void RunModalLoop();

  HWND GetHWND() const { return m_hWnd; }

 private:
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void RelaunchAndClose();

  std::string m_propName;
  int m_propValue;
  std::string m_exePath;
  HWND m_hWnd = nullptr;
  std::unique_ptr<platform::ActivationListener> m_listener;
  std::unique_ptr<platform::window::TerminationSignalPoster> m_signals;
};
