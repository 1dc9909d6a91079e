#pragma once
// The uninstall window: it asks to confirm, refuses while the game or the launcher runs, then
// shows the removal its job (UninstallJob) runs on a thread of its own: a progress bar with a
// glow follows the job's reports, and a done screen ends it, or an unfinished one when the
// removal stopped short. The window holds no removal step: what it shows comes in
// WM_UNINSTALL_REPORT, on its own thread.
#include <memory>
#include <string>

#include "Common/settings/StartConfig.h"
#include "DuiKit/BoxText.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/system/WinTypes.h"
#include "uninstaller/MfcDuiFrameWnd.h"
#include "uninstaller/UninstallJob.h"

class CButtonUI;
class CProgressUI;

class CUninstallWnd : public CMfcDuiFrameWnd {
 public:
  CUninstallWnd();
  ~CUninstallWnd() override;

  // The folder to remove, with its trailing '\': the job's.
  void SetInstallFolder(const char* folder) { mJob.SetInstallFolder(folder); }
  const AString& GetInstallFolder() const { return mJob.GetInstallFolder(); }
  // The removal the window starts and shows; its destruction waits for a removal still running.
  UninstallJob& GetJob() { return mJob; }

  // The window's start: the configuration table (its ConfigTable resource), the version type from
  // the installation's "OptSet.ini" and, with a row for it, the report address, platform id and
  // channel code. False when the table did not load or the version type is unknown.
  bool InitConfig();
  bool LoadConfigTable();
  // The channel code of the installation's settings file.
  AString ReadTgCode();
  int GetVersionType() const { return mVersionType; }
  // The row of the version type; null without one.
  const StartConfigRow* GetConfigRow() const;

  std::string GetSkinFile() override { return "UnInstallUI.xml"; }
  // The configuration, the controls, the corners, the glow; report 17.
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;

  // The confirm button's action: the job's start (UninstallJob::StartUninstall, with the row),
  // its refusal as a message box. True when the removal started; the window then shows its
  // removing screen and follows the job's reports.
  bool StartUninstall();

  // The job's: percent removed (100 only once every step has ended), whether its thread runs,
  // and the wait for its end.
  int GetProgress() const { return mJob.GetProgress(); }
  bool IsRemoving() const { return mJob.IsRunning(); }
  void WaitForRemoval() { mJob.Wait(); }

  // Closing (the close and cancel buttons, WM_CLOSE): posts WM_UNINSTALL_QUIT to the window.
  void AskToClose();
  // WM_UNINSTALL_QUIT reached the window: true when the loop may end now. While the removal
  // runs (until the window has taken the job's last report) the close waits and false comes
  // back; the quit is posted again once FinishUninstall has run, or once the window has shown
  // why the removal stopped short.
  bool OnUninstallQuit();
  // One WM_UNINSTALL_REPORT of the job: the bar and the glow follow the progress; at its end
  // the done screen, or the unfinished screen with the confirm's refusal box when the job
  // found no installation, or with a box naming what stayed when the installation could not be
  // removed whole.
  void OnUninstallReport(WPARAM code, LPARAM value);
  // The window saw progress 100: the done screen, report 19 (once), then the close asked for
  // meanwhile.
  void FinishUninstall();

  // The glow's rectangle over the progress bar (left, top, width W, height H) at progress p,
  // for a glow of at most g x h; empty while the fill is shorter than the glow's margins.
  struct GlowPlacement {
    int left, top, right, bottom;
    bool placed;  // false: the glow keeps its last rectangle
  };
  static GlowPlacement PlaceGlow(int barLeft, int barTop, int barWidth, int barHeight,
                                 int glowWidth, int glowHeight, int progress);

 protected:
  int OnCreate() override;
  void OnClose() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void _showRemovingScreen();
  void _showProgress(int progress);
  void _placeGlow(int progress);
  // The unfinished screen, then why in a box (listing items as list says); empty: the folder
  // was refused.
  void _removalStoppedShort(const std::string& why, BoxList list);
  // An end screen: its background, and the uninstall button centred with the image given,
  // which then closes; the bar and the glow go, the close button comes back.
  void _showEndScreen(const char* screen, const char* button);

  CButtonUI* mUninstallButton = nullptr;
  CButtonUI* mThinkButton = nullptr;
  CProgressUI* mProgressBar = nullptr;
  CControlUI* mGlow = nullptr;
  CButtonUI* mCloseButton = nullptr;
  int mVersionType = -1;
  std::unique_ptr<StartConfigList> mConfigRows;
  // The window's own view of the removal, from its start and the job's reports.
  bool mRemovalShown = false;  // the removing screen went up
  bool mRemovalEnded = false;  // the job's last report came
  bool mClosePending = false;
  bool mFinished = false;
  bool mStoppedShort = false;  // the unfinished screen is up
  // Last: destroyed first, so a removal still running ends before the rest of the window goes.
  UninstallJob mJob;
};
