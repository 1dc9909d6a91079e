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
  const char* GetUsageArguments() const override { return "[--help | FOLDER]"; }
  const char* GetDescription() const override {
    return "The Morvane uninstaller: removes the installation it belongs to. Started without\n"
           "arguments it restarts from a temporary copy, which gets the install FOLDER.";
  }

  // "~vesk.tmp" under "Temp" of the local application data folder, '/' separators.
  static AString GetTempFolder();
  // Replaces the window's run (RunWindow) for a test; null restores it.
  static void SetWindowRunner(WindowRunner runner);
  // Creates the window (class "uninstall.exe", title "Brannoc游戏", sized by its layout) as
  // the main window, centres and shows it, and runs the loop until the window asks to quit.
  static void RunWindow(CUninstallWnd& window);

  // The first start: true when the copy was started; otherwise an error line and the box
  // "卸载程序启动失败" (a folder that is no installation: the guard's refusal).
  bool StartCopy();
  // The second start with its argument (UTF-8): true when the window ran.
  bool RunUninstall(const char* argument);

  CUninstallWnd* GetUninstallWindow() { return mWindow.get(); }

 private:
  void OpenLogs(const AString& installFolder);

  std::unique_ptr<CUninstallWnd> mWindow;
};
