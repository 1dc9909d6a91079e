#include "PlaygateDui/Code/UpdateGame.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "PlaygateDui/Code/DownloadTask.h"
#include "PlaygateDui/Code/VerifiedFiles.h"
#include "Tabrix/core/MD5.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/threads/Clock.h"
#include "tests/PlaygateDui/Code/UpdateGameFixture.h"
#include "tests/support/DriveTable.h"
#include "tests/support/MountNamespace.h"

namespace {

using namespace update_game_test;
using namespace std::string_literals;

TEST_F(UpdateGameTest, FreshInstallFetchesTheExperienceSetFirstThenCommitsAndCleansUp) {
  publisher.Publish("1.0", Modules());
  Run(Settings());

  const std::vector<UpdateGameReport> kinds = Kinds();
  const auto version = std::find(kinds.begin(), kinds.end(), kUpdateGameVersion);
  const auto finished = std::find(kinds.begin(), kinds.end(), kUpdateGameFinished);
  ASSERT_NE(version, kinds.end());
  ASSERT_NE(finished, kinds.end());
  EXPECT_LT(version, finished);
  EXPECT_EQ(kinds.back(), kUpdateGameSuccess);
  EXPECT_EQ(Find(kUpdateGameFinished)->how, 1);
  EXPECT_EQ(Find(kUpdateGameSuccess)->text, "1.0");
  EXPECT_EQ(Find(kUpdateGameVersion)->size, static_cast<int64_t>(m1.size() + 2));
  EXPECT_EQ(Find(kUpdateGameVersion)->experienceSize, static_cast<int64_t>(a.size() + 3));
  EXPECT_EQ(StepTexts().front(), "检测游戏版本");

  EXPECT_EQ(File("Data/a.bin"), a);
  EXPECT_EQ(File("Maps/Sub/m2.map"), "m2");
  EXPECT_EQ(File("VersionFile/VersionNum.bin"), "1.0");
  EXPECT_EQ(Tree(game), (std::vector<std::string>{
                            "Data/a.bin", "Data/b.txt", "Maps/Sub/m2.map", "Maps/m1.map",
                            "VersionFile/Base/Version.pb", "VersionFile/Maps/Version.pb",
                            "VersionFile/PriorEntries.bin", "VersionFile/UpdateGame.lock",
                            "VersionFile/VersionList.pb", "VersionFile/VersionListExperience.pb",
                            "VersionFile/VersionNum.bin"}));
  EXPECT_TRUE(logs.errors().empty());
}

TEST_F(UpdateGameTest, UpdateFetchesOnlyChangedModulesAndFilesAndRemovesStaleOnes) {
  publisher.Publish("1.0", Modules());
  Run(Settings());
  ASSERT_EQ(Find(kUpdateGameSuccess)->text, "1.0");

  std::vector<PublishedModule> next = Modules();
  next[0].version = "2";
  next[0].files[1].bytes = "BBB";  // changed
  next[0].files.push_back(F("Data/new.bin", "new"));
  next[1].files[0].bytes = m1;  // module unchanged
  publisher.Publish("2.0", next);
  fs::remove(game + "/Maps/m1.map");  // only a repair finds this
  WriteAll(game + "/data/A.BIN", "case differs");
  server.Requests();
  const size_t before = server.Requests().size();
  Run(Settings());

  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  std::vector<std::string> paths;
  const auto requests = server.Requests();
  for (size_t i = before; i < requests.size(); ++i) paths.push_back(requests[i].path);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), publisher.FileListPath(next[1])), 0);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), publisher.FilePath("2", "Data/b.txt")), 1);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), publisher.FilePath("2", "Data/new.bin")), 1);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), publisher.FilePath("2", "Data/a.bin")), 0);
  EXPECT_FALSE(fs::exists(game + "/Maps/m1.map"));
  EXPECT_FALSE(fs::exists(game + "/data"));
  EXPECT_EQ(File("Data/b.txt"), "BBB");
  EXPECT_EQ(File("VersionFile/VersionNum.bin"), "2.0");
  EXPECT_EQ(Find(kUpdateGameVersion)->installed, "1.0");
}

TEST_F(UpdateGameTest, EqualVersionPostsOneRecordAndWritesNothing) {
  publisher.Publish("1.0", Modules());
  WriteAll(game + "/VersionFile/VersionNum.bin", "1.0");
  Run(Settings());
  const std::vector<UpdateGameReport> kinds = Kinds();
  ASSERT_EQ(std::count(kinds.begin(), kinds.end(), kUpdateGameVersion), 1);
  EXPECT_EQ(Find(kUpdateGameVersion)->size, 0);
  EXPECT_EQ(Tree(game), (std::vector<std::string>{"VersionFile/UpdateGame.lock",
                                                  "VersionFile/VersionNum.bin"}));
  EXPECT_EQ(server.RequestCount(publisher.ModuleListPath("1.0")), 0);
}

TEST_F(UpdateGameTest, CheckOnlyPostsTheSizesAndWritesOnlyTheDownloadedLists) {
  publisher.Publish("1.0", Modules());
  UpdateGameSettings settings = Settings();
  settings.operation = UpdateCheckOnly;
  Run(settings);
  EXPECT_EQ(Find(kUpdateGameVersion)->size, static_cast<int64_t>(m1.size() + 2));
  EXPECT_EQ(Find(kUpdateGameSuccess), nullptr);
  EXPECT_EQ(Tree(game),
            (std::vector<std::string>{
                "VersionFile/Base/VersionTemp.pb", "VersionFile/Maps/VersionTemp.pb",
                "VersionFile/PriorEntries.bin", "VersionFile/UpdateGame.lock",
                "VersionFile/VersionListExperience.pb", "VersionFile/VersionListTemp.pb"}));
}

