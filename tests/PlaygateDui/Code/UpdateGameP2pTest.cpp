// The game updater's BitTorrent transport end to end: a published game with its torrent, the
// BitTorrent module loaded by path in loopback mode, a libtorrent seeder and the resource
// server as web seed, all on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Common/settings/OptSetFile.h"
#include "PlaygateDui/Code/UpdateGame.h"
#include "PlaygateDui/Code/VerifiedFiles.h"
#include "Tabrix/core/MD5.h"
#include "Tabrix/nicedata/pbVersionInfo.pb.h"
#include "platform/os/files/DirectoryListing.h"
#include "tests/PlaygateDui/Code/EngineTestSupport.h"
#include "tests/PlaygateDui/Code/UpdateGameFixture.h"
#include "tests/support/Bytes.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/DriveTable.h"
#include "tests/support/GamePublisher.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TorrentModule.h"
#include "tests/support/TorrentSeeder.h"
#include "tests/support/TorrentTracker.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::GamePublisher;
using testing_support::LocalHttpServer;
using testing_support::PublishedFile;
using testing_support::PublishedModule;
using testing_support::TempDir;

constexpr const char* kVersion = "7";
constexpr const char* kResource = "7.Res";

using Dlbt = testing_support::TorrentModule;

Dlbt& Module() { return testing_support::LoadedTorrentModule(); }

PublishedFile F(const std::string& path, const std::string& bytes) {
  PublishedFile file;
  file.path = path;
  file.bytes = bytes;
  return file;
}

std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string Md5Of(const std::string& bytes) {
  return MD5(bytes.data(), bytes.size()).toString().c_str();
}

// Every regular file below the folder, relative, sorted.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> names;
  if (!fs::exists(root)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), root).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The game folder once Modules() is installed and the download area cleaned up.
