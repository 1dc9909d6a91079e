#pragma once
// After a game start, a thread of its own waits (about two minutes at most) for the game's
// window, titles it, has the main window cover its client area with the product logo while it
// is placed, frame and all, by the display values, and has the cover taken away five seconds
// later. The game's own window style is never touched: the cover is a window of the launcher's.
#include <functional>
#include <string>

#include "PlaygateDui/Game/GameDisplaySettings.h"
#include "platform/window/WinUser.h"

class GameWindowWatcher {
 public:
  // Reads and repairs the display values and answers the copy it kept.
  using DisplayApplier = std::function<GameDisplayValues()>;

  // Starts the watcher on a detached thread; the main window gets its WM_GAME_OVERLAY posts.
  static void Start(HWND mainWindow, DWORD gameProcessId, const char* gameFolder,
                    DisplayApplier applyDisplaySettings);
  // The thread's work, in the calling thread.
  static void UpdateGameWindowsPos(HWND mainWindow, DWORD gameProcessId,
                                   const std::string& gameFolder,
                                   const DisplayApplier& applyDisplaySettings);

  enum class Mode { kFullScreen, kMaximised, kNormal, kOwnPlacement };
  struct Placement {
    Mode mode;
    RECT rect;           // where the window goes (kOwnPlacement: unused)
    bool setResolution;  // the game's resolution values follow the new size
  };
  // Full screen covers the screen; maximised fills the work area; otherwise the window
  // keeps its size within the screen, centred in the work area and below or beside a
  // taskbar at the top or left. A size of 0 or below keeps the game's own placement.
  static Placement ChoosePlacement(const GameDisplayValues& values, const SIZE& screen,
                                   const RECT& workArea, const RECT& taskbar);
};
