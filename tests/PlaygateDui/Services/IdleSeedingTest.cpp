#include "PlaygateDui/Services/IdleSeeding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlaygateDui/Services/CpuWatch.h"
#include "tests/PlaygateDui/ScriptedLoad.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/TempDir.h"
#include "tests/support/TorrentModule.h"
#include "tests/support/TorrentSeeder.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr int kPieceSize = 16 * 1024;

// A game folder in a folder of the player's choosing, its torrent kept by the updater for
// the installed version, and the kernel running on 127.0.0.1.
class IdleSeedingTest : public ::testing::Test {
 protected:
  // The kernel and its threads go with the suite: nothing of it runs on under later cases.
  static void SetUpTestSuite() {
    ASSERT_TRUE(testing_support::StartLoopbackKernel(testing_support::LoadedTorrentModule()));
  }
  static void TearDownTestSuite() { testing_support::LoadedTorrentModule().lib.Shutdown(); }

  IdleSeedingTest() : module_(testing_support::LoadedTorrentModule()) {
    game_ = dir_.file("Chosen/Games/Trunk");
    std::filesystem::create_directories(game_ + "/Data");
    WriteFile(game_ + "/Data/a.bin", std::string(5 * kPieceSize, 'a'));
    WriteFile(game_ + "/b.bin", std::string(3 * kPieceSize + 100, 'b'));
    std::filesystem::create_directories(dir_.file("torrent"));
    // Made from a copy of the files: the torrent lists them only, not its own folder.
    std::filesystem::copy(game_, dir_.file("torrent/Trunk"),
                          std::filesystem::copy_options::recursive);
    EXPECT_TRUE(testing_support::MakeTorrent(dir_.file("torrent/Trunk"),
                                             "http://127.0.0.1:1/announce", torrent_, kPieceSize));
    std::filesystem::create_directories(game_ + "/TtsFile");
    std::filesystem::copy_file(torrent_, game_ + "/TtsFile/1.2.3.Res.torrent");
  }
  ~IdleSeedingTest() override { EXPECT_EQ(module_.LiveDownloaders(), 0); }

  void* Downloader() { return module_.AnyDownloader(); }

  testing_support::TorrentModule& module_;
  TempDir dir_;
  std::string game_;
  std::string torrent_ = dir_.file("game.torrent");
  testing_support::CapturedLogs logs_;
};

// The seed serves the game folder in use, once however often it is asked, until it is
// released.
TEST_F(IdleSeedingTest, TheGameFolderInUseIsSeededOnceUntilReleased) {
  IdleSeeding seeding(module_.lib, 1, game_.c_str());
  seeding.StartSeeding("1.2.3");
  ASSERT_TRUE(seeding.IsSeeding());
  void* downloader = Downloader();
  seeding.StartSeeding("1.2.3");
  EXPECT_EQ(module_.LiveDownloaders(), 1);
  EXPECT_EQ(Downloader(), downloader);
  EXPECT_EQ(module_.IsUploadOnly(downloader), 1);
  DLBTTest_Limits limits{};
  ASSERT_EQ(module_.GetAppliedLimits(downloader, &limits), 0);
  EXPECT_EQ(limits.upload, IsUploadLimited() ? 0 : 2097152);
  EXPECT_EQ(limits.localUpload, limits.upload);

  testing_support::TorrentLeecher peer;
  std::filesystem::create_directories(dir_.file("peer"));
  ASSERT_TRUE(peer.Fetch(torrent_, dir_.file("peer"), module_.ListenPort()));
  ASSERT_TRUE(peer.WaitForPieces(9, 60000));
  EXPECT_EQ(ReadFile(dir_.file("peer/Trunk/b.bin")), ReadFile(game_ + "/b.bin"));
  EXPECT_EQ(ReadFile(dir_.file("peer/Trunk/Data/a.bin")), ReadFile(game_ + "/Data/a.bin"));

  seeding.StopSeeding();
  EXPECT_FALSE(seeding.IsSeeding());
  EXPECT_EQ(module_.LiveDownloaders(), 0);
}

