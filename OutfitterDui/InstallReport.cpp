/*
 * Deletes the heap record of one install report, casting lParam to the type that its code carries.
 */
#include "OutfitterDui/InstallReport.h"

#include "Tabrix/core/AutoString.h"

void FreeInstallReport(WPARAM code, LPARAM record) {
  switch (code) {
    case kInstallStatus:
    case kInstallFailed:
      delete reinterpret_cast<AString*>(record);
      break;
    case kInstallProgress:
      delete reinterpret_cast<InstallProgressInfo*>(record);
      break;
    // Finished, close and launcher-shown codes post lParam 0, so there is nothing to free.
    default:
      break;
  }
}
