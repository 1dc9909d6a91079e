#pragma once
// The installation under way: starts the install thread, shows its status and progress on a
// skinned bar, reports a failure in a message box, and after success makes the shortcuts,
// starts the launcher and stays until the launcher's first window is on the screen. The
// options window fills the public fields before creation. Asked to close while the thread
// runs, it stops the thread and stays, busy, until the thread has taken back its files; asked
// once the launcher is started, it ends the installer as the launcher's first window does.
#include <cstdint>
#include <memory>
#include <string>

#include "DuiKit/DuiBaseDlg.h"
#include "DuiKit/ProgressBar.h"
#include "Tabrix/core/AutoString.h"

class CButtonUI;
class CControlUI;
class CLabelUI;
class InstallJournal;

class DuiInstallProgressDlg : public DuiBaseDlg {
 public:
  DuiInstallProgressDlg();
  ~DuiInstallProgressDlg() override;

  void SetProgressRange(int minimum, int maximum);
  void SetProgressValue(int value);
  // The finishing steps on the UI thread: shortcuts, then the launcher.
  void OnInstallSucceed();
  void ConfirmExit();

  int m_nInstallType = 0;
  AString m_strInstallFolder;
  AString m_strChannelCode;
  bool m_bDesktop = false;
  bool m_bTaskBar = false;
  bool m_bAutoStart = false;
  int m_nBackIndex = 0;
  // The install folder's journal, handed to the thread; null: the thread takes it itself.
  std::shared_ptr<InstallJournal> m_pJournal;

 protected:
  std::string GetSkinFile() override { return "install_progress.xml"; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  // Escape, Enter and Alt+F4 never close this window.
  KeyPolicy GetKeyPolicy() const override {
    return {KeyAction::kSwallow, KeyAction::kSwallow, KeyAction::kSwallow};
  }

 private:
  void OnReport(WPARAM code, LPARAM record);
  // The launcher's first window is on the screen (or it ended, or the wait's bound passed):
  // the window goes, once.
  void LauncherShown();

  std::int64_t m_nThreadId = 0;
  // The thread posted its last report: nothing of it runs that a close could cut short.
  bool m_bRunEnded = false;
  bool m_bClosing = false;
  int m_nMinimum = 0;
  int m_nMaximum = 100;
  int m_nValue = 0;
  bool m_bLauncherStarted = false;
  bool m_bLauncherShown = false;

  CControlUI* m_pBack[2] = {nullptr, nullptr};
  CButtonUI* m_pButtonClose = nullptr;
  CLabelUI* m_pLabelTip = nullptr;
  CLabelUI* m_pLabelValue = nullptr;
  // 452 wide, its fill from x 44 and its light at y 54.
  ProgressBar m_bar{452, 44, 54};
};
