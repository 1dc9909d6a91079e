#pragma once
// Starting the game client: the throttle against double starts, the display values and the
// data files the game reads, the program itself with its arguments, and the watcher that
// places its window. It runs on the UI thread; what it needs of the main window comes through
// GameStartHost.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "PlaygateDui/Game/GameDisplaySettings.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/system/WinTypes.h"
#include "platform/os/threads/Handle.h"

class StartConfigRow;

// The main window as a game start sees it.
class GameStartHost {
 public:
  virtual ~GameStartHost() = default;
  // The window the window watcher posts to.
  virtual HWND GetGameStartWindow() = 0;
  // The main button's state (ButtonState).
  virtual int GetButtonState() = 0;
  virtual void SetButtonState(int state) = 0;
  // The game can be played from the experience set while the rest downloads: the button is
  // left alone.
  virtual bool IsExperienceReady() = 0;
  // The "hide after game start" setting.
  virtual bool IsHideAfterGameStart() = 0;
  // The installed game version text; empty when no game is installed.
  virtual AString GetInstalledGameVersion() = 0;
  // A message box with the text, an empty detail and one OK button.
  virtual void ShowGameStartBox(const char* content) = 0;
  // Hides the tip window, and the main window (minimised instead without a tray icon).
  virtual void HideForGame() = 0;
  // Starts the main window's one-shot timer that stops the music 12 s after the start.
  virtual void StartMusicStopTimer() = 0;
};

class GameStarter {
 public:
  // Seconds since 1970.
  using Clock = std::function<long long()>;
  // Starts watching for the started game's window.
  using WatcherStart = std::function<void(HWND mainWindow, DWORD gameProcessId)>;

  // gameFolder, exeName (without ".exe") and launcherVersion are ANSI; the row and the
  // display settings outlive the starter.
  GameStarter(GameStartHost& host, const StartConfigRow& row, GameDisplaySettings& display,
              const char* gameFolder, const char* exeName, const char* launcherVersion);
  ~GameStarter();
  GameStarter(const GameStarter&) = delete;
  GameStarter& operator=(const GameStarter&) = delete;

  // Every outcome is shown or logged here. A token that is not acceptable is dropped with an
  // error line (the game starts without one). A start within six seconds of the last attempt is
  // refused with a box; a start that fails puts the button back as it was.
  void StartGame(std::string_view loginToken);

  // The process of the last successful start; null before it. Kept until the starter goes.
  HANDLE GetGameProcess() const { return process_; }

  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // By default the window watcher of GameWindowWatcher.
  void SetWatcherStart(WatcherStart start) { watcherStart_ = std::move(start); }

  // The game's arguments, each its own element: "-popupwindow", "--DerEzUdodAd=" and the
  // launcher marker, and with a token "--LoginToken=" and the token.
  static std::vector<std::string> BuildGameArguments(std::string_view loginToken);
  // A token the game may be started with: at most 4 KiB and no control character.
  static bool IsAcceptableToken(std::string_view token);
  // The value the game expects after "--DerEzUdodAd=" (a setting of the build).
  static const char* LauncherMarker();

 private:
  void StartWatcher(DWORD gameProcessId);

  GameStartHost& host_;
  const StartConfigRow& row_;
  GameDisplaySettings& display_;
  AString gameFolder_;
  AString exeName_;
  AString launcherVersion_;
  Clock clock_;
  WatcherStart watcherStart_;
  long long lastStart_ = 0;
  HANDLE process_ = nullptr;
};