TEST_F(UpdateGameTest, RepairFetchesADamagedFileAgainAndLeavesTheCacheAlone) {
  publisher.Publish("1.0", Modules());
  Run(Settings());
  WriteAll(game + "/Data/a.bin", std::string(a.size(), 'x'));
  WriteAll(game + "/VersionFile/VersionListTemp.pb.1.0", "cache");
  UpdateGameSettings settings = Settings();
  settings.repair = true;
  Run(settings);
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  EXPECT_EQ(Find(kUpdateGameFinished), nullptr);
  EXPECT_EQ(File("Data/a.bin"), a);
  EXPECT_EQ(server.RequestCount(publisher.FilePath("1", "Data/a.bin")), 2);
  EXPECT_EQ(server.RequestCount(publisher.FilePath("1", "Data/b.txt")), 1);
}

TEST_F(UpdateGameTest, BackupRootServesWhenThePrimaryFailsWithOneErrorLine) {
  testing_support::PublisherLayout backup;
  backup.root = "/backup";
  GamePublisher mirror(server, backup);
  mirror.Publish("1.0", Modules());
  // Files come from the primary root only.
  publisher.Publish("1.0", Modules());
  server.Route(publisher.VersionPath(), NotFound());
  UpdateGameSettings settings = Settings();
  Run(settings);
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  const auto errors = logs.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("V2下载失败: Ip=127.0.0.1"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("UpdateGame::DoCheck"), std::string::npos);
  const std::vector<SentReport> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 49);
  EXPECT_EQ(reports[0].params.rfind("V2下载失败: Ip=127.0.0.1, Url=", 0), 0u) << reports[0].params;
}

struct FailureCase {
  const char* name;
  std::function<void(UpdateGameTest&, LocalHttpServer&, GamePublisher&)> setup;
  const char* logged;  // the error line holds it
  const char* posted;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UpdateGameFailure : public UpdateGameTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateGameFailure, IsLoggedAndPostedAndCommitsNothing) {
  publisher.Publish("1.0", Modules());
  GetParam().setup(*this, server, publisher);
  Run(Settings());
  const Post* error = Find(kUpdateGameError);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text, GetParam().posted);
  EXPECT_EQ(Find(kUpdateGameSuccess), nullptr);
  bool logged = false;
  for (const std::string& line : logs.errors()) {
    logged = logged || line.find(GetParam().logged) != std::string::npos;
  }
  EXPECT_TRUE(logged) << GetParam().logged;
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionNum.bin"));
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionList.pb"));
}

PublishedModule Unsafe(const std::string& name, const std::string& path) {
  return {name, "1", {F(path, "x")}, false};
}

void PublishUnsafe(GamePublisher& publisher, const PublishedModule& module) {
  publisher.Publish("1.0", {module});
}

