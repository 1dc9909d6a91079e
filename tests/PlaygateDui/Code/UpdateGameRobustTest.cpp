// The updater under interruption (a stop in each phase, kill -9 of a running update), the
// resource-name folder of the files, and whole runs of the game-update driver.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Tabrix/core/MD5.h"
#include "platform/os/files/FileSystem.h"
#include "tests/PlaygateDui/Code/UpdateGameFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DriveTable.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedEnv.h"

namespace {

using namespace update_game_test;
using platform::fs::FileFault;
using testing_support::ChildProcess;

std::string Md5Of(const std::string& bytes) {
  return MD5(bytes.data(), bytes.size()).toString().c_str();
}

// Every file of the modules is in the game folder with its published MD5.
void ExpectInstalled(const std::string& game, const std::vector<PublishedModule>& modules) {
  for (const PublishedModule& module : modules) {
    for (const PublishedFile& file : module.files) {
      EXPECT_EQ(Md5Of(ReadAll(game + "/" + file.path)), Md5Of(file.bytes)) << file.path;
    }
  }
}

struct StopCase {
  const char* name;
  const char* written;  // the run is stopped while the updater writes this file
  bool fileListsFetched;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class UpdateGameStop : public UpdateGameTest, public ::testing::WithParamInterface<StopCase> {};

const StopCase kStops[] = {
    {"DuringTheVersionCheck", "/VersionFile/VersionListTemp.pb", false},
    {"DuringVerification", "/VersionFile/VersionListTemp.pb.1.0", true},
};

TEST_P(UpdateGameStop, EndsCancelledWithoutErrorOrDownload) {
  const StopCase& c = GetParam();
  publisher.Publish("1.0", Modules());
  {
    // The hook runs on the updater's thread, in the middle of that write.
    testing_support::ScopedFileFault stop([&](FileFault fault, const std::string& path) {
      if (fault == FileFault::Write && path.ends_with(c.written)) StopThread(current->GetId());
      return false;
    });
    Run(Settings());
  }
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back().kind, kUpdateGameCancelled);
  EXPECT_EQ(Find(kUpdateGameError), nullptr);
  EXPECT_TRUE(logs.errors().empty()) << ::testing::PrintToString(logs.errors());
  EXPECT_TRUE(Reports().empty());
  const std::vector<PublishedModule> modules = Modules();
  EXPECT_EQ(server.RequestCount(publisher.FileListPath(modules[1])), c.fileListsFetched ? 1 : 0);
  for (const PublishedModule& module : modules) {
    for (const PublishedFile& file : module.files) {
      EXPECT_EQ(server.RequestCount(publisher.FilePath(module.version, file.path)), 0);
    }
  }
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionNum.bin"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateGameStop, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// A second update of the same folder while one runs fails at once and touches nothing; the
// first completes undisturbed.
TEST_F(UpdateGameTest, ASecondUpdateOfTheFolderFailsAtOnceAndTheFirstCompletes) {
  publisher.Publish("1.0", Modules());
  // The first update holds the folder while its download waits on the server.
  const std::string held = publisher.FilePath("1", "Data/a.bin");
  server.Hold(held);
  UpdateGameSettings quiet = Settings();
  quiet.owner = nullptr;
  auto* first = new UpdateGame(quiet);
  ASSERT_NE(StartThread(first), 0);
  ASSERT_TRUE(server.WaitForRequestTo(held, 120000));

  Run(Settings());
  server.Release(held);
  ASSERT_NE(Find(kUpdateGameError), nullptr);
  EXPECT_EQ(Find(kUpdateGameError)->text, "游戏目录正被另一个更新使用");
  EXPECT_EQ(server.RequestCount(publisher.VersionPath()), 1);
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_NE(logs.errors()[0].find("游戏目录正被另一个更新使用: File=" + game +
                                  "/VersionFile/UpdateGame.lock"),
            std::string::npos);

  ASSERT_TRUE(
      testing_support::Eventually([&] { return first->IsFinished(); }, std::chrono::seconds(60)));
  ExpectInstalled(game, Modules());
  EXPECT_EQ(File("VersionFile/VersionNum.bin"), "1.0");
  EXPECT_EQ(logs.errors().size(), 1u);
}

// The old file is replaced by one rename over it: the game folder never lacks it in between,
// and no delete of it is ever asked (here every delete of it would fail).
TEST_F(UpdateGameTest, AFetchedFileReplacesTheOldOneByOneRename) {
  publisher.Publish("1.0", Modules());
  WriteAll(game + "/Maps/m1.map", "damaged");
  UpdateGameSettings repair = Settings();
  repair.repair = true;
  {
    testing_support::ScopedFileFault noDelete([](FileFault fault, const std::string& path) {
      return fault == FileFault::Delete && path.find("/Maps/m1.map") != std::string::npos;
    });
    Run(repair);
  }
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  EXPECT_EQ(File("Maps/m1.map"), m1);
  for (const std::string& name : Tree(game)) {
    EXPECT_EQ(name.find("m1.map."), std::string::npos) << name;
  }
}

class UpdateGameResource : public UpdateGameTest {
 public:
  // The version's files again under another folder of the game-file root.
  void PublishFilesUnder(const std::string& folder) {
    for (const PublishedModule& module : Modules()) {
      for (const PublishedFile& file : module.files) {
        server.ServeBytes(publisher.FilePath(folder, file.path), file.bytes);
      }
    }
  }
  UpdateGameSettings P2pAllowedOverHttp() const {
    UpdateGameSettings settings = Settings();
    settings.p2pAllowed = 1;
    settings.downloadMode = 3;  // forces HTTP
    return settings;
  }
};

TEST_F(UpdateGameResource, NamedByTheTorrentFolderPicksTheFilesFolder) {
  publisher.Publish("1.0", Modules());
  server.ServeBytes("/res/tts/TorretnsFileVerWhole.txt", "pack7");
  PublishFilesUnder("pack7");
  Run(P2pAllowedOverHttp());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  EXPECT_EQ(server.RequestCount(publisher.FilePath("pack7", "Data/a.bin")), 1);
  EXPECT_EQ(server.RequestCount(publisher.FilePath("1", "Data/a.bin")), 0);
  ExpectInstalled(game, Modules());
  EXPECT_TRUE(logs.errors().empty());
}

TEST_F(UpdateGameResource, MissingOnBothRootsFallsBackToVersionRes) {
  publisher.Publish("1.0", Modules());
  PublishFilesUnder("1.0.Res");
  Run(P2pAllowedOverHttp());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  EXPECT_EQ(Find(kUpdateGameError), nullptr);
  EXPECT_EQ(server.RequestCount(publisher.FilePath("1.0.Res", "Maps/Sub/m2.map")), 1);
  ExpectInstalled(game, Modules());
  // Once for the experience set, once for the rest: each a primary and a backup failure.
  std::vector<std::string> codes;
  for (const SentReport& report : Reports()) {
    EXPECT_EQ(report.code, 49);
    codes.push_back(report.params.substr(0, report.params.find("下载失败")));
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"H1", "H1_1", "H1", "H1_1"}));
  ASSERT_EQ(logs.errors().size(), 4u);
  EXPECT_NE(logs.errors()[1].find("UpdateGame::DoHttp"), std::string::npos);
  EXPECT_NE(logs.errors()[1].find("H1_1下载失败: Ip=127.0.0.1"), std::string::npos);
}

