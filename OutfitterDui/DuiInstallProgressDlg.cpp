/*
 * Runs the install window. OnCreate finds its skin controls and starts an InstallThread that is
 * given the window handle and the journal. The thread posts WM_INSTALL_REPORT with a report code
 * in wParam and a record in lParam, and OnReport updates the labels and bar from it. m_bRunEnded,
 * m_bClosing and the two launcher flags carry state between OnClose, the reports and the timers. A
 * close during the run only stops the thread, and the thread's final report then ends the window.
 * After success, OnInstallSucceed starts the launcher, whose first window is reported back through
 * the same message, with a timer bounding the wait.
 */
#include "OutfitterDui/DuiInstallProgressDlg.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/threads/BaseThread.h"
#include "Common/threads/WindowMessages.h"
#include "OutfitterDui/InstallReport.h"
#include "OutfitterDui/InstallShortcuts.h"
#include "OutfitterDui/InstallThread.h"
#include "OutfitterDui/InstallerMessageBox.h"
#include "OutfitterDui/OutfitterDui.h"
#include "Tabrix/core/Log.h"
#include "platform/os/shell/ShellExecute.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"
#include "platform/window/FirstWindowNotice.h"

namespace {

constexpr const char* kSource = "OutfitterDui/DuiInstallProgressDlg";
constexpr UINT_PTR kTimerShowClose = 1;
constexpr UINT_PTR kTimerLauncherStarted = 2;
// How long the window waits at most for the launcher's first window.
constexpr UINT kLauncherShowBoundMs = 20000;
constexpr int kOk = 1;
constexpr int kCancel = 2;

}  // namespace

DuiInstallProgressDlg::DuiInstallProgressDlg() = default;

DuiInstallProgressDlg::~DuiInstallProgressDlg() = default;

LRESULT DuiInstallProgressDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Returning -1 from WM_CREATE makes the window fail to create.
  if (DuiBaseDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0) return -1;
  CControlUI* fill = nullptr;
  CControlUI* light = nullptr;
  // A missing control stops creation, so later code uses these pointers without checking them.
  if (!FindControl(m_pBack[0], "ControlBack1") || !FindControl(m_pBack[1], "ControlBack2") ||
      !FindControl(m_pButtonClose, "ButtonClose") ||
      !FindControl(m_pLabelTip, "LabelProgressTip") ||
      !FindControl(m_pLabelValue, "LabelProgressValue") ||
      !FindControl(fill, "ControlProgressFg") || !FindControl(light, "ControlProgressLight"))
    return -1;
  m_bar.SetControls(fill, light);
  // Any index other than 1 shows the first background, so 0 shows m_pBack[0] and hides m_pBack[1].
  const int shown = m_nBackIndex == 1 ? 1 : 0;
  m_pBack[shown]->SetVisible(true);
  m_pBack[1 - shown]->SetVisible(false);
  if (m_nInstallType == 1) {
    SetWindowTextA(m_hWnd, "正在安装启动器程序");
    m_pLabelTip->SetText("正在安装启动器程序");
  }
  // The close button appears only after this 10-second timer fires.
  SetTimer(m_hWnd, kTimerShowClose, 10000, nullptr);

  COutfitterDuiApp* app = GetOutfitterApp();
  const StartConfigRow* row = app != nullptr ? app->GetConfigRow() : nullptr;
  const AString localPath = row != nullptr ? row->GetLocalPath() : AString();
  // m_pJournal is moved into the thread and is null from here on. localPath is empty when there is
  // no app or row.
  auto* thread = new InstallThread(m_hWnd, m_strInstallFolder.c_str(),
                                   COutfitterDuiApp::GetModuleDir().c_str(), localPath.c_str(),
                                   m_strChannelCode.c_str(), std::move(m_pJournal));
  m_nThreadId = StartThread(thread);
  // A thread id of 0 means the thread did not start, so the object is deleted here. OnClose then
  // closes at once, because m_nThreadId stays 0.
  if (m_nThreadId == 0) delete thread;
  return 0;
}

LRESULT DuiInstallProgressDlg::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (m_nThreadId != 0 && !m_bRunEnded) {
    // Closed at the thread's last report, once what it made is taken back: the program ends
    // with the window.
    StopThread(m_nThreadId);
    // With this set, a later kInstallFinished closes the window instead of launching, and the
    // close-button timer keeps the button hidden.
    m_bClosing = true;
    m_pButtonClose->SetVisible(false);
    m_pLabelTip->SetText("正在取消安装，请稍候");
    bHandled = TRUE;
    return 0;
  }
  m_nThreadId = 0;
  return DuiBaseDlg::OnClose(uMsg, wParam, lParam, bHandled);
}

void DuiInstallProgressDlg::Notify(TNotifyUI& msg) {
  if (msg.sType == "click" && msg.pSender == m_pButtonClose) ConfirmExit();
}

void DuiInstallProgressDlg::ConfirmExit() {
  // Installed, the launcher on its way: nothing is left to stop, and the installer ends as
  // when the launcher's window shows.
  if (m_bLauncherStarted) {
    LauncherShown();
    return;
  }
  // A confirmed exit goes through OnClose, which stops a running thread rather than closing at
  // once.
  if (InstallerMessageBox(m_hWnd, "正在安装《Morvane》启动器\r\n是否确定退出", kOk, kCancel) == 1)
    Close(2);
}