const FailureCase kFailures[] = {
    {"NoVersionAnywhere",
     [](UpdateGameTest&, LocalHttpServer& s, GamePublisher& p) {
       s.Route(p.VersionPath(), NotFound());
     },
     "V2_1下载失败", "获取游戏版本号失败"},
    {"EmptyVersionText",
     [](UpdateGameTest&, LocalHttpServer& s, GamePublisher& p) {
       s.ServeBytes(p.VersionPath(), "");
     },
     "ErrorMessage=invalid version text", "获取游戏版本号失败"},
    {"VersionTextWithSlash",
     [](UpdateGameTest&, LocalHttpServer& s, GamePublisher& p) {
       s.ServeBytes(p.VersionPath(), "../1.0");
     },
     "V2_1下载失败", "获取游戏版本号失败"},
    {"PinnedVersionWithBackslash",
     [](UpdateGameTest& t, LocalHttpServer&, GamePublisher&) {
       WriteAll(t.game + "/UpdateVersion.txt", "a\\b");
     },
     "invalid version text", "获取游戏版本号失败"},
    {"EndlessVersionText",
     [](UpdateGameTest&, LocalHttpServer& s, GamePublisher& p) { s.SetEndless(p.VersionPath()); },
     "V2_1下载失败", "获取游戏版本号失败"},
    {"VersionTextOverFourKiB",
     [](UpdateGameTest&, LocalHttpServer& s, GamePublisher& p) {
       s.ServeBytes(p.VersionPath(), std::string(4097, '1'));
     },
     "ErrorCode=63, ", "获取游戏版本号失败"},
    {"ModuleListOver64MiB",
     [](UpdateGameTest&, LocalHttpServer& s, GamePublisher& p) {
       s.ServeBytes(p.ModuleListPath("1.0"), std::string(64 * 1024 * 1024 + 1, 'x'));
     },
     "ErrorCode=63, ", "获取游戏文件列表失败"},
    {"NoModuleList",
     [](UpdateGameTest&, LocalHttpServer& s, GamePublisher& p) {
       s.Route(p.ModuleListPath("1.0"), NotFound());
     },
     "V3_1下载失败", "获取游戏文件列表失败"},
    {"GarbageModuleList",
     [](UpdateGameTest&, LocalHttpServer& s, GamePublisher& p) {
       s.ServeBytes(p.ModuleListPath("1.0"), "\xff\xff\xff garbage");
     },
     "V6解析pb文件失败", "解析游戏文件列表失败"},
    {"EmptyModuleList",
     [](UpdateGameTest&, LocalHttpServer& s, GamePublisher& p) {
       s.ServeBytes(p.ModuleListPath("1.0"), "");
     },
     "V6解析pb文件失败", "解析游戏文件列表失败"},
    {"EmptyFileList",
     [](UpdateGameTest& t, LocalHttpServer& s, GamePublisher& p) {
       s.ServeBytes(p.FileListPath(t.Modules()[1]), "");
     },
     "V10解析pb文件失败", "解析游戏文件列表失败"},
    {"ModuleNameWithParent",
     [](UpdateGameTest&, LocalHttpServer&, GamePublisher& p) {
       PublishUnsafe(p, Unsafe("../x", "f"));
     },
     "V6解析pb文件失败", "解析游戏文件列表失败"},
    {"ModuleNameAbsolute",
     [](UpdateGameTest&, LocalHttpServer&, GamePublisher& p) {
       PublishUnsafe(p, Unsafe("\\tmp", "f"));
     },
     "V6解析pb文件失败", "解析游戏文件列表失败"},
    {"FilePathWithParent",
     [](UpdateGameTest&, LocalHttpServer&, GamePublisher& p) {
       PublishUnsafe(p, Unsafe("M", "Data\\..\\..\\evil"));
     },
     "V10解析pb文件失败", "解析游戏文件列表失败"},
    {"FilePathWithDrive",
     [](UpdateGameTest&, LocalHttpServer&, GamePublisher& p) {
       PublishUnsafe(p, Unsafe("M", "C:evil"));
     },
     "V10解析pb文件失败", "解析游戏文件列表失败"},
    {"FilePathAbsolute",
     [](UpdateGameTest&, LocalHttpServer&, GamePublisher& p) {
       PublishUnsafe(p, Unsafe("M", "/etc/x"));
     },
     "V10解析pb文件失败", "解析游戏文件列表失败"},
    {"FilePathWithNul",
     [](UpdateGameTest&, LocalHttpServer&, GamePublisher& p) {
       PublishUnsafe(p, Unsafe("M", std::string("a\0b", 3)));
     },
     "V10解析pb文件失败", "解析游戏文件列表失败"},
    {"CorruptFileOnTheServer",
     [](UpdateGameTest&, LocalHttpServer& s, GamePublisher& p) {
       s.ServeBytes(p.FilePath("1", "Maps/m1.map"), "corrupt");
     },
     "H4下载失败: Url=", "下载游戏的文件失败"},
    {"FileAlwaysCutShort",
     [](UpdateGameTest&, LocalHttpServer& s, GamePublisher& p) {
       s.SetTruncating(p.FilePath("1", "Maps/m1.map"), 100);
     },
     "H4下载失败", "下载游戏的文件失败"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UpdateGameFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateGameTest, CorruptFileNamesTheServerAddress) {
  publisher.Publish("1.0", Modules());
  server.ServeBytes(publisher.FilePath("1", "Maps/m1.map"), "corrupt");
  Run(Settings());
  bool found = false;
  for (const std::string& line : logs.errors()) {
    found = found || line.find("file check md5 fail, Ip=127.0.0.1") != std::string::npos;
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(fs::exists(game + "/../evil"));
}

TEST_F(UpdateGameTest, FileCutOnceIsFetchedAgain) {
  publisher.Publish("1.0", Modules());
  const std::string path = publisher.FilePath("1", "Data/a.bin");
  testing_support::HttpRoute cut;
  cut.body = a;
  cut.truncateAfter = 1000;
  cut.bytesPerSecond = 2000;
  server.Route(path, cut);
  // The first request keeps the cutting route it started with; the next ones get the file.
  std::thread restore([&] {
    EXPECT_TRUE(server.WaitForRequestTo(path, kServerBoundMs));
    testing_support::HttpRoute whole;
    whole.body = a;
    server.Route(path, whole);
  });
  Run(Settings());
  restore.join();
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  EXPECT_EQ(File("Data/a.bin"), a);
  EXPECT_EQ(server.RequestCount(path), 2);
}

// An entry of the verified-files record counts while the file has the length and the
// modification time recorded with it: such a file is neither read nor fetched; a file that is
// gone or was touched since is checked again.
TEST_F(UpdateGameTest, AVerifiedFileCountsOnlyWhileItIsAsRecorded) {
  publisher.Publish("1.0", Modules());
  WriteAll(game + "/Data/b.txt", "xyz");      // as recorded: not read again
  WriteAll(game + "/Maps/Sub/m2.map", "mX");  // touched since it was recorded
  long long length = 0;
  long long b = 0;
  long long m2 = 0;
  ASSERT_TRUE(platform::fs::GetFileStamp((game + "/Data/b.txt").c_str(), &length, &b));
  ASSERT_TRUE(platform::fs::GetFileStamp((game + "/Maps/Sub/m2.map").c_str(), &length, &m2));
  pb::VersionInfoList cache;
  cache.set_version("1.0");
  for (const PublishedModule& module : Modules()) {
    for (const PublishedFile& file : module.files) {
      pb::VersionInfo* entry = cache.add_verlist();
      entry->set_path(file.path);
      entry->set_md5(MD5(file.bytes.data(), file.bytes.size()).toString().c_str());
      entry->set_size(file.bytes.size());
      entry->set_stamp(file.path == "Data/b.txt" ? b : m2 + 1);
    }
  }
  WriteAll(game + "/VersionFile/VersionListTemp.pb.1.0", cache.SerializeAsString());
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  EXPECT_EQ(server.RequestCount(publisher.FilePath("1", "Data/b.txt")), 0);
  EXPECT_EQ(File("Data/b.txt"), "xyz");
  for (const char* fetched : {"Data/a.bin", "Maps/m1.map", "Maps/Sub/m2.map"}) {
    EXPECT_EQ(server.RequestCount(publisher.FilePath("1", fetched)), 1) << fetched;
  }
  EXPECT_EQ(File("Maps/Sub/m2.map"), "m2");
}

// Appends can record a path again: its last entry is the one kept for a file the lists do not
// name, and only once.
TEST_F(UpdateGameTest, APathRecordedTwiceIsKeptByItsLastEntry) {
  publisher.Publish("1.0", Modules());
  server.Route(publisher.FilePath("1", "Maps/m1.map"), NotFound());  // keeps the record
  pb::VersionInfoList cache;
  cache.set_version("1.0");
  for (long long stamp : {1, 2}) {
    pb::VersionInfo* entry = cache.add_verlist();
    entry->set_path("Other/x.bin");
    entry->set_size(1);
    entry->set_stamp(stamp);
  }
  const std::string record = game + "/VersionFile/VersionListTemp.pb.1.0";
  WriteAll(record, cache.SerializeAsString());
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameError), nullptr);
  pb::VersionInfoList kept;
  ASSERT_TRUE(VerifiedFiles::Read(record, &kept));
  std::vector<long long> other;
  for (const pb::VersionInfo& entry : kept.verlist()) {
    if (entry.path() == "Other/x.bin") other.push_back(entry.stamp());
  }
  EXPECT_EQ(other, std::vector<long long>{2});
}