// Runs of the driver, as a separate process.
class GameUpdateProgram : public UpdateGameTest {
 public:
  std::vector<std::string> Arguments(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"--root",        publisher.RootUrl(),
                                     "--backup-root", server.Url("/backup"),
                                     "--game-folder", game};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  int RunToEnd(const std::vector<std::string>& args, std::string* output) const {
    return testing_support::RunProgram(MORVANE_GAME_UPDATE, args, output);
  }
};

// The driver prints UTF-8; plain literals here are ANSI.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

bool Holds(const std::string& output, const std::string& line) {
  return output.find(line + "\n") != std::string::npos;
}

TEST_F(GameUpdateProgram, InstallsUpdatesAndRepairs) {
  std::vector<PublishedModule> modules = Modules();
  publisher.Publish("1.0", modules);
  std::string output;
  ASSERT_EQ(RunToEnd(Arguments(), &output), 0) << output;
  EXPECT_LT(output.find("finished 1\n"), output.find("success 1.0\n")) << output;
  ExpectInstalled(game, modules);

  modules[1].version = "2";
  modules[1].files[0].bytes = "map one, second edition";
  publisher.Publish("2.0", modules);
  ASSERT_EQ(RunToEnd(Arguments(), &output), 0) << output;
  EXPECT_TRUE(Holds(output, "success 2.0")) << output;
  EXPECT_FALSE(Holds(output, "finished 1")) << output;
  EXPECT_EQ(server.RequestCount(publisher.FilePath("2", "Maps/m1.map")), 1);
  EXPECT_EQ(server.RequestCount(publisher.FilePath("2", "Maps/Sub/m2.map")), 0);
  ExpectInstalled(game, modules);

  WriteAll(game + "/Maps/Sub/m2.map", "damaged");
  ASSERT_EQ(RunToEnd(Arguments({"--repair"}), &output), 0) << output;
  EXPECT_TRUE(Holds(output, "success 2.0")) << output;
  EXPECT_EQ(server.RequestCount(publisher.FilePath("2", "Maps/Sub/m2.map")), 1);
  ExpectInstalled(game, modules);
  EXPECT_EQ(File("VersionFile/VersionNum.bin"), "2.0");
}

