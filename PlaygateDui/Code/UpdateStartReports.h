#pragma once
// What the launcher's self-updater tells its owner window: the report kinds (wParam of
// WM_UPDATESTART_REPORT), the version record, and the decoder that takes and frees one.
#include "Tabrix/core/AutoString.h"
#include "platform/os/system/WinTypes.h"

// wParam of WM_UPDATESTART_REPORT; 3 is not used.
enum UpdateStartReport : WPARAM {
  kUpdateStartStepText = 1,   // lParam: AString*, the step now running
  kUpdateStartVersion = 2,    // lParam: LauncherVersionRecord*
  kUpdateStartSuccess = 4,    // lParam: AString*, the new launcher's version
  kUpdateStartError = 5,      // lParam: AString*, the error shown to the user
  kUpdateStartCancelled = 6,  // lParam: 0
};

struct LauncherVersionRecord {
  AString localVersion;
  AString serverVersion;
  bool updateFollows = false;  // the new launcher is about to be downloaded
};

// Frees the lParam of a WM_UPDATESTART_REPORT: the window layer calls it for one that never
// reaches its window.
void FreeUpdateStartReport(WPARAM wParam, LPARAM lParam);

// One report as its receiver reads it; only the member of its kind is filled.
struct LauncherReport {
  UpdateStartReport kind = kUpdateStartCancelled;
  LauncherVersionRecord version;  // kUpdateStartVersion
  AString text;                   // kUpdateStartStepText, kUpdateStartSuccess, kUpdateStartError
};

// Whether the report is of a known kind and carries the record its kind needs.
bool IsUpdateStartReport(WPARAM wParam, LPARAM lParam);
// Decodes one WM_UPDATESTART_REPORT (IsUpdateStartReport) and frees its record.
LauncherReport TakeUpdateStartReport(WPARAM wParam, LPARAM lParam);