TEST_F(UpdateGameTest, ResultsLeftByAnEarlierCallAreNotCounted) {
  publisher.Publish("1.0", Modules());
  DownloadTask stale;
  stale.Path = "Data/a.bin";
  stale.Size = a.size();
  stale.localPath = game + "/Data/a.bin._down_";
  stale.generation = 0;
  PushDownloadResult(std::make_unique<DownloadResult>(stale, DownloadDone, a.size(), 1));
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  EXPECT_EQ(File("Data/a.bin"), a);
  EXPECT_EQ(server.RequestCount(publisher.FilePath("1", "Data/a.bin")), 1);
}

TEST_F(UpdateGameTest, PauseAndResumeMidDownloadCompleteWithoutFailure) {
  publisher.Publish("1.0", Modules());
  const std::string path = publisher.FilePath("1", "Data/a.bin");
  // A minute for the whole file: only the pause ends the first answer early.
  server.SetSlow(path, a.size() / 60);
  // Joined before the fixture goes: the pause and resume reach the run by its id only.
  std::thread pauser;
  Run(Settings(), [&](UpdateGame& job, const Post& post) {
    if (!pauser.joinable() && post.kind == kUpdateGameProgress && post.text == "下载游戏文件") {
      pauser = std::thread([id = job.GetId(), path, this] {
        EXPECT_TRUE(server.WaitForRequestTo(path, kServerBoundMs));
        PauseThread(id);
        // Resumed once the paused run has left the transfer, not after some time.
        EXPECT_TRUE(server.WaitForBodiesEnded(path, 1, kServerBoundMs));
        server.SetSlow(path, 0);
        ResumeThread(id);
      });
    }
  });
  if (pauser.joinable()) pauser.join();
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  EXPECT_EQ(Find(kUpdateGameError), nullptr);
  EXPECT_EQ(File("Data/a.bin"), a);
  EXPECT_EQ(server.RequestCount(publisher.FilePath("1", "Data/a.bin")), 2);
  for (const Post& p : posts) EXPECT_GE(p.speed, 0);
}

TEST_F(UpdateGameTest, StopMidDownloadPostsCancelledAndNoError) {
  publisher.Publish("1.0", Modules());
  server.SetSlow(publisher.FilePath("1", "Data/a.bin"), 50000);
  Run(Settings(), [&](UpdateGame& job, const Post& post) {
    if (post.kind == kUpdateGameProgress && post.text == "下载游戏文件") StopThread(job.GetId());
  });
  EXPECT_EQ(Kinds().back(), kUpdateGameCancelled);
  EXPECT_EQ(Find(kUpdateGameError), nullptr);
  EXPECT_TRUE(logs.errors().empty());
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionNum.bin"));
}

TEST_F(UpdateGameTest, ProgressPostsAreThrottledPerSecondAndStepTextsAreNot) {
  UpdateReporter job(window, UpdateUpdate);
  platform::SetFixedTime(1000);
  job.PostProgress(1, 0, 0, 0, 0, 0, "");
  job.PostProgress(1, 0, 0, 0, 0, 0, "");
  job.PostCheckProgress(0, 10, 1, false);
  job.PostCheckProgress(0, 10, 2, false);
  job.PostCheckProgress(0, 10, 3, true);
  job.PostStepText("a");
  job.PostStepText("b");
  platform::SetFixedTime(1001);
  job.PostProgress(1, 0, 0, 0, 0, 0, "");
  platform::ClearFixedTime();
  platform::window::PumpMessages([&] { return posts.size() >= 6; }, std::chrono::seconds(5));
  EXPECT_EQ(Kinds(), (std::vector<UpdateGameReport>{kUpdateGameProgress, kUpdateGameCheckProgress,
                                                    kUpdateGameCheckProgress, kUpdateGameProgress,
                                                    kUpdateGameProgress, kUpdateGameProgress}));
}

