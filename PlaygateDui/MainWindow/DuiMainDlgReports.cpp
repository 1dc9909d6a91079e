// The main window as its update control sees it, and the forwarding of the updaters' reports.
#include <string>

#include "Common/settings/OptSetFile.h"
#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/Dialogs/DuiNotifyDlg.h"
#include "PlaygateDui/Dialogs/DuiSplashDlg.h"
#include "PlaygateDui/Dialogs/LauncherMessageBox.h"
#include "PlaygateDui/MainWindow/DesktopPointer.h"
#include "PlaygateDui/MainWindow/DuiMainDlg.h"
#include "PlaygateDui/Services/IdleSeeding.h"
#include "PlaygateDui/Services/TrayIcon.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"

namespace {

// The experience tip is placed this far left of the experience button, so its right edge meets the
// button. With the button at x = 400, the tip goes to 278.
constexpr int kExperienceTipWidth = 122;

// A notice's look and reply: its first button's images, the second's (none without one), and
// whether its close button shows.
struct NoticeLook {
  const char* normal1;
  const char* hover1;
  const char* normal2;
  const char* hover2;
  bool closeButton;
  // The id the notice sends back to the main window in WM_DIALOG_REPLY.
  ReplyId reply;
};

// For example, kNewVersion gets update and delay buttons plus a close button, while
// kLauncherRestart gets a single restart button and no close button.
NoticeLook LookOf(UpdateNotice kind) {
  switch (kind) {
    case UpdateNotice::kLauncherRestart:
      return {"common_btn_restart_normal.png",
              "common_btn_restart_hover.png",
              nullptr,
              nullptr,
              false,
              ReplyLauncherRestart};
    case UpdateNotice::kNewVersion:
      return {"common_btn_update_normal.png",
              "common_btn_update_hover.png",
              "common_btn_update_delay_normal.png",
              "common_btn_update_delay_hover.png",
              true,
              ReplyNewVersion};
    case UpdateNotice::kDownloadFinished:
      return {"common_btn_enter_game_normal.png",
              "common_btn_enter_game_hover.png",
              nullptr,
              nullptr,
              false,
              ReplyDownloadFinished};
    case UpdateNotice::kUpdateFinished:
      return {"common_btn_see_normal.png", "common_btn_see_hover.png", nullptr, nullptr, true,
              ReplyUpdateFinished};
    case UpdateNotice::kExperienceReady:
      return {"common_btn_enter_game_normal.png",
              "common_btn_enter_game_hover.png",
              nullptr,
              nullptr,
              true,
              ReplyExperienceReady};
  }
  // Reached only by a value outside the enumeration. That notice gets no images and shows its
  // close button.
  return {nullptr, nullptr, nullptr, nullptr, true, ReplyExperienceReady};  // no such kind
}

}  // namespace

