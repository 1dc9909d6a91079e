#pragma once
// The uninstaller's application object. Started without an argument (from the uninstall
// entry) it copies itself into the temporary folder and starts the copy with the install
// folder, since it cannot remove the folder it runs from; the copy, started with the folder,
// opens its logs there and runs the uninstall window until the window asks to quit.
#include <memory>

#include "Tabrix/core/AutoString.h"
#include "platform/app/WinApp.h"
#include "uninstaller/UninstallWnd.h"

class CUnInstallApp : public CWinApp {
 public:
  // Shows the uninstall window and runs its message loop until it asks to quit.
  using WindowRunner = void (*)(CUninstallWnd& window);

  CUnInstallApp();

  // One of the two starts, by the argument count (further arguments are ignored); always
  // false, so the program ends when it returns.
  BOOL InitInstance() override;
  // Waits for a removal still running, then closes the logs.
  int ExitInstance() override;

  // "%s/%s/%s" of the local application data folder, "Temp" and "~vesk.tmp".
  static AString GetTempFolder();
  // The window the second start shows; set by the program that carries the window.
  static void SetWindowRunner(WindowRunner runner);

  // The first start: true when the copy was started.
  bool StartCopy();
  // The second start with its argument (UTF-8): true when the window ran.
  bool RunUninstall(const char* argument);

  CUninstallWnd* GetUninstallWindow() { return mWindow.get(); }

 private:
  void OpenLogs(const AString& installFolder);

  std::unique_ptr<CUninstallWnd> mWindow;
};
