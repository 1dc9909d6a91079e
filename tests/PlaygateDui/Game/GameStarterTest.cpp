/*
 * Tests that GameStarter starts the installed game with the expected arguments, working folder,
 * data files and execute bits, and that it drives the host window's button, boxes, hiding and
 * music timer. It also checks that the login token never reaches the logs. The fixture replaces
 * the clock with now_ and the window watcher with a recorder. The test game writes its arguments,
 * working folder and data files under record/ and then ends, so each check reads that record after
 * GameEnded. The token rules of IsAcceptableToken are tested both directly and through a start
 * that drops a refused token.
 */
#include "PlaygateDui/Game/GameStarter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "platform/os/process/Process.h"
#include "platform/os/threads/Handle.h"
#include "platform/window/Display.h"
#include "tests/PlaygateDui/GameRow.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestGameRecord.h"

namespace {

using testing_support::FileMode;
using testing_support::PathPresent;
using testing_support::ReadFile;
using testing_support::TempDir;

// The main window as far as a game start uses it.
class Host : public GameStartHost {
 public:
  // A fixed fake handle; the watcher recorder in the fixture checks that it is the window handed
  // on with the game's pid.
  HWND GetGameStartWindow() override { return reinterpret_cast<HWND>(0x1234); }
  int GetButtonState() override { return state; }
  // Each change is kept in order, so a test can tell a start that left the button alone (no
  // entries) from one that set it and put it back.
  void SetButtonState(int s) override {
    state = s;
    states.push_back(s);
  }
  bool IsExperienceReady() override { return experienceReady; }
  bool IsHideAfterGameStart() override { return hideAfterStart; }
  AString GetInstalledGameVersion() override { return version.c_str(); }
  void ShowGameStartBox(const char* content) override { boxes.push_back(content); }
  void HideForGame() override { ++hidden; }
  void StartMusicStopTimer() override { ++musicTimers; }

  int state = 1;
  std::vector<int> states;
  bool experienceReady = false;
  bool hideAfterStart = false;
  // The part before the comma, with its underscores turned into dots, is what the first test
  // expects the game to find in SV.data ("1.2.3").
  std::string version = "1_2_3,Trunk_2021110812";
  std::vector<std::string> boxes;
  int hidden = 0;
  int musicTimers = 0;
};

// Only turns a game that never ends into a failure; a loaded machine may take long to run it.
constexpr DWORD kGameBoundMs = 120000;

class GameStarterTest : public ::testing::Test {
 protected:
  // Member order matters here: dir_ is declared before config_, record_ and starter_, and host_,
  // row_ and display_ before starter_, so everything the initialisers use already exists.
  GameStarterTest()
      : config_("XDG_CONFIG_HOME", dir_.file("config").c_str()),
        record_("TEST_GAME_RECORD", dir_.file("record").c_str()),
        starter_(host_, row_.row(), display_, dir_.file("Game").c_str(), "MGame", "1.0.1.0") {
    std::filesystem::create_directories(dir_.file("Game"));
    std::filesystem::create_directories(dir_.file("record"));
    display_.SetExeFolder(dir_.path().c_str());
    // The starter's clock reads now_, so the six-second refusal test moves time by adding to it
    // rather than by sleeping.
    starter_.SetClock([this] { return now_; });
    // Replaces the real watcher: only the pid is recorded, so no window search runs during these
    // tests.
    starter_.SetWatcherStart([this](HWND window, DWORD pid) {
      watchers_.push_back(pid);
      EXPECT_EQ(window, host_.GetGameStartWindow());
    });
    // Reports read a fixed test device rather than the machine's; the reader is reset in the
    // destructor because the report object is a process-wide singleton.
    CPlaygateActionReport::GetInstance().SetDeviceReader([] { return ReportDevice(); });
    platform::window::SetMonitors({{{0, 0, 1366, 768}, {0, 0, 1366, 768}, true}});
  }
  ~GameStarterTest() override {
    // The test game ends by itself once it has written its record; it goes before its folder.
    if (starter_.GetGameProcess() != nullptr) {
      EXPECT_TRUE(GameEnded());
    }
    CPlaygateActionReport::GetInstance().SetDeviceReader(nullptr);
    platform::window::ResetMonitors();
  }

  // The game as a download leaves it: no execute bits.
  std::string InstallGame() {
    const std::string path = dir_.file("Game/MGame.exe");
    // MORVANE_TEST_GAME is the path of the small recording program that is built for the tests.
    std::filesystem::copy_file(MORVANE_TEST_GAME, path);
    // The file starts as 0644; the first test then expects all three execute bits, so StartGame
    // must add them before it runs the game.
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    return path;
  }

