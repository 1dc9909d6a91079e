// The install thread end to end on temporary drives: the programs it carries, the archives
// beside the installer, the settings file, the uninstall entry and its posts to the progress
// window; a stop at each step and inside an archive; each failure; a new start while an
// earlier run is still ending.
#include "OutfitterDui/InstallThread.h"
#include "OutfitterDui/OutfitterResources.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "Common/settings/OptSetFile.h"
#include "OutfitterDui/InstallJournal.h"
#include "OutfitterDui/InstallReport.h"
#include "OutfitterDui/UninstallEntry.h"
#include "platform/archive/BitExtractor.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/process/Resource.h"
#include "platform/os/stores/Registry.h"
#include "platform/os/threads/Clock.h"
#include "platform/window/WinUser.h"
#include "tests/support/ArchiveSamples.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/DriveTable.h"
#include "tests/support/Eventually.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SingleThread.h"
#include "tests/support/TempDir.h"

namespace {

using archive_test::Member;
using testing_support::FileMode;
using testing_support::PathPresent;
using testing_support::ReadFile;

constexpr long long kStartTime = 1700000000;
constexpr auto kBound = std::chrono::seconds(60);

// What the window keeps of one post, the record freed as the window frees it.
struct Post {
  HWND window = nullptr;
  WPARAM code = 0;
  std::string text{};
  int64_t maximum = 0, value = 0;

  bool operator==(const Post& o) const {
    return code == o.code && text == o.text && maximum == o.maximum && value == o.value;
  }
};

std::ostream& operator<<(std::ostream& out, const Post& p) {
  return out << "{" << p.code << " " << p.text << " " << p.maximum << " " << p.value << "}";
}

Post Status(const char* text) { return {nullptr, kInstallStatus, text, 0, 0}; }
Post Progress(int64_t maximum, int64_t value) {
  return {nullptr, kInstallProgress, "", maximum, value};
}
Post Finished() { return {nullptr, kInstallFinished, "", 0, 0}; }
Post Failure(const char* text) { return {nullptr, kInstallFailed, text, 0, 0}; }
// A failure of the run: its text, then the path it could not make as the user sees it.
Post Failure(const char* text, const std::string& path) {
  return Failure((std::string(text) + "\r\n" + path).c_str());
}
Post Closed() { return {nullptr, kInstallClose, "", 0, 0}; }
// Posted before a failed or stopped run takes back its files.
Post TakingBack() { return Status("正在撤销安装"); }

std::vector<Post>* g_posts = nullptr;
// Called for each post as the window takes it.
std::function<void(const Post&)> g_onPost;

LRESULT RecordPost(HWND hwnd, UINT message, WPARAM code, LPARAM record) {
  if (message != WM_INSTALL_REPORT) return 0;
  Post post{hwnd, code, "", 0, 0};
  if (code == kInstallStatus || code == kInstallFailed) {
    post.text = reinterpret_cast<AString*>(record)->c_str();
  } else if (code == kInstallProgress) {
    auto* info = reinterpret_cast<InstallProgressInfo*>(record);
    EXPECT_EQ(info->minimum, 0);
    post.maximum = info->maximum;
    post.value = info->value;
  }
  FreeInstallReport(code, record);
  if (g_onPost) g_onPost(post);
  g_posts->push_back(post);
  return 0;
}

std::string RegistryText(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "<no key>";
  char value[1024] = {};
  DWORD type = 0, size = sizeof(value);
  const LSTATUS status =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "<none>";
  EXPECT_EQ(type, REG_SZ) << name;
  EXPECT_EQ(size, std::strlen(value) + 1) << name;  // the stored length counts the zero
  return value;
}

DWORD RegistryNumber(const char* name) {
  HKEY key = nullptr;
  DWORD value = 0, type = 0, size = sizeof(value);
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  EXPECT_EQ(type, REG_DWORD);
  return value;
}

// The entry an earlier installation wrote, with these text values.
void WriteEntry(const std::vector<std::pair<const char*, std::string>>& values) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const auto& [name, value] : values)
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
  RegCloseKey(key);
}

class InstallThreadTest : public ::testing::Test {
 protected:
  InstallThreadTest()
      : drives_({{'C', "/"}, {'D', work_.file("d")}}),
        installer_(work_.file("installer")),
        game_(work_.file("d/Morvane/Trunk")),
        bitTorrent_(outfitter_resources::kBtModuleType, outfitter_resources::kBtModuleId,
                    "bittorrent module"),
        launcher_(outfitter_resources::kLauncherType, outfitter_resources::kLauncherId,
                  ReadFile(MORVANE_APP_PROBE)),
        uninstaller_(outfitter_resources::kUninstallerType, outfitter_resources::kUninstallerId,
                     "uninstaller"),
        module_(outfitter_resources::kArchiveModuleType, outfitter_resources::kArchiveModuleId,
                ReadFile(ARCHIVE_MODULE_PATH)) {
    // The options window makes the install folder before the thread starts.
    std::filesystem::create_directories(work_.file("d/Morvane"));
    std::filesystem::create_directories(installer_);
    platform::SetFixedTime(kStartTime);
    g_posts = &posts_;
    window_ = platform::window::CreateHeadlessWindow(&RecordPost, nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, kUninstallKey);
  }
  ~InstallThreadTest() override {
    InstallThread::WaitForRun();
    // The next case may fork.
    ExpectTheRunsThreadsGone();
    platform::archive::SetExtractProgressHook(nullptr);
    Drain();
    DestroyWindow(window_);
    g_posts = nullptr;
    platform::ClearFixedTime();
  }

  // Two archives of the game beside the installer, and what must not be taken for one.
  void AddArchives() {
    const std::string source = work_.file("source");
    archive_test::MakeSampleTree(source);
    ASSERT_TRUE(
        archive_test::Shell("cd " + source + " && 7zz a " + installer_ + "/Morvan_Game_1.7z ."));
    ASSERT_TRUE(archive_test::MakeZip(installer_ + "/morvan_game_2.zip",
                                      {{"second/part.txt", Member::kFile, "part two"}}));
    std::filesystem::create_directories(installer_ + "/Morvan_Game_3");
    ASSERT_EQ(::symlink("Morvan_Game_1.7z", (installer_ + "/Morvan_Game_4.7z").c_str()), 0);
    testing_support::WriteFile(installer_ + "/game.7z", "not one of ours");
  }

  InstallThread* Start(const char* channelCode = "1024", HWND window = nullptr) {
    auto* job = new InstallThread(window != nullptr ? window : window_, "D:\\Morvane",
                                  installer_.c_str(), "Trunk", channelCode);
    EXPECT_NE(StartThread(job), 0);
    return job;
  }

  // Pumps until the thread posted its end (finished or failed), then waits for its run.
  bool WaitForEnd() {
    const bool ended = platform::window::PumpMessages(
        [&] {
          return !posts_.empty() &&
                 (posts_.back().code == kInstallFinished || posts_.back().code == kInstallFailed);
        },
        kBound);
    InstallThread::WaitForRun();
    return ended;
  }

  // A run's job is detached: its thread may still be on its way out once the run returned, and
  // a fork then may copy a lock it holds (the sanitizer's allocator) held for good. A case forks
  // only once no thread started since it began is left.
  void ExpectTheRunsThreadsGone() {
    EXPECT_TRUE(testing_support::Eventually(
        [&] { return testing_support::OnlyThreadsOf(threadsBefore_); }));
  }

  // A run in a forked copy of this process, killed as it starts on its first archive.
  void KillARunAtItsFirstArchive() {
    ExpectTheRunsThreadsGone();
    EXPECT_EXIT(
        {
          platform::archive::SetExtractProgressHook([](uint64_t) { ::_exit(7); });
          Start();
          std::this_thread::sleep_for(kBound);
        },
        ::testing::ExitedWithCode(7), "");
  }