std::vector<std::string> InstalledTree() {
  return {"Data/a.bin",
          "Data/b.txt",
          "Maps/Sub/m2.map",
          "Maps/m1.map",
          "TtsFile/7.Res.torrent",
          "VersionFile/Base/Version.pb",
          "VersionFile/Maps/Version.pb",
          "VersionFile/PriorEntries.bin",
          "VersionFile/UpdateGame.lock",
          "VersionFile/VersionList.pb",
          "VersionFile/VersionListExperience.pb",
          "VersionFile/VersionNum.bin"};
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

using update_game_test::Post;

class UpdateGameP2pTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() { ASSERT_TRUE(testing_support::StartLoopbackKernel(Module())); }
  static void TearDownTestSuite() { Module().lib.Shutdown(); }

  void SetUp() override {
    ASSERT_TRUE(engine_test::StartEngine());
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(tracker.Start());
    window = platform::window::CreateHeadlessWindow(&UpdateGameP2pTest::Procedure, this);
    ASSERT_NE(window, nullptr);
    game = dir.path() + "/Game";
    OptSetFile::GetInstance()->SetBaseFolder((dir.path() + "/").c_str());
  }
  void TearDown() override {
    DestroyWindow(window);
    server.Stop();
    engine_test::StopEngine();
    OptSetFile::ReleaseInstance();
  }

  static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_UPDATEGAME_REPORT) return 0;
    auto* self = reinterpret_cast<UpdateGameP2pTest*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    self->posts.push_back(update_game_test::TakeReport(wParam, lParam));
    return 0;
  }

  std::vector<PublishedModule> Modules() const {
    return {
        {"Base", "1", {F("Data\\a.bin", a), F("Data\\b.txt", "bbb")}, true},
        {"Maps", "1", {F("Maps\\m1.map", m1), F("Maps\\Sub\\m2.map", "m2")}, false},
    };
  }

  // Publishes the game, its torrent (the seed folder kResource holding the listed files, with
  // `seeded` replacing some of them, and one entry no list names) and the web seed's copies
  // of the listed bytes.
  void Publish(const std::vector<PublishedModule>& modules,
               const std::map<std::string, std::string>& seeded = {},
               const std::vector<std::string>& leftOut = {}) {
    publisher.Publish(kVersion, modules);
    const std::string top = seed + "/" + kResource;
    for (const PublishedModule& module : modules) {
      for (const PublishedFile& file : module.files) {
        if (std::count(leftOut.begin(), leftOut.end(), file.path) != 0) continue;
        auto replaced = seeded.find(file.path);
        const std::string local = top + "/" + Slashed(file.path);
        fs::create_directories(fs::path(local).parent_path());
        testing_support::WriteFile(local, replaced == seeded.end() ? file.bytes : replaced->second);
        server.ServeBytes(publisher.FilePath(kResource, file.path), file.bytes);
      }
    }
    // Pieces span file ends: the web seed serves every entry, as the resource server does.
    const std::string extra = testing_support::PseudorandomBytes(40000);
    testing_support::WriteFile(top + "/extra.bin", extra);
    server.ServeBytes(publisher.FilePath(kResource, "extra.bin"), extra);
    ASSERT_TRUE(
        testing_support::MakeTorrent(top, tracker.AnnounceUrl(), torrent, 16 * 1024, padFiles));
    server.ServeFile("/res/tts/" + std::string(kResource) + ".torrent", torrent);
    server.ServeBytes("/res/tts/TorretnsFileVerWhole.txt", kResource);
  }

  void Seed() {
    ASSERT_TRUE(seeder.Seed(torrent, seed));
    ASSERT_TRUE(tracker.WaitForPeer(seeder.port(), 30s));
  }

  // The published game seeded slowly by peers alone, so a run is still downloading when a
  // test acts on it.
  UpdateGameSettings SlowPeersOnly() {
    Publish(Modules());
    seeder.SetUploadLimit(64 * 1024);
    Seed();
    UpdateGameSettings settings = Settings();
    settings.downloadMode = 1;
    return settings;
  }

  UpdateGameSettings Settings() const {
    UpdateGameSettings s = update_game_test::BenchSettings(window, publisher, server, game);
    s.p2pAllowed = 1;
    s.torrentLibrary = &Module().lib;
    return s;
  }

  // Runs one update to its end; onRound sees the job and the posts every 50 ms of real time.
  void Run(const UpdateGameSettings& settings,
           const std::function<void(UpdateGame&)>& onRound = nullptr) {
    posts.clear();
    auto* job = new UpdateGame(settings);
    ASSERT_NE(StartThread(job), 0);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!job->IsFinished() && std::chrono::steady_clock::now() < deadline) {
      platform::window::PumpMessages([&] { return job->IsFinished(); }, 50ms);
      if (onRound) onRound(*job);
    }
    if (!job->IsFinished()) {
      // A hung run must not keep its downloader into the next test.
      StopThread(job->GetId());
      while (!job->IsFinished()) std::this_thread::sleep_for(10ms);
      FAIL() << "the run did not end";
    }
    platform::window::PumpMessages([] { return false; }, 50ms);
  }

  bool Posted(UpdateGameReport kind, const std::string& text = {}) const {
    return std::any_of(posts.begin(), posts.end(), [&](const Post& p) {
      return p.kind == kind && (text.empty() || p.text == text);
    });
  }
  bool Stepped(const std::string& text) const { return Posted(kUpdateGameProgress, text); }
  UpdateGameReport LastKind() const {
    return posts.empty() ? UpdateGameReport{} : posts.back().kind;
  }

  void ExpectGameFilesMatchTheList(const std::vector<PublishedModule>& modules) const {
    for (const PublishedModule& module : modules) {
      for (const PublishedFile& file : module.files) {
        EXPECT_EQ(Md5Of(engine_test::ReadAll(game + "/" + Slashed(file.path))), Md5Of(file.bytes))
            << file.path;
      }
    }
  }

  int WebSeedRequests() const {
    int n = 0;
    for (const auto& request : server.Requests()) {
      if (request.path.rfind("/res/game/", 0) == 0) ++n;
    }
    return n;
  }

  void NotFound(const std::string& path) {
    testing_support::HttpRoute missing;
    missing.status = 404;
    server.Route(path, missing);
  }

  int DlMode() { return OptSetFile::GetInstance()->GetDlModeType(); }

  TempDir dir;
  LocalHttpServer server;
  GamePublisher publisher{server};
  testing_support::TorrentTracker tracker;
  testing_support::TorrentSeeder seeder;
  bool padFiles = false;  // the published torrent pads each file to a piece boundary
  std::string game;
  std::string seed = dir.path() + "/seed";
  std::string torrent = dir.path() + "/published.torrent";
  HWND window = nullptr;
  std::vector<Post> posts;
  testing_support::CapturedLogs logs;
  const std::string a = testing_support::PseudorandomBytes(300000);
  const std::string m1 = testing_support::PseudorandomBytes(50000);
};

