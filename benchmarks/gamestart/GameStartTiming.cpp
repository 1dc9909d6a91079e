// How long a game start takes from the click to the game's process running: the display
// values in the registry, the four data files and the start itself. Ten starts of the test
// game in a temporary game folder; prints the median and the spread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PlaygateDui/GameStarter.h"
#include "platform/window/Display.h"
#include "tests/PlaygateApp/GameRow.h"

namespace {

using Clock = std::chrono::steady_clock;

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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main() {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("game-start-timing-" + std::to_string(getpid()));
  const std::filesystem::path game = root / "Game", record = root / "record";
  std::filesystem::create_directories(game);
  std::filesystem::create_directories(record);
  std::filesystem::copy_file(TEST_GAME_PATH, game / "MGame.exe");
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("TEST_GAME_RECORD", record.c_str(), 1);
  platform::window::SetMonitors({{{0, 0, 1366, 768}, {0, 0, 1366, 768}, true}});

  game_test::GameRow row;
  GameDisplaySettings display;
  display.SetExeFolder(root.c_str());
  Host host;
  GameStarter starter(host, row.row(), display, game.c_str(), "MGame", "1.0.1.0");
  long long now = 1000000;
  starter.SetClock([&now] { return now; });
  starter.SetWatcherStart([](HWND, DWORD) {});

  std::vector<double> spawned, running;
  for (int i = 0; i < 10; ++i) {
    now += 10;  // past the throttle
    std::filesystem::remove(record / "argv");
    const auto start = Clock::now();
    starter.StartGame("");
    const auto returned = Clock::now();
    // The game's first act is to record its arguments.
    while (!std::filesystem::exists(record / "argv") && Clock::now() - start < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto ran = Clock::now();
    spawned.push_back(Ms(returned - start));
    running.push_back(Ms(ran - start));
    while (!std::filesystem::exists(record / "ready") && Clock::now() - start < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::filesystem::remove(record / "ready");
  }
  std::printf("StartGame returned (process started): median %.2f ms (min %.2f, max %.2f)\n",
              Median(spawned), *std::min_element(spawned.begin(), spawned.end()),
              *std::max_element(spawned.begin(), spawned.end()));
  std::printf("click to the game running its main:   median %.2f ms (min %.2f, max %.2f)\n",
              Median(running), *std::min_element(running.begin(), running.end()),
              *std::max_element(running.begin(), running.end()));
  std::filesystem::remove_all(root);
  return 0;
}