  // The started game has ended, its record complete.
  bool GameEnded() {
    // Both conditions are needed: the process may have ended before its record was complete, and
    // "ready" is the last thing the record gains.
    return WaitForSingleObject(starter_.GetGameProcess(), kGameBoundMs) == WAIT_OBJECT_0 &&
           PathPresent(dir_.file("record/ready"));
  }

  // Normal lines come first, then error lines; the searches below only test whether a text is
  // present, so the order does not matter to them.
  std::string LogText() {
    std::string all;
    for (const auto& line : logs_.normal()) all += line + "\n";
    for (const auto& line : logs_.errors()) all += line + "\n";
    return all;
  }

  TempDir dir_;
  testing_support::ScopedEnv config_;
  testing_support::ScopedEnv record_;
  testing_support::CapturedLogs logs_;
  game_test::GameRow row_{{{16, "1"}}};
  GameDisplaySettings display_;
  Host host_;
  GameStarter starter_;
  long long now_ = 1000000;
  std::vector<DWORD> watchers_;
};

TEST_F(GameStarterTest, TheGameGetsEachArgumentWholeInItsFolderWithItsDataFiles) {
  const std::string game = InstallGame();
  // Blanks, quotes and a switch inside the token stay inside its one argument.
  const std::string token = "a b \"c\" 'd' --LoginToken=evil";
  // The token goes in as a single C string; the expected third argument shows it is passed through
  // unchanged after the --LoginToken= prefix.
  starter_.StartGame(token.c_str());

  ASSERT_NE(starter_.GetGameProcess(), nullptr);
  ASSERT_TRUE(GameEnded());
  // Exactly three arguments are expected, so the token's blanks and quotes did not split it into
  // more.
  EXPECT_EQ(testing_support::RecordedArguments(dir_.file("record")),
            (std::vector<std::string>{"-popupwindow",
                                      std::string("--DerEzUdodAd=") + GameStarter::LauncherMarker(),
                                      "--LoginToken=" + token}));
  EXPECT_EQ(ReadFile(dir_.file("record/cwd")), std::filesystem::canonical(dir_.file("Game")));
  EXPECT_EQ(ReadFile(dir_.file("record/data/SV.data")), "1.2.3");
  for (const char* name : {"DI.data", "CI.data", "RDL.data"})
    EXPECT_TRUE(PathPresent(dir_.file("record/data/") + name)) << name;
  EXPECT_EQ(FileMode(game) & 0111, 0111u);

  // A start that succeeds with experienceReady false sets the button to 9 and then to 8.
  EXPECT_EQ(host_.states, (std::vector<int>{9, 8}));
  EXPECT_TRUE(host_.boxes.empty());
  EXPECT_EQ(host_.musicTimers, 1);
  // hideAfterStart is false here, so the host window stays shown while the game runs.
  EXPECT_EQ(host_.hidden, 0);
  EXPECT_EQ(watchers_, (std::vector<DWORD>{GetProcessId(starter_.GetGameProcess())}));
  EXPECT_EQ(display_.Values().width, 1600);  // the display values were applied
  // The start is logged, the token never.
  EXPECT_NE(LogText().find("-popupwindow --DerEzUdodAd="), std::string::npos);
  // "evil" and the quoted "c" occur only inside the token, so finding neither shows the token was
  // left out of every log line.
  EXPECT_EQ(LogText().find("evil"), std::string::npos);
  EXPECT_EQ(LogText().find("\"c\""), std::string::npos);
}

TEST_F(GameStarterTest, WithoutATokenTheMarkerIsTheLastArgument) {
  InstallGame();
  // With experienceReady true the starter makes no SetButtonState call at all, which the empty
  // states check below confirms.
  host_.experienceReady = true;  // the button is left alone
  host_.hideAfterStart = true;
  starter_.StartGame("");
  ASSERT_TRUE(GameEnded());
  EXPECT_EQ(testing_support::RecordedArguments(dir_.file("record")),
            (std::vector<std::string>{"-popupwindow", std::string("--DerEzUdodAd=") +
                                                          GameStarter::LauncherMarker()}));
  EXPECT_TRUE(host_.states.empty());
  EXPECT_EQ(host_.hidden, 1);
}

// Five seconds after an attempt a start is refused; at six it goes ahead.
TEST_F(GameStarterTest, AStartWithinSixSecondsOfTheLastAttemptIsRefused) {
  // The folder holds no game yet, so this start fails; its time (1000000) still becomes the last
  // attempt.
  starter_.StartGame("");  // no game yet: a failed attempt counts too
  EXPECT_EQ(host_.boxes, (std::vector<std::string>{"启动游戏失败！"}));
  // At 1000005, five seconds on, the second start is refused and shows a different box.
  now_ += 5;
  starter_.StartGame("");
  EXPECT_EQ(host_.boxes.back(), "游戏正在启动中，请稍后再试");
  // Only the first attempt's 9 and the restore to 1 are recorded; the refused start made no button
  // change.
  EXPECT_EQ(host_.states, (std::vector<int>{9, 1}));  // the refused start changed nothing
  InstallGame();
  // At 1000006 the start is allowed again, and this time the game is present.
  now_ += 1;
  starter_.StartGame("");
  // No third box is shown, so the start succeeded without a message.
  EXPECT_EQ(host_.boxes.size(), 2u);
  EXPECT_NE(starter_.GetGameProcess(), nullptr);
  EXPECT_EQ(host_.states, (std::vector<int>{9, 1, 9, 8}));
}

// A failed start puts the button back; a missing game writes nothing into its folder.
TEST_F(GameStarterTest, AMissingGameIsReportedAndTheButtonComesBack) {
  // The starting button value; a failed start is expected to restore exactly this value after
  // setting 9.
  host_.state = 6;
  starter_.StartGame("token");
  EXPECT_EQ(host_.boxes, (std::vector<std::string>{"启动游戏失败！"}));
  EXPECT_EQ(host_.states, (std::vector<int>{9, 6}));
  EXPECT_EQ(logs_.errors().size(), 1u);
  // The error line contains the full path of the missing game, appended directly to the message
  // text.
  EXPECT_NE(logs_.errors()[0].find("启动游戏失败：文件不存在" + dir_.file("Game/MGame.exe")),
            std::string::npos);
  // The missing file is detected before any data file is written, so the game folder stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.file("Game")));
  EXPECT_EQ(starter_.GetGameProcess(), nullptr);
  EXPECT_TRUE(watchers_.empty());
  EXPECT_EQ(host_.musicTimers, 0);
}

TEST_F(GameStarterTest, AGameThatCannotBeStartedIsReportedAfterItsDataFiles) {
  // The file exists but cannot be run, so the start gets as far as writing data files before it
  // fails.
  testing_support::WriteFile(dir_.file("Game/MGame.exe"), "not a program\n");
  host_.state = 8;
  starter_.StartGame("secret-token");
  EXPECT_EQ(host_.boxes, (std::vector<std::string>{"启动游戏失败！"}));
  EXPECT_EQ(host_.states, (std::vector<int>{9, 8}));
  // SV.data and CI.data exist even though the start failed, so the data files are written before
  // the game is run.
  EXPECT_TRUE(PathPresent(dir_.file("Game/SV.data")));
  EXPECT_TRUE(PathPresent(dir_.file("Game/CI.data")));
  EXPECT_EQ(starter_.GetGameProcess(), nullptr);
  ASSERT_EQ(logs_.errors().size(), 1u);
  EXPECT_NE(logs_.errors()[0].find("ErrorCode=8"), std::string::npos);  // ENOEXEC
  EXPECT_EQ(LogText().find("secret-token"), std::string::npos);
}

TEST(GameStarterToken, LengthAndControlCharacters) {
  EXPECT_TRUE(GameStarter::IsAcceptableToken(""));
  // 4096 bytes is accepted and 4097 refused, so the limit includes 4096.
  EXPECT_TRUE(GameStarter::IsAcceptableToken(std::string(4096, 'a')));
  EXPECT_FALSE(GameStarter::IsAcceptableToken(std::string(4097, 'a')));
  EXPECT_FALSE(GameStarter::IsAcceptableToken("a\tb"));
  // The length 3 keeps the embedded NUL; a plain literal would stop the string at "a".
  EXPECT_FALSE(GameStarter::IsAcceptableToken(std::string("a\0b", 3)));
  EXPECT_FALSE(GameStarter::IsAcceptableToken("a\x7f"));
  // Non-ASCII UTF-8 bytes are accepted; only the length and the control characters tab, NUL and
  // DEL are refused in these cases.
  EXPECT_TRUE(GameStarter::IsAcceptableToken("令牌-é"));
}

// A token that is not acceptable is dropped: the game starts without one, with an error line
// that does not hold the token.
TEST_F(GameStarterTest, ARefusedTokenStartsTheGameWithoutOne) {
  InstallGame();
  // Thirteen bytes including the NUL, which makes the token unacceptable; the error line gives
  // this byte count.
  starter_.StartGame(std::string("secret\0-token", 13));
  ASSERT_TRUE(GameEnded());
  EXPECT_EQ(testing_support::RecordedArguments(dir_.file("record")),
            (std::vector<std::string>{"-popupwindow", std::string("--DerEzUdodAd=") +
                                                          GameStarter::LauncherMarker()}));
  ASSERT_EQ(logs_.errors().size(), 1u);
  EXPECT_NE(logs_.errors()[0].find("login token of 13 bytes refused"), std::string::npos);
  EXPECT_EQ(LogText().find("secret"), std::string::npos);
}

}  // namespace
