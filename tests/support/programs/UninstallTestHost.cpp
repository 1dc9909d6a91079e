// The uninstaller as a program, for the tests of its first start. Its second start (the copy
// the first one starts) shows no window here: it waits until it is sent SIGTERM, so a test
// can read its command line and working folder, and end it. SIGTERM is held back from the
// start on, so a test that sends it early still ends the wait, not the process. Once it
// waits, it prints its pid on the output it shares with the first start, for the test.
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "uninstaller/UnInstallApp.h"

namespace {

sigset_t TermOnly() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  return set;
}

void WaitToBeEnded(CUninstallWnd&) {
  const sigset_t set = TermOnly();
  std::printf("waiting to be ended: pid[%d]\n", static_cast<int>(::getpid()));
  std::fflush(stdout);
  int signal = 0;
  sigwait(&set, &signal);
}

class CUninstallTestHost : public CUnInstallApp {
 public:
  BOOL InitInstance() override {
    const sigset_t set = TermOnly();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    SetWindowRunner(&WaitToBeEnded);
    return CUnInstallApp::InitInstance();
  }
};

CUninstallTestHost theApp;

}  // namespace
