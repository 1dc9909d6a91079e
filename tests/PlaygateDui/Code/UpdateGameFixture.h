#pragma once
// The game updater's test bench: a local server with the publisher, a headless window that
// takes the posts and frees them as the main window does, and the report client pointed at
// the same server so that reports 49/50 can be read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "PlaygateDui/Code/UpdateGame.h"
#include "tests/PlaygateDui/Code/EngineTestSupport.h"
#include "tests/PlaygateDui/Code/ReportKindPrinters.h"
#include "tests/support/Bytes.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/FormFields.h"
#include "tests/support/GamePublisher.h"
#include "tests/support/TempDir.h"

namespace update_game_test {

using engine_test::ReadAll;

namespace fs = std::filesystem;
using testing_support::GamePublisher;
using testing_support::LocalHttpServer;
using testing_support::PublishedFile;
using testing_support::PublishedModule;
using testing_support::TempDir;

// Only turns a request or an answer that never comes into a failure; a loaded machine may be
// slow to make it.
constexpr int kServerBoundMs = 120000;

struct Post {
  UpdateGameReport kind{};
  std::string text;  // a step text, or the text of a success or an error
  int64_t total = 0, done = 0, speed = 0;
  int64_t maximum = 0, value = 0;
  std::string published, installed;
  int64_t size = 0, experienceSize = 0;
  LPARAM how = 0;
};

// What the window keeps of one updater post; the post's parameter is freed, as the window
// frees it.
inline Post TakeReport(WPARAM wParam, LPARAM lParam) {
  const GameReport report = TakeUpdateGameReport(wParam, lParam);
  Post post;
  post.kind = report.kind;
  switch (report.kind) {
    case kUpdateGameProgress:
      post.text = report.progress.text.c_str();
      post.total = report.progress.total;
      post.done = report.progress.done;
      post.speed = report.progress.speed;
      break;
    case kUpdateGameVersion:
      post.published = report.version.publishedVersion.c_str();
      post.installed = report.version.installedVersion.c_str();
      post.size = report.version.size;
      post.experienceSize = report.version.experienceSize;
      break;
    case kUpdateGameCheckProgress:
      post.maximum = report.check.maximum;
      post.value = report.check.value;
      break;
    case kUpdateGameSuccess:
    case kUpdateGameError:
      post.text = report.text.c_str();
      break;
    default:
      post.how = static_cast<LPARAM>(report.finished);
      break;
  }
  return post;
}

inline PublishedFile F(const std::string& path, const std::string& bytes) {
  PublishedFile file;
  file.path = path;
  file.bytes = bytes;
  return file;
}

inline testing_support::HttpRoute NotFound() {
  testing_support::HttpRoute route;
  route.status = 404;
  return route;
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every regular file and link below the folder, relative, sorted.
inline std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> names;
  if (!fs::exists(root)) return names;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (!it->is_directory() || it->is_symlink()) {
      names.push_back(fs::relative(it->path(), root).generic_string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every entry below the folder but those under skip (relative, sorted), with the bytes of
// each file: what a run may not change.
inline std::vector<std::string> Snapshot(const std::string& root, const std::string& skip) {
  std::vector<std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), root).generic_string();
    if (name == skip || name.rfind(skip + "/", 0) == 0) {
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    std::string entry = name;
    if (it->is_symlink()) entry += " -> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) entry += " = " + engine_test::ReadAll(it->path().string());
    entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

inline ReportDevice NoDevice() { return ReportDevice{}; }

struct SentReport {
  int code = 0;
  std::string params;  // ANSI, as the updater wrote it
};

using testing_support::FormValue;

// The settings of a run against the publisher on the local server: posts go to the owner,
// the game lives in the given folder.
inline UpdateGameSettings BenchSettings(HWND owner, const GamePublisher& publisher,
                                        const LocalHttpServer& server, const std::string& game) {
  UpdateGameColumns columns;
  columns.ResourceUrl = publisher.RootUrl().c_str();
  columns.GameVerRootUrl = server.Url("/backup").c_str();
  columns.VersionPath = "ver";
  columns.TorrentsPath = "tts";
  columns.GamePath = "game";
  columns.VersionNo = "version.txt";
  columns.VersionList = "VersionList.pb";
  columns.VersionFile = "Version.pb";
  UpdateGameStart start;
  start.owner = owner;
  start.gameFolder = game.c_str();
  return BuildUpdateGameSettings(columns, UpdateGameUserSettings{}, start);
}

class UpdateGameTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(engine_test::StartEngine());
    server.ServeBytes(kReportPath, "ok");
    ASSERT_TRUE(server.Start());
    CPlaygateActionReport::GetInstance().SetReportAddress(server.Url(kReportPath).c_str());
    // The device fields play no part here; the real description would look the machine up.
    CPlaygateActionReport::GetInstance().SetDeviceReader(&NoDevice);
    window = platform::window::CreateHeadlessWindow(&UpdateGameTest::Procedure, this);
    ASSERT_NE(window, nullptr);
    game = dir.path() + "/Game";
  }
  void TearDown() override {
    DestroyWindow(window);
    EXPECT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(120000));
    CPlaygateActionReport::GetInstance().SetReportAddress("");
    server.Stop();
    engine_test::StopEngine();
  }

  static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_UPDATEGAME_REPORT) return 0;
    auto* self = reinterpret_cast<UpdateGameTest*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    self->posts.push_back(TakeReport(wParam, lParam));
    return 0;
  }

  UpdateGameSettings Settings() const { return BenchSettings(window, publisher, server, game); }

  bool Ended() const {
    for (const Post& p : posts) {
      if (p.kind == kUpdateGameSuccess || p.kind == kUpdateGameError ||
          p.kind == kUpdateGameCancelled) {
        return true;
      }
    }
    return false;
  }

  // Runs one update; with onPost, calls it for every post as it arrives.
  UpdateGame* Run(UpdateGameSettings settings,
                  const std::function<void(UpdateGame&, const Post&)>& onPost = nullptr) {
    posts.clear();
    auto* job = new UpdateGame(settings);
    current = job;
    EXPECT_NE(StartThread(job), 0);
    size_t seen = 0;
    // The pump looks at the end only when a message comes: it is asked in short rounds, as a
    // run that ends with its version record posts nothing after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      platform::window::PumpMessages(
          [&] {
            if (onPost) {
              for (; seen < posts.size(); ++seen) onPost(*job, posts[seen]);
            }
            ended = job->IsFinished() || Ended();
            return ended;
          },
          std::chrono::milliseconds(100));
    }
    for (int i = 0; i < 3000 && !job->IsFinished(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(job->IsFinished());
    // Posts made after the last one the pump saw.
    platform::window::PumpMessages([] { return false; }, std::chrono::milliseconds(50));
    return job;
  }

  std::vector<UpdateGameReport> Kinds() const {
    std::vector<UpdateGameReport> kinds;
    for (const Post& p : posts) kinds.push_back(p.kind);
    return kinds;
  }
  const Post* Find(UpdateGameReport kind) const {
    for (const Post& p : posts) {
      if (p.kind == kind) return &p;
    }
    return nullptr;
  }
  std::vector<std::string> StepTexts() const {
    std::vector<std::string> texts;
    for (const Post& p : posts) {
      if (p.kind == kUpdateGameProgress && !p.text.empty()) texts.push_back(p.text);
    }
    return texts;
  }
  std::string File(const std::string& name) const { return ReadAll(game + "/" + name); }

  std::vector<PublishedModule> Modules() const {
    return {
        {"Base", "1", {F("Data/a.bin", a), F("Data/b.txt", "bbb")}, true},
        {"Maps", "1", {F("Maps/m1.map", m1), F("Maps/Sub/m2.map", "m2")}, false},
    };
  }

  // The event reports that reached the server, once every report thread has ended.
  std::vector<SentReport> Reports() const {
    EXPECT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(120000));
    std::vector<SentReport> reports;
    for (const auto& request : server.Requests()) {
      if (request.path != kReportPath) continue;
      const std::string code = FormValue(request.body, "ctype");
      reports.push_back({code.empty() ? 0 : std::stoi(code),
                         AString::getANSI(FormValue(request.body, "params").c_str()).c_str()});
    }
    return reports;
  }

  static constexpr const char* kReportPath = "/log.htm";
  LocalHttpServer server;
  GamePublisher publisher{server};
  TempDir dir;
  std::string game;
  HWND window = nullptr;
  std::vector<Post> posts;
  UpdateGame* current = nullptr;  // the run in progress, set before its thread starts
  testing_support::CapturedLogs logs;
  const std::string a = testing_support::PseudorandomBytes(300000);
  const std::string m1 = testing_support::PseudorandomBytes(50000);
};

}  // namespace update_game_test
