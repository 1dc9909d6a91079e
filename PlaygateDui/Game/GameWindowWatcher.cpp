/*
 * Watches for a started game's window on a detached thread and places it. Start registers a
 * deleter for cover rectangles and hands copies of its inputs to a thread running
 * UpdateGameWindowsPos. That thread polls for a window of the game's class owned by the process,
 * titles it and applies the display values again. It then lets ChoosePlacement pick a mode and
 * rectangle, shows the cover over the client area, places the window and hides the cover five
 * seconds later. ChoosePlacement only computes and touches no window.
 */
#include "PlaygateDui/Game/GameWindowWatcher.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/startup/LaunchHelper.h"
#include "Common/threads/WindowMessages.h"
#include "Tabrix/core/Log.h"
#include "platform/os/threads/EngineSleep.h"
#include "platform/window/Display.h"
#include "platform/window/ForeignWindow.h"
#include "platform/window/WinUser.h"

namespace {

using platform::window::ForeignWindowId;

constexpr const char* kSource = "PlaygateDui/GameWindowWatcher";
constexpr const char* kGameClass = "UnityWndClass";
constexpr const char* kGameTitle = "Morvane";
// Each poll sleeps first, so the first check comes after 100 ms; 1201 polls of 100 ms give up
// after about 120 seconds.
constexpr int kPolls = 1201;
constexpr std::uint32_t kPollMs = 100;
constexpr std::uint32_t kSettleMs = 100;
constexpr std::uint32_t kCoverMs = 5000;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// A cover that never reaches the main window is freed by the window layer.
void RegisterCoverDeleter() {
  // call_once registers the deleter a single time, even though both Start and UpdateGameWindowsPos
  // call this.
  static std::once_flag once;
  std::call_once(once, [] {
    platform::window::SetParamDeleter(
        WM_GAME_OVERLAY, [](WPARAM, LPARAM lParam) { delete reinterpret_cast<RECT*>(lParam); });
  });
}

void ShowCover(HWND mainWindow, const RECT& rect) {
  // The rectangle is copied to the heap because the post returns before the main window reads it.
  PostMessage(mainWindow, WM_GAME_OVERLAY, GameOverlayShow,
              reinterpret_cast<LPARAM>(new RECT(rect)));
}

// The first window of the game's class that belongs to the game's process, front first.
bool FindGameWindow(DWORD gameProcessId, ForeignWindowId* game) {
  for (const auto& window : platform::window::CurrentForeignWindows().FindByClass(kGameClass)) {
    // The first window of the class owned by the process wins; windows of other processes are
    // skipped.
    if (window.processId == gameProcessId) {
      *game = window.id;
      return true;
    }
  }
  return false;
}

}  // namespace

void GameWindowWatcher::Start(HWND mainWindow, DWORD gameProcessId, const char* gameFolder,
                              DisplayApplier applyDisplaySettings) {
  RegisterCoverDeleter();
  // The folder is copied because the detached thread may outlive the caller's string.
  std::string folder = gameFolder != nullptr ? gameFolder : "";
  try {
    std::thread([mainWindow, gameProcessId, folder = std::move(folder),
                 apply = std::move(applyDisplaySettings)] {
      UpdateGameWindowsPos(mainWindow, gameProcessId, folder, apply);
    }).detach();
  } catch (const std::exception& e) {
    ErrorLine(kSource, __LINE__, "GameWindowWatcher::Start", "watcher thread not started: %s",
              e.what());
  }
}

GameWindowWatcher::Placement GameWindowWatcher::ChoosePlacement(const GameDisplayValues& values,
                                                                const SIZE& screen,
                                                                const RECT& workArea,
                                                                const RECT& taskbar) {
  if (values.fullScreen != 0)
    return Placement{Mode::kFullScreen, RECT{0, 0, screen.cx, screen.cy}, false};
  int width, height;
  Mode mode;
  if (values.maximised != 0) {
    mode = Mode::kMaximised;
    width = Width(workArea);
    height = Height(workArea);
  } else {
    mode = Mode::kNormal;
    // Example: stored 2560x1440 on a 1920x1080 screen is clipped to 1920x1080.
    width = std::min(values.width, static_cast<int>(screen.cx));
    height = std::min(values.height, static_cast<int>(screen.cy));
    // No usable size (the values could not be read): the game keeps its own placement.
    if (width <= 0 || height <= 0) return Placement{Mode::kOwnPlacement, RECT{0, 0, 0, 0}, false};
  }
  // Offsets are relative to the work area's size. For example, a 1280x720 window in a 1920x1040
  // work area gets x=320 and y=160.
  int x = (Width(workArea) - width) / 2;
  int y = (Height(workArea) - height) / 2;
  // A taskbar as wide as the work area and at the top pushes the window down by its height, for
  // example y from 160 to 200 with a 40-pixel bar. A taskbar as tall as the work area and at the
  // left shifts it right instead.
  if (Width(workArea) == Width(taskbar) && taskbar.top == 0) {
    y += Height(taskbar);  // a taskbar along the top
  } else if (Height(workArea) == Height(taskbar) && taskbar.left == 0) {
    x += Width(taskbar);  // a taskbar along the left
  }
  bool setResolution = mode == Mode::kMaximised;
  // A normal window as large as the screen, such as the clipped 1920x1080 above, goes to the
  // origin and the game's resolution follows the screen.
  if (mode == Mode::kNormal && width == screen.cx && height == screen.cy) {
    x = y = 0;
    setResolution = true;
  }
  return Placement{mode, RECT{x, y, x + width, y + height}, setResolution};
}