// The seed only uploads: a file the player changed stays as it is, and the pieces that no
// longer match are not offered.
TEST_F(IdleSeedingTest, AChangedGameFileIsLeftAlone) {
  std::string changed(5 * kPieceSize, 'a');
  changed[2 * kPieceSize + 7] = 'Z';
  WriteFile(game_ + "/Data/a.bin", changed);
  IdleSeeding seeding(module_.lib, 1, game_.c_str());
  seeding.StartSeeding("1.2.3");
  ASSERT_TRUE(seeding.IsSeeding());
  EXPECT_EQ(module_.IsUploadOnly(Downloader()), 1);

  testing_support::TorrentLeecher peer;
  std::filesystem::create_directories(dir_.file("peer"));
  ASSERT_TRUE(peer.Fetch(torrent_, dir_.file("peer"), module_.ListenPort()));
  ASSERT_TRUE(peer.WaitForPieces(8, 60000));
  EXPECT_EQ(peer.PiecesHad(), 8);
  EXPECT_EQ(ReadFile(game_ + "/Data/a.bin"), changed);
  seeding.StopSeeding();
  EXPECT_EQ(ReadFile(game_ + "/Data/a.bin"), changed);
}

TEST_F(IdleSeedingTest, NothingWithoutP2POrATorrentForTheVersion) {
  IdleSeeding off(module_.lib, 0, game_.c_str());
  off.StartSeeding("1.2.3");
  EXPECT_FALSE(off.IsSeeding());
  IdleSeeding seeding(module_.lib, 1, game_.c_str());
  seeding.StartSeeding("9.9.9");  // no torrent for it: tried again next time
  EXPECT_FALSE(seeding.IsSeeding());
  seeding.StartSeeding("1.2.3");
  EXPECT_TRUE(seeding.IsSeeding());
  seeding.StopSeeding();
  EXPECT_TRUE(logs_.errors().empty());
}

// The version text comes from a downloaded file: one that would lead out of "TtsFile" or is
// no file name is refused, even where a torrent waits at the place it leads to.
TEST_F(IdleSeedingTest, AVersionThatIsNoNameInTheTorrentFolderIsRefused) {
  std::filesystem::copy_file(torrent_, game_ + "/x.Res.torrent");
  IdleSeeding seeding(module_.lib, 1, game_.c_str());
  // One byte longer than the updater takes a version: it would still fit a torrent's name.
  const std::string tooLong(237, '1');
  for (const std::string& version :
       {std::string("../x"), std::string("..\\x"), std::string("1/../../x"), std::string(".."),
        std::string("1.2\x01"), std::string("1.2\n3"), tooLong}) {
    logs_.clear();
    seeding.StartSeeding(version.c_str());
    EXPECT_FALSE(seeding.IsSeeding()) << version;
    ASSERT_EQ(logs_.errors().size(), 1u) << version;
    EXPECT_EQ(logs_.errors()[0].find_first_of("\n\x01"), std::string::npos);
  }
  EXPECT_EQ(module_.LiveDownloaders(), 0);
}

// Five busy seconds: the next tick of the upload-limit timer stops the upload; a quiet
// window's end lets it go again. Ticks without a change do nothing.
TEST_F(IdleSeedingTest, TheTimerFollowsTheLoadWatch) {
  game_test::LiftUploadLimit(logs_);
  IdleSeeding seeding(module_.lib, 1, game_.c_str());
  seeding.StartSeeding("1.2.3");
  DLBTTest_Limits limits{};
  const auto upload = [&] {
    module_.GetAppliedLimits(Downloader(), &limits);
    EXPECT_EQ(limits.localUpload, limits.upload);
    return limits.upload;
  };
  seeding.OnUploadLimitTimer();
  EXPECT_EQ(upload(), 2097152);
  {
    game_test::ScriptedWatch watch(logs_);
    watch.Feed(95, 5);
    EXPECT_EQ(upload(), 2097152);  // until the timer's next tick
    logs_.clear();
    seeding.OnUploadLimitTimer();
    EXPECT_EQ(upload(), 0);
    seeding.OnUploadLimitTimer();
    EXPECT_EQ(logs_.normal(), (std::vector<std::string>{"LimitUpload=1"}));
    watch.Feed(10, 295);
    logs_.clear();
    seeding.OnUploadLimitTimer();
    EXPECT_EQ(upload(), 2097152);
    EXPECT_EQ(logs_.normal(), (std::vector<std::string>{"LimitUpload=0"}));
  }
  seeding.StopSeeding();
}

}  // namespace
