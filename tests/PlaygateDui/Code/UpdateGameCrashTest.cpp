// An update cut off at any step, by a kill of the process or by a full disk, is healed by the
// next normal run: the game folder ends as the published tree byte for byte, with no temporary
// file left, and the version is never recorded while a listed file is missing or stale. Kills
// go to the game-update driver held at a named step; full disks come from the file layer's
// fault hook.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "tests/PlaygateDui/Code/UpdateGameFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TorrentSeeder.h"
#include "tests/support/TorrentTracker.h"

namespace {

using namespace update_game_test;
using platform::fs::FileFault;

enum class Transport { Http, BitTorrent };

std::string TransportName(Transport transport) {
  return transport == Transport::Http ? "Http" : "BitTorrent";
}

// The driver prints UTF-8; plain literals here are ANSI.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class UpdateGameCrashBench : public UpdateGameTest {
 public:
  // 1.0, installed first. 2.0 changes a.bin and m1.map, adds c.bin and m3.map and drops m2.map.
  // Its Paths use the torrent's separator, as lists must for the BitTorrent transport.
  std::vector<PublishedModule> Next() const {
    return {
        {"Base", "2", {F("Data\\a.bin", a2), F("Data\\b.txt", "bbb"), F("Data\\c.bin", c)}, true},
        {"Maps",
         "2",
         {F("Maps\\m1.map", "map one, second edition"), F("Maps\\m3.map", "m3")},
         false},
    };
  }

  static std::string Local(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }

  void InstallFirst() {
    publisher.Publish("1.0", Modules());
    Run(Settings());
    ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  }

  // 2.0 on the server; over BitTorrent also its torrent, seeded, and the files under the
  // torrent's folder, which the web seed and the HTTP transport read.
  void PublishNext(Transport transport) {
    publisher.Publish("2.0", Next());
    if (transport != Transport::BitTorrent) return;
    const std::string top = dir.path() + "/seed/2.0.Res";
    for (const PublishedModule& module : Next()) {
      for (const PublishedFile& file : module.files) {
        WriteAll(top + "/" + Local(file.path), file.bytes);
        server.ServeBytes(publisher.FilePath("2.0.Res", file.path), file.bytes);
      }
    }
    ASSERT_TRUE(tracker.Start());
    const std::string torrent = dir.path() + "/2.0.Res.torrent";
    ASSERT_TRUE(testing_support::MakeTorrent(top, tracker.AnnounceUrl(), torrent));
    server.ServeFile("/res/tts/2.0.Res.torrent", torrent);
    server.ServeBytes("/res/tts/TorretnsFileVerWhole.txt", "2.0.Res");
    ASSERT_TRUE(seeder.Seed(torrent, dir.path() + "/seed"));
    ASSERT_TRUE(tracker.WaitForPeer(seeder.port(), std::chrono::seconds(30)));
  }

  std::vector<std::string> Arguments(Transport transport) const {
    std::vector<std::string> args = {"--root",        publisher.RootUrl(),
                                     "--backup-root", server.Url("/backup"),
                                     "--game-folder", game};
    if (transport == Transport::BitTorrent) {
      // Peers only (no web seed), so that a slow seeder keeps the download on the wire.
      for (const char* arg : {"--DownModeUseP2P", "1", "--dlmode", "1", "--bittorrent",
                              "--bt-module", DLBT_MODULE_PATH, "--bt-loopback-only"}) {
        args.push_back(arg);
      }
    }
    return args;
  }

  bool Intact(const PublishedFile& file) const {
    return fs::is_regular_file(fs::symlink_status(game + "/" + Local(file.path))) &&
           ReadAll(game + "/" + Local(file.path)) == file.bytes;
  }

  // Whatever a cut-off run left: a recorded 2.0 means every listed file is in place.
  void ExpectNoFalseVersion() const {
    if (File("VersionFile/VersionNum.bin") != "2.0") return;
    for (const PublishedModule& module : Next()) {
      for (const PublishedFile& file : module.files) EXPECT_TRUE(Intact(file)) << file.path;
    }
  }