  void Drain() {
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
  }

  std::string Installed(const std::string& name) const { return work_.file("d/Morvane/" + name); }

  // The threads that ran before this case started any job.
  const std::set<std::string> threadsBefore_ = testing_support::ThreadIds();
  testing_support::TempDir work_;
  testing_support::ScopedDriveTable drives_;
  std::string installer_;
  std::string game_;
  platform::ScopedResource bitTorrent_, launcher_, uninstaller_, module_;
  std::vector<Post> posts_;
  HWND window_ = nullptr;
};

TEST_F(InstallThreadTest, InstallsTheProgramsArchivesSettingsAndEntryPostingEachStep) {
  AddArchives();
  Start("1024");
  ASSERT_TRUE(WaitForEnd());

  const std::vector<Post> expected = {Status("提取文件"),
                                      Progress(100, 0),
                                      Progress(100, 3),
                                      Progress(100, 7),
                                      Progress(100, 10),
                                      Status("安装文件"),
                                      Status("安装文件：Morvan_Game_1.7z"),
                                      Status("安装文件：morvan_game_2.zip"),
                                      Status("正在完成安装"),
                                      Progress(100, 90),
                                      Progress(100, 100),
                                      Finished()};
  EXPECT_EQ(posts_, expected);

  EXPECT_EQ(ReadFile(Installed("DLBT.dll")), "bittorrent module");
  EXPECT_EQ(GetFileAttributesA("D:\\Morvane/DLBT.dll") & FILE_ATTRIBUTE_HIDDEN,
            FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(FileMode(Installed("DLBT.dll")), 0644u);
  EXPECT_TRUE(ReadFile(Installed("Playgate.exe")) == ReadFile(MORVANE_APP_PROBE));
  EXPECT_EQ(FileMode(Installed("Playgate.exe")), 0755u);
  EXPECT_EQ(ReadFile(Installed("uninstall/uninstall.exe")), "uninstaller");
  EXPECT_EQ(FileMode(Installed("uninstall/uninstall.exe")), 0755u);
  for (const auto& [name, bytes] : archive_test::SampleFiles())
    EXPECT_TRUE(ReadFile(game_ + "/" + name) == bytes) << name;
  EXPECT_EQ(ReadFile(game_ + "/second/part.txt"), "part two");
  EXPECT_FALSE(PathPresent(installer_ + "/7z64.dll"));

  ChannelCodeRecord record;
  OptSetFile::GetInstance()->GetChannelCode(record, "D:\\Morvane/Resources/OptSet.ini");
  EXPECT_STREQ(record.GetChannelCode().c_str(), "1024");
  EXPECT_EQ(record.reserved1[0], 0);
  EXPECT_EQ(record.reserved2[0], 0);

  EXPECT_EQ(RegistryText("InstallLocation"), "D:\\Morvane");
  EXPECT_EQ(RegistryText("UninstallString"), "\"D:\\Morvane\\uninstall\\uninstall.exe\"");
  EXPECT_EQ(RegistryText("DisplayName"), "Morvane");
  EXPECT_EQ(RegistryText("DisplayIcon"), "D:\\Morvane\\Playgate.exe");
  EXPECT_EQ(RegistryText("DisplayVersion"), "2.3.4.5");
  EXPECT_EQ(RegistryText("Publisher"), "Brannoc游戏");
  EXPECT_EQ(RegistryNumber("EstimatedSize"), ReadFile(MORVANE_APP_PROBE).size() >> 10);
}

TEST_F(InstallThreadTest, WithoutArchivesTheModuleIsNeverWritten) {
  std::atomic<bool> moduleWritten{false};
  testing_support::ScopedFileFault watch([&](platform::fs::FileFault, const std::string& path) {
    if (path.find("7z64.dll") != std::string::npos) moduleWritten = true;
    return false;
  });
  Start("");
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(posts_, (std::vector<Post>{Status("提取文件"), Progress(100, 0), Progress(100, 3),
                                       Progress(100, 7), Progress(100, 10), Status("正在完成安装"),
                                       Progress(100, 90), Progress(100, 100), Finished()}));
  EXPECT_FALSE(moduleWritten);
  ChannelCodeRecord record;
  OptSetFile::GetInstance()->GetChannelCode(record, "D:\\Morvane/Resources/OptSet.ini");
  EXPECT_STREQ(record.GetChannelCode().c_str(), "");
}

TEST_F(InstallThreadTest, ThreeArchivesShareTheProgressAtMostOnePostASecond) {
  for (const char* name : {"Morvan_Game_a.tar", "Morvan_Game_b.tar", "Morvan_Game_c.tar"})
    ASSERT_TRUE(archive_test::MakeTar(installer_ + "/" + name,
                                      {{"big.bin", Member::kFile, archive_test::BigBytes()}}));
  // Each block of data comes a clock second after the one before.
  std::atomic<long long> now{kStartTime};
  platform::archive::SetExtractProgressHook([&](uint64_t) { platform::SetFixedTime(++now); });
  Start();
  ASSERT_TRUE(WaitForEnd());
  std::vector<std::vector<int64_t>> perArchive;
  for (const Post& post : posts_) {
    if (post.code == kInstallStatus && post.text.find("安装文件：") == 0) perArchive.emplace_back();
    else if (post.code == kInstallProgress && post.maximum == 10000)
      perArchive.back().push_back(post.value);
  }
  ASSERT_EQ(perArchive.size(), 3u);
  const int64_t ends[] = {3666, 6333, 9000};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_GT(perArchive[i].size(), 1u);  // one post for each block: each came in a new second
    EXPECT_TRUE(std::is_sorted(perArchive[i].begin(), perArchive[i].end()));
    EXPECT_GT(perArchive[i].front(), i == 0 ? 1000 : ends[i - 1]);
    EXPECT_EQ(perArchive[i].back(), ends[i]);
  }
}

