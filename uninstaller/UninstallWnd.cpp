#include "uninstaller/UninstallWnd.h"

#include <algorithm>

#include "Common/files/InstallNames.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Tabrix/table/BaseTable.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UIContainer.h"
#include "platform/skin/UIProgress.h"
#include "platform/window/WinUser.h"
#include "uninstaller/UninstallFolder.h"
#include "uninstaller/UninstallMessage.h"

namespace {

constexpr int kGlowWidth = 57;
constexpr int kGlowHeight = 27;
constexpr const char* kConfirmScreen = "v7_qdq_xz_dl.png";
constexpr const char* kRemovingScreen = "v7_qdq_xz_dl2.png";
constexpr const char* kDoneScreen = "v7_qdq_xz_dl3.png";
constexpr const char* kDoneButton = "v7_qdq_xz_an4.png";
constexpr const char* kUnfinishedScreen = "v7_qdq_xz_dl4.png";
constexpr const char* kCloseButton = "v7_qdq_xz_an5.png";
constexpr const char* kStillRunning = "请先退出启动器与游戏进程再卸载";

// What stayed, for the box: the first entry as the user finds it, with why, and how many.
// Stopped at the files, the installation stays whole; stopped later, the box says what went
// instead, and that the uninstaller's menu entry, which stays, finishes the removal (the
// screen behind says that it did not complete).
std::string LeftoverText(const UninstallJob::Leftovers& left) {
  AString what;
  if (left.count > 1)
    what.Format("%d项无法删除，如：\n%s\n%s", left.count, left.firstPath.c_str(),
                left.firstCause.c_str());
  else what.Format("无法删除：\n%s\n%s", left.firstPath.c_str(), left.firstCause.c_str());
  AString text;
  switch (left.stop) {
    case UninstallStop::kFiles:
      text.Format("卸载未完成，安装已保留。%s", what.c_str());
      return text.c_str();
    case UninstallStop::kEntry:
      text.Format("已删除游戏与快捷方式，卸载信息%s", what.c_str());
      break;
    case UninstallStop::kMarks:
      text.Format("已删除游戏、快捷方式与卸载信息，%s", what.c_str());
      break;
  }
  // Short lines: the box holds five.
  AString finish;
  finish.Format("\n请从菜单运行“%s”完成卸载。", kUninstallShortcut);
  text += finish.c_str();
  return text.c_str();
}

template <class T>
T* Find(CPaintManagerUI& pm, const char* name) {
  return dynamic_cast<T*>(pm.FindControl(name));
}

}  // namespace

CUninstallWnd::CUninstallWnd() = default;

CUninstallWnd::~CUninstallWnd() = default;

bool CUninstallWnd::StartUninstall() {
  switch (mJob.StartUninstall(m_hWnd, GetConfigRow())) {
    case UninstallStart::kStarted:
      _showRemovingScreen();
      return true;
    case UninstallStart::kNoInstallation:
      ShowRefusalBox();
      return false;
    case UninstallStart::kStillRunning:
      ShowUninstallMessage(kStillRunning);
      return false;
    case UninstallStart::kBusy:
    case UninstallStart::kNoThread:
      break;
  }
  return false;
}

void CUninstallWnd::AskToClose() { PostMessage(WM_UNINSTALL_QUIT); }

bool CUninstallWnd::OnUninstallQuit() {
  if (!mRemovalShown || mRemovalEnded) return true;
  mClosePending = true;
  return false;
}

void CUninstallWnd::OnUninstallReport(WPARAM code, LPARAM value) {
  switch (code) {
    case kUninstallProgress:
      _showProgress(static_cast<int>(value));
      break;
    case kUninstallFinished:
      mRemovalEnded = true;
      _showProgress(100);
      break;
    case kUninstallRefused:
      mRemovalEnded = true;
      _removalStoppedShort(std::string());
      break;
    case kUninstallIncomplete:
      mRemovalEnded = true;
      _removalStoppedShort(LeftoverText(mJob.GetLeftovers()));
      break;
    default:
      break;
  }
}

void CUninstallWnd::FinishUninstall() {
  if (mFinished) return;
  mFinished = true;
  _showEndScreen(kDoneScreen, kDoneButton);
  CPlaygateActionReport::GetInstance().ReportUninstallFinished();
  if (mClosePending) PostMessage(WM_UNINSTALL_QUIT);
}