class SpeedProbe : public UpdateReporter {
 public:
  using UpdateReporter::UpdateReporter;
  std::map<int64_t, int64_t>& bytes() { return mBytesPerSecond; }
};

TEST_F(UpdateGameTest, HttpSpeedIsTheMeanOfTheFiveSecondsBeforeNow) {
  SpeedProbe job(window, UpdateUpdate);
  platform::SetFixedTime(2000);
  for (int64_t s = 1995; s < 2000; ++s) job.bytes()[s] = 1000;
  job.bytes()[2000] = 5000;
  EXPECT_EQ(job.HttpSpeed(), 1000);
  job.bytes().clear();
  job.bytes()[1994] = 7000;
  EXPECT_EQ(job.HttpSpeed(), 0);
  EXPECT_TRUE(job.bytes().empty());
  platform::ClearFixedTime();
}

TEST_F(UpdateGameTest, OnlyTheExactSpeedLimitNameChangesTheLimit) {
  UpdateGame job(Settings());
  job.Notify("SpeedLimitSize", 10);
  job.Notify(nullptr, 10);
  EXPECT_EQ(job.SpeedLimit(), -1);
  job.Notify("speedLimitSize", 300);
  EXPECT_EQ(job.SpeedLimit(), 300);
}

// Runs the update once while the server lacks the module's first file, so that the run fails
// half-way (its journal written), then serves the file again.
void RunCutOff(UpdateGameTest& test, const UpdateGameSettings& settings,
               const PublishedModule& module) {
  const std::string path = test.publisher.FilePath(module.version, module.files[0].path);
  test.server.Route(path, NotFound());
  test.Run(settings);
  testing_support::HttpRoute whole;
  whole.body = module.files[0].bytes;
  test.server.Route(path, whole);
}

// The clean-up deletes only in a folder that is the game's: one that held a committed version
// before the run, or one the run made. The user's files that stood in a folder before a first
// install stay, through a cut-off first run and a repair too, and for good: every later update
// and repair passes over them while a game file a later version drops goes. In an installed
// game's folder they are files no list names, and go.
struct OwnFolderCase {
  const char* name;
  bool installed;  // the game is installed before the user's files come
  bool cutOff;     // a run fails half-way (its journal written) before the one that succeeds
  bool repair;
  bool kept;  // the user's files stay
};

void PrintTo(const OwnFolderCase& c, std::ostream* os) { *os << c.name; }

class UpdateGameOwnFolder : public UpdateGameTest,
                            public ::testing::WithParamInterface<OwnFolderCase> {};

const OwnFolderCase kOwnFolders[] = {
    {"FirstInstall", false, false, false, true},
    {"FirstInstallAfterACutOffOne", false, true, false, true},
    {"RepairWithoutAnInstalledGame", false, false, true, true},
    {"Update", true, false, false, false},
    {"UpdateAfterACutOffOne", true, true, false, false},
    {"Repair", true, false, true, false},
};

TEST_P(UpdateGameOwnFolder, CleansUpOnlyWhereTheGameWasInstalled) {
  const OwnFolderCase& c = GetParam();
  std::vector<PublishedModule> modules = Modules();
  publisher.Publish("1.0", modules);
  if (c.installed) {
    Run(Settings());
    ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
    if (!c.repair) {
      modules[1].version = "2";
      modules[1].files[0].bytes = "map one, second edition";
      publisher.Publish("2.0", modules);
    }
  }
  const std::map<std::string, std::string> mine = {{"mine/photo.jpg", "photo"},
                                                   {"notes.txt", "mine"}};
  for (const auto& [name, bytes] : mine) WriteAll(game + "/" + name, bytes);
  UpdateGameSettings settings = Settings();
  settings.repair = c.repair;
  if (c.cutOff) {
    RunCutOff(*this, settings, modules[1]);
    ASSERT_NE(Find(kUpdateGameError), nullptr);
    ASSERT_TRUE(fs::exists(game + "/VersionFile/VersionNumUpdating.bin"));
  }
  Run(settings);
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());

  // Outside the bookkeeping folder: the listed files, and the user's where they stay.
  std::vector<std::string> expected;
  for (const PublishedModule& module : modules) {
    for (const PublishedFile& file : module.files) {
      expected.push_back(file.path);
      EXPECT_EQ(File(file.path), file.bytes) << file.path;
    }
  }
  for (const auto& [name, bytes] : mine) {
    if (!c.kept) continue;
    expected.push_back(name);
    EXPECT_EQ(File(name), bytes) << name;
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> outside;
  bool leftover = false;
  for (const std::string& name : Tree(game)) {
    if (name.rfind("VersionFile/", 0) != 0) outside.push_back(name);
    leftover = leftover || name.find("VersionListTemp.pb") != std::string::npos ||
               name.ends_with("VersionNumExperience.bin");
  }
  EXPECT_EQ(outside, expected);
  // The run's own records go too, but from a bookkeeping folder it found without a version.
  EXPECT_TRUE(!leftover || (c.cutOff && !c.installed));
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionNumUpdating.bin"));
  bool told = false;
  for (const std::string& line : logs.normal())
    told = told || line.find("没有已安装的游戏版本: Path=" + game) != std::string::npos;
  EXPECT_EQ(told, c.kept) << ::testing::PrintToString(logs.normal());
  EXPECT_TRUE(logs.errors().empty() || c.cutOff) << ::testing::PrintToString(logs.errors());

  // Later: an update that drops a file of the experience set, which a cut-off first run had
  // placed already, then a repair.
  const size_t errors = logs.errors().size();
  modules[0].version = "3";
  modules[0].files.pop_back();
  publisher.Publish("3.0", modules);
  UpdateGameSettings repair = Settings();
  repair.repair = true;
  for (const UpdateGameSettings& later : {Settings(), repair}) {
    Run(later);
    ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
    EXPECT_FALSE(fs::exists(game + "/Data/b.txt"));
    for (const PublishedModule& module : modules) {
      for (const PublishedFile& file : module.files) EXPECT_EQ(File(file.path), file.bytes);
    }
    for (const auto& [name, bytes] : mine) {
      if (c.kept) EXPECT_EQ(File(name), bytes) << name;
      else EXPECT_FALSE(fs::exists(game + "/" + name)) << name;
    }
  }
  // The names as the first run found them (none in the folder it made), each clean-up told how
  // many it kept.
  EXPECT_EQ(File("VersionFile/PriorEntries.bin"), c.kept ? "2\nmine\0notes.txt\0"s : "0\n"s);
  size_t keptLines = 0;
  for (const std::string& line : logs.normal())
    keptLines += line.find("保留首次安装前已有的2项: Path=" + game) != std::string::npos;
  EXPECT_EQ(keptLines, c.kept ? 2u : 0u) << ::testing::PrintToString(logs.normal());
  EXPECT_EQ(logs.errors().size(), errors) << ::testing::PrintToString(logs.errors());
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateGameOwnFolder, ::testing::ValuesIn(kOwnFolders),
                         [](const auto& info) { return std::string(info.param.name); });