// The folder comes in the locale's character set (UTF-8 also in the C locale, as the kernel's
// names usually are): "游戏" is installed in "游戏", not in its bytes read as GBK ("娓告垙");
// one the code page cannot carry is refused before anything is made.
TEST_F(GameUpdateProgram, TheFolderIsReadInTheLocalesCharacterSetAndRefusedWhereGbkLacksIt) {
  publisher.Publish("1.0", Modules());
  const struct {
    const char* locale;
    std::string folder;
    int status;
  } cases[] = {
      {"C.UTF-8", dir.file(Utf8(u8"游戏/stage")), 0},
      {"C", dir.file(Utf8(u8"游戏/C")), 0},
      {"C.UTF-8", dir.file(Utf8(u8"jörg/stage")), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    testing_support::ScopedEnv locale("LC_ALL", c.locale);
    game = c.folder;
    ChildProcess driver;
    ASSERT_TRUE(driver.Start(MORVANE_GAME_UPDATE, Arguments(), true));
    driver.CloseInput();
    const std::string output = driver.ReadToEnd(-1);
    ASSERT_EQ(driver.Wait(), c.status) << output;
    if (c.status == 0) {
      ExpectInstalled(game, Modules());
    } else {
      EXPECT_NE(output.find("game-update: --game-folder " + c.folder +
                            ": the system's code page (GBK) cannot carry this path"),
                std::string::npos)
          << output;
    }
  }
  // Nothing anywhere else: only the folders asked for.
  std::vector<std::string> top;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    top.push_back(entry.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{Utf8(u8"游戏")}));
  EXPECT_FALSE(std::filesystem::exists(dir.file(Utf8(u8"jörg"))));
}

