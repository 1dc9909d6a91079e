#pragma once
// Stands in for the launcher's main window until its own class exists: the skinned window of
// "main.xml" that carries the launchers' property, answers a second launcher's hand-over with
// WM_ACTIVATE_RUNNING to itself, closes with its close button, Escape or SIGINT/SIGTERM,
// restarts the launcher on the reply to the launcher-restart notice (WM_DIALOG_REPLY, reply id
// 6), and ends the program's loop when it goes.
#include <memory>
#include <string>

#include "PlaygateDui/DuiBaseDlg.h"

namespace platform {
class ActivationListener;
namespace window {
class TerminationSignalPoster;
}
}  // namespace platform

class CMainWndStandIn : public DuiBaseDlg {
 public:
  CMainWndStandIn(const char* propName, int propValue, const char* exePath);
  ~CMainWndStandIn() override;

  // Creates the window from its layout, sets the property and starts answering other
  // launchers; false when the window could not be built.
  bool Create(const char* title);
  // Shows the window and runs its loop until the window is gone.
  void RunModalLoop();

 protected:
  std::string GetSkinFile() override { return "main.xml"; }
  void Notify(TNotifyUI& msg) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  void RelaunchAndClose();

  std::string m_propName;
  int m_propValue;
  std::string m_exePath;
  std::unique_ptr<platform::ActivationListener> m_listener;
  std::unique_ptr<platform::window::TerminationSignalPoster> m_signals;
};
