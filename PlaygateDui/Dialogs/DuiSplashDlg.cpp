/*
 * Runs the start-up splash from Windows timers. A one-second step timer moves the progress forward
 * by m_nStep; once it reaches its end, a completion timer asks to close with the complete code,
 * and OnClose posts that code to the reply window instead of destroying the window. A separate
 * clock timer counts how long the current picture has been shown, then starts a 50 ms frame timer
 * that slides the two backgrounds across one picture width. A finish report from the main window
 * raises the step. While the exit question is open, m_bAsking holds back both completion and a
 * destroy.
 */
#include "PlaygateDui/Dialogs/DuiSplashDlg.h"

#include <cstdio>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/reports/ReportEventCode.h"
#include "PlaygateDui/Dialogs/LauncherMessageBox.h"
#include "PlaygateDui/PlaygateResources.h"
#include "Tabrix/core/AutoString.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"

namespace {

enum SplashTimer : UINT_PTR {
  kTimerStep = 1,
  kTimerShowClose = 2,
  kTimerSlideClock = 3,
  kTimerSlideFrame = 4,
  kTimerComplete = 5,
};

// Periods in milliseconds. kSlideClockPeriod is also the amount each clock tick adds to the wait,
// so a 3000 ms wait takes three ticks.
constexpr UINT kStepPeriod = 1000;
constexpr UINT kShowClosePeriod = 10000;
constexpr UINT kSlideClockPeriod = 1000;
constexpr UINT kSlideFramePeriod = 50;
constexpr UINT kCompletePeriod = 200;

// Picture 1 stays about 3 s, picture 2 about 6 s; a slide takes 500 ms.
constexpr int kSlideWaits[2] = {3000, 6000};
// At 50 ms a frame, one slide takes ten frames.
constexpr int kSlideLength = 500;

// The bar's geometry in its band.

constexpr const char* kConnecting = "正在连接资源服务器...";
constexpr const char* kQuitQuestion = "正在打开《Morvane》启动器\r\n是否确定退出？";

void Report(int code) { CPlaygateActionReport::GetInstance().ReportAction("", code); }
void ReportSync(int code) { CPlaygateActionReport::GetInstance().ReportActionSync("", code); }

}  // namespace

// Only a status text carries a heap pointer; the lParam of a finish report is unused, so nothing
// else needs freeing.
void FreeSplashReport(WPARAM wParam, LPARAM lParam) {
  if (wParam == kSplashStatusText) delete reinterpret_cast<AString*>(lParam);
}

DuiSplashDlg::DuiSplashDlg() {
  // Status texts posted to a splash that is already gone are freed by the window layer.
  platform::window::SetParamDeleter(WM_SPLASH_REPORT, FreeSplashReport);
}

DuiSplashDlg::~DuiSplashDlg() = default;

void DuiSplashDlg::SetReply(HWND window, UINT message) {
  m_hReplyWnd = window;
  m_uReplyMsg = message;
}

LRESULT DuiSplashDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Returning -1 aborts creation when the base set-up fails or any control is missing.
  if (DuiBaseDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0) return -1;
  SetIcon(playgate_resources::kWindowIconId);
  if (!FindControls()) return -1;
  m_pLabelProgressTip->SetText(kConnecting);
  Report(kEventSplashShown);
  SetTimer(m_hWnd, kTimerStep, kStepPeriod, nullptr);
  SetTimer(m_hWnd, kTimerShowClose, kShowClosePeriod, nullptr);
  m_nSlidePhase = 0;
  m_nSlideWait = 0;
  m_nSlideFrame = 0;
  SetTimer(m_hWnd, kTimerSlideClock, kSlideClockPeriod, nullptr);
  return 0;
}

bool DuiSplashDlg::FindControls() {
  // The && chain stops at the first missing control, so later members stay null. The bar still
  // receives whatever fill and light were found, possibly null, before the result is returned.
  CControlUI* fill = nullptr;
  CControlUI* light = nullptr;
  const bool found =
      FindControl(m_pControlBack1, "ControlBack1") &&
      FindControl(m_pControlBack2, "ControlBack2") && FindControl(m_pButtonMin, "ButtonMin") &&
      FindControl(m_pButtonClose, "ButtonClose") &&
      FindControl(m_pLabelProgressTip, "LabelProgressTip") &&
      FindControl(m_pLabelProgressValue, "LabelProgressValue") &&
      FindControl(m_pControlProgressBk, "ControlProgressBk") &&
      FindControl(fill, "ControlProgressFg") && FindControl(light, "ControlProgressLight");
  m_bar.SetControls(fill, light);
  return found;
}

LRESULT DuiSplashDlg::OnClose(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  const auto code = static_cast<UINT>(wParam);
  // Only code 3 destroys the window. While the question is open it is deferred, not dropped. Other
  // codes are just reported to the reply window, and nothing happens when none is set.
  if (code == kSplashDestroy) {
    if (!m_bAsking) {
      bHandled = FALSE;  // the default close destroys the window
      return 0;
    }
    m_bCloseHeld = true;  // carried out once the exit question is answered
  } else if (m_hReplyWnd != nullptr) {
    ::PostMessage(m_hReplyWnd, m_uReplyMsg, kSplashClosed, static_cast<LPARAM>(code));
  }
  bHandled = TRUE;
  return 0;
}

void DuiSplashDlg::OnFinalMessage(HWND hWnd) {
  DuiBaseDlg::OnFinalMessage(hWnd);
  // The object frees itself after its final message, so it must be created with new and must not
  // be touched once the window is gone.
  delete this;
}