// On Linux "d:stage" is a folder's name, taken from the working folder, never the drive D: (the
// home folder); a home "h\b" would read back as "h/b": refused, the folder named.
TEST_F(GameUpdateProgram, AFolderIsTakenFromTheWorkingFolderAndABackslashInItsPathIsRefused) {
  publisher.Publish("1.0", Modules());
  const std::string home = dir.file("home");
  const std::string work = dir.file("work");
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(work);
  testing_support::ScopedEnv homeVariable("HOME", home.c_str());
  testing_support::ScopedWorkingDir working(work);
  std::string output;
  game = "d:stage";
  ASSERT_EQ(RunToEnd(Arguments(), &output), 0) << output;
  ExpectInstalled(work + "/d:stage", Modules());
  EXPECT_FALSE(std::filesystem::exists(home + "/stage"));

  const std::string slashed = dir.file("h\\b");
  std::filesystem::create_directories(slashed);
  testing_support::ScopedEnv slashedHome("HOME", slashed.c_str());
  for (const std::string& folder : {slashed + "/game", std::string("game")}) {
    SCOPED_TRACE(folder);
    testing_support::ScopedWorkingDir inHome(slashed);
    game = folder;
    ChildProcess driver;
    ASSERT_TRUE(driver.Start(MORVANE_GAME_UPDATE, Arguments(), true));
    driver.CloseInput();
    output = driver.ReadToEnd(-1);
    ASSERT_EQ(driver.Wait(), 2) << output;
    EXPECT_NE(output.find("game-update: --game-folder " + folder + ": the folder " + slashed +
                          " holds a '\\'"),
              std::string::npos)
        << output;
  }
  EXPECT_TRUE(std::filesystem::is_empty(slashed));
  EXPECT_FALSE(std::filesystem::exists(dir.file("h")));
}

// An empty path would be taken from the working folder, a folder of the user's: refused for
// either path option before anything is read or written there, also where only its bytes are
// not empty: a shift byte alone is no text in a stateful character set.
TEST_F(GameUpdateProgram, AnEmptyPathIsRefusedAndTheWorkingFolderKeepsItsFiles) {
  publisher.Publish("1.0", Modules());
  const std::string work = dir.file("work");
  WriteAll(work + "/notes.txt", "mine");
  WriteAll(work + "/mine/photo.jpg", "photo");
  WriteAll(work + "/Data/a.bin", "mine too");
  testing_support::ScopedWorkingDir working(work);
  const struct {
    const char* option;
    const char* value;
    const char* locale;
  } cases[] = {
      {"--game-folder", "", "C.UTF-8"},
      {"--bt-module", "", "C.UTF-8"},
      {"--game-folder", "\x0f", "ko_KR.ISO-2022-KR"},
      {"--bt-module", "\x0e\x0f", "ko_KR.ISO-2022-KR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " in " + c.locale);
    testing_support::ScopedEnv locale("LC_ALL", c.locale);
    std::vector<std::string> args = Arguments();
    if (std::string(c.option) == "--game-folder") args[5] = c.value;
    else args.insert(args.end(), {c.option, c.value});
    ChildProcess driver;
    ASSERT_TRUE(driver.Start(MORVANE_GAME_UPDATE, args, true));
    driver.CloseInput();
    const std::string output = driver.ReadToEnd(-1);
    EXPECT_EQ(driver.Wait(), 2) << output;
    EXPECT_EQ(output, "game-update: " + std::string(c.option) +
                          " \"\": an empty path is refused (see --help)\n");
  }
  EXPECT_EQ(Tree(work), (std::vector<std::string>{"Data/a.bin", "mine/photo.jpg", "notes.txt"}));
  EXPECT_EQ(ReadAll(work + "/notes.txt"), "mine");
  EXPECT_EQ(ReadAll(work + "/mine/photo.jpg"), "photo");
  EXPECT_TRUE(ReadAll(work + "/Data/a.bin") == "mine too");
  EXPECT_FALSE(std::filesystem::exists(game));
  EXPECT_EQ(server.RequestCount(publisher.VersionPath()), 0);
}

// A folder of the user's named as the game folder (a home, say) gets the game beside the files
// it holds, and they stay for good: after the first install, whole or killed and run again, an
// update that drops a game file deletes that file and none of them, and so does a repair. A
// folder the first install made holds none of the user's, though it was killed and run again.
TEST_F(GameUpdateProgram, TheFilesAFolderHeldBeforeItsFirstInstallStayForGood) {
  const std::string slow = publisher.FilePath("1", "Data/a.bin");
  const struct {
    const char* name;
    bool held;  // the folder stands with the user's files before the first install
    bool killed;
  } cases[] = {{"whole", true, false}, {"killed", true, true}, {"made", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game = dir.file(c.name);
    std::vector<PublishedModule> modules = Modules();
    publisher.Publish("1.0", modules);
    if (c.held) {
      WriteAll(game + "/notes.txt", "mine");
      WriteAll(game + "/mine/photo.jpg", "photo");
    }
    if (c.killed) {
      // Killed once the game has a folder of its own at the top: run again, the install
      // still knows that one from the user's.
      server.SetSlow(slow, 50000);
      ChildProcess child;
      ASSERT_TRUE(child.Start(MORVANE_GAME_UPDATE, Arguments()));
      ASSERT_TRUE(testing_support::Eventually([&] { return fs::exists(game + "/Data/b.txt"); }));
      ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
      EXPECT_EQ(child.Wait(), -1);
      server.SetSlow(slow, 0);
    }
    std::string output;
    ASSERT_EQ(RunToEnd(Arguments(), &output), 0) << output;
    EXPECT_TRUE(Holds(output, "success 1.0")) << output;
    ExpectInstalled(game, modules);

    modules[0].version = "2";
    modules[0].files.pop_back();
    publisher.Publish("2.0", modules);
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--repair"}}) {
      ASSERT_EQ(RunToEnd(Arguments(extra), &output), 0) << output;
      EXPECT_TRUE(Holds(output, "success 2.0")) << output;
      ExpectInstalled(game, modules);
      EXPECT_FALSE(fs::exists(game + "/Data/b.txt"));
      if (!c.held) continue;
      EXPECT_EQ(File("notes.txt"), "mine");
      EXPECT_EQ(File("mine/photo.jpg"), "photo");
    }
  }
}

// A driver whose own folder GBK cannot carry would read its settings, and make their folder,
// under an empty base: in the working folder. It refuses at once, whatever the options.
TEST_F(GameUpdateProgram, ADriverInAFolderGbkLacksRefusesBeforeItWritesAnything) {
  publisher.Publish("1.0", Modules());
  const std::string own = dir.file(Utf8(u8"jörg"));
  std::filesystem::create_directories(own);
  std::filesystem::copy_file(MORVANE_GAME_UPDATE, own + "/game-update");
  std::filesystem::create_directories(dir.file("work"));
  testing_support::ScopedWorkingDir work(dir.file("work"));
  ChildProcess driver;
  ASSERT_TRUE(driver.Start(own + "/game-update", Arguments(), true));
  driver.CloseInput();
  const std::string output = driver.ReadToEnd(-1);
  ASSERT_EQ(driver.Wait(), 1) << output;
  EXPECT_NE(output.find("game-update cannot use the folder " + own + "/:"), std::string::npos)
      << output;
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("work")));
  EXPECT_FALSE(std::filesystem::exists(game));
}