  // A normal run of the driver after the cut-off one.
  void ExpectHealedByTheNextRun(Transport transport) {
    server.SetSlow(publisher.FilePath("2", "Data/a.bin"), 0);
    seeder.SetUploadLimit(0);
    std::string output;
    ASSERT_EQ(testing_support::RunProgram(MORVANE_GAME_UPDATE, Arguments(transport), &output), 0)
        << output;
    EXPECT_NE(output.find("success 2.0\n"), std::string::npos) << output;
    ExpectPublishedTree(transport);
  }

  void ExpectPublishedTree(Transport transport) const {
    std::vector<std::string> expected = {
        "VersionFile/Base/Version.pb",  "VersionFile/Maps/Version.pb",
        "VersionFile/PriorEntries.bin", "VersionFile/UpdateGame.lock",
        "VersionFile/VersionList.pb",   "VersionFile/VersionListExperience.pb",
        "VersionFile/VersionNum.bin"};
    if (transport == Transport::BitTorrent) expected.push_back("TtsFile/2.0.Res.torrent");
    for (const PublishedModule& module : Next()) {
      for (const PublishedFile& file : module.files) {
        expected.push_back(Local(file.path));
        EXPECT_TRUE(Intact(file)) << file.path;
      }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(game), expected);
    EXPECT_EQ(File("VersionFile/VersionNum.bin"), "2.0");
  }

  testing_support::TorrentTracker tracker;
  testing_support::TorrentSeeder seeder;
  const std::string a2 = testing_support::PseudorandomBytes(300001);
  const std::string c = testing_support::PseudorandomBytes(50000);
};

struct KillCase {
  Transport transport;
  const char* phase;
};

std::string CaseName(const KillCase& k) { return TransportName(k.transport) + "At_" + k.phase; }
void PrintTo(const KillCase& k, std::ostream* os) { *os << CaseName(k); }

class UpdateGameKilled : public UpdateGameCrashBench,
                         public ::testing::WithParamInterface<KillCase> {};

TEST_P(UpdateGameKilled, AtAnyStepIsHealedByTheNextRun) {
  const KillCase& k = GetParam();
  InstallFirst();
  PublishNext(k.transport);
  if (std::string(k.phase) == "download") {
    // Still on the wire when the step is reached.
    server.SetSlow(publisher.FilePath("2", "Data/a.bin"), 100000);
    seeder.SetUploadLimit(64 * 1024);
  }
  {
    testing_support::ScopedEnv pause("GAME_UPDATE_PAUSE_AT", k.phase);
    testing_support::ChildProcess child;
    ASSERT_TRUE(child.Start(MORVANE_GAME_UPDATE, Arguments(k.transport)));
    ASSERT_TRUE(child.WaitForLine(std::string("paused ") + k.phase, 60000))
        << "the run never reached " << k.phase;
    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    EXPECT_EQ(child.Wait(), -1);
  }
  ExpectNoFalseVersion();
  ExpectHealedByTheNextRun(k.transport);
}