void GameWindowWatcher::UpdateGameWindowsPos(HWND mainWindow, DWORD gameProcessId,
                                             const std::string& gameFolder,
                                             const DisplayApplier& applyDisplaySettings) {
  RegisterCoverDeleter();
  CPlaygateActionReport::GetInstance().ReportGameWindowWatch();
  platform::window::ForeignWindows& windows = platform::window::CurrentForeignWindows();
  RECT taskbar{0, 0, 0, 0};
  // The taskbar is read once, before the wait, and used for the placement.
  windows.GetTaskbarRect(&taskbar);

  ForeignWindowId game = 0;
  bool found = false;
  for (int poll = 0; poll < kPolls && !found; ++poll) {
    platform::EngineSleep(kPollMs);
    found = FindGameWindow(gameProcessId, &game);
  }
  if (!found) {
    ErrorLine(kSource, __LINE__, "DuiMainDlg::UpdateGameWindowsPos",
              "%s: 游戏客户端卡住，未找到游戏窗体", gameFolder.c_str());
    return;
  }

  windows.SetTitle(game, kGameTitle);
  // The copy computed here is the one placed by, whatever other starts do meanwhile.
  const GameDisplayValues values = applyDisplaySettings();
  const SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT work{0, 0, screen.cx, screen.cy};
  // The work area starts as the whole screen and is then overwritten by the system's work area.
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const Placement placement = ChoosePlacement(values, screen, work, taskbar);
  const RECT& r = placement.rect;
  // The rectangle is the window's with its frame; the logo covers what the game draws.
  RECT frame{0, 0, 0, 0};
  windows.GetFrameExtents(game, &frame);
  // The cover takes the client area inside the frame extents, so it covers only what the game
  // draws.
  const RECT client = platform::window::ClientAreaOf(r, frame);
  switch (placement.mode) {
    case Mode::kFullScreen:
      platform::EngineSleep(kSettleMs);
      ShowCover(mainWindow, client);
      windows.Place(game, r);
      Log(0, "全屏 游戏窗体改变后位置：%d, %d  大小：%d x %d", r.left, r.top, Width(r), Height(r));
      break;
    case Mode::kMaximised:
      Log(0, "最大化 游戏窗体大小：%d x %d", Width(r), Height(r));
      platform::EngineSleep(kSettleMs);
      // In maximised mode the resolution is set to the work area size before the window moves.
      CLaunchHelper::GetInstance()->SetGameResolution(Width(r), Height(r));
      ShowCover(mainWindow, client);
      windows.Place(game, r);
      Log(0, "最大化 游戏窗体改变后位置：%d, %d  大小：%d x %d, 工作区：%d x %d", r.left, r.top,
          Width(r), Height(r), Width(work), Height(work));
      break;
    case Mode::kNormal:
      Log(0, "正常 游戏窗体大小：%d x %d", Width(r), Height(r));
      // A normal window sets the resolution only when it fills the screen.
      if (placement.setResolution)
        CLaunchHelper::GetInstance()->SetGameResolution(screen.cx, screen.cy);
      platform::EngineSleep(kSettleMs);
      ShowCover(mainWindow, client);
      windows.Place(game, r);
      Log(0, "正常 游戏窗体改变后位置：%d, %d  大小：%d x %d", r.left, r.top, Width(r), Height(r));
      break;
    case Mode::kOwnPlacement: {
      RECT own{0, 0, 0, 0};
      windows.GetRect(game, &own);
      Log(0, "正常 游戏窗体保持原位置：%d, %d  大小：%d x %d", own.left, own.top, Width(own),
          Height(own));
      platform::EngineSleep(kSettleMs);
      // The cover is shown over the window's own rectangle only when that rectangle has a size.
      if (Width(own) > 0 && Height(own) > 0) ShowCover(mainWindow, own);
      break;
    }
  }

  // The hide is posted whatever the mode, even when no cover was shown. It carries no rectangle.
  platform::EngineSleep(kCoverMs);
  PostMessage(mainWindow, WM_GAME_OVERLAY, GameOverlayHide, 0);
  Log(0, "%s 还原游戏窗体设置", gameFolder.c_str());
}