TEST_F(GameUpdateProgram, TwoDriversOnOneFolderNeverInterleave) {
  publisher.Publish("1.0", Modules());
  // The first driver holds the folder while its download waits on the server.
  const std::string held = publisher.FilePath("1", "Data/a.bin");
  server.Hold(held);
  ChildProcess first;
  ASSERT_TRUE(first.Start(MORVANE_GAME_UPDATE, Arguments()));
  ASSERT_TRUE(server.WaitForRequestTo(held, 120000));

  std::string output;
  EXPECT_EQ(RunToEnd(Arguments(), &output), 1);
  server.Release(held);
  EXPECT_NE(output.find(Utf8(u8"error 游戏目录正被另一个更新使用: ")), std::string::npos) << output;
  EXPECT_EQ(output.find("version operation"), std::string::npos) << output;

  std::string line, last;
  while (!(line = first.ReadLine(30000)).empty()) last = line;
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(last, "success 1.0");
  ExpectInstalled(game, Modules());
}

struct SignalCase {
  int signal;
  int status;
};

std::string CaseName(const SignalCase& c) { return c.signal == SIGINT ? "Sigint" : "Sigterm"; }
void PrintTo(const SignalCase& c, std::ostream* os) { *os << CaseName(c); }

class GameUpdateSignal : public GameUpdateProgram,
                         public ::testing::WithParamInterface<SignalCase> {};

