/*
 * Turns the heap records the self-updater posts with WM_UPDATESTART_REPORT back into values and
 * frees them, with wParam alone deciding how lParam is read and deleted.
 */
#include "PlaygateDui/Code/UpdateStartReports.h"

// Cancellation and unknown kinds own no record, so nothing is deleted for them; a zero lParam of
// the other kinds deletes nothing.
void FreeUpdateStartReport(WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case kUpdateStartStepText:
    case kUpdateStartSuccess:
    case kUpdateStartError:
      delete reinterpret_cast<AString*>(lParam);
      break;
    case kUpdateStartVersion:
      delete reinterpret_cast<LauncherVersionRecord*>(lParam);
      break;
    default:
      break;
  }
}

bool IsUpdateStartReport(WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case kUpdateStartStepText:
    case kUpdateStartVersion:
    case kUpdateStartSuccess:
    case kUpdateStartError:
      return lParam != 0;
    case kUpdateStartCancelled:
      return true;
    default:
      return false;
  }
}

LauncherReport TakeUpdateStartReport(WPARAM wParam, LPARAM lParam) {
  LauncherReport report;
  report.kind = static_cast<UpdateStartReport>(wParam);
  if (lParam != 0) {
    // The record is copied out before the free below.
    if (wParam == kUpdateStartVersion)
      report.version = *reinterpret_cast<LauncherVersionRecord*>(lParam);
    else if (wParam != kUpdateStartCancelled) report.text = *reinterpret_cast<AString*>(lParam);
  }
  FreeUpdateStartReport(wParam, lParam);
  return report;
}
