#pragma once
// The event codes the three programs send in "ctype" of a usage report. Codes 4, 6, 9, 11 and
// 12 are sent by none of them.
enum ReportEventCode : int {
  // Installer.
  kEventInstallerShown = 1,
  kEventLauncherStarted = 2,
  kEventAgreementChecked = 20,
  kEventAgreementCleared = 21,
  kEventCustomLayoutShown = 22,
  kEventDefaultLayoutShown = 23,
  kEventFolderBrowserOpened = 24,
  kEventFolderChosen = 25,
  kEventFolderBrowserCancelled = 26,
  kEventDesktopShortcutChecked = 27,
  kEventDesktopShortcutCleared = 28,
  kEventTaskbarChecked = 29,
  kEventTaskbarCleared = 30,
  kEventAutoStartChecked = 31,
  kEventAutoStartCleared = 32,
  kEventInstallerExitAsked = 33,
  kEventInstallerExitConfirmed = 34,  // sync
  kEventInstallerExitRefused = 35,
  kEventInstallerExitClosed = 36,
  kEventInstallerAltF4 = 37,  // sync
  kEventInstallerMinimised = 38,
  kEventInstallerRestored = 39,
  kEventInstallAccepted = 40,  // params: kInstallAcceptedParams
  kEventInstallFolderReady = 41,

  // Launcher.
  kEventMainWindowShown = 3,
  kEventLauncherUpdate = 5,
  kEventGameDownload = 7,
  kEventGameUpdate = 8,
  kEventGameWindowWatch = 10,
  kEventMainWindowClosed = 13,  // sync
  kEventDownloadPaused = 14,
  kEventUpdatePaused = 15,
  kEventGameRepair = 16,
  kEventSplashShown = 42,
  kEventSplashEnded = 43,
  kEventSplashCloseButton = 44,    // sync
  kEventSplashExitConfirmed = 45,  // sync
  kEventSplashExitRefused = 46,    // sync
  kEventSplashExitClosed = 47,     // sync
  kEventSplashAltF4 = 48,
  kEventUpdateFailed = 49,  // params: the failure's text
  kEventRepairFailed = 50,  // params: the failure's text

  // Uninstaller.
  kEventUninstallShown = 17,
  kEventUninstallStarted = 18,
  kEventUninstallFinished = 19,
};

// Params of kEventInstallAccepted, filled with 1 and the taskbar, auto-start and
// desktop-shortcut states (1 selected, 0 not); the blanks are part of it.
constexpr const char* kInstallAcceptedParams =
    "{ \"Agree\": \"%d\", \"TaskBar\" : \"%d\", \"AutoRun\" : \"%d\", \"ShortCut\" : \"%d\" }";
