// The game-update driver over BitTorrent: it loads the module, starts the kernel and hands it
// to the updater, which then takes the files from a loopback seeder instead of the web.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Bytes.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GamePublisher.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TorrentSeeder.h"
#include "tests/support/TorrentTracker.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PublishedFile;
using testing_support::PublishedModule;

class GameUpdateBitTorrent : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(tracker.Start());
    game = dir.path() + "/Game";
    // An installed older version: every listed file is new and no experience list is asked.
    fs::create_directories(game + "/VersionFile");
    testing_support::WriteFile(game + "/VersionFile/VersionNum.bin", "0");
  }

  // Publishes module, its torrent (top folder "1.Res", several pieces per file) and seeds it.
  void PublishAndSeed() {
    publisher.Publish("1", {module});
    const std::string top = dir.path() + "/seed/1.Res";
    for (const PublishedFile& file : module.files) {
      std::string local = file.path;
      std::replace(local.begin(), local.end(), '\\', '/');
      fs::create_directories(fs::path(top + "/" + local).parent_path());
      testing_support::WriteFile(top + "/" + local, file.bytes);
    }
    ASSERT_TRUE(testing_support::MakeTorrent(top, tracker.AnnounceUrl(), torrent));
    server.ServeFile("/res/tts/1.Res.torrent", torrent);
    server.ServeBytes("/res/tts/TorretnsFileVerWhole.txt", "1.Res");
    ASSERT_TRUE(seeder.Seed(torrent, dir.path() + "/seed"));
    ASSERT_TRUE(tracker.WaitForPeer(seeder.port(), std::chrono::seconds(30)));
  }

  std::vector<std::string> Arguments(std::vector<std::string> extra) const {
    std::vector<std::string> args = {
        "--root", publisher.RootUrl(), "--game-folder", game, "--DownModeUseP2P", "1", "--dlmode",
        "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  testing_support::TempDir dir;
  testing_support::LocalHttpServer server;
  testing_support::TorrentTracker tracker;
  testing_support::GamePublisher publisher{server};
  testing_support::TorrentSeeder seeder;
  std::string game;
  std::string torrent = dir.path() + "/1.Res.torrent";
  PublishedModule module{"Base",
                         "1",
                         {{"data\\a.pak", testing_support::PseudorandomBytes(100000), "", ""},
                          {"data\\sub\\b.pak", testing_support::PseudorandomBytes(50000), "", ""}},
                         false};
};

// The module is the one the build places beside the driver: no --bt-module is needed.
TEST_F(GameUpdateBitTorrent, FilesComeFromThePeerAndNotTheWeb) {
  PublishAndSeed();
  std::string output;
  ASSERT_EQ(testing_support::RunProgram(MORVANE_GAME_UPDATE,
                                        Arguments({"--bittorrent", "--bt-loopback-only"}), &output),
            0)
      << output;
  EXPECT_NE(output.find("success 1\n"), std::string::npos) << output;
  EXPECT_EQ(testing_support::ReadFile(game + "/data/a.pak"), module.files[0].bytes);
  EXPECT_EQ(testing_support::ReadFile(game + "/data/sub/b.pak"), module.files[1].bytes);
  for (const PublishedFile& file : module.files) {
    EXPECT_EQ(server.RequestCount(publisher.FilePath("1", file.path)), 0) << file.path;
  }
}

TEST_F(GameUpdateBitTorrent, AModuleThatCannotLoadStopsBeforeAnyUpdate) {
  const std::string missing = dir.path() + "/none/DLBT.dll";
  std::string output;
  EXPECT_EQ(testing_support::RunProgram(
                MORVANE_GAME_UPDATE, Arguments({"--bittorrent", "--bt-module", missing}), &output),
            1);
  EXPECT_EQ(output.find("version operation"), std::string::npos) << output;
  EXPECT_EQ(testing_support::ReadFile(game + "/VersionFile/VersionNum.bin"), "0");
}

}  // namespace