TEST_F(UpdateGameP2pTest, FreshInstallTakesTheExperienceSetInPlaceAndMovesTheRestFromTheArea) {
  Publish(Modules());
  Seed();
  Run(Settings());

  ASSERT_EQ(LastKind(), kUpdateGameSuccess) << (posts.empty() ? "" : posts.back().text);
  EXPECT_TRUE(Posted(kUpdateGameFinished));
  for (const char* step : {"获取游戏资源信息", "校验游戏文件", "下载游戏文件", "释放游戏文件",
                           "复制游戏文件", "下载游戏文件成功"}) {
    EXPECT_TRUE(Stepped(step)) << step;
  }
  ExpectGameFilesMatchTheList(Modules());
  // The unlisted entry never arrives; the download area is cleaned up after the commit.
  EXPECT_EQ(Tree(game), InstalledTree());
  EXPECT_TRUE(Contains(logs.normal(), "下载方式：2"));
  EXPECT_TRUE(logs.errors().empty()) << logs.errors().front();
  EXPECT_EQ(Module().LiveDownloaders(), 0);
}

// Pad entries are part of the torrent, not of the game: skipped when the listed files are
// sought, never written or moved, whichever transport fills the pieces around them.
class UpdateGameP2pPadded : public UpdateGameP2pTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UpdateGameP2pPadded, PadEntriesAreSkippedAndTheListedFilesArrive) {
  const bool fromPeer = GetParam();
  padFiles = true;
  Publish(Modules());
  ASSERT_GT(testing_support::PadFileCount(torrent), 0);
  UpdateGameSettings settings = Settings();
  if (fromPeer) {
    Seed();
    settings.downloadMode = 1;
  }
  Run(settings);

  ASSERT_EQ(LastKind(), kUpdateGameSuccess) << (posts.empty() ? "" : posts.back().text);
  ExpectGameFilesMatchTheList(Modules());
  EXPECT_EQ(Tree(game), InstalledTree());
  EXPECT_TRUE(logs.errors().empty()) << logs.errors().front();
  EXPECT_EQ(WebSeedRequests() > 0, !fromPeer);
  for (const auto& request : server.Requests()) {
    EXPECT_EQ(request.path.find(".pad"), std::string::npos) << request.path;
  }
  EXPECT_EQ(Module().LiveDownloaders(), 0);
  // Progress counts the listed bytes of each set (experience, then the rest), no padding.
  std::set<int64_t> listed;
  for (const PublishedModule& module : Modules()) {
    int64_t bytes = 0;
    for (const PublishedFile& file : module.files) bytes += static_cast<int64_t>(file.bytes.size());
    listed.insert(bytes);
  }
  std::set<int64_t> totals;
  for (const Post& post : posts) {
    if (post.kind == kUpdateGameProgress && post.text.empty()) totals.insert(post.total);
  }
  EXPECT_EQ(totals, listed);
}

INSTANTIATE_TEST_SUITE_P(Transports, UpdateGameP2pPadded, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Peer" : "WebSeed";
                         });