LRESULT DuiSplashDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (uMsg != WM_SPLASH_REPORT)
    return DuiBaseDlg::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  if (wParam == kSplashStatusText) {
    auto* text = reinterpret_cast<AString*>(lParam);
    if (text != nullptr) m_pLabelProgressTip->SetText(text->c_str());
    delete text;
  } else if (wParam == kSplashFinish) {
    // The remaining distance is split into about four steps. Example: at 40 of 100 the step
    // becomes 15, which reaches 100 in four steps. At 97 the quotient is 0 and the step becomes 1,
    // so the bar still moves.
    const int step = (m_nProgressEnd - m_nProgress) / 4;
    m_nStep = step < 2 ? 1 : step;
  }
  bHandled = TRUE;
  return 0;
}

LRESULT DuiSplashDlg::OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  switch (wParam) {
    case kTimerStep:
      Step();
      break;
    case kTimerShowClose:
      m_pButtonClose->SetVisible(true);
      break;
    case kTimerSlideClock:
      TickSlideClock();
      break;
    case kTimerSlideFrame:
      TickSlideFrame();
      break;
    case kTimerComplete:
      // The box of the exit question must not lose its owner under it.
      if (!m_bAsking) Close(kSplashComplete);
      break;
    default:
      return DuiBaseDlg::OnTimer(uMsg, wParam, lParam, bHandled);
  }
  bHandled = TRUE;
  return 0;
}

void DuiSplashDlg::Step() {
  m_nProgress += m_nStep;
  // The value is clamped so the last step lands exactly on the end instead of overshooting it.
  if (m_nProgress > m_nProgressEnd) m_nProgress = m_nProgressEnd;
  ShowProgress();
  if (m_nProgress >= m_nProgressEnd) SetTimer(m_hWnd, kTimerComplete, kCompletePeriod, nullptr);
}

void DuiSplashDlg::ShowProgress() {
  m_bar.Show(m_nProgress, m_nProgressStart, m_nProgressEnd);
  char value[32];
  // The exact ends print "0%" and "100%" rather than two decimals. Between them, 37 in 0..100
  // prints "37.00%".
  if (m_nProgress == m_nProgressStart) {
    std::snprintf(value, sizeof value, "0%%");
  } else if (m_nProgress == m_nProgressEnd) {
    std::snprintf(value, sizeof value, "100%%");
  } else {
    const float f = static_cast<float>(m_nProgress - m_nProgressStart) /
                    static_cast<float>(m_nProgressEnd - m_nProgressStart);
    std::snprintf(value, sizeof value, "%.2f%%", static_cast<double>(f * 100));
  }
  m_pLabelProgressValue->SetText(value);
}

void DuiSplashDlg::TickSlideClock() {
  m_nSlideWait += kSlideClockPeriod;
  // The wait is indexed by the phase still showing: phase 0 waits 3 s, then becomes phase 1 and
  // slides. Phase 1 waits 6 s, then slides back.
  if (m_nSlideWait < kSlideWaits[m_nSlidePhase]) return;
  m_nSlideWait = 0;
  m_nSlidePhase = (m_nSlidePhase + 1) % 2;
  SetTimer(m_hWnd, kTimerSlideFrame, kSlideFramePeriod, nullptr);
}

void DuiSplashDlg::TickSlideFrame() {
  m_nSlideFrame += kSlideFramePeriod;
  // The frame counts 50, 100 … 450. At 500 it resets to 0 and the frame timer stops, so the last
  // placement puts the new picture exactly at x 0.
  if (m_nSlideFrame >= kSlideLength) {
    m_nSlideFrame = 0;
    KillTimer(m_hWnd, kTimerSlideFrame);
  }
  SlideBackgrounds();
}

void DuiSplashDlg::SlideBackgrounds() {
  const int w = m_pControlBack1->GetFixedWidth();
  // The offset shrinks from the full width toward 0. Example: width 800 at frame 100 gives 640, so
  // the current phase's picture sits at 640 and the other at -160; it enters from the right as the
  // old one leaves to the left.
  const int o =
      m_nSlideFrame == 0
          ? 0
          : static_cast<int>(static_cast<double>(kSlideLength - m_nSlideFrame) / kSlideLength * w);
  CControlUI* const backs[2] = {m_pControlBack1, m_pControlBack2};
  backs[(m_nSlidePhase + 1) % 2]->SetFixedXY(SIZE{o - w, 0});
  backs[m_nSlidePhase]->SetFixedXY(SIZE{o, 0});
}

void DuiSplashDlg::Notify(TNotifyUI& msg) {
  if (msg.sType == "click" && msg.pSender == m_pButtonClose) AskToQuit();
}

// The box is modal, but timers still fire during it. m_bAsking therefore blocks a second question
// and a completion close. Answer 1 confirms, 2 refuses, 0 means closed; a destroy held meanwhile
// runs afterwards.
void DuiSplashDlg::AskToQuit() {
  if (m_bAsking) return;
  ReportSync(kEventSplashCloseButton);
  m_bAsking = true;
  const int answer = LauncherMessageBox(m_hWnd, kQuitQuestion, "", 1, 2, 0);
  m_bAsking = false;
  switch (answer) {
    case 1:
      ReportSync(kEventSplashExitConfirmed);
      Close(kSplashQuit);
      break;
    case 2:
      ReportSync(kEventSplashExitRefused);
      break;
    default:
      ReportSync(kEventSplashExitClosed);
      break;
  }
  if (m_bCloseHeld) {
    m_bCloseHeld = false;
    Close(kSplashDestroy);
  }
}

bool DuiSplashDlg::OnPolicyKey(PolicyKey key) {
  // Every policy key returns true; only Alt+F4 is reported.
  if (key == PolicyKey::kAltF4) Report(kEventSplashAltF4);
  return true;
}