TEST_F(InstallThreadTest, AStopEndsTheRunAtItsNextStepOrBlockTakingBackItsFilesBeforeItsLastPost) {
  struct Case {
    const char* where;
    const char* writing;  // the file whose writing asks for the stop; null: inside the archive
    std::vector<Post> posts;
  };
  const std::vector<Post> start = {Status("提取文件"), Progress(100, 0)};
  std::vector<Post> programs = start;
  programs.insert(programs.end(), {Progress(100, 3), Progress(100, 7), Progress(100, 10)});
  std::vector<Post> unpacking = programs;
  unpacking.push_back(Status("安装文件"));
  std::vector<Post> inArchive = unpacking;
  inArchive.push_back(Status("安装文件：Morvan_Game_1.7z"));
  const std::vector<Case> cases = {
      {"DLBT.dll", "DLBT.dll", {Status("提取文件"), Progress(100, 0), Progress(100, 3)}},
      {"Playgate.exe",
       "Playgate.exe",
       {Status("提取文件"), Progress(100, 0), Progress(100, 3), Progress(100, 7)}},
      // The uninstaller is the last program, seen when the unpacking starts.
      {"uninstall.exe", "uninstall.exe", unpacking},
      // The module comes first, seen as the archives' headers are read.
      {"7z64.dll", "7z64.dll", start},
      {"inside the first archive", nullptr, inArchive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    std::filesystem::remove_all(work_.file("d/Morvane"));
    std::filesystem::create_directories(work_.file("d/Morvane"));
    std::filesystem::remove_all(installer_);
    std::filesystem::create_directories(installer_);
    AddArchives();
    posts_.clear();
    std::atomic<InstallThread*> job{nullptr};
    auto asked = std::make_shared<std::promise<void>>();
    std::atomic<bool> once{false};
    auto stop = [&] {
      if (once.exchange(true)) return;
      // Set once Start returns; bounded, so a case that never gets there fails at its own wait.
      if (!testing_support::Eventually([&] { return job.load() != nullptr; })) return;
      StopThread(job.load()->GetId());
      asked->set_value();
    };
    testing_support::ScopedFileFault hook(
        [&](platform::fs::FileFault fault, const std::string& path) {
          if (c.writing != nullptr && fault == platform::fs::FileFault::Write &&
              path.size() >= std::strlen(c.writing) &&
              path.compare(path.size() - std::strlen(c.writing), std::string::npos, c.writing) == 0)
            stop();
          return false;
        });
    if (c.writing == nullptr) platform::archive::SetExtractProgressHook([&](uint64_t) { stop(); });
    job = Start();
    ASSERT_EQ(asked->get_future().wait_for(kBound), std::future_status::ready);
    InstallThread::WaitForRun();
    platform::archive::SetExtractProgressHook(nullptr);
    Drain();

    std::vector<Post> expected = c.posts;
    expected.push_back(TakingBack());
    expected.push_back(Closed());
    EXPECT_EQ(posts_, expected);
    EXPECT_EQ(archive_test::ListTree(Installed("")), std::vector<std::string>{});
    EXPECT_FALSE(PathPresent(installer_ + "/7z64.dll"));
    EXPECT_EQ(RegistryText("InstallLocation"), "<no key>");
  }
}

TEST_F(InstallThreadTest, EachFailureIsLoggedAndPostedAndTheModuleGoes) {
  struct Case {
    const char* failure;
    std::string path;        // the path it names
    const char* hiddenType;  // a resource the installer lacks
    unsigned hiddenId;
    const char* shortWrite;  // a file whose writes fail
    const char* badArchive;  // an archive beside the installer that cannot be unpacked
  };
  const Case cases[] = {
      {"提取DLBT.dll失败！", Installed("DLBT.dll"), outfitter_resources::kBtModuleType,
       outfitter_resources::kBtModuleId, nullptr, nullptr},
      {"提取Playgate.exe失败！", Installed("Playgate.exe"), outfitter_resources::kLauncherType,
       outfitter_resources::kLauncherId, nullptr, nullptr},
      {"提取uninstall.exe失败！", Installed("uninstall/uninstall.exe"),
       outfitter_resources::kUninstallerType, outfitter_resources::kUninstallerId, nullptr,
       nullptr},
      {"提取7z64.dll失败！", installer_ + "/7z64.dll", outfitter_resources::kArchiveModuleType,
       outfitter_resources::kArchiveModuleId, nullptr, nullptr},
      {"提取Playgate.exe失败！", Installed("Playgate.exe"), nullptr, 0, "Playgate.exe", nullptr},
      // The box names the archive that could not be read, not the folder it was to go into.
      {"解压Morvan_Game_0.7z失败！", installer_ + "/Morvan_Game_0.7z", nullptr, 0, nullptr,
       "not an archive"},
      {"解压Morvan_Game_0.7z失败！", installer_ + "/Morvan_Game_0.7z", nullptr, 0, nullptr,
       "hostile"},
      {"解压Morvan_Game_0.7z失败！", installer_ + "/Morvan_Game_0.7z", nullptr, 0, nullptr,
       "truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.failure) + (c.badArchive ? c.badArchive : ""));
    std::filesystem::remove_all(work_.file("d/Morvane"));
    std::filesystem::create_directories(work_.file("d/Morvane"));
    std::filesystem::remove_all(installer_);
    std::filesystem::create_directories(installer_);
    AddArchives();
    const std::string bad = c.badArchive != nullptr ? c.badArchive : "";
    if (bad == "hostile") {
      ASSERT_TRUE(archive_test::MakeZip(
          installer_ + "/Morvan_Game_0.7z",
          {{"fine.txt", Member::kFile, "fine"}, {"../escape.txt", Member::kFile, "x"}}));
    } else if (bad == "truncated") {
      const std::string whole = ReadFile(installer_ + "/Morvan_Game_1.7z");
      testing_support::WriteFile(installer_ + "/Morvan_Game_0.7z",
                                 whole.substr(0, whole.size() / 2));
    } else if (!bad.empty()) {
      testing_support::WriteFile(installer_ + "/Morvan_Game_0.7z", "not an archive");
    }
    std::optional<platform::ScopedResource> hidden;
    if (c.hiddenType != nullptr)
      hidden.emplace(platform::ScopedResource::Hide(c.hiddenType, c.hiddenId));
    testing_support::ScopedFileFault fault([&](platform::fs::FileFault f, const std::string& path) {
      return c.shortWrite != nullptr && f == platform::fs::FileFault::Write &&
             path.find(c.shortWrite) != std::string::npos;
    });
    testing_support::CapturedLogs logs;
    posts_.clear();
    Start();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_FALSE(posts_.empty());
    EXPECT_EQ(posts_.back(), Failure(c.failure, c.path));
    ASSERT_EQ(logs.errors().size(), 1u);
    EXPECT_NE(logs.errors()[0].find("InstallThread::Run"), std::string::npos);
    EXPECT_NE(logs.errors()[0].find(c.failure), std::string::npos);
    if (c.badArchive != nullptr) {
      EXPECT_GT(logs.errors()[0].size(),
                std::string(c.failure).size() + 60);  // with the kit's text
    }
    if (bad == "truncated") {
      EXPECT_NE(logs.errors()[0].find("Morvan_Game_0.7z: damaged or truncated archive"),
                std::string::npos)
          << logs.errors()[0];
    }
    EXPECT_FALSE(PathPresent(installer_ + "/7z64.dll"));
    EXPECT_FALSE(PathPresent(work_.file("d/escape.txt")));
    // Nothing of the run stays: no launcher (cut or whole), no uninstaller, no game folder.
    EXPECT_EQ(archive_test::ListTree(Installed("")), std::vector<std::string>{});
  }
}

// The uninstaller's path ("\\uninstall\\uninstall.exe") fits these folders; the deepest item of
// one archive, under "\\Trunk\\", fits only the shorter. The longer one is refused before
// the run writes anything, the box naming it, as the options window names one too long for the
// uninstaller.
TEST_F(InstallThreadTest, AFolderTooLongForTheArchivesDeepestItemIsRefusedBeforeAnythingIsMade) {
  AddArchives();
  const std::string item = "deep/" + std::string(90, 'n') + "/end.txt";  // 103 bytes
  ASSERT_TRUE(archive_test::MakeTar(
      installer_ + "/Morvan_Game_5.tar",
      {{item, Member::kFile, "deep"}, {"short.txt", Member::kFile, "short"}}));
  // "D:\", the folder's name, "\Trunk\" and the item: 113 bytes more than the name.
  const struct {
    std::size_t name;
    bool refused;
  } kCases[] = {{147, true}, {146, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string name(c.name, 'f');
    ASSERT_LT(InstallThread::LongestPathMade(("D:\\" + name).c_str()).length(), MAX_PATH);
    std::filesystem::create_directories(work_.file("d/" + name));
    RegDeleteTreeA(HKEY_CURRENT_USER, kUninstallKey);
    posts_.clear();
    ASSERT_NE(StartThread(new InstallThread(window_, ("D:\\" + name).c_str(), installer_.c_str(),
                                            "Trunk", "")),
              0);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_FALSE(PathPresent(installer_ + "/7z64.dll"));
    if (c.refused) {
      EXPECT_EQ(posts_,
                (std::vector<Post>{Status("提取文件"), Progress(100, 0), TakingBack(),
                                   Failure(InstallThread::kTooLongText, work_.file("d/" + name))}));
      EXPECT_EQ(archive_test::ListTree(work_.file("d/" + name)), std::vector<std::string>{});
      EXPECT_EQ(RegistryText("InstallLocation"), "<no key>");
    } else {
      EXPECT_EQ(posts_.back(), Finished());
      EXPECT_EQ(ReadFile(work_.file("d/" + name + "/Trunk/" + item)), "deep");
    }
  }
}

// A failure after the first archive is in: the run's programs, uninstaller and game go; what
// stood in the install folder before the run stays.
TEST_F(InstallThreadTest, AFailedRunTakesBackWhatItMadeAndKeepsWhatWasThere) {
  struct Case {
    const char* why;
    const char* failure;
    std::string path;  // the one it names
    std::function<void()> arrange;
  };
  const std::string last = installer_ + "/Morvan_Game_9.zip";  // after Morvan_Game_1.7z
  const std::vector<Case> cases = {
      {"a link in the last archive", "解压Morvan_Game_9.zip失败！", last,
       [&] {
         ASSERT_TRUE(archive_test::MakeZip(
             last, {{"ok.txt", Member::kFile, "ok"}, {"d", Member::kLink, "."}}));
       }},
      {"an item cut short in the last archive", "解压Morvan_Game_9.zip失败！", last,
       [&] { ASSERT_TRUE(archive_test::MakeZipDeclaring(last, "abcd", 1ull << 31, false)); }},
      {"the uninstaller cannot be written", "提取uninstall.exe失败！",
       Installed("uninstall/uninstall.exe"), [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(work_.file("d/Morvane"));
    std::filesystem::remove_all(installer_);
    std::filesystem::create_directories(installer_);
    AddArchives();
    c.arrange();
    std::filesystem::create_directories(Installed("Log"));
    std::filesystem::create_directories(Installed("uninstall"));
    testing_support::WriteFile(Installed("mine.txt"), "mine");
    testing_support::WriteFile(Installed("Log/Outfitter.log"), "earlier log");
    testing_support::WriteFile(Installed("uninstall/notes.txt"), "notes");
    testing_support::ScopedFileFault fault([&](platform::fs::FileFault f, const std::string& path) {
      return *c.failure == *"提取uninstall.exe失败！" && f == platform::fs::FileFault::Write &&
             path.find("uninstall.exe") != std::string::npos;
    });
    posts_.clear();
    Start();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(posts_.back(), Failure(c.failure, c.path));
    EXPECT_EQ(archive_test::ListTree(Installed("")),
              (std::vector<std::string>{"Log", "Log/Outfitter.log", "mine.txt", "uninstall",
                                        "uninstall/notes.txt"}));
  }
}

// The record goes down before each thing is made, so a kill at any moment leaves it naming
// what the run made; the next run takes it over and settles it either way.
TEST_F(InstallThreadTest, ARunKilledMidwayIsSettledByTheNextRun) {
  AddArchives();
  for (const bool nextFails : {true, false}) {
    SCOPED_TRACE(nextFails ? "next run fails" : "next run completes");
    std::filesystem::remove_all(work_.file("d/Morvane"));
    std::filesystem::create_directories(work_.file("d/Morvane"));
    testing_support::WriteFile(Installed("mine.txt"), "mine");
    RegDeleteTreeA(HKEY_CURRENT_USER, kUninstallKey);
    KillARunAtItsFirstArchive();
    EXPECT_TRUE(PathPresent(Installed("Playgate.exe")));
    EXPECT_TRUE(PathPresent(Installed("Trunk")));
    EXPECT_TRUE(PathPresent(Installed(InstallJournal::kRecordName)));

    std::optional<platform::ScopedResource> hidden;
    if (nextFails)
      hidden.emplace(platform::ScopedResource::Hide(outfitter_resources::kBtModuleType,
                                                    outfitter_resources::kBtModuleId));
    posts_.clear();
    Start();
    ASSERT_TRUE(WaitForEnd());
    if (nextFails) {
      EXPECT_EQ(posts_.back(), Failure("提取DLBT.dll失败！", Installed("DLBT.dll")));
      EXPECT_EQ(archive_test::ListTree(Installed("")), std::vector<std::string>{"mine.txt"});
    } else {
      EXPECT_EQ(posts_.back(), Finished());
      EXPECT_FALSE(PathPresent(Installed(InstallJournal::kRecordName)));
      EXPECT_TRUE(ReadFile(Installed("Playgate.exe")) == ReadFile(MORVANE_APP_PROBE));
      EXPECT_EQ(ReadFile(game_ + "/second/part.txt"), "part two");
      EXPECT_EQ(ReadFile(Installed("mine.txt")), "mine");
    }
  }
}

// A game folder made by a run that was cut off is taken back by the next, failed, run only of
// what the cut-off run put there: what came into it since stays, and the folder with it.
TEST_F(InstallThreadTest, WhatCameIntoAFolderACutOffRunMadeStaysWhenTheNextRunFails) {
  AddArchives();
  KillARunAtItsFirstArchive();
  ASSERT_TRUE(PathPresent(Installed(InstallJournal::kRecordName)));
  std::filesystem::create_directories(game_ + "/Screenshots");
  testing_support::WriteFile(game_ + "/Screenshots/s1.png", "the player's");
  const platform::ScopedResource missing = platform::ScopedResource::Hide(
      outfitter_resources::kBtModuleType, outfitter_resources::kBtModuleId);
  Start();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(posts_.back(), Failure("提取DLBT.dll失败！", Installed("DLBT.dll")));
  EXPECT_EQ(archive_test::ListTree(Installed("")),
            (std::vector<std::string>{"Trunk", "Trunk/Screenshots", "Trunk/Screenshots/s1.png"}));
  EXPECT_EQ(ReadFile(game_ + "/Screenshots/s1.png"), "the player's");
}

// Another installer's run into the folder holds its record: a second run is refused at once,
// and takes nothing of the first one's back, as it would on its way out of a failure.
TEST_F(InstallThreadTest, ASecondRunIntoAFolderBeingInstalledIsRefusedAndTakesNothingBack) {
  InstallJournal first("D:\\Morvane");
  ASSERT_TRUE(first.Note("Playgate.exe"));
  testing_support::WriteFile(Installed("Playgate.exe"), "the first run's");
  const platform::ScopedResource missing = platform::ScopedResource::Hide(
      outfitter_resources::kBtModuleType, outfitter_resources::kBtModuleId);
  Start();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(posts_,
            (std::vector<Post>{Status("提取文件"), Progress(100, 0),
                               Failure("另一个安装程序正在安装到该目录\r\n请等待其结束后再试")}));
  EXPECT_EQ(ReadFile(Installed("Playgate.exe")), "the first run's");
  EXPECT_EQ(ReadFile(Installed(InstallJournal::kRecordName)), "Playgate.exe\n");
}

// The window ends at the run's last post, and the program with it: a failed or stopped run
// makes that post only once its files are taken back. The take-back is held at its first
// removal while the window takes whatever was posted before it.
TEST_F(InstallThreadTest, TheLastPostOfAFailedOrStoppedRunComesOnceItsFilesAreTakenBack) {
  const struct {
    const char* why;
    bool stop;  // asked for while uninstall.exe is written; else that write fails
    Post last;
  } kCases[] = {
      {"a failure", false,
       Failure("提取uninstall.exe失败！", Installed("uninstall/uninstall.exe"))},
      {"a stop", true, Closed()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(Installed(""));
    std::filesystem::create_directories(Installed(""));
    posts_.clear();
    std::atomic<InstallThread*> job{nullptr};
    std::atomic<bool> firstRemoval{true};
    auto removing = std::make_shared<std::promise<void>>();
    std::promise<void> taken;
    std::shared_future<void> postsTaken = taken.get_future().share();
    testing_support::ScopedFileFault hook(
        [&](platform::fs::FileFault fault, const std::string& path) {
          if (fault == platform::fs::FileFault::Write && path.ends_with("uninstall.exe")) {
            if (!c.stop) return true;
            if (testing_support::Eventually([&] { return job.load() != nullptr; }))
              StopThread(job.load()->GetId());
          } else if (fault == platform::fs::FileFault::Delete && path.starts_with(Installed("")) &&
                     firstRemoval.exchange(false)) {
            removing->set_value();
            postsTaken.wait_for(kBound);
          }
          return false;
        });
    std::vector<std::string> atLastPost{"<no last post>"};
    g_onPost = [&](const Post& post) {
      if (post.code == kInstallFailed || post.code == kInstallClose)
        atLastPost = archive_test::ListTree(Installed(""));
    };
    job = Start();
    ASSERT_EQ(removing->get_future().wait_for(kBound), std::future_status::ready);
    Drain();
    taken.set_value();
    InstallThread::WaitForRun();
    Drain();
    g_onPost = nullptr;
    ASSERT_FALSE(posts_.empty());
    EXPECT_EQ(posts_.back(), c.last);
    EXPECT_EQ(atLastPost, std::vector<std::string>{});
  }
}

// The record of a complete installation that can be neither removed nor emptied would let a
// later failed run take the installation back: the run fails visibly and takes back its files.
TEST_F(InstallThreadTest, ACompleteRunWhoseRecordCannotBeSettledFailsVisibly) {
  std::atomic<bool> settling{false};
  testing_support::ScopedFileFault hook(
      [&](platform::fs::FileFault fault, const std::string& path) {
        if (path.ends_with("OptSet.ini")) settling = true;  // the last write before the commit
        return settling.load() && path.ends_with(InstallJournal::kRecordName);
      });
  Start();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(posts_.back(), Failure("写入安装记录失败！", Installed(InstallJournal::kRecordName)));
  EXPECT_EQ(RegistryText("InstallLocation"), "<no key>");
  // The record stays for the next run, naming what is gone already.
  EXPECT_EQ(archive_test::ListTree(Installed("")),
            std::vector<std::string>{InstallJournal::kRecordName});
}

// A reinstallation writes each file beside the earlier one and renames it over: none is deleted
// first, so a write that fails leaves the earlier installation's file whole.
TEST_F(InstallThreadTest, AReinstallationNeverDeletesAFileBeforeItsReplacementIsInPlace) {
  const char* const kFiles[] = {"DLBT.dll", "Playgate.exe", "uninstall/uninstall.exe",
                                "Resources/OptSet.ini"};
  const struct {
    const char* failing;  // its write fails
    const char* failure;
  } kCases[] = {
      {"DLBT.dll", "提取DLBT.dll失败！"},
      {"Playgate.exe", "提取Playgate.exe失败！"},
      {"uninstall/uninstall.exe", "提取uninstall.exe失败！"},
      {"Resources/OptSet.ini", "写入设置失败！"},
      {nullptr, nullptr},  // a whole reinstallation
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.failing != nullptr ? c.failing : "a whole reinstallation");
    std::filesystem::create_directories(Installed("uninstall"));
    std::filesystem::create_directories(Installed("Resources"));
    for (const char* name : kFiles) testing_support::WriteFile(Installed(name), "earlier");
    std::mutex mutex;
    std::vector<std::string> deleted;
    // By the file's own name: the run writes through the folders it holds open, whatever
    // form their paths take.
    const auto names = [](const std::string& path, std::string_view file) {
      return path.ends_with("/" + std::string(file.substr(file.rfind('/') + 1)));
    };
    testing_support::ScopedFileFault hook(
        [&](platform::fs::FileFault fault, const std::string& path) {
          for (const char* name : kFiles) {
            if (fault == platform::fs::FileFault::Delete && names(path, name)) {
              std::lock_guard<std::mutex> lock(mutex);
              deleted.push_back(name);
            }
          }
          return c.failing != nullptr && fault == platform::fs::FileFault::Write &&
                 names(path, c.failing);
        });
    posts_.clear();
    Start();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(posts_.back(),
              c.failing != nullptr ? Failure(c.failure, Installed(c.failing)) : Finished());
    EXPECT_EQ(deleted, std::vector<std::string>{});
    if (c.failing != nullptr) {
      EXPECT_EQ(ReadFile(Installed(c.failing)), "earlier");
    }
  }
}

TEST_F(InstallThreadTest, AReinstallationReplacesTheProgramsAndTheOldSettings) {
  std::filesystem::create_directories(Installed("Resources"));
  testing_support::WriteFile(Installed("Resources/OptSet.ini"), "[StartupSet]\r\nStartup=00\r\n");
  testing_support::WriteFile(Installed("Playgate.exe"), "old launcher");
  // A code longer than the record's field is cut to 63 bytes, never inside a character.
  const std::string code = std::string(62, 'x') + "中文";
  Start(code.c_str());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(ReadFile(Installed("Playgate.exe")) == ReadFile(MORVANE_APP_PROBE));
  const std::string settings = ReadFile(Installed("Resources/OptSet.ini"));
  EXPECT_EQ(settings.find("StartupSet"), std::string::npos);
  ChannelCodeRecord record;
  OptSetFile::GetInstance()->GetChannelCode(record, "D:\\Morvane/Resources/OptSet.ini");
  EXPECT_EQ(std::string(record.GetChannelCode().c_str()), std::string(62, 'x'));
}

TEST_F(InstallThreadTest, ANewStartWaitsUntilTheEarlierRunHasReturned) {
  AddArchives();
  auto inside = std::make_shared<std::promise<void>>();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first{true};
  platform::archive::SetExtractProgressHook([&](uint64_t) {
    if (!first.exchange(false)) return;
    inside->set_value();
    released.wait_for(kBound);
  });
  HWND second = platform::window::CreateHeadlessWindow(&RecordPost, nullptr);
  Start();
  ASSERT_EQ(inside->get_future().wait_for(kBound), std::future_status::ready);
  Start("1024", second);
  // Time for a second run that does not wait to show itself.
  platform::window::PumpMessages(
      [&] {
        return std::any_of(posts_.begin(), posts_.end(),
                           [&](const Post& p) { return p.window == second; });
      },
      std::chrono::milliseconds(300));
  release.set_value();
  ASSERT_TRUE(platform::window::PumpMessages(
      [&] {
        return std::count_if(posts_.begin(), posts_.end(),
                             [](const Post& p) { return p.code == kInstallFinished; }) == 2;
      },
      kBound));
  InstallThread::WaitForRun();
  DestroyWindow(second);

  const auto firstEnd = std::find_if(posts_.begin(), posts_.end(), [&](const Post& p) {
    return p.window == window_ && p.code == kInstallFinished;
  });
  const auto secondStart =
      std::find_if(posts_.begin(), posts_.end(), [&](const Post& p) { return p.window == second; });
  EXPECT_LT(firstEnd - posts_.begin(), secondStart - posts_.begin());
  for (const auto& [name, bytes] : archive_test::SampleFiles())
    EXPECT_TRUE(ReadFile(game_ + "/" + name) == bytes) << name;
  EXPECT_FALSE(PathPresent(installer_ + "/7z64.dll"));
}

TEST_F(InstallThreadTest, ExtractingAResourceWritesAllOfItOrNothing) {
  InstallThread job(nullptr, "D:\\Morvane", installer_.c_str(), "Trunk", "");
  std::filesystem::create_directories(Installed(""));
  testing_support::WriteFile(Installed("old.bin"), "old");
  EXPECT_EQ(job.ExtractResourceToFile(outfitter_resources::kUninstallerId,
                                      outfitter_resources::kUninstallerType, "D:\\Morvane/old.bin",
                                      false),
            0);
  EXPECT_EQ(ReadFile(Installed("old.bin")), "old");
  EXPECT_EQ(job.ExtractResourceToFile(outfitter_resources::kUninstallerId,
                                      outfitter_resources::kUninstallerType, "D:\\Morvane/old.bin",
                                      true),
            11);
  EXPECT_EQ(ReadFile(Installed("old.bin")), "uninstaller");
  EXPECT_EQ(job.ExtractResourceToFile(999, "EXERES", "D:\\Morvane/none.bin", true), 0);
  platform::ScopedResource empty("EXERES", 998, "");
  EXPECT_EQ(job.ExtractResourceToFile(998, "EXERES", "D:\\Morvane/none.bin", true), 0);
  // A link planted at the path is replaced, never written through.
  testing_support::WriteFile(work_.file("target"), "keep");
  ASSERT_EQ(::symlink(work_.file("target").c_str(), Installed("linked.bin").c_str()), 0);
  EXPECT_EQ(job.ExtractResourceToFile(outfitter_resources::kBtModuleId,
                                      outfitter_resources::kBtModuleType, "D:\\Morvane/linked.bin",
                                      true),
            17);
  EXPECT_EQ(ReadFile(work_.file("target")), "keep");
}

// Without a game folder's name the archives would go into the install folder itself, where no
// record names them: the run fails before it unpacks, and takes back what it made.
TEST_F(InstallThreadTest, ARunWithoutAGameFolderNameFailsBeforeUnpacking) {
  AddArchives();
  testing_support::CapturedLogs logs;
  ASSERT_NE(StartThread(new InstallThread(window_, "D:\\Morvane", installer_.c_str(), "", "")), 0);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(posts_.back(), Failure("解压Morvan_Game_1.7z失败！", Installed("")));
  EXPECT_FALSE(logs.errors().empty());
  EXPECT_EQ(archive_test::ListTree(Installed("")), std::vector<std::string>{});
}

// A link in the install folder where the run makes a folder of its own, left there by the user
// or put there right as the journal records the name: nothing goes through it, and the run
// says so where it reports failures.
TEST_F(InstallThreadTest, NothingIsWrittenThroughALinkInTheInstallFolder) {
  const struct {
    const char* link;
    // The record's write as which the link comes (DLBT.dll, Playgate.exe, uninstall/.,
    // uninstall/uninstall.exe, Trunk/.); 0: before the run.
    int write;
    Post last;
  } kCases[] = {
      {"uninstall", 0, Failure("提取uninstall.exe失败！", Installed("uninstall/uninstall.exe"))},
      // The launcher would write its settings through it: the run fails as for its programs.
      {"Resources", 0, Failure("写入设置失败！", Installed("Resources/OptSet.ini"))},
      {"uninstall", 3, Failure("提取uninstall.exe失败！", Installed("uninstall/uninstall.exe"))},
      {"Trunk", 5, Failure("解压Morvan_Game_1.7z失败！", game_)},
  };
  AddArchives();
  const std::string outside = work_.file("outside");
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.link) + " at write " + std::to_string(c.write));
    std::filesystem::remove_all(Installed(""));
    std::filesystem::remove_all(outside);
    std::filesystem::create_directories(Installed(""));
    std::filesystem::create_directories(outside);
    if (c.write == 0) {
      ASSERT_EQ(::symlink(outside.c_str(), Installed(c.link).c_str()), 0);
    }
    std::atomic<int> writes{0};
    testing_support::ScopedFileFault hook(
        [&](platform::fs::FileFault fault, const std::string& path) {
          if (fault == platform::fs::FileFault::Write &&
              path.ends_with(InstallJournal::kRecordName) && ++writes == c.write) {
            EXPECT_EQ(::symlink(outside.c_str(), Installed(c.link).c_str()), 0);
          }
          return false;
        });
    testing_support::CapturedLogs logs;
    posts_.clear();
    Start();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(posts_.back(), c.last);
    EXPECT_EQ(RegistryText("InstallLocation"), "<no key>");
    EXPECT_EQ(archive_test::ListTree(outside), std::vector<std::string>{});
    const std::vector<std::string> errors = logs.errors();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& line) {
      return line.find(Installed(c.link)) != std::string::npos;
    }));
    // A link put in place of what the run noted goes with what it made.
    if (c.write != 0) {
      EXPECT_EQ(archive_test::ListTree(Installed("")), std::vector<std::string>{});
    }
  }
}

