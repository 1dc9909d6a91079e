#include "uninstaller/UninstallWnd.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Common/files/InstallNames.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Tabrix/table/BaseTable.h"
#include "platform/os/text/CodePage.h"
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

// A path as the box lists it, at most this many characters: a longer one is shortened in its
// middle, so that one item with its cause always shows, whatever the screen.
constexpr std::size_t kShownPathChars = 120;
constexpr const char* kEllipsis = "\xE2\x80\xA6";  // UTF-8

std::string ShortPath(const std::string& ansi) {
  // Cut in UTF-8 at characters' starts: no character is split, whatever the code page.
  const std::string utf8 = platform::AnsiToUtf8(ansi);
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < utf8.size(); ++i)
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= kShownPathChars) return ansi;
  const std::size_t head = kShownPathChars / 2;
  const std::size_t tail = kShownPathChars - head - 1;
  return platform::Utf8ToAnsi(utf8.substr(0, starts[head]) + kEllipsis +
                              utf8.substr(starts[starts.size() - tail]));
}

// "a", "a与b", "a、b与c".
std::string Listed(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? "与" : "、";
    text += parts[i];
  }
  return text;
}

// What went and what stays, where the removal stopped short. Stopped at the files, the game may
// be gone in part while the launcher, the shortcuts and the entry stay; later, the ways in went
// and the uninstaller's menu entry, which stays, finishes the removal.
std::vector<std::string> StoppedShortLines(const UninstallJob::Leftovers& left) {
  const std::string finish = std::string("请从菜单运行“") + kUninstallShortcut + "”完成卸载。";
  if (left.stop == UninstallStop::kFiles) {
    if (left.deletedFiles == 0) return {"卸载未完成，安装已保留。"};
    return {"卸载未完成：已删除" + std::to_string(left.deletedFiles) +
                "个文件，启动器、快捷方式与卸载信息仍保留。",
            finish};
  }
  std::vector<std::string> went{"游戏"};
  if (left.shortcutsLeft == 0 && left.shortcutsKept == 0) went.push_back("快捷方式");
  if (left.stop == UninstallStop::kMarks && !left.entryKept) went.push_back("卸载信息");
  std::string summary = "卸载未完成：已删除" + Listed(went) + "。";
  if (left.shortcutsLeft > 0) summary += "部分快捷方式未能删除。";
  if (left.stop == UninstallStop::kEntry) summary += "卸载信息无法删除。";
  return {summary, finish};
}

// The box at the removal's end: what went and what stays, what the user keeps in the folder,
// and the entries of the installation that stayed, one a line, each with why.
struct EndBox {
  std::string text;
  BoxList list;
};

EndBox EndText(const UninstallJob::Leftovers& left, bool finished) {
  std::vector<std::string> lines;
  if (finished)
    lines.push_back(left.shortcutsLeft > 0 ? "Morvane已卸载，部分快捷方式未能删除。"
                                           : "Morvane已卸载。");
  else lines = StoppedShortLines(left);
  if (left.entryKept)
    lines.push_back(std::string(left.shortcutsKept > 0 ? "另一处安装的卸载信息与快捷方式已保留："
                                                       : "另一处安装的卸载信息已保留：") +
                    ShortPath(left.otherFolder));
  if (left.kept.count > 0) {
    std::string names;
    for (const std::string& name : left.kept.first) {
      if (!names.empty()) names += "、";
      names += name;
    }
    if (left.kept.count > left.kept.first.size())
      names += "等" + std::to_string(left.kept.count) + "项";
    lines.push_back("安装目录中的其他文件已保留：" + ShortPath(left.folder) + "（" + names + "）");
  }
  EndBox box;
  if (left.count > 0) {
    lines.push_back(left.count > 1 ? std::to_string(left.count) + "项无法删除：" : "无法删除：");
    box.list.firstItem = lines.size();
    for (const UninstallJob::Leftover& item : left.listed)
      lines.push_back(ShortPath(item.path) + "（" + item.cause + "）");
    box.list.unlisted = static_cast<std::size_t>(left.count) - left.listed.size();
  }
  for (const std::string& line : lines) {
    if (!box.text.empty()) box.text += '\n';
    box.text += line;
  }
  return box;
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
      // Done, and what the user should know besides: a shortcut that stayed, their own files
      // kept in the folder, the shortcuts and entry another installation keeps.
      if (const UninstallJob::Leftovers& left = mJob.GetLeftovers();
          left.count > 0 || left.kept.count > 0 || left.entryKept) {
        const EndBox box = EndText(left, true);
        ShowUninstallMessage(box.text.c_str(), box.list);
      }
      break;
    case kUninstallRefused:
      mRemovalEnded = true;
      _removalStoppedShort(std::string(), BoxList{});
      break;
    case kUninstallIncomplete: {
      mRemovalEnded = true;
      const EndBox box = EndText(mJob.GetLeftovers(), false);
      _removalStoppedShort(box.text, box.list);
      break;
    }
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
void CUninstallWnd::_removalStoppedShort(const std::string& why, BoxList list) {
  mStoppedShort = true;
  _showEndScreen(kUnfinishedScreen, kCloseButton);
  if (why.empty()) ShowRefusalBox();
  else ShowUninstallMessage(why.c_str(), list);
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
