#include "uninstaller/UninstallWnd.h"

#include "Common/PlaygateActionReport.h"
#include "Tabrix/core/CsLock.h"
#include "Tabrix/core/NeverDestroyed.h"
#include "Tabrix/table/BaseTable.h"
#include "platform/window/WinUser.h"

namespace {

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
  if (!completed && mClosePending) PostMessage(mWindow, WM_UNINSTALL_QUIT, 0, 0);
}

void CUninstallWnd::AskToClose() { PostMessage(mWindow, WM_UNINSTALL_QUIT, 0, 0); }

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
  CPlaygateActionReport::GetInstance().ReportUninstallFinished();
  if (mClosePending) PostMessage(mWindow, WM_UNINSTALL_QUIT, 0, 0);
}

CUninstallWnd::GlowPlacement CUninstallWnd::PlaceGlow(int barLeft, int barTop, int barWidth,
                                                      int barHeight, int glowWidth,
                                                      int glowHeight, int progress) {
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