// A folder of the user's bound where a reinstallation writes (a bind mount of the same file
// system too): the settings' folder, the uninstaller's, the game folder or an archive's top name
// in it. The run names it as a mount point before it writes anything, and nothing goes into it.
TEST_F(InstallThreadTest, NothingIsWrittenThroughAMountPointInTheInstallFolder) {
  AddArchives();
  const std::string user = work_.file("user");
  const std::vector<std::string> users = {"OptSet.ini", "optSetTemp.ini", "uninstall.exe"};
  // A folder of the user's bound at a folder the run writes in, or one of their files bound on
  // a file the run replaces.
  const struct {
    const char* mountPoint;
    const char* bound;  // below user
  } cases[] = {
      {"Resources", ""},
      {"uninstall", ""},
      {"Trunk", ""},
      {"Trunk/data", ""},
      {"Resources/OptSet.ini", "/OptSet.ini"},
      {"uninstall/uninstall.exe", "/uninstall.exe"},
      {"Playgate.exe", "/uninstall.exe"},
      {"Trunk/a.txt", "/OptSet.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mountPoint);
    std::filesystem::remove_all(Installed(""));
    std::filesystem::remove_all(user);
    const bool file = *c.bound != '\0';
    const std::filesystem::path at = Installed(c.mountPoint);
    std::filesystem::create_directories(file ? at.parent_path() : at);
    std::filesystem::create_directories(user);
    testing_support::WriteFile(Installed("Playgate.exe"), "an earlier launcher");
    if (file) testing_support::WriteFile(at, "what stands there");
    const std::vector<std::string> before = archive_test::ListTree(Installed(""));
    for (const std::string& name : users)
      testing_support::WriteFile(user + "/" + name, "the user's");
    const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
      ASSERT_EQ(::mount((user + c.bound).c_str(), at.c_str(), nullptr, MS_BIND, nullptr), 0)
          << std::strerror(errno);
      // The run posts to a window of this thread, which alone sees the mount.
      const HWND window = platform::window::CreateHeadlessWindow(&RecordPost, nullptr);
      testing_support::CapturedLogs logs;
      posts_.clear();
      Start("1024", window);
      ASSERT_TRUE(WaitForEnd());
      DestroyWindow(window);
      const std::string box = "无法写入挂载点\r\n" + at.string() + "\r\n请更换安装目录";
      EXPECT_EQ(posts_, (std::vector<Post>{Status("提取文件"), Progress(100, 0), TakingBack(),
                                           Failure(box.c_str())}));
      EXPECT_EQ(archive_test::ListTree(user), users);
      for (const std::string& name : users)
        EXPECT_EQ(ReadFile(user + "/" + name), "the user's") << name;
      const std::vector<std::string> errors = logs.errors();
      EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& line) {
        return line.find(at.string()) != std::string::npos;
      }));
      ASSERT_EQ(::umount(at.c_str()), 0) << std::strerror(errno);
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(archive_test::ListTree(Installed("")), before);
    if (file) {
      EXPECT_EQ(ReadFile(at), "what stands there");
    }
    EXPECT_EQ(RegistryText("InstallLocation"), "<no key>");
  }
}

