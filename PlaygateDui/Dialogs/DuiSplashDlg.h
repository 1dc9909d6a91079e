#pragma once
// The window shown while the launcher starts: two pictures sliding into each other, a status
// text and a bar that creeps forward on a timer and hurries to its end when the main window
// says start-up may finish. When the bar is full it asks its reply window (WM_SPLASH_REPORT,
// wParam 3, code 2) to close it; the close button, shown after ten seconds, asks before it
// reports a quit (code 1). Only code 3 closes it for good; the object deletes itself then.
#include "Common/threads/WindowMessages.h"
#include "DuiKit/DuiBaseDlg.h"
#include "DuiKit/ProgressBar.h"

class CButtonUI;
class CLabelUI;

// WM_SPLASH_REPORT wParam values.
constexpr WPARAM kSplashStatusText = 1;  // to the splash; lParam: heap AString it frees
constexpr WPARAM kSplashFinish = 2;      // to the splash: finish quickly
constexpr WPARAM kSplashClosed = 3;      // from the splash; lParam: its close code

// Close codes.
constexpr UINT kSplashQuit = 1;
constexpr UINT kSplashComplete = 2;
constexpr UINT kSplashDestroy = 3;

// Frees the parameter of a WM_SPLASH_REPORT that never reached its window.
void FreeSplashReport(WPARAM wParam, LPARAM lParam);

class DuiSplashDlg : public DuiBaseDlg {
 public:
  DuiSplashDlg();
  ~DuiSplashDlg() override;

  // Where the reports go: (message, kSplashClosed, close code) is posted to the window.
  void SetReply(HWND window, UINT message);

 protected:
  std::string GetSkinFile() override { return "splash.xml"; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(TNotifyUI& msg) override;
  // Alt+F4 is reported and ignored; Enter and Escape do nothing.
  KeyPolicy GetKeyPolicy() const override {
    return {KeyAction::kSwallow, KeyAction::kSwallow, KeyAction::kWindow};
  }
  bool OnPolicyKey(PolicyKey key) override;

  // Sizes the fill and places the glow and the percentage for the current progress.
  void ShowProgress();
  // Places both backgrounds for the current slide frame.
  void SlideBackgrounds();

 private:
  bool FindControls();
  void Step();
  void TickSlideClock();
  void TickSlideFrame();
  void AskToQuit();

  HWND m_hReplyWnd = nullptr;
  UINT m_uReplyMsg = 0;
  int m_nProgressStart = 0;
  int m_nProgressEnd = 100;
  int m_nProgress = 0;
  int m_nStep = 2;
  int m_nSlidePhase = 0;
  int m_nSlideWait = 0;
  int m_nSlideFrame = 0;

  CControlUI* m_pControlBack1 = nullptr;
  CControlUI* m_pControlBack2 = nullptr;
  CButtonUI* m_pButtonMin = nullptr;
  CButtonUI* m_pButtonClose = nullptr;
  CLabelUI* m_pLabelProgressTip = nullptr;
  CLabelUI* m_pLabelProgressValue = nullptr;
  CControlUI* m_pControlProgressBk = nullptr;
  // 452 wide, its fill from x 44 and its light at y 54 in the band.
  ProgressBar m_bar{452, 44, 54};

  // While the exit question is open the window must outlive its box: completion posts
  // nothing and a close for good waits for the answer.
  bool m_bAsking = false;
  bool m_bCloseHeld = false;
};
