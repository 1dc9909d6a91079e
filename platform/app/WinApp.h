#pragma once
// The application object of a program, in the manner of the framework the programs were
// written for: one global object of a class derived from CWinApp. The program's main (in
// this library) calls InitInstance; when that answers false the process ends with what
// ExitInstance answers, otherwise Run runs and its answer ends the process.
#include "platform/os/system/WinTypes.h"

class CWnd;

class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  // The programs run their window's loop inside InitInstance; here it only exits.
  virtual int Run() { return ExitInstance(); }
  // The framework's exit code.
  virtual int ExitInstance() { return m_nExitCode; }
  // What "--help" says: the arguments after the program's name, and what the program is (a
  // line or two). Asked before anything else of the program runs.
  virtual const char* GetUsageArguments() const { return "[--help]"; }
  virtual const char* GetDescription() const { return ""; }

  const char* m_pszAppName;
  // The main window: its end ends the thread's loop.
  CWnd* m_pMainWnd = nullptr;
  int m_argc = 0;
  char** m_argv = nullptr;

 protected:
  int m_nExitCode = 0;
};

// The one application object; null before it is constructed.
CWinApp* AfxGetApp();

namespace platform {

// What main does, for a program that needs its own main. A first argument "--help" prints the
// program's usage and the environment the window layer reads and ends with 0: no window opens,
// nothing is written.
int RunApplication(int argc, char** argv);

}  // namespace platform
