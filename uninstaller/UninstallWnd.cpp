#include "uninstaller/UninstallWnd.h"

#include "Common/PlaygateActionReport.h"
#include "Tabrix/core/CsLock.h"
#include "Tabrix/core/NeverDestroyed.h"
#include "Tabrix/table/BaseTable.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UIContainer.h"
#include "platform/skin/UIProgress.h"
#include "platform/window/WinUser.h"
#include "uninstaller/UninstallFolder.h"

namespace {

constexpr UINT_PTR kProgressTimer = 100;
constexpr UINT kProgressPeriodMs = 30;
constexpr int kGlowWidth = 57;
constexpr int kGlowHeight = 27;
constexpr const char* kConfirmScreen = "v7_qdq_xz_dl.png";
constexpr const char* kRemovingScreen = "v7_qdq_xz_dl2.png";
constexpr const char* kDoneScreen = "v7_qdq_xz_dl3.png";
constexpr const char* kDoneButton = "v7_qdq_xz_an4.png";

template <class T>
T* Find(CPaintManagerUI& pm, const char* name) {
  return dynamic_cast<T*>(pm.FindControl(name));
}

// The progress lock lives as long as the process: the removal thread may still take it while
// the window goes.
CsLock& ProgressLock() {
  static NeverDestroyed<CsLock> lock;
  return lock.get();
}

}  // namespace

CUninstallWnd::CUninstallWnd() = default;

CUninstallWnd::~CUninstallWnd() { WaitForRemoval(); }

void CUninstallWnd::KeepOpenFile(const char* path) {
  platform::fs::EntryIdentity identity;
  if (platform::fs::GetEntryIdentity(path, &identity)) mKeptFiles.push_back(identity);
}

int CUninstallWnd::GetProgress() const {
  CsLockGuard guard(ProgressLock());
  return mProgress;
}

void CUninstallWnd::_setProgress(int progress) {
  CsLockGuard guard(ProgressLock());
  mProgress = progress;
}

void CUninstallWnd::WaitForRemoval() {
  if (mThread == nullptr) return;
  WaitForSingleObject(mThread, INFINITE);
  CloseHandle(mThread);
  mThread = nullptr;
}

void CUninstallWnd::_removalEnded(bool completed) {
  mCompleted = completed;
  mRemoving = false;
  // A removal that stopped short never reaches the done screen, which would pass the close on.
  if (!completed && mClosePending) ::PostMessage(mRemovalWindow, WM_UNINSTALL_QUIT, 0, 0);
}

void CUninstallWnd::AskToClose() { PostMessage(WM_UNINSTALL_QUIT); }

bool CUninstallWnd::OnUninstallQuit() {
  if (mRemoving || (mCompleted && !mFinished)) {
    mClosePending = true;
    // The removal may have ended between the two looks and passed nothing on.
    if (!mRemoving && !mCompleted) return true;
    return false;
  }
  return true;
}

void CUninstallWnd::FinishUninstall() {
  if (mFinished.exchange(true)) return;
  if (mProgressBar != nullptr) mProgressBar->SetVisible(false);
  KillTimer(kProgressTimer);
  CControlUI* layout = m_pm.FindControl("VerticalLayoutUI1");
  if (mUninstallButton != nullptr && layout != nullptr) {
    const RECT area = layout->GetPos();
    const RECT button = mUninstallButton->GetPos();
    const int width = button.right - button.left;
    const int left = area.left + (area.right - area.left - width) / 2;
    // Kept as the button's place in its parent, so a new layout pass leaves it there.
    if (CControlUI* parent = mUninstallButton->GetParent()) {
      const SIZE xy = mUninstallButton->GetFixedXY();
      mUninstallButton->SetFixedXY(SIZE{left - parent->GetPos().left, xy.cy});
    }
    mUninstallButton->SetPos(RECT{left, button.top, left + width, button.bottom});
    mUninstallButton->SetNormalImage(kDoneButton);
    mUninstallButton->SetVisible(true);
    layout->SetBkImage(kDoneScreen);
  }
  Invalidate(TRUE);
  CPlaygateActionReport::GetInstance().ReportUninstallFinished();
  if (mClosePending) PostMessage(WM_UNINSTALL_QUIT);
}