// Over BitTorrent too, what stood in a folder before the game's first install there stays for
// good: the library writes the listed files beside it, and neither the first clean-up nor a
// later repair's deletes it, while the later one takes what the first left of the download.
TEST_F(UpdateGameP2pTest, TheFilesAFolderHeldBeforeTheFirstInstallStayForGood) {
  Publish(Modules());
  Seed();
  fs::create_directories(game + "/mine");
  testing_support::WriteFile(game + "/notes.txt", "mine");
  testing_support::WriteFile(game + "/mine/photo.jpg", "photo");
  Run(Settings());
  ASSERT_EQ(LastKind(), kUpdateGameSuccess) << (posts.empty() ? "" : posts.back().text);
  ExpectGameFilesMatchTheList(Modules());
  EXPECT_EQ(engine_test::ReadAll(game + "/VersionFile/PriorEntries.bin"),
            std::string("2\nmine\0notes.txt\0", 17));

  UpdateGameSettings repair = Settings();
  repair.repair = true;
  Run(repair);
  ASSERT_EQ(LastKind(), kUpdateGameSuccess) << (posts.empty() ? "" : posts.back().text);
  std::vector<std::string> expected = InstalledTree();
  expected.insert(expected.end(), {"mine/photo.jpg", "notes.txt"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Tree(game), expected);
  EXPECT_EQ(engine_test::ReadAll(game + "/notes.txt"), "mine");
  EXPECT_EQ(engine_test::ReadAll(game + "/mine/photo.jpg"), "photo");
  EXPECT_TRUE(logs.errors().empty()) << logs.errors().front();
}

TEST_F(UpdateGameP2pTest, TheWebSeedAloneCompletesTheDownload) {
  Publish(Modules());
  Run(Settings());
  ASSERT_EQ(LastKind(), kUpdateGameSuccess);
  ExpectGameFilesMatchTheList(Modules());
  EXPECT_GT(WebSeedRequests(), 0);
}

TEST_F(UpdateGameP2pTest, DownloadModeOneAddsNoWebSeed) {
  Publish(Modules());
  Seed();
  UpdateGameSettings settings = Settings();
  settings.downloadMode = 1;
  Run(settings);
  ASSERT_EQ(LastKind(), kUpdateGameSuccess);
  ExpectGameFilesMatchTheList(Modules());
  EXPECT_EQ(WebSeedRequests(), 0);
}

TEST_F(UpdateGameP2pTest, UpdateTorrentFileTextNamesTheTorrentOnTheServer) {
  Publish(Modules());
  server.ServeFile("/res/tts/Pinned.torrent", torrent);
  fs::create_directories(game);
  testing_support::WriteFile(game + "/UpdateTorrentFile.txt", "Pinned");
  Seed();
  Run(Settings());
  ASSERT_EQ(LastKind(), kUpdateGameSuccess);
  EXPECT_EQ(server.RequestCount("/res/tts/Pinned.torrent"), 2);  // experience and the rest
  EXPECT_EQ(server.RequestCount("/res/tts/7.Res.torrent"), 0);
}

TEST_F(UpdateGameP2pTest, WithoutTheResourceNameTextTheVersionNamesTheTorrent) {
  Publish(Modules());
  NotFound("/res/tts/TorretnsFileVerWhole.txt");
  Seed();
  Run(Settings());
  ASSERT_EQ(LastKind(), kUpdateGameSuccess);
  const auto errors = logs.errors();
  EXPECT_TRUE(Contains(errors, "P1下载失败: Ip=127.0.0.1"));
  EXPECT_TRUE(Contains(errors, "P2下载失败: Ip=127.0.0.1"));
  EXPECT_TRUE(Contains(errors, "UpdateGame::DoP2p"));
  EXPECT_GT(server.RequestCount("/res/tts/7.Res.torrent"), 0);
}

TEST_F(UpdateGameP2pTest, NoTorrentOnEitherRootSwitchesToHttpForGood) {
  Publish(Modules());
  NotFound("/res/tts/7.Res.torrent");
  Run(Settings());
  ASSERT_EQ(LastKind(), kUpdateGameSuccess);
  ExpectGameFilesMatchTheList(Modules());
  const auto errors = logs.errors();
  EXPECT_TRUE(Contains(errors, "P4下载失败: Ip=127.0.0.1, Url="));
  EXPECT_TRUE(Contains(errors, "P4_1下载失败:Ip=127.0.0.1, Url="));
  EXPECT_TRUE(Contains(logs.normal(), "下载方式：1"));
  EXPECT_EQ(DlMode(), 3);
}

// The window keeps the updater's id until a final post: a torrent the module cannot take
// must still end the run, here through the HTTP transport.
TEST_F(UpdateGameP2pTest, ATorrentThatDoesNotParseIsP5AndHttpServesTheList) {
  Publish(Modules());
  server.ServeBytes("/res/tts/7.Res.torrent", "not a torrent");
  Run(Settings());
  ASSERT_EQ(LastKind(), kUpdateGameSuccess);
  EXPECT_FALSE(Posted(kUpdateGameError));
  ExpectGameFilesMatchTheList(Modules());
  EXPECT_TRUE(Contains(logs.errors(),
                       "P5初始化失败：File=" + game + "/TtsFile/7.Res.torrent, DownSize=13"));
  EXPECT_EQ(DlMode(), -1);
}

TEST_F(UpdateGameP2pTest, ListedPathsMissingFromTheTorrentAreP10WithOneLineEach) {
  Publish(Modules(), {}, {"Data\\b.txt"});
  Seed();
  Run(Settings());
  ASSERT_EQ(LastKind(), kUpdateGameError);
  EXPECT_EQ(posts.back().text, "资源文件错误");
  const auto errors = logs.errors();
  EXPECT_TRUE(Contains(errors, "P10资源缺少文件1/2"));
  EXPECT_TRUE(Contains(errors, "资源缺少文件：Data\\b.txt"));
  EXPECT_FALSE(Contains(errors, "资源缺少文件：Data\\a.bin"));
  EXPECT_EQ(Module().LiveDownloaders(), 0);
}

// Peers send what the torrent holds; only files that match the list reach the game, the
// others come from the resource server.
TEST_F(UpdateGameP2pTest, AFileTheListDoesNotVouchForIsDeletedAndFetchedOverHttp) {
  std::string bad = m1;
  bad[100] ^= 0x5a;
  std::string badA = a;
  badA[200000] ^= 0x5a;
  Publish(Modules(), {{"Maps\\m1.map", bad}, {"Data\\a.bin", badA}});
  // An earlier HTTP run of this version verified a copy of a.bin that the peers overwrite.
  pb::VersionInfoList cache;
  cache.set_version(kVersion);
  cache.add_verlist()->set_path("Data\\a.bin");
  fs::create_directories(game + "/VersionFile");
  testing_support::WriteFile(game + "/VersionFile/VersionListTemp.pb.7", cache.SerializeAsString());
  Seed();
  UpdateGameSettings settings = Settings();
  settings.downloadMode = 1;  // the web seed holds the good copy, which the torrent refuses
  Run(settings);

  ASSERT_EQ(LastKind(), kUpdateGameSuccess);
  ExpectGameFilesMatchTheList(Modules());
  const auto errors = logs.errors();
  ASSERT_TRUE(Contains(errors, "P11校验失败: File=" + game +
                                   "/TtsResFile/Maps/m1.map, Size=50000/50000, Md5=" + Md5Of(bad) +
                                   "/" + Md5Of(m1)));
  // The experience set is checked in place as well.
  ASSERT_TRUE(Contains(errors, "P11校验失败: File=" + game +
                                   "/Data/a.bin, Size=300000/300000, Md5=" + Md5Of(badA) + "/" +
                                   Md5Of(a)));
  EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                          [](const std::string& l) { return l.find("P11") != std::string::npos; }),
            2);
  EXPECT_EQ(server.RequestCount(publisher.FilePath(kResource, "Maps\\m1.map")), 1);
  EXPECT_EQ(server.RequestCount(publisher.FilePath(kResource, "Data\\a.bin")), 1);
  EXPECT_EQ(server.RequestCount(publisher.FilePath(kResource, "Maps\\Sub\\m2.map")), 0);
  EXPECT_EQ(DlMode(), 3);
}

