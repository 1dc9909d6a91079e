/*
 * Tests IsGameRunning in its two modes. With no path (null or empty) it looks for a window of the
 * game's window class in the headless window table. With a path it looks for a running process
 * started from that file, comparing paths without regard to case, slash direction or a drive
 * prefix. The path-mode test runs a launcher stub copied to Game/MGame, which stays alive until
 * its input is closed.
 */
#include "PlaygateDui/Game/IsGameRunning.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/window/ForeignWindow.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

TEST(IsGameRunning, WithoutPathAsksForTheGameWindow) {
  auto& windows = platform::window::HeadlessForeignWindows();
  EXPECT_FALSE(IsGameRunning("MGame", nullptr));
  const auto other = windows.Add("OtherClass", 7, RECT{0, 0, 10, 10});
  EXPECT_FALSE(IsGameRunning("MGame", nullptr));
  const auto game = windows.Add("UnityWndClass", 8, RECT{0, 0, 10, 10});
  // An empty path behaves like null: only a window of class UnityWndClass makes the answer true,
  // and a window of another class did not.
  EXPECT_TRUE(IsGameRunning("MGame", ""));
  windows.Remove(game);
  windows.Remove(other);
  EXPECT_FALSE(IsGameRunning("MGame", nullptr));
}

// The game is a copy of a small program, started from its own folder.
TEST(IsGameRunning, WithPathLooksForAProcessOfThatFile) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir.file("Game"));
  const std::string game = dir.file("Game/MGame");
  std::filesystem::copy_file(MORVANE_LAUNCHER_STUB, game);
  testing_support::ChildProcess process;
  // The stub's "wait" argument keeps it running; its "ready" line shows the process is up before
  // it is looked for.
  ASSERT_TRUE(process.Start(game, {"wait"}));
  ASSERT_EQ(process.ReadLine(), "ready");

  std::string lower = game;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string backslashed = game;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  const struct {
    std::string path;
    bool running;
  } cases[] = {
      {game, true},
      {lower, true},
      {backslashed, true},
      {"C:" + game, true},
      {dir.file("Game/MGame2"), true},  // the module name occurs inside it
      {dir.file("Game/Other"), false},
      {dir.file("MGame"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsGameRunning("", c.path.c_str()), c.running) << c.path;

  // Closing its input lets the stub print "alive" and exit with 0; once it has been waited for,
  // the same path no longer counts as running.
  process.CloseInput();
  EXPECT_EQ(process.ReadLine(), "alive");
  EXPECT_EQ(process.Wait(), 0);
  EXPECT_FALSE(IsGameRunning("", game.c_str()));
}

}  // namespace