// Killed as it commits, a complete installation leaves no record naming it: a later run that
// fails takes back only what it made itself, which is nothing here.
TEST_F(InstallThreadTest, AnInstallationKilledAsItCommitsIsNeverTakenBack) {
  AddArchives();
  ExpectTheRunsThreadsGone();
  EXPECT_EXIT(
      {
        testing_support::ScopedFileFault kill(
            [](platform::fs::FileFault fault, const std::string& path) {
              if (fault == platform::fs::FileFault::Delete &&
                  path.ends_with(InstallJournal::kRecordName)) {
                ::_exit(7);
              }
              return false;
            });
        Start();
        std::this_thread::sleep_for(kBound);
      },
      ::testing::ExitedWithCode(7), "");
  const std::vector<std::string> installed = archive_test::ListTree(Installed(""));
  ASSERT_TRUE(PathPresent(game_ + "/second/part.txt"));
  const platform::ScopedResource missing = platform::ScopedResource::Hide(
      outfitter_resources::kBtModuleType, outfitter_resources::kBtModuleId);
  Start();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(posts_.back(), Failure("提取DLBT.dll失败！", Installed("DLBT.dll")));
  std::vector<std::string> kept = installed;
  kept.erase(std::remove(kept.begin(), kept.end(), InstallJournal::kRecordName), kept.end());
  EXPECT_EQ(archive_test::ListTree(Installed("")), kept);
  EXPECT_EQ(ReadFile(game_ + "/second/part.txt"), "part two");
}