LRESULT DuiInstallProgressDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam,
                                                   BOOL& bHandled) {
  if (uMsg != WM_INSTALL_REPORT)
    return DuiBaseDlg::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  OnReport(wParam, lParam);
  bHandled = TRUE;
  return 0;
}

void DuiInstallProgressDlg::OnReport(WPARAM code, LPARAM record) {
  switch (code) {
    case kInstallStatus:
      m_pLabelTip->SetText(reinterpret_cast<const AString*>(record)->c_str());
      break;
    case kInstallProgress: {
      const auto* info = reinterpret_cast<const InstallProgressInfo*>(record);
      SetProgressRange(static_cast<int>(info->minimum), static_cast<int>(info->maximum));
      SetProgressValue(static_cast<int>(info->value));
      AString text;
      const double span = static_cast<double>(info->maximum - info->minimum);
      // A span of 0 or less shows "0.00%" rather than dividing by it.
      text.Format("%.2f%%", span > 0 ? (info->value - info->minimum) * 100.0 / span : 0.0);
      m_pLabelValue->SetText(text.c_str());
      break;
    }
    case kInstallFinished:
      m_bRunEnded = true;
      if (m_bClosing) {  // complete before it saw the stop; the user still leaves
        Close(2);
        break;
      }
      m_pLabelTip->SetText("安装完成");
      SetProgressRange(0, 100);
      SetProgressValue(100);
      m_pLabelValue->SetText("100%");
      OnInstallSucceed();
      break;
    case kInstallFailed: {
      m_bRunEnded = true;
      const AString text = *reinterpret_cast<const AString*>(record);
      m_pLabelTip->SetText(text.c_str());
      InstallerMessageBox(m_hWnd, text.c_str(), kOk);
      Close(2);
      break;
    }
    case kInstallClose:
      m_bRunEnded = true;
      Close(2);
      break;
    case kLauncherShown:
      LauncherShown();
      break;
    default:
      break;
  }
  // Every code reaches this line, including the cases that call Close(2) and unknown codes, so
  // each record is freed exactly once.
  FreeInstallReport(code, record);
}

void DuiInstallProgressDlg::SetProgressRange(int minimum, int maximum) {
  m_nMinimum = minimum;
  m_nMaximum = maximum;
}

void DuiInstallProgressDlg::SetProgressValue(int value) {
  // The upper bound is raised to the minimum when the range is inverted, which keeps std::clamp
  // valid. For example, minimum 10 and maximum 5 clamp every value to 10, and 0..100 with 130
  // gives 100.
  m_nValue = std::clamp(value, m_nMinimum, std::max(m_nMinimum, m_nMaximum));
  m_bar.Show(m_nValue, m_nMinimum, m_nMaximum);
}

LRESULT DuiInstallProgressDlg::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  if (wParam == kTimerShowClose) {
    KillTimer(m_hWnd, kTimerShowClose);
    // The button stays hidden if a cancel has already started.
    m_pButtonClose->SetVisible(!m_bClosing);
  } else if (wParam == kTimerLauncherStarted) {
    WarnLine(kSource, __LINE__, "DuiInstallProgressDlg::OnTimer", "启动器窗口%u秒内未出现",
             kLauncherShowBoundMs / 1000);
    // A launcher that has not shown in time is handled as if it had shown.
    LauncherShown();
  } else {
    // Other timer ids fall through to default handling.
    bHandled = FALSE;
  }
  return 0;
}

void DuiInstallProgressDlg::OnInstallSucceed() {
  m_pLabelTip->SetText("安装成功");
  const std::vector<std::string> unmade =
      CreateInstallShortcuts(m_strInstallFolder.c_str(), m_bDesktop, m_bTaskBar, m_bAutoStart);
  if (!unmade.empty()) {
    std::string text = "创建快捷方式失败！";
    for (const std::string& path : unmade) text += "\r\n" + path;
    InstallerMessageBox(m_hWnd, text.c_str(), kOk);
  }
  AString target;
  target.Format("%s/%s", m_strInstallFolder.c_str(), "Playgate.exe");
  SHELLEXECUTEINFOA info;
  info.lpFile = target.c_str();
  info.lpDirectory = m_strInstallFolder.c_str();
  info.nShow = SW_SHOWMAXIMIZED;
  // The window stays until the launcher's first window is on the screen, so the desktop is
  // never empty between the two: the window layer posts kLauncherShown then (or once the
  // launcher has ended), the timer bounds the wait.
  if (platform::window::ShellExecuteUntilShown(&info, m_hWnd, WM_INSTALL_REPORT, kLauncherShown)) {
    CPlaygateActionReport::GetInstance().ReportLauncherStarted();
    m_bLauncherStarted = true;
    SetTimer(m_hWnd, kTimerLauncherStarted, kLauncherShowBoundMs, nullptr);
  } else {
    InstallerMessageBox(m_hWnd, "启动启动器失败", kOk);
    // Result 2 makes the options window's StartInstall show that window again.
    Close(2);
  }
}

void DuiInstallProgressDlg::LauncherShown() {
  // The timer, the report and ConfirmExit can all arrive here, and only the first one acts.
  if (m_bLauncherShown) return;
  m_bLauncherShown = true;
  KillTimer(m_hWnd, kTimerLauncherStarted);
  ::ShowWindow(m_hWnd, SW_HIDE);
  // StartInstall in the options window takes result 1 as a finished installation and closes itself
  // as well.
  Close(1);
}