// What stood in the folder a first install writes into is recorded there, whatever path named
// it (a link is never the installation's own game folder), and a bookkeeping folder of the
// user's is recorded with what it held: later updates and repairs by the folder's real path
// delete the game file a version drops and none of these.
struct PriorRecordCase {
  const char* name;
  bool throughLink;   // the first install names the folder by a link to it
  bool installation;  // the first install is the launcher's in its installation's game folder
  std::map<std::string, std::string> mine;
  std::string record;
};

void PrintTo(const PriorRecordCase& c, std::ostream* os) { *os << c.name; }

class UpdateGamePriorRecord : public UpdateGameTest,
                              public ::testing::WithParamInterface<PriorRecordCase> {};

const PriorRecordCase kPriorRecords[] = {
    {"ThroughALink",
     true,
     false,
     {{"mine/photo.jpg", "photo"}, {"notes.txt", "mine"}},
     "2\nmine\0notes.txt\0"s},
    {"ThroughALinkAsTheInstallationsGameFolder",
     true,
     true,
     {{"notes.txt", "mine"}},
     "1\nnotes.txt\0"s},
    {"WithABookkeepingFolderOfTheUsers",
     false,
     false,
     {{"VersionFile/Downloading/part.bin", "part"},
      {"VersionFile/mine.txt", "mine"},
      {"VersionFile/old/list.txt", "list"},
      {"notes.txt", "mine"}},
     "4\nVersionFile/Downloading\0VersionFile/mine.txt\0VersionFile/old\0notes.txt\0"s},
};

TEST_P(UpdateGamePriorRecord, KeepsTheUsersFilesForGood) {
  const PriorRecordCase& c = GetParam();
  const std::string real = dir.path() + "/Real";
  for (const auto& [name, bytes] : c.mine) WriteAll(real + "/" + name, bytes);
  if (c.throughLink) {
    game = dir.path() + "/Link";
    fs::create_directory_symlink(real, game);
  } else {
    game = real;
  }
  std::vector<PublishedModule> modules = Modules();
  publisher.Publish("1.0", modules);
  UpdateGameSettings first = Settings();
  first.installationGameFolder = c.installation;
  Run(first);
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  EXPECT_EQ(ReadAll(real + "/VersionFile/PriorEntries.bin"), c.record);

  game = real;
  modules[0].version = "2";
  modules[0].files.pop_back();
  publisher.Publish("2.0", modules);
  UpdateGameSettings repair = Settings();
  repair.repair = true;
  for (const UpdateGameSettings& later : {Settings(), repair}) {
    Run(later);
    ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
    EXPECT_FALSE(fs::exists(game + "/Data/b.txt"));
    for (const auto& [name, bytes] : c.mine) EXPECT_EQ(File(name), bytes) << name;
  }
  EXPECT_TRUE(logs.errors().empty()) << ::testing::PrintToString(logs.errors());
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateGamePriorRecord, ::testing::ValuesIn(kPriorRecords),
                         [](const auto& info) { return std::string(info.param.name); });

// A first install into a folder the run makes, cut off and run again, knows every file there as
// the game's: the later update deletes the game files it drops. So does one into the game folder
// of an installation, which a stopped uninstall left holding game files but no bookkeeping, and
// a record a run wrote there before counts for nothing. A folder of the user's keeps them.
struct GameFilesCase {
  const char* name;
  bool standing;      // the folder holds files of an earlier version before the first install
  bool installation;  // the launcher runs it as its installation's game folder
  bool recorded;      // an earlier run recorded those files as the user's
  bool staleGoes;
};

void PrintTo(const GameFilesCase& c, std::ostream* os) { *os << c.name; }

class UpdateGameOwnFiles : public UpdateGameTest,
                           public ::testing::WithParamInterface<GameFilesCase> {};

