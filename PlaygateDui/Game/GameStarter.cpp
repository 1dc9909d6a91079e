/*
 * Starts the game client from the UI thread. It checks the login token and applies a six-second
 * throttle, then moves the main button to "starting" unless the experience set is ready. It checks
 * the program exists, applies the display values and writes the data files before launching the
 * program. On success it keeps the process handle and starts a window watcher. On any failure it
 * puts the button back and shows a box.
 */
#include "PlaygateDui/Game/GameStarter.h"

#include "PlaygateDui/Game/GameDataFiles.h"
#include "PlaygateDui/Game/GameWindowWatcher.h"
#include "PlaygateDui/LauncherMarker.h"
#include "PlaygateDui/MainWindow/ButtonState.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/process/Process.h"
#include "platform/os/shell/ShellExecute.h"
#include "platform/os/threads/Clock.h"
#include "platform/window/WinUser.h"

namespace {

constexpr const char* kSource = "PlaygateDui/GameStarter";
// The main window runs the start; its logs name it.
constexpr const char* kStartGame = "DuiMainDlg::StartGame";
// Example: an attempt at t=100 sets lastStart_ to 100; a call at 105 is refused and one at 106
// goes ahead. Since lastStart_ starts at 0, the first call passes for any clock of 6 or more.
constexpr long long kThrottleSeconds = 6;
constexpr size_t kMaxToken = 4096;
constexpr const char* kStarting = "游戏正在启动中，请稍后再试";
constexpr const char* kStartFailed = "启动游戏失败！";

}  // namespace

GameStarter::GameStarter(GameStartHost& host, const StartConfigRow& row,
                         GameDisplaySettings& display, const char* gameFolder, const char* exeName,
                         const char* launcherVersion)
    : host_(host),
      row_(row),
      display_(display),
      gameFolder_(gameFolder),
      exeName_(exeName),
      launcherVersion_(launcherVersion),
      clock_(&platform::TimeNow) {}

GameStarter::~GameStarter() {
  // Only the handle from the last successful start is held, and it is closed with the starter.
  if (process_ != nullptr) CloseHandle(process_);
}

const char* GameStarter::LauncherMarker() { return kLauncherMarker; }

std::vector<std::string> GameStarter::BuildGameArguments(std::string_view loginToken) {
  // The logs at launch print elements 0 and 1, so these two must stay first and in this order.
  std::vector<std::string> arguments = {"-popupwindow",
                                        std::string("--DerEzUdodAd=") + kLauncherMarker};
  if (!loginToken.empty()) arguments.push_back(std::string("--LoginToken=").append(loginToken));
  return arguments;
}

bool GameStarter::IsAcceptableToken(std::string_view token) {
  // Example: 4096 bytes pass and 4097 are refused. A tab (0x09) or DEL is refused, while bytes of
  // 0x80 and above pass, so UTF-8 text is accepted.
  if (token.size() > kMaxToken) return false;
  for (unsigned char c : token)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

void GameStarter::StartGame(std::string_view loginToken) {
  // The token comes from the start page and becomes an argument of the game; the token itself
  // is never written to a log.
  if (!IsAcceptableToken(loginToken)) {
    ErrorLine(kSource, __LINE__, kStartGame,
              "login token of %zu bytes refused (too long or control characters)",
              loginToken.size());
    // The token is dropped rather than the start aborted, so the game still starts, just without a
    // login.
    loginToken = {};
  }
  const long long now = clock_();
  // A refused call does not move lastStart_, so repeated clicks do not extend the wait.
  if (now < lastStart_ + kThrottleSeconds) {
    host_.ShowGameStartBox(kStarting);
    return;
  }
  lastStart_ = now;  // a failed attempt also starts the six seconds

  // A start that fails puts back the state it found, so the main button works again.
  const bool experienceReady = host_.IsExperienceReady();
  // The state is captured before it changes so fail() can restore exactly what was there.
  const int stateBefore = host_.GetButtonState();
  if (!experienceReady) host_.SetButtonState(ButtonStarting);
  const auto fail = [&] {
    if (!experienceReady) host_.SetButtonState(stateBefore);
    host_.ShowGameStartBox(kStartFailed);
  };

  AString exePath;
  exePath.Format("%s/%s.exe", gameFolder_.c_str(), exeName_.c_str());
  // A missing program fails before the registry or the data files are touched.
  if (!platform::fs::Exists(exePath.c_str())) {
    fail();
    ErrorLine(kSource, __LINE__, kStartGame, "启动游戏失败：文件不存在%s", exePath.c_str());
    return;
  }
  const std::vector<std::string> arguments = BuildGameArguments(loginToken);
  // The values are applied before launch so the game reads repaired values. The copy is discarded
  // here because the watcher applies them again once the window appears.
  display_.ApplyGameDisplaySettings();
  GameDataFiles(row_, gameFolder_.c_str(), launcherVersion_.c_str())
      .WriteGameDataFiles(host_.GetInstalledGameVersion());

  std::vector<const char*> argv;
  // argv points into arguments, which must stay alive until ShellExecuteExA returns.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  SHELLEXECUTEINFOA info;
  // This flag makes the call fill hProcess, which the watcher's process id and GetGameProcess rely
  // on.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = exePath.c_str();
  info.lpArguments = argv.data();
  info.lpDirectory = gameFolder_.c_str();
  info.nShow = SW_SHOWNORMAL;
  // The token is the player's login: it never reaches a log.
  const char* tokenNote = loginToken.empty() ? "" : " --LoginToken=***";
  if (!ShellExecuteExA(&info)) {
    const int code = static_cast<int>(GetLastError());
    ErrorLine(kSource, __LINE__, kStartGame, "启动游戏失败：%s %s %s%s, ErrorCode=%d, %s",
              exePath.c_str(), arguments[0].c_str(), arguments[1].c_str(), tokenNote, code,
              platform::ErrorText(static_cast<DWORD>(code)).c_str());
    fail();
    return;
  }
  Log(0, "启动游戏: %s %s %s%s", exePath.c_str(), arguments[0].c_str(), arguments[1].c_str(),
      tokenNote);
  if (host_.IsHideAfterGameStart()) host_.HideForGame();
  host_.StartMusicStopTimer();
  // A handle from an earlier start is closed before it is replaced.
  if (process_ != nullptr) CloseHandle(process_);
  process_ = info.hProcess;
  StartWatcher(GetProcessId(process_));
  // The button becomes "play" only if this start changed it.
  if (!experienceReady) host_.SetButtonState(ButtonPlay);
}

void GameStarter::StartWatcher(DWORD gameProcessId) {
  const HWND window = host_.GetGameStartWindow();
  // An injected starter set through SetWatcherStart replaces the real watcher.
  if (watcherStart_) {
    watcherStart_(window, gameProcessId);
    return;
  }
  // The callback runs on the watcher thread and takes the settings' lock through
  // ApplyGameDisplaySettings.
  GameDisplaySettings* display = &display_;
  GameWindowWatcher::Start(window, gameProcessId, gameFolder_.c_str(),
                           [display] { return display->ApplyGameDisplaySettings(); });
}