// A file the peers sent wrong costs only its own entry of the verified-files record: here its
// fetch over HTTP fails too, and the entry an earlier run wrote for another file still counts.
TEST_F(UpdateGameP2pTest, AFailedPeerFileLeavesTheOtherVerifiedEntries) {
  std::string badA = a;
  badA[200000] ^= 0x5a;
  Publish(Modules(), {{"Data\\a.bin", badA}});
  NotFound(publisher.FilePath(kResource, "Data\\a.bin"));
  fs::create_directories(game + "/Maps/Sub");
  testing_support::WriteFile(game + "/Maps/Sub/m2.map", "m2");
  long long length = 0;
  long long stamp = 0;
  ASSERT_TRUE(platform::fs::GetFileStamp((game + "/Maps/Sub/m2.map").c_str(), &length, &stamp));
  pb::VersionInfoList cache;
  cache.set_version(kVersion);
  pb::VersionInfo* m2 = cache.add_verlist();
  m2->set_path("Maps\\Sub\\m2.map");
  m2->set_version("1");
  m2->set_md5(Md5Of("m2"));
  m2->set_size(2);
  m2->set_stamp(stamp);
  const std::string record = game + "/VersionFile/VersionListTemp.pb.7";
  fs::create_directories(game + "/VersionFile");
  testing_support::WriteFile(record, cache.SerializeAsString());
  Seed();
  UpdateGameSettings settings = Settings();
  settings.downloadMode = 1;
  Run(settings);

  ASSERT_EQ(LastKind(), kUpdateGameError);
  ASSERT_TRUE(Contains(logs.errors(), "P11校验失败: File=" + game + "/Data/a.bin"));
  pb::VersionInfoList kept;
  ASSERT_TRUE(VerifiedFiles::Read(record, &kept));
  ASSERT_EQ(kept.verlist_size(), 1);
  EXPECT_EQ(kept.verlist(0).SerializeAsString(), m2->SerializeAsString());
}