const GameFilesCase kOwnFiles[] = {
    {"MadeByACutOffFirstRun", false, false, false, true},
    {"LeftInTheInstallationsFolder", true, true, false, true},
    {"RecordedAsTheUsersInTheInstallationsFolder", true, true, true, true},
    {"LeftInAFolderOfTheUsers", true, false, false, false},
};

TEST_P(UpdateGameOwnFiles, AreCleanedUpAsTheGamesOwn) {
  const GameFilesCase& c = GetParam();
  std::vector<PublishedModule> modules = Modules();
  publisher.Publish("1.0", modules);
  if (c.standing) {
    WriteAll(game + "/Data/a.bin", "an older a.bin");
    WriteAll(game + "/Data/stale.bin", "dropped long ago");
  }
  UpdateGameSettings settings = Settings();
  settings.installationGameFolder = c.installation;
  const std::string record = game + "/VersionFile/PriorEntries.bin";
  if (c.recorded) WriteAll(record, "1\nData\0"s);
  if (!c.standing) {
    RunCutOff(*this, settings, modules[1]);
    ASSERT_NE(Find(kUpdateGameError), nullptr);
    ASSERT_TRUE(fs::exists(game + "/Data/b.txt"));
    EXPECT_EQ(ReadAll(record), "0\n");
  }
  Run(settings);
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());

  modules[0].version = "2";
  modules[0].files.pop_back();
  publisher.Publish("2.0", modules);
  Run(settings);
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  EXPECT_EQ(File("Data/a.bin"), a);
  EXPECT_EQ(fs::exists(game + "/Data/b.txt"), !c.staleGoes);
  EXPECT_EQ(fs::exists(game + "/Data/stale.bin"), c.standing && !c.staleGoes);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateGameOwnFiles, ::testing::ValuesIn(kOwnFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateGameTest, CleanUpLeavesALinkedOutsideFolderIntact) {
  publisher.Publish("1.0", Modules());
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  TempDir outside;
  WriteAll(outside.file("keep.txt"), "mine");
  fs::create_directory_symlink(outside.path(), game + "/linked");
  UpdateGameSettings repair = Settings();
  repair.repair = true;
  Run(repair);
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  EXPECT_FALSE(fs::exists(fs::symlink_status(game + "/linked")));
  EXPECT_EQ(ReadAll(outside.file("keep.txt")), "mine");
}

// The clean-up takes away names, never what they lead to: a read-only file hard-linked into
// the game folder and a link to a user's read-only file go, and the user's files keep their
// bytes and mode; no folder's mode changes either. A name GBK cannot carry stays, since no list
// can name it.
TEST_F(UpdateGameTest, CleanUpRemovesNamesAndChangesNoMode) {
  const std::string listed = reinterpret_cast<const char*>(u8"说明.txt");
  const std::string stale = reinterpret_cast<const char*>(u8"旧的/旧.txt");
  const std::string uncarried = "\xf0\x9f\x98\x80.txt";  // an emoji
  std::vector<PublishedModule> modules = Modules();
  modules[0].files.push_back(F("Data/" + listed, "listed"));
  publisher.Publish("1.0", modules);
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  TempDir outside;
  WriteAll(outside.file("mine.dat"), "mine");
  WriteAll(outside.file("theirs.dat"), "theirs");
  for (const char* name : {"mine.dat", "theirs.dat"})
    ASSERT_EQ(::chmod(outside.file(name).c_str(), 0444), 0);
  fs::create_directories(game + "/Extra");
  ASSERT_EQ(::link(outside.file("mine.dat").c_str(), (game + "/Extra/mine.dat").c_str()), 0);
  fs::create_symlink(outside.file("theirs.dat"), game + "/Data/theirs-link");
  WriteAll(game + "/" + stale, "stale");
  WriteAll(game + "/" + uncarried, "no GBK name");
  ASSERT_EQ(::chmod((game + "/Maps").c_str(), 0555), 0);

  UpdateGame job(Settings());
  EXPECT_TRUE(job.RemoveStaleFiles());

  struct stat mine {};
  ASSERT_EQ(::stat(outside.file("mine.dat").c_str(), &mine), 0);
  EXPECT_EQ(mine.st_mode & 07777, 0444u);
  EXPECT_EQ(mine.st_nlink, 1u);
  EXPECT_EQ(ReadAll(outside.file("mine.dat")), "mine");
  struct stat theirs {};
  ASSERT_EQ(::stat(outside.file("theirs.dat").c_str(), &theirs), 0);
  EXPECT_EQ(theirs.st_mode & 07777, 0444u);
  EXPECT_EQ(ReadAll(outside.file("theirs.dat")), "theirs");
  struct stat maps {};
  ASSERT_EQ(::stat((game + "/Maps").c_str(), &maps), 0);
  EXPECT_EQ(maps.st_mode & 07777, 0555u);
  ::chmod((game + "/Maps").c_str(), 0755);
  EXPECT_EQ(Tree(game),
            (std::vector<std::string>{
                "Data/a.bin", "Data/b.txt", "Data/" + listed, "Maps/Sub/m2.map", "Maps/m1.map",
                "VersionFile/Base/Version.pb", "VersionFile/Maps/Version.pb",
                "VersionFile/PriorEntries.bin", "VersionFile/UpdateGame.lock",
                "VersionFile/VersionList.pb", "VersionFile/VersionListExperience.pb",
                "VersionFile/VersionNum.bin", uncarried}));
  EXPECT_TRUE(logs.errors().empty()) << ::testing::PrintToString(logs.errors());
}

