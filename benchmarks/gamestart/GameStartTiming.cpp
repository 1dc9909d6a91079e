// How long a game start takes from the click to the game's process running: the display
// values in the registry, the four data files and the start itself. Ten starts of the test
// game in a fresh game folder; prints the median and the spread of those that ran, and the
// time-outs apart.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PlaygateDui/Game/GameStarter.h"
#include "benchmarks/TimingProgram.h"
#include "platform/window/Display.h"
#include "tests/PlaygateDui/GameRow.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "game_start_timing";
constexpr auto kBound = std::chrono::seconds(10);

class Host : public GameStartHost {
 public:
  HWND GetGameStartWindow() override { return nullptr; }
  int GetButtonState() override { return 8; }
  void SetButtonState(int) override {}
  bool IsExperienceReady() override { return false; }
  bool IsHideAfterGameStart() override { return false; }
  AString GetInstalledGameVersion() override { return "1_2_3,Trunk_2021110812"; }
  void ShowGameStartBox(const char* content) override { std::printf("box: %s\n", content); }
  void HideForGame() override {}
  void StartMusicStopTimer() override {}
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Whether the file appears within the bound (looked for every 200 microseconds).
bool AppearsWithin(const std::filesystem::path& file, Clock::time_point since) {
  while (!std::filesystem::exists(file)) {
    if (Clock::now() - since > kBound) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int exitCode = timing::ExitForArguments(
      kProgram,
      "Times ten game starts of the test game in a fresh game folder: until StartGame returns\n"
      "(the process started) and until the game runs its main. A start whose game does not\n"
      "run within ten seconds counts as a time-out, not as a sample. Takes no options.\n",
      argc, argv);
  if (exitCode >= 0) return exitCode;
  timing::WorkFolder work(kProgram);
  if (!work.ok()) return 1;
  const std::filesystem::path game = work.path() / "Game";
  std::filesystem::create_directories(game);
  std::filesystem::copy_file(TEST_GAME_PATH, game / "MGame.exe");
  platform::window::SetMonitors({{{0, 0, 1366, 768}, {0, 0, 1366, 768}, true}});

  game_test::GameRow row;
  GameDisplaySettings display;
  display.SetExeFolder(work.path().c_str());
  Host host;
  GameStarter starter(host, row.row(), display, game.c_str(), "MGame", "1.0.1.0");
  long long now = 1000000;
  starter.SetClock([&now] { return now; });
  starter.SetWatcherStart([](HWND, DWORD) {});

  std::vector<double> spawned, running;
  int timeouts = 0;
  for (int i = 0; i < 10; ++i) {
    now += 10;  // past the throttle
    // A record folder per start: a game that timed out cannot write into the next one's.
    const std::filesystem::path record = work.path() / ("record" + std::to_string(i));
    std::filesystem::create_directories(record);
    setenv("TEST_GAME_RECORD", record.c_str(), 1);
    const auto start = Clock::now();
    starter.StartGame("");
    const auto returned = Clock::now();
    // The game's first act is to record its arguments, its last to say it is ready.
    if (!AppearsWithin(record / "argv", start)) {
      ++timeouts;
      continue;
    }
    spawned.push_back(Ms(returned - start));
    running.push_back(Ms(Clock::now() - start));
    if (!AppearsWithin(record / "ready", start)) std::fprintf(stderr, "%s: no ready\n", kProgram);
  }
  timing::PrintSpread("StartGame returned (process started)", spawned, timeouts);
  timing::PrintSpread("click to the game running its main", running, timeouts);
  return spawned.empty() ? 1 : 0;
}