// SIGINT and SIGTERM stop the update as the window's stop does: the cancelled line, nothing
// committed, 128 + the signal.
TEST_P(GameUpdateSignal, StopsTheUpdateAndCommitsNothing) {
  publisher.Publish("1.0", Modules());
  server.SetSlow(publisher.FilePath("1", "Data/a.bin"), 50000);
  ChildProcess child;
  ASSERT_TRUE(child.Start(MORVANE_GAME_UPDATE, Arguments()));
  ASSERT_TRUE(child.WaitForLine("progress", 20000)) << "no progress before the end";
  ASSERT_EQ(::kill(child.pid(), GetParam().signal), 0);
  std::string line;
  std::string last;
  while (!(line = child.ReadLine(30000)).empty()) last = line;
  EXPECT_EQ(last, "cancelled");
  EXPECT_EQ(child.Wait(), GetParam().status);
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionNum.bin"));
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionList.pb"));
  EXPECT_FALSE(fs::exists(game + "/Data/a.bin"));
}

INSTANTIATE_TEST_SUITE_P(Signals, GameUpdateSignal,
                         ::testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGTERM, 143}),
                         [](const auto& info) { return CaseName(info.param); });

// What the user sees is the window's text; the driver adds the failure line with its cause.
TEST_F(GameUpdateProgram, AFullDiskIsNamedInTheErrorLine) {
  publisher.Publish("1.0", Modules());
  std::string output;
  {
    testing_support::ScopedEnv full("GAME_UPDATE_FULL_DISK", "._down_");
    EXPECT_EQ(RunToEnd(Arguments(), &output), 1);
  }
  EXPECT_NE(output.find(Utf8(u8"error 下载游戏的文件失败: H4下载失败: ")), std::string::npos)
      << output;
  EXPECT_NE(output.find("ErrorCode=10028, ErrorMessage=No space left on device"), std::string::npos)
      << output;
  {
    testing_support::ScopedEnv full("GAME_UPDATE_FULL_DISK", "/VersionFile/VersionNum.bin");
    EXPECT_EQ(RunToEnd(Arguments(), &output), 1);
  }
  EXPECT_NE(output.find("ErrorCode=28, ErrorMessage=No space left on device"), std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionNum.bin"));
}

TEST_F(GameUpdateProgram, HelpSaysTheSpeedLimitIsForBitTorrentOnly) {
  std::string output;
  ASSERT_EQ(RunToEnd({"--help"}, &output), 0);
  EXPECT_NE(output.find("--speed-limit KB      BitTorrent download limit"), std::string::npos);
  EXPECT_NE(output.find("HTTP\n                        downloads are never limited"),
            std::string::npos)
      << output;
}

TEST_F(GameUpdateProgram, KilledMidDownloadThenRunAgainCompletes) {
  std::vector<PublishedModule> modules = Modules();
  for (int i = 0; i < 12; ++i) {
    modules[1].files.push_back(
        F("Maps/Many/f" + std::to_string(i), std::string(1000 + i, 'a' + i)));
  }
  publisher.Publish("1.0", modules);
  const std::string slow = publisher.FilePath("1", "Data/a.bin");
  server.SetSlow(slow, 50000);
  {
    ChildProcess child;
    ASSERT_TRUE(child.Start(MORVANE_GAME_UPDATE, Arguments()));
    // A progress post comes once a second has passed with bytes on the wire.
    ASSERT_TRUE(child.WaitForLine("progress", 20000)) << "no progress before the end";
    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    EXPECT_EQ(child.Wait(), -1);
  }
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionNum.bin"));

  server.SetSlow(slow, 0);
  std::string output;
  ASSERT_EQ(RunToEnd(Arguments(), &output), 0) << output;
  EXPECT_TRUE(Holds(output, "success 1.0")) << output;
  ExpectInstalled(game, modules);
  EXPECT_EQ(File("VersionFile/VersionNum.bin"), "1.0");
  for (const std::string& name : Tree(game)) {
    EXPECT_EQ(name.find("._down_"), std::string::npos) << name;
  }
}

}  // namespace