// Killed once its entry is written but before it settles its record, a run is taken back by the
// next one that fails; the entry, which then names no installation, goes with it.
TEST_F(InstallThreadTest, AnEntryOfARunKilledBeforeItsCommitGoesWhenTheRunIsTakenBack) {
  AddArchives();
  const std::string store = platform::RegistryFilePath(HKEY_CURRENT_USER);
  ExpectTheRunsThreadsGone();
  EXPECT_EXIT(
      {
        std::atomic<bool> entryWritten{false};
        testing_support::ScopedFileFault kill(
            [&](platform::fs::FileFault fault, const std::string& path) {
              if (fault != platform::fs::FileFault::Write) return false;
              if (path.ends_with(store)) entryWritten = true;
              if (entryWritten.load() && path.ends_with(InstallJournal::kRecordName)) ::_exit(7);
              return false;
            });
        Start();
        std::this_thread::sleep_for(kBound);
      },
      ::testing::ExitedWithCode(7), "");
  ASSERT_EQ(RegistryText("InstallLocation"), "D:\\Morvane");
  ASSERT_TRUE(PathPresent(Installed(InstallJournal::kRecordName)));
  const platform::ScopedResource missing = platform::ScopedResource::Hide(
      outfitter_resources::kBtModuleType, outfitter_resources::kBtModuleId);
  Start();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(posts_.back(), Failure("提取DLBT.dll失败！", Installed("DLBT.dll")));
  EXPECT_FALSE(PathPresent(Installed("Playgate.exe")));
  EXPECT_EQ(RegistryText("InstallLocation"), "<no key>");
}