// A file where a listed folder belongs: the module cannot check or write the experience set
// in the game folder. The run ends through the error path, retried thirty times, instead of
// polling a stalled check for ever (Run stops and fails a run that does not end).
TEST_F(UpdateGameP2pTest, AFileWhereAListedFolderBelongsEndsInP7AfterThirtyTries) {
  fs::create_directories(game);
  testing_support::WriteFile(game + "/Maps", "x");
  Publish(Modules());
  Seed();
  const int before = Module().ResumesInError();
  Run(Settings());
  ASSERT_EQ(LastKind(), kUpdateGameError);
  EXPECT_EQ(posts.back().text, "下载游戏文件失败");
  EXPECT_TRUE(Contains(logs.errors(), "P7下载失败：ErrorCode="));
  // A first error may clear once before the check fails again for good.
  EXPECT_GE(Module().ResumesInError() - before, 30);
  EXPECT_EQ(engine_test::ReadAll(game + "/Maps"), "x");
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionNum.bin"));
  EXPECT_EQ(Module().LiveDownloaders(), 0);
}

struct MoveCase {
  const char* name;
  const char* blocker;  // a file in the game folder (its folders made), empty for none
  const char* logged;
  const char* where;  // the rest of the logged line, empty when not checked
  const char* posted;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class UpdateGameP2pMove : public UpdateGameP2pTest,
                          public ::testing::WithParamInterface<MoveCase> {};

// A move into the game folder that fails ends the run with its code; nothing is committed.
TEST_P(UpdateGameP2pMove, AFailedMoveIsLoggedPostedAndCommitsNothing) {
  const MoveCase& c = GetParam();
  // An installed older version: the whole list goes through the download area.
  fs::create_directories(game + "/VersionFile");
  testing_support::WriteFile(game + "/VersionFile/VersionNum.bin", "0");
  if (*c.blocker != 0) {
    fs::create_directories(fs::path(game + "/" + c.blocker).parent_path());
    testing_support::WriteFile(game + "/" + c.blocker, "x");
  }
  std::vector<PublishedModule> modules = Modules();
  Publish(modules);
  Seed();
  Run(Settings());
  ASSERT_EQ(LastKind(), kUpdateGameError);
  EXPECT_EQ(posts.back().text, c.posted);
  EXPECT_TRUE(Contains(logs.errors(), c.logged));
  EXPECT_TRUE(Contains(logs.errors(), c.where));
  if (*c.blocker != 0) {
    EXPECT_EQ(engine_test::ReadAll(game + "/" + c.blocker), "x");
  }
  EXPECT_EQ(engine_test::ReadAll(game + "/VersionFile/VersionNum.bin"), "0");
  EXPECT_EQ(Module().LiveDownloaders(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateGameP2pMove,
    ::testing::Values(
        // The file is no folder: it is neither taken for one nor replaced.
        MoveCase{"FileWhereAFolderBelongsIsP8", "Maps", "P8创建游戏文件目录失败：Path=",
                 "/Game/Maps, ErrorCode=20, ErrorMessage=", "创建游戏文件目录失败"},
        MoveCase{"FolderWhereAFileBelongsIsP9", "Maps/m1.map/keep",
                 "P9复制文件失败: FileSrc=", "/Game/Maps/m1.map, ErrorCode=", "复制文件失败"}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateGameP2pTest, AFileWhereTheTorrentFolderBelongsIsP3) {
  fs::create_directories(game);
  testing_support::WriteFile(game + "/TtsFile", "x");
  Publish(Modules());
  Run(Settings());
  ASSERT_EQ(LastKind(), kUpdateGameError);
  EXPECT_EQ(posts.back().text, "创建资源文件目录失败");
  EXPECT_TRUE(Contains(logs.errors(), "P3创建资源文件目录失败：Path=" + game +
                                          "/TtsFile, ErrorCode=20, ErrorMessage="));
  EXPECT_EQ(server.RequestCount("/res/tts/7.Res.torrent"), 0);
  EXPECT_EQ(engine_test::ReadAll(game + "/TtsFile"), "x");
  EXPECT_EQ(Module().LiveDownloaders(), 0);
}

struct P2pLinkCase {
  const char* name;
  const char* link;  // relative to the game folder, a link to a folder outside
  bool installed;    // an older version is installed: the files go through the download area
  const char* logged;
  const char* posted;
};

void PrintTo(const P2pLinkCase& c, std::ostream* os) { *os << c.name; }

class UpdateGameP2pLink : public UpdateGameP2pTest,
                          public ::testing::WithParamInterface<P2pLinkCase> {};

// The library writes wherever the folders it is given lead: a link on the way to the torrent,
// the download area or a listed file stops the run before any downloader exists.
TEST_P(UpdateGameP2pLink, StopsTheRunBeforeTheLibraryWritesThroughIt) {
  const P2pLinkCase& c = GetParam();
  const std::string outside = dir.path() + "/outside";
  fs::create_directories(outside);
  testing_support::WriteFile(outside + "/keep.txt", "mine");
  fs::create_directories(game + "/VersionFile");
  if (c.installed) testing_support::WriteFile(game + "/VersionFile/VersionNum.bin", "0");
  fs::create_directories(fs::path(game + "/" + c.link).parent_path());
  fs::create_directory_symlink(outside, game + "/" + c.link);
  Publish(Modules());
  Seed();
  Run(Settings());
  ASSERT_EQ(LastKind(), kUpdateGameError);
  EXPECT_EQ(posts.back().text, c.posted);
  EXPECT_TRUE(
      Contains(logs.errors(), std::string(c.logged) + game + "/" + c.link + ", ErrorCode=40, "))
      << ::testing::PrintToString(logs.errors());
  EXPECT_EQ(Tree(outside), std::vector<std::string>{"keep.txt"});
  EXPECT_TRUE(fs::is_symlink(game + "/" + c.link));
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionList.pb"));
  EXPECT_EQ(Module().LiveDownloaders(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateGameP2pLink,
    ::testing::Values(P2pLinkCase{"TorrentFolder", "TtsFile", true,
                                  "P3创建资源文件目录失败：Path=", "创建资源文件目录失败"},
                      P2pLinkCase{"DownloadArea", "TtsResFile", true,
                                  "P8创建游戏文件目录失败：Path=", "创建游戏文件目录失败"},
                      P2pLinkCase{"ListedFolderInTheDownloadArea", "TtsResFile/Maps", true,
                                  "P8创建游戏文件目录失败：Path=", "创建游戏文件目录失败"},
                      P2pLinkCase{"ListedFolderOfTheExperienceSet", "Data", false,
                                  "P8创建游戏文件目录失败：Path=", "创建游戏文件目录失败"}),
    [](const ::testing::TestParamInfo<P2pLinkCase>& info) { return std::string(info.param.name); });

// Only what this user can write counts: the volume's free total here is a terabyte reserved to
// others.
TEST_F(UpdateGameP2pTest, TooLittleFreeSpaceIsP6) {
  testing_support::ScopedEnv home("HOME", dir.path().c_str());
  testing_support::ScopedDriveTable drives(
      {{'C', "/"}, {'D', dir.path(), DRIVE_FIXED, 1LL << 40, 1000}});
  game = "D:/Game";
  Publish(Modules());
  Run(Settings());
  ASSERT_EQ(LastKind(), kUpdateGameError);
  EXPECT_EQ(posts.back().text, "磁盘空间不够, 请清理硬盘后重试");
  EXPECT_TRUE(Contains(logs.errors(), "P6磁盘空间不够: 盘符=D:, 剩余=0 M, 需要=0 M"));
  EXPECT_EQ(Module().LiveDownloaders(), 0);
}

struct ErrorCase {
  const char* name;
  int errorNumber;
  bool lasting;
  const char* posted;  // empty: the run succeeds
  int resumesInError;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class UpdateGameP2pError : public UpdateGameP2pTest,
                           public ::testing::WithParamInterface<ErrorCase> {};

// The seeder is slowed so that the download is still running when the error is forced.
TEST_P(UpdateGameP2pError, TheErrorStateIsRetriedUpToThirtyTimes) {
  const ErrorCase& c = GetParam();
  UpdateGameSettings settings = SlowPeersOnly();
  const int before = Module().ResumesInError();
  bool forced = false;
  Run(settings, [&](UpdateGame&) {
    if (forced || !Stepped("下载游戏文件")) return;
    void* handle = Module().AnyDownloader();
    if (handle == nullptr) return;
    forced = true;
    if (c.lasting) {
      Module().ForceLastingError(handle, c.errorNumber);
    } else {
      Module().ForceError(handle, c.errorNumber);
    }
  });
  ASSERT_TRUE(forced);
  EXPECT_EQ(Module().ResumesInError() - before, c.resumesInError);
  if (*c.posted == 0) {
    EXPECT_EQ(LastKind(), kUpdateGameSuccess);
    ExpectGameFilesMatchTheList(Modules());
  } else {
    ASSERT_EQ(LastKind(), kUpdateGameError);
    EXPECT_EQ(posts.back().text, c.posted);
    EXPECT_TRUE(Contains(logs.errors(), "P7下载失败：ErrorCode="));
  }
  EXPECT_EQ(Module().LiveDownloaders(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateGameP2pError,
    ::testing::Values(
        ErrorCase{"PassingErrorIsResumedOnce", EIO, false, "", 1},
        ErrorCase{"LastingErrorIsP7AfterThirtyTries", EIO, true, "下载游戏文件失败", 30},
        ErrorCase{"FullDiskIsP7AtOnce", ENOSPC, true, "磁盘空间不足，请清理硬盘后重试", 0}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Every limit the window sends is split at the next loop pass; -1 lifts both, and a large
// limit does not overflow its 32-bit byte rate.
TEST_F(UpdateGameP2pTest, SpeedLimitIsSplitAndFollowsEveryNotification) {
  struct Phase {
    int32_t kilobytes;
    int local;
    int internet;
  };
  const std::vector<Phase> phases = {
      {8192, 1677721, 6710886}, {-1, -1, -1}, {1000000, 204800000, 819200000}};
  UpdateGameSettings settings = SlowPeersOnly();
  settings.speedLimit = phases[0].kilobytes;
  std::vector<DLBTTest_Limits> applied;
  DLBTTest_Limits last{};
  Run(settings, [&](UpdateGame& job) {
    void* handle = Module().AnyDownloader();
    if (handle == nullptr || !Stepped("下载游戏文件") || applied.size() == phases.size()) return;
    if (Module().GetAppliedLimits(handle, &last) != 0) return;
    const Phase& phase = phases[applied.size()];
    if (last.localDownload != phase.local || last.download != phase.internet) return;
    applied.push_back(last);
    if (applied.size() < phases.size()) {
      job.Notify("SpeedLimitSize", 1);  // another name: nothing changes
      job.Notify("speedLimitSize", phases[applied.size()].kilobytes);
    }
  });
  ASSERT_EQ(LastKind(), kUpdateGameSuccess);
  ASSERT_EQ(applied.size(), phases.size())
      << "stuck with local " << last.localDownload << ", internet " << last.download;
  for (const DLBTTest_Limits& limits : applied) {
    EXPECT_EQ(limits.upload, 2097152);
    EXPECT_EQ(limits.maxSessionPerHttp, 4);
  }
}

TEST_F(UpdateGameP2pTest, PauseHoldsTheDownloaderAndResumeFinishesTheRun) {
  UpdateGameSettings settings = SlowPeersOnly();
  int pausedRounds = 0;
  int heldState = -1;
  Run(settings, [&](UpdateGame& job) {
    if (!Stepped("下载游戏文件") || pausedRounds > 20) return;
    if (pausedRounds == 0) PauseThread(job.GetId());
    if (++pausedRounds == 20) {
      DLBT_DOWNLOADER_INFO info{};
      void* handle = Module().AnyDownloader();
      if (handle != nullptr && Module().lib.GetDownloaderInfo(handle, &info) == 0) {
        heldState = info.state;
      }
      ResumeThread(job.GetId());
    }
  });
  EXPECT_EQ(heldState, DLBT_STATE_HELD);
  ASSERT_EQ(LastKind(), kUpdateGameSuccess);
  ExpectGameFilesMatchTheList(Modules());
}

// A stop in any phase ends the run with the cancelled post and no downloader left behind.
class UpdateGameP2pStop : public UpdateGameP2pTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(UpdateGameP2pStop, ReleasesTheDownloaderAndPostsCancelled) {
  UpdateGameSettings settings = SlowPeersOnly();
  bool stopped = false;
  Run(settings, [&](UpdateGame& job) {
    if (!stopped && Stepped(GetParam())) {
      StopThread(job.GetId());
      stopped = true;
    }
  });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(LastKind(), kUpdateGameCancelled);
  EXPECT_FALSE(Posted(kUpdateGameError));
  EXPECT_EQ(Module().LiveDownloaders(), 0);
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionNum.bin"));
}

INSTANTIATE_TEST_SUITE_P(Phases, UpdateGameP2pStop,
                         ::testing::Values("获取游戏资源信息", "校验游戏文件", "下载游戏文件"));

}  // namespace