int CUninstallWnd::OnCreate() {
  if (CMfcDuiFrameWnd::OnCreate() == -1) return -1;
  ModifyStyle(WS_CAPTION, WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  ModifyStyleEx(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, 0);
  return 0;
}

void CUninstallWnd::InitWindow() {
  InitConfig();
  _setProgress(0);
  mUninstallButton = Find<CButtonUI>(m_pm, "BtnUinstall");
  mThinkButton = Find<CButtonUI>(m_pm, "BtnThink");
  mProgressBar = Find<CProgressUI>(m_pm, "RedProgress");
  if (mProgressBar != nullptr) mProgressBar->SetVisible(false);
  mCloseButton = Find<CButtonUI>(m_pm, "Btn_Close");
  m_pm.SetRoundCorner(3, 3);
  mGlow = new CControlUI;
  mGlow->SetName("HotControl");
  mGlow->SetFloat(true);
  mGlow->SetBkImage("v7_qdq_xz_gx.png");
  mGlow->SetFixedWidth(kGlowWidth);
  mGlow->SetFixedHeight(kGlowHeight);
  mGlow->SetMouseEnabled(false);
  mGlow->SetVisible(false);
  auto* row = Find<CContainerUI>(m_pm, "HorizontalLayoutUI2");
  if (row == nullptr || !row->Add(mGlow)) {
    delete mGlow;
    mGlow = nullptr;
  }
  CPlaygateActionReport::GetInstance().ReportUninstallShown();
}

void CUninstallWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != "click" || msg.pSender == nullptr) return;
  const std::string& name = msg.pSender->GetName();
  if (name == "BtnThink" || name == "Btn_Close") {
    AskToClose();
  } else if (name == "BtnUinstall") {
    if (GetProgress() < 100) StartUninstall();
    else AskToClose();
  }
}

void CUninstallWnd::OnClose() { AskToClose(); }

LRESULT CUninstallWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A close while the removal runs waits for its end (see OnUninstallQuit).
  if (message == WM_UNINSTALL_QUIT && !OnUninstallQuit()) return 1;
  return CMfcDuiFrameWnd::WindowProc(message, wParam, lParam);
}

void CUninstallWnd::_showRemovingScreen() {
  if (mUninstallButton != nullptr) {
    if (CControlUI* layout = m_pm.FindControl("VerticalLayoutUI1"))
      layout->SetBkImage(kRemovingScreen);
    mUninstallButton->SetVisible(false);
  }
  if (mThinkButton != nullptr) mThinkButton->SetVisible(false);
  if (mProgressBar != nullptr) {
    mProgressBar->SetMaxValue(100);
    mProgressBar->SetValue(0);
    mProgressBar->SetVisible(true);
  }
  if (mCloseButton != nullptr) mCloseButton->SetEnabled(false);
  SetTimer(kProgressTimer, kProgressPeriodMs);
  Invalidate(TRUE);
}

void CUninstallWnd::OnTimer(UINT_PTR id) {
  if (id != kProgressTimer) {
    CMfcDuiFrameWnd::OnTimer(id);
    return;
  }
  const int progress = GetProgress();
  if (mProgressBar != nullptr) mProgressBar->SetValue(progress);
  _placeGlow(progress);
  if (mGlow != nullptr && !mGlow->IsVisible()) mGlow->SetVisible(true);
  if (progress >= 100) {
    if (mGlow != nullptr) mGlow->SetVisible(false);
    if (mCloseButton != nullptr) mCloseButton->SetEnabled(true);
    FinishUninstall();
    return;
  }
  if (!mRemoving && !mCompleted) _removalStoppedShort();
}

void CUninstallWnd::_placeGlow(int progress) {
  if (mGlow == nullptr || mProgressBar == nullptr) return;
  const RECT bar = mProgressBar->GetPos();
  const GlowPlacement glow =
      PlaceGlow(bar.left, bar.top, mProgressBar->GetFixedWidth(), mProgressBar->GetFixedHeight(),
                kGlowWidth, kGlowHeight, progress);
  if (glow.placed) mGlow->SetPos(RECT{glow.left, glow.top, glow.right, glow.bottom});
}

// The removal ended before its last step (its folder was refused on its own thread): the bar
// goes, the close button comes back and the user learns why.
void CUninstallWnd::_removalStoppedShort() {
  KillTimer(kProgressTimer);
  if (mProgressBar != nullptr) mProgressBar->SetVisible(false);
  if (mGlow != nullptr) mGlow->SetVisible(false);
  if (mCloseButton != nullptr) mCloseButton->SetEnabled(true);
  Invalidate(TRUE);
  if (mRefused) ShowRefusalBox();
}

CUninstallWnd::GlowPlacement CUninstallWnd::PlaceGlow(int barLeft, int barTop, int barWidth,
                                                      int barHeight, int glowWidth, int glowHeight,
                                                      int progress) {
  const int filled = barWidth * progress / 100;
  GlowPlacement glow{};
  if (filled > glowWidth) {
    glow.left = barLeft - glowWidth + (barWidth - 22) * progress / 100 + 11;
    glow.right = glow.left + glowWidth;
  } else {
    glow.left = barLeft + 15;
    glow.right = barLeft + filled + 4;
  }
  glow.top = barTop + (barHeight - glowHeight) / 2;
  glow.bottom = glow.top + glowHeight;
  glow.placed = filled - 28 - (barWidth - 22) < 0;
  return glow;
}