// A full disk under the settings file or under the store of the uninstall entry: the run fails
// where the user sees it and takes back what it made, and an earlier installation's entry (or
// none) stands as it was, so no installation goes unfound.
TEST_F(InstallThreadTest, ASettingsFileOrEntryThatCannotBeWrittenFailsTheRunVisibly) {
  AddArchives();
  const std::string store = platform::RegistryFilePath(HKEY_CURRENT_USER);
  const struct {
    const char* why;
    std::string full;  // writes of the file whose path ends so fail as on a full disk
    const char* failure;
    std::string path;
    bool earlierEntry;
  } kCases[] = {
      // Written through the folder the run holds open, whatever its path's form.
      {"settings", "/OptSet.ini", "写入设置失败！", Installed("Resources/OptSet.ini"), false},
      {"entry", store, "写入卸载信息失败！", store, false},
      {"entry over an earlier one", store, "写入卸载信息失败！", store, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(Installed(""));
    std::filesystem::create_directories(Installed(""));
    RegDeleteTreeA(HKEY_CURRENT_USER, kUninstallKey);
    if (c.earlierEntry) WriteEntry({{"InstallLocation", "E:\\Morvane"}});
    posts_.clear();
    {
      // Only the run's writes fail: the store is written again by the checks below.
      testing_support::ScopedFileFault full(
          [&](platform::fs::FileFault f, const std::string& path) {
            return f == platform::fs::FileFault::Write && path.ends_with(c.full);
          });
      Start();
      ASSERT_TRUE(WaitForEnd());
    }
    EXPECT_EQ(posts_.back(), Failure(c.failure, c.path));
    EXPECT_EQ(archive_test::ListTree(Installed("")), std::vector<std::string>{});
    EXPECT_EQ(RegistryText("InstallLocation"), c.earlierEntry ? "E:\\Morvane" : "<no key>");
    EXPECT_EQ(RegistryText("UninstallString"), c.earlierEntry ? "<none>" : "<no key>");
  }
}

// A reinstallation taken back once it wrote its own settings puts the earlier ones back, byte for
// byte and with their mode: its entry cannot be written, its record cannot be settled, or it is
// killed before its commit and the next run is taken back, before its own settings step or after
// it (the killed run's file is then no earlier settings). A next run that completes keeps its own.
TEST_F(InstallThreadTest, ARunTakenBackAfterItsSettingsStepPutsTheEarlierSettingsBack) {
  using platform::fs::FileFault;
  const std::string store = platform::RegistryFilePath(HKEY_CURRENT_USER);
  const std::string settings = Installed("Resources/OptSet.ini");
  const std::string copy = settings + InstallJournal::kKeptSuffix;
  const std::string earlier = "[StartupSet]\r\nPath0=E:/MyGames/Trunk\r\nStartup=00\r\n";
  std::atomic<bool> settingsWritten{false};
  const std::function<bool(FileFault, const std::string&)> storeFull =
      [&](FileFault f, const std::string& path) {
        return f == FileFault::Write && path.ends_with(store);
      };
  const std::function<bool(FileFault, const std::string&)> recordStuck =
      [&](FileFault, const std::string& path) {
        if (path.ends_with("/OptSet.ini")) settingsWritten = true;
        return settingsWritten.load() && path.ends_with(InstallJournal::kRecordName);
      };
  const struct {
    const char* why;
    bool killedFirst;  // an earlier run was killed as it wrote its entry
    std::function<bool(FileFault, const std::string&)> fault;
    bool withoutBitTorrent;  // the run fails at its first step
    Post last;
  } kCases[] = {
      {"the entry cannot be written", false, storeFull, false,
       Failure("写入卸载信息失败！", store)},
      {"the record cannot be settled", false, recordStuck, false,
       Failure("写入安装记录失败！", Installed(InstallJournal::kRecordName))},
      {"killed, the next run fails first", true, nullptr, true,
       Failure("提取DLBT.dll失败！", Installed("DLBT.dll"))},
      {"killed, the next run fails at its entry", true, storeFull, false,
       Failure("写入卸载信息失败！", store)},
      {"killed, the next run completes", true, nullptr, false, Finished()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(Installed(""));
    std::filesystem::create_directories(Installed("Resources"));
    testing_support::WriteFile(Installed("Playgate.exe"), "earlier launcher");
    testing_support::WriteFile(settings, earlier);
    std::filesystem::permissions(settings, std::filesystem::perms(0640));
    RegDeleteTreeA(HKEY_CURRENT_USER, kUninstallKey);
    WriteEntry({{"InstallLocation", "D:\\Morvane"}});
    if (c.killedFirst) {
      ExpectTheRunsThreadsGone();
      EXPECT_EXIT(
          {
            testing_support::ScopedFileFault kill([&](FileFault f, const std::string& path) {
              if (f == FileFault::Write && path.ends_with(store)) ::_exit(7);
              return false;
            });
            Start();
            std::this_thread::sleep_for(kBound);
          },
          ::testing::ExitedWithCode(7), "");
      ASSERT_NE(ReadFile(settings), earlier);  // the killed run's own
      ASSERT_TRUE(PathPresent(Installed(InstallJournal::kRecordName)));
    }
    settingsWritten = false;
    std::optional<platform::ScopedResource> hidden;
    if (c.withoutBitTorrent)
      hidden.emplace(platform::ScopedResource::Hide(outfitter_resources::kBtModuleType,
                                                    outfitter_resources::kBtModuleId));
    posts_.clear();
    {
      testing_support::ScopedFileFault fault(
          [&](FileFault f, const std::string& path) { return c.fault && c.fault(f, path); });
      Start();
      ASSERT_TRUE(WaitForEnd());
    }
    EXPECT_EQ(posts_.back(), c.last);
    EXPECT_EQ(RegistryText("InstallLocation"), "D:\\Morvane");
    EXPECT_FALSE(PathPresent(copy));
    if (c.last == Finished()) {
      ChannelCodeRecord record;
      OptSetFile::GetInstance()->GetChannelCode(record, "D:\\Morvane/Resources/OptSet.ini");
      EXPECT_STREQ(record.GetChannelCode().c_str(), "1024");
    } else {
      EXPECT_EQ(ReadFile(settings), earlier);
      EXPECT_EQ(FileMode(settings), 0640u);
    }
  }
}

// A repair over an installation that lost its launcher (or its uninstaller too), failed or
// stopped midway: what the run made goes, and the entry naming the installation stays, so the
// uninstaller and a later repair still find what is left of it.
TEST_F(InstallThreadTest, ARepairTakenBackKeepsTheEntryOfTheInstallationItRepaired) {
  const struct {
    const char* why;
    bool stop;  // asked for as the uninstaller is written; else that write fails
    bool uninstallerLost;
  } kCases[] = {
      {"failed", false, false},
      {"stopped", true, false},
      {"failed, the uninstaller lost too", false, true},
  };
  const std::string uninstallString = "\"D:\\Morvane\\uninstall\\uninstall.exe\"";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(Installed(""));
    std::filesystem::create_directories(Installed("Trunk"));
    std::filesystem::create_directories(Installed("Resources"));
    testing_support::WriteFile(Installed("DLBT.dll"), "earlier module");
    testing_support::WriteFile(Installed("Resources/OptSet.ini"), "[StartupSet]\r\n");
    testing_support::WriteFile(Installed("Trunk/game.dat"), "the game");
    if (!c.uninstallerLost) {
      std::filesystem::create_directories(Installed("uninstall"));
      testing_support::WriteFile(Installed("uninstall/uninstall.exe"), "earlier uninstaller");
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, kUninstallKey);
    WriteEntry({{"InstallLocation", "D:\\Morvane"}, {"UninstallString", uninstallString}});
    std::atomic<InstallThread*> job{nullptr};
    testing_support::ScopedFileFault hook([&](platform::fs::FileFault f, const std::string& path) {
      if (f != platform::fs::FileFault::Write || !path.ends_with("uninstall.exe")) return false;
      if (!c.stop) return true;
      if (testing_support::Eventually([&] { return job.load() != nullptr; }))
        StopThread(job.load()->GetId());
      return false;
    });
    posts_.clear();
    job = Start();
    ASSERT_TRUE(platform::window::PumpMessages(
        [&] {
          return !posts_.empty() &&
                 (posts_.back().code == kInstallFailed || posts_.back().code == kInstallClose);
        },
        kBound));
    InstallThread::WaitForRun();
    EXPECT_FALSE(PathPresent(Installed("Playgate.exe")));
    EXPECT_EQ(ReadFile(Installed("Trunk/game.dat")), "the game");
    EXPECT_EQ(RegistryText("InstallLocation"), "D:\\Morvane");
    EXPECT_EQ(RegistryText("UninstallString"), uninstallString);
    EXPECT_EQ(PathPresent(Installed("uninstall/uninstall.exe")), !c.uninstallerLost);
  }
}

// The boxes name what was at fault as the windows show paths: the store of the uninstall entry
// in a home GBK lacks by "~", never with '?'; a game folder that cannot be written to by itself.
TEST_F(InstallThreadTest, AFailureBoxNamesWhatWasAtFaultAsTheWindowsShowIt) {
  const std::string home = work_.file(archive_test::U8(u8"jörg"));
  std::filesystem::create_directories(home + "/.config");
  testing_support::ScopedEnv homeVariable("HOME", home.c_str());
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", (home + "/.config").c_str());
  // The home is a drive of its own, as "D:" is outside the tests.
  platform::fs::SetDriveTable({{'C', "/"}, {'D', work_.file("d")}, {'E', home}});
  const std::string store = platform::RegistryFilePath(HKEY_CURRENT_USER);
  ASSERT_TRUE(store.starts_with(home + "/"));
  const struct {
    const char* why;
    std::function<void()> arrange;
    std::string full;  // writes of the file whose path ends so fail as on a full disk
    Post last;
  } kCases[] = {
      {"the entry's store", [] {}, store,
       Failure("写入卸载信息失败！", "~" + store.substr(home.size()))},
      // A folder of the player's stands where the second archive writes a file.
      {"the game folder",
       [&] {
         std::filesystem::create_directories(game_ + "/second/part.txt");
         testing_support::WriteFile(game_ + "/second/part.txt/mine.txt", "mine");
       },
       "", Failure("解压morvan_game_2.zip失败！", game_)},
  };
  AddArchives();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(Installed(""));
    std::filesystem::create_directories(Installed("Trunk"));
    c.arrange();
    posts_.clear();
    testing_support::ScopedFileFault full([&](platform::fs::FileFault f, const std::string& path) {
      return !c.full.empty() && f == platform::fs::FileFault::Write && path.ends_with(c.full);
    });
    Start();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(posts_.back(), c.last);
  }
}

TEST_F(InstallThreadTest, TheEntryRecordsTheLauncherSizeInKibibytesAndFoldersWithBlanks) {
  platform::ScopedResource big(outfitter_resources::kLauncherType, outfitter_resources::kLauncherId,
                               std::string(2500000, 'x'));
  std::filesystem::create_directories(work_.file("d/Program Files/Morvane"));
  auto* job =
      new InstallThread(window_, "D:\\Program Files\\Morvane", installer_.c_str(), "Trunk", "");
  ASSERT_NE(StartThread(job), 0);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(RegistryNumber("EstimatedSize"), 2441u);
  EXPECT_EQ(RegistryText("UninstallString"),
            "\"D:\\Program Files\\Morvane\\uninstall\\uninstall.exe\"");
  EXPECT_EQ(RegistryText("DisplayVersion"), "");  // a launcher without a version block
  AString version;
  EXPECT_FALSE(InstallThread::GetFileVersion("D:\\Program Files\\Morvane/Playgate.exe", &version));
  EXPECT_TRUE(InstallThread::GetFileVersion(MORVANE_APP_PROBE, &version));
  EXPECT_STREQ(version.c_str(), "2.3.4.5");
}

}  // namespace