std::vector<KillCase> KillCases() {
  std::vector<KillCase> cases;
  for (Transport transport : {Transport::Http, Transport::BitTorrent}) {
    for (const char* phase : {"check", "download", "verify", "placed", "committed", "cleanup"}) {
      cases.push_back({transport, phase});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, UpdateGameKilled, ::testing::ValuesIn(KillCases()),
                         [](const auto& info) { return CaseName(info.param); });

struct FullDiskCase {
  Transport transport;
  const char* name;
  const char* written;  // the file that finds the disk full: its path ends so
  const char8_t* posted;
};

std::string CaseName(const FullDiskCase& d) { return TransportName(d.transport) + d.name; }
void PrintTo(const FullDiskCase& d, std::ostream* os) { *os << CaseName(d); }

class UpdateGameFullDisk : public UpdateGameCrashBench,
                           public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(UpdateGameFullDisk, AtAnyWriteIsHealedByTheNextRun) {
  const FullDiskCase& d = GetParam();
  InstallFirst();
  PublishNext(d.transport);
  std::string output;
  {
    testing_support::ScopedEnv full("GAME_UPDATE_FULL_DISK", d.written);
    EXPECT_EQ(testing_support::RunProgram(MORVANE_GAME_UPDATE, Arguments(d.transport), &output), 1);
  }
  EXPECT_NE(output.find("error " + Utf8(d.posted) + ": "), std::string::npos) << output;
  EXPECT_NE(output.find("No space left on device"), std::string::npos) << output;
  EXPECT_EQ(File("VersionFile/VersionNum.bin"), "1.0");
  ExpectNoFalseVersion();
  ExpectHealedByTheNextRun(d.transport);
}

std::vector<FullDiskCase> FullDiskCases() {
  std::vector<FullDiskCase> cases;
  for (Transport transport : {Transport::Http, Transport::BitTorrent}) {
    cases.push_back(
        {transport, "ModuleList", "/VersionFile/VersionListTemp.pb", u8"保存游戏文件列表失败"});
    cases.push_back(
        {transport, "Journal", "/VersionFile/VersionNumUpdating.bin", u8"保存游戏版本失败"});
    cases.push_back(
        {transport, "CommittedFileList", "/VersionFile/Maps/Version.pb", u8"复制游戏文件列表失败"});
    cases.push_back({transport, "Version", "/VersionFile/VersionNum.bin", u8"保存游戏版本失败"});
  }
  // The BitTorrent module writes game files through its own library, out of the hook's reach.
  cases.push_back({Transport::Http, "GameFile", "._down_", u8"下载游戏的文件失败"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Writes, UpdateGameFullDisk, ::testing::ValuesIn(FullDiskCases()),
                         [](const auto& info) { return CaseName(info.param); });

// New files in place under the old number, then a run for the old version: it puts the old
// version back whole, since the journal says the folder is not what "VersionNum.bin" says.
TEST_F(UpdateGameCrashBench, ARunForTheRecordedVersionUndoesAHalfDoneUpdate) {
  InstallFirst();
  PublishNext(Transport::Http);
  {
    testing_support::ScopedFileFault full([](FileFault fault, const std::string& path) {
      return fault == FileFault::Write && path.ends_with("/VersionFile/Maps/Version.pb");
    });
    Run(Settings());
  }
  ASSERT_NE(Find(kUpdateGameError), nullptr);
  ASSERT_EQ(File("Data/c.bin"), c);
  ASSERT_EQ(File("VersionFile/VersionNum.bin"), "1.0");

  publisher.Publish("1.0", Modules());
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  for (const PublishedModule& module : Modules()) {
    for (const PublishedFile& file : module.files) {
      EXPECT_EQ(File(file.path), file.bytes) << file.path;
    }
  }
  EXPECT_FALSE(fs::exists(game + "/Data/c.bin"));
  EXPECT_FALSE(fs::exists(game + "/Maps/m3.map"));
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionNumUpdating.bin"));
  EXPECT_EQ(File("VersionFile/VersionNum.bin"), "1.0");
}

// A verified-files entry counts only while the file is as it was: one the user deleted after
// a cut-off run is fetched again.
TEST_F(UpdateGameCrashBench, AFileDeletedAfterACutOffRunIsFetchedAgain) {
  InstallFirst();
  PublishNext(Transport::Http);
  {
    testing_support::ScopedFileFault full([](FileFault fault, const std::string& path) {
      return fault == FileFault::Write && path.ends_with("/VersionFile/VersionNum.bin");
    });
    Run(Settings());
  }
  ASSERT_NE(Find(kUpdateGameError), nullptr);
  ASSERT_TRUE(fs::exists(game + "/VersionFile/VersionListTemp.pb.2.0"));
  fs::remove(game + "/Data/c.bin");
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  EXPECT_EQ(server.RequestCount(publisher.FilePath("2", "Data/c.bin")), 2);
  ExpectPublishedTree(Transport::Http);
}

}  // namespace