void CUninstallWnd::_showEndScreen(const char* screen, const char* button) {
  if (mProgressBar != nullptr) mProgressBar->SetVisible(false);
  if (mGlow != nullptr) mGlow->SetVisible(false);
  if (mCloseButton != nullptr) mCloseButton->SetEnabled(true);
  CControlUI* layout = m_pm.FindControl("VerticalLayoutUI1");
  if (mUninstallButton != nullptr && layout != nullptr) {
    const RECT area = layout->GetPos();
    const RECT at = mUninstallButton->GetPos();
    const int width = at.right - at.left;
    const int left = area.left + (area.right - area.left - width) / 2;
    // Kept as the button's place in its parent, so a new layout pass leaves it there.
    if (CControlUI* parent = mUninstallButton->GetParent()) {
      const SIZE xy = mUninstallButton->GetFixedXY();
      mUninstallButton->SetFixedXY(SIZE{left - parent->GetPos().left, xy.cy});
    }
    mUninstallButton->SetPos(RECT{left, at.top, left + width, at.bottom});
    mUninstallButton->SetNormalImage(button);
    mUninstallButton->SetVisible(true);
    layout->SetBkImage(screen);
  }
  Invalidate(TRUE);
}

int CUninstallWnd::OnCreate() {
  if (CMfcDuiFrameWnd::OnCreate() == -1) return -1;
  ModifyStyle(WS_CAPTION, WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  ModifyStyleEx(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, 0);
  return 0;
}

void CUninstallWnd::InitWindow() {
  InitConfig();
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
    // On an end screen it is the button that closes.
    if (mFinished || mStoppedShort) AskToClose();
    else StartUninstall();
  }
}

void CUninstallWnd::OnClose() { AskToClose(); }

LRESULT CUninstallWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_UNINSTALL_REPORT) {
    OnUninstallReport(wParam, lParam);
    return 0;
  }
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
  mRemovalShown = true;
  mRemovalEnded = false;
  mStoppedShort = false;
  Invalidate(TRUE);
}

void CUninstallWnd::_showProgress(int progress) {
  if (mProgressBar != nullptr) mProgressBar->SetValue(progress);
  _placeGlow(progress);
  if (mGlow != nullptr && !mGlow->IsVisible()) mGlow->SetVisible(true);
  if (progress >= 100) FinishUninstall();
}

void CUninstallWnd::_placeGlow(int progress) {
  if (mGlow == nullptr || mProgressBar == nullptr) return;
  // Placed in the row's own coordinates, from where the bar stands in that row: the bar may
  // not have been laid out yet when the first progress comes (it is shown with it), and a
  // later layout pass (any control shown or hidden makes one) keeps the glow where it is put
  // rather than at the row's corner above the bar's left end.
  const SIZE bar = mProgressBar->GetFixedXY();
  const GlowPlacement glow =
      PlaceGlow(bar.cx, bar.cy, mProgressBar->GetFixedWidth(), mProgressBar->GetFixedHeight(),
                kGlowWidth, kGlowHeight, progress);
  if (!glow.placed) return;
  const SIZE xy{glow.left, glow.top};
  const int width = std::max(glow.right - glow.left, 0);
  const SIZE was = mGlow->GetFixedXY();
  if (was.cx == xy.cx && was.cy == xy.cy && mGlow->GetFixedWidth() == width) return;
  // Each change lays the window out again, which repaints the glow's old place and its new one.
  mGlow->SetFixedXY(xy);
  mGlow->SetFixedWidth(width);
  mGlow->SetFixedHeight(glow.bottom - glow.top);
}

// The removal ended before its first step (its folder was refused on its own thread) or left
// something of the installation: the window ends on the screen that says the uninstall did not
// complete, whose button closes, and the user learns why; a close asked for meanwhile follows.
void CUninstallWnd::_removalStoppedShort(const std::string& why) {
  mStoppedShort = true;
  _showEndScreen(kUnfinishedScreen, kCloseButton);
  if (why.empty()) ShowRefusalBox();
  else ShowUninstallMessage(why.c_str());
  if (mClosePending) PostMessage(WM_UNINSTALL_QUIT);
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
