// The uninstaller as a program, for the tests of its first start. Its second start (the copy
// the first one starts) shows no window here: it waits until it is sent SIGTERM, so a test
// can find it, read its command line and working folder, and end it.
#include <signal.h>

#include "uninstaller/UnInstallApp.h"

namespace {

void WaitToBeEnded(CUninstallWnd&) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  int signal = 0;
  sigwait(&set, &signal);
}

class CUninstallTestHost : public CUnInstallApp {
 public:
  BOOL InitInstance() override {
    SetWindowRunner(&WaitToBeEnded);
    return CUnInstallApp::InitInstance();
  }
};

CUninstallTestHost theApp;

}  // namespace