// Gives UpdateControl the window parts it drives, including private members, through the
// UpdateView interface. It holds only a reference, so it must not outlive the window.
class DuiMainDlg::UpdateHost : public UpdateView {
 public:
  explicit UpdateHost(DuiMainDlg& window) : w_(window) {}
  HWND UpdateOwner() override { return w_.m_hWnd; }
  void ShowButtonState(int state, bool experienceReady) override {
    w_.ShowButtonLook(state, experienceReady);
  }
  void ShowPaused(bool paused) override { w_.ShowPaused(paused); }
  void SetInfoText(const char* text) override { w_.SetInfoText(text); }
  void SetProgressRange(uint64_t low, uint64_t high) override { w_.SetProgressRange(low, high); }
  void SetProgress(uint64_t value) override { w_.SetProgress(value); }
  void ShowDownload(uint64_t speed, uint64_t done, uint64_t total) override {
    w_.m_progress.ShowDownload(speed, done, total);
  }
  void ShowStalled() override { w_.m_progress.ShowStalled(); }
  void ClearDownload() override { w_.m_progress.ClearDownload(); }
  void ShowInstalledVersion(const char* version) override {
    w_.m_pLabelGameCurVersion->SetText(version);
  }
  void ShowPublishedVersion(const char* version) override {
    w_.m_pLabelGameNewVersion->SetText(version);
  }
  // MainProgressView computes x from the two sizes, and the current y is kept. Both experience
  // buttons stay disabled until ShowExperienceReady or ShowGameComplete enables them.
  void ShowExperienceMark(uint64_t experienceSize, uint64_t pendingSize) override {
    const int x = MainProgressView::ExperienceMarkLeft(experienceSize, pendingSize);
    const int y = w_.m_pButtonExperience->GetFixedXY().cy;
    w_.m_pButtonExperience->SetFixedXY(SIZE{x, y});
    w_.m_pExperienceTip->SetFixedXY(SIZE{x - kExperienceTipWidth, y});
    w_.m_pButtonExperience->SetEnabled(false);
    w_.m_pButtonPerfect->SetEnabled(false);
    w_.m_pButtonExperienceOperate->SetVisible(false);
    w_.m_pLayoutExperience->SetVisible(true);
  }
  void HideExperience() override { w_.m_pLayoutExperience->SetVisible(false); }
  void ShowExperienceReady() override {
    w_.m_pButtonExperience->SetEnabled(true);
    w_.m_pExperienceTip->SetVisible(true);
    w_.m_pButtonExperienceOperate->SetVisible(true);
  }
  void ShowGameComplete() override {
    w_.m_pButtonPerfect->SetEnabled(true);
    w_.m_pButtonExperienceOperate->SetVisible(false);
  }
  int Box(const char* text, bool withCancel) override { return w_.Box(text, withCancel); }
  // Shows a modal box centred over the main window, with update and delay buttons, and returns its
  // result to the update control.
  int AskUpdate(const char* content, const char* detail) override {
    DuiMessageDlg box(content, detail, kLauncherBox);
    box.SetButton(0, 4, "", "common_btn_update_normal.png", "common_btn_update_hover.png");
    box.SetButton(1, 4, "", "common_btn_update_delay_normal.png",
                  "common_btn_update_delay_hover.png");
    return ShowModalCentered(w_.m_hWnd, box);
  }
  int AskRetry(const char* text) override {
    DuiMessageDlg box(text, "", kLauncherBox);
    box.SetButton(0, 4, "", "common_btn_retry_normal.png", "common_btn_retry_hover.png");
    box.SetButton(1, 2, "", "", "");
    return ShowModalCentered(w_.m_hWnd, box);
  }
  void ShowNotice(UpdateNotice kind, const char* text) override { w_.ShowNotice(kind, text); }
  void ShowTrayBalloon() override { w_.m_tray->ShowTrayBalloon(); }
  void ShowDesktopPointer() override { w_.m_desktopPointer->ShowDesktopPointer(); }
  void StartSeeding(const AString& version) override { w_.m_seeding->StartSeeding(version); }
  void StopSeeding() override { w_.m_seeding->StopSeeding(); }
  void StartGameFromPage() override { w_.StartGameFromPage(); }
  bool SplashOpen() override { return w_.m_hSplash != nullptr; }
  // The handle is dropped right after the post. SplashOpen then answers false and LetSplashFinish
  // does nothing, even before the splash has handled WM_CLOSE.
  void CloseSplash() override {
    ::PostMessage(w_.m_hSplash, WM_CLOSE, kSplashDestroy, 0);
    w_.m_hSplash = nullptr;
  }
  void LetSplashFinish() override { w_.LetSplashFinish(); }
  void RelaunchAndClose() override { w_.RelaunchAndClose(); }
  void StartTimer(UINT_PTR id, UINT ms) override { SetTimer(w_.m_hWnd, id, ms, nullptr); }
  void StopTimer(UINT_PTR id) override { KillTimer(w_.m_hWnd, id); }
  bool GameExecutableRunning() override { return w_.GameExecutableRunning(); }
  // Writes a download mode of 0 to the settings file.
  void ClearDownloadMode() override { OptSetFile::GetInstance()->SetDlModeType(0); }

 private:
  DuiMainDlg& w_;
};

std::unique_ptr<UpdateView> DuiMainDlg::MakeUpdateHost() {
  return std::make_unique<UpdateHost>(*this);
}

// The update control reads the report and frees its parameter; the window itself keeps nothing
// from it.
void DuiMainDlg::OnUpdateStartReport(WPARAM kind, LPARAM lParam) {
  m_update->OnUpdateStartReport(kind, lParam);
}

void DuiMainDlg::OnUpdateGameReport(WPARAM kind, LPARAM lParam) {
  m_update->OnUpdateGameReport(kind, lParam);
}

// Posted messages to one window arrive in order, so the splash shows the status text before it
// receives kSplashFinish. The text is allocated here and freed by the side that reads it.
void DuiMainDlg::LetSplashFinish() {
  if (m_hSplash == nullptr) return;
  // A refused post has its text freed by the window layer.
  ::PostMessage(m_hSplash, WM_SPLASH_REPORT, kSplashStatusText,
                reinterpret_cast<LPARAM>(new AString("正在打开Morvane启动器...")));
  ::PostMessage(m_hSplash, WM_SPLASH_REPORT, kSplashFinish, 0);
}

void DuiMainDlg::ShowNotice(UpdateNotice kind, const char* text) {
  // Without a notice window, nothing is shown and no reply will come.
  DuiNotifyDlg* notice = GetNotifyDlg();
  if (notice == nullptr) return;
  const NoticeLook look = LookOf(kind);
  notice->SetContent(text);
  // The first button always gets the look's images. The second button either gets its images or is
  // set to style 0 with none, and the third is always style 0.
  notice->SetButton(0, 4, "", look.normal1, look.hover1);
  if (look.normal2 != nullptr) notice->SetButton(1, 4, "", look.normal2, look.hover2);
  else notice->SetButton(1, 0, "", "", "");
  notice->SetButton(2, 0, "", "", "");
  notice->SetCloseButtonVisible(look.closeButton);
  notice->SetReply(m_hWnd, WM_DIALOG_REPLY, look.reply);
  // Layout runs after all three buttons are set, so it sees the final set of buttons.
  notice->LayoutButtons();
  notice->ShowWindow(true, true);
}
