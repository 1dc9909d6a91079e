#pragma once
// What the install thread posts to the progress window with WM_INSTALL_REPORT: wParam is the
// code, lParam a heap record made by the thread and freed by the window (or by the window
// layer when the window is gone).
#include <cstdint>

#include "Common/threads/WindowMessages.h"

enum InstallReportCode : WPARAM {
  kInstallStatus = 1,    // lParam: AString*, the status text
  kInstallProgress = 2,  // lParam: InstallProgressInfo*
  kInstallFinished = 3,  // lParam: 0
  kInstallFailed = 4,    // lParam: AString*, the failure text
  kInstallClose = 5,     // lParam: 0; never posted by the thread
  kLauncherShown = 6,    // lParam: 0; the started launcher's first window is on the screen, or
                         // it ended; posted by the window layer, never by the thread
};

struct InstallProgressInfo {
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
  std::int64_t value = 0;
};

// Frees the record of one WM_INSTALL_REPORT; the window calls it for each it takes.
void FreeInstallReport(WPARAM code, LPARAM record);