// Whatever is mounted inside the game folder (a bind mount of a user's folder here) is neither
// entered nor removed; the error line names it.
TEST_F(UpdateGameTest, CleanUpNeitherEntersNorRemovesAMountPoint) {
  publisher.Publish("1.0", Modules());
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  TempDir outside;
  WriteAll(outside.file("theirs.dat"), "theirs");
  fs::create_directories(game + "/Data/mounted");
  WriteAll(game + "/Data/stale.txt", "stale");
  const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
    ASSERT_EQ(::mount(outside.path().c_str(), (game + "/Data/mounted").c_str(), nullptr, MS_BIND,
                      nullptr),
              0)
        << std::strerror(errno);
    UpdateGame job(Settings());
    EXPECT_TRUE(job.RemoveStaleFiles());
    EXPECT_EQ(ReadAll(game + "/Data/mounted/theirs.dat"), "theirs");
    EXPECT_FALSE(fs::exists(game + "/Data/stale.txt"));
    EXPECT_EQ(::umount((game + "/Data/mounted").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(game + "/Data/mounted"));
    EXPECT_EQ(ReadAll(outside.file("theirs.dat")), "theirs");
    bool named = false;
    for (const std::string& line : logs.errors())
      named = named || (line.find("跳过挂载点") != std::string::npos &&
                        line.find(game + "/Data/mounted") != std::string::npos);
    EXPECT_TRUE(named) << ::testing::PrintToString(logs.errors());
  });
  if (!skip.empty()) GTEST_SKIP() << skip;
}

TEST_F(UpdateGameTest, CleanUpDeletesNothingWhenAListIsUnreadable) {
  publisher.Publish("1.0", Modules());
  Run(Settings());
  WriteAll(game + "/extra.txt", "x");
  WriteAll(game + "/VersionFile/Maps/Version.pb", "\xff\xff garbage");
  UpdateGame job(Settings());
  job.RemoveStaleFiles();
  EXPECT_TRUE(fs::exists(game + "/extra.txt"));
}

// What stood in the folder before the first install counts only once its record is read whole:
// a record cut short, with bytes after its last name, naming a path, or no file at all cancels
// the clean-up, as an unreadable list does, and says so.
TEST_F(UpdateGameTest, CleanUpDeletesNothingWhenTheRecordOfPriorEntriesIsDamaged) {
  publisher.Publish("1.0", Modules());
  WriteAll(game + "/notes.txt", "mine");
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  const std::string record = game + "/VersionFile/PriorEntries.bin";
  const std::string whole("1\nnotes.txt\0", 12);
  ASSERT_EQ(ReadAll(record), whole);
  WriteAll(game + "/extra.txt", "stale");
  const struct {
    const char* name;
    std::optional<std::string> bytes;  // none: a folder in its place
  } cases[] = {
      {"empty", ""},
      {"cut short", std::string("2\nnotes.txt\0", 12)},
      {"extended", whole + "x"},
      {"a path", std::string("1\nnotes.txt/a\0", 14)},
      {"a folder", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(record);
    if (c.bytes) WriteAll(record, *c.bytes);
    else fs::create_directory(record);
    const size_t errors = logs.errors().size();
    UpdateGame job(Settings());
    EXPECT_FALSE(job.RemoveStaleFiles());
    EXPECT_EQ(File("extra.txt"), "stale");
    EXPECT_EQ(File("notes.txt"), "mine");
    ASSERT_EQ(logs.errors().size(), errors + 1);
    EXPECT_NE(logs.errors().back().find("不清理游戏目录: File=" + record), std::string::npos)
        << logs.errors().back();
  }
  fs::remove(record);
  WriteAll(record, whole);
  UpdateGame job(Settings());
  EXPECT_TRUE(job.RemoveStaleFiles());
  EXPECT_FALSE(fs::exists(game + "/extra.txt"));
  EXPECT_EQ(File("notes.txt"), "mine");
}

// A first install that cannot record what the folder held stops before it writes the game: no
// later clean-up could tell the user's files from the game's. Run again, it records them.
TEST_F(UpdateGameTest, AFirstInstallThatCannotRecordTheFolderStopsBeforeItWritesTheGame) {
  publisher.Publish("1.0", Modules());
  WriteAll(game + "/notes.txt", "mine");
  const std::string record = game + "/VersionFile/PriorEntries.bin";
  {
    testing_support::ScopedFileFault full(
        [&](platform::fs::FileFault fault, const std::string& path) {
          return fault == platform::fs::FileFault::Write && path == record;
        });
    Run(Settings());
  }
  ASSERT_NE(Find(kUpdateGameError), nullptr);
  EXPECT_EQ(Find(kUpdateGameError)->text, "创建游戏文件列表目录失败");
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_NE(logs.errors()[0].find("V4记录游戏目录原有文件失败: Path=" + record +
                                  ", ErrorCode=28, ErrorMessage=No space left on device"),
            std::string::npos)
      << logs.errors()[0];
  EXPECT_EQ(Tree(game), (std::vector<std::string>{"VersionFile/UpdateGame.lock", "notes.txt"}));
  EXPECT_EQ(server.RequestCount(publisher.VersionPath()), 0);

  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  EXPECT_EQ(ReadAll(record), std::string("1\nnotes.txt\0", 12));
  EXPECT_EQ(File("notes.txt"), "mine");
}

}  // namespace
