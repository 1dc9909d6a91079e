/*
 * Runs UpdateStart against a local HTTP server and a temp folder holding a launcher and a
 * Resources directory; judging by the tests, the job first brings a music file up to date, then
 * checks, downloads, verifies and swaps in a newer launcher. Each test serves files under /l/ and
 * runs the job to its end, either on the test thread through RunJob or on a worker thread so that
 * it can be paused or stopped. Drain then dispatches the headless window's queue so that
 * RecordReport decodes every posted report into the reports vector. Assertions read those reports,
 * the captured error and normal logs, the server's request counts, the files on disk and, for some
 * failures, the usage-report form posted to a second server.
 */
#include "PlaygateDui/Code/UpdateStart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/reports/ReportEventCode.h"
#include "Common/reports/ReportForm.h"
#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/Code/PackageSignature.h"
#include "Tabrix/core/MD5.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/system/LastError.h"
#include "platform/os/threads/Clock.h"
#include "platform/os/threads/EngineSleep.h"
#include "platform/window/WinUser.h"
#include "tests/PlaygateDui/Code/ReportKindPrinters.h"
#include "tests/PlaygateDui/Code/TestSigner.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DriveTable.h"
#include "tests/support/Eventually.h"
#include "tests/support/FormFields.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::fs::FileFault;
using testing_support::CapturedLogs;
using testing_support::ChildProcess;
using testing_support::FormValue;
using testing_support::LocalHttpServer;
using testing_support::ReadFile;
using testing_support::ScopedFileFault;
using testing_support::Signer;
using testing_support::TempDir;
using testing_support::TestSigner;
using testing_support::WriteFile;

// The fixed clock value, which every request to the file server carries as its _tm query.
constexpr long long kNow = 1700000000;

// Reports carry no device fields here: the machine is never probed.
ReportDevice NoDevice() { return ReportDevice{}; }

// A route with status 404 and no body, which the job logs with DownSize=0 and ErrorCode=404.
testing_support::HttpRoute NotFound() {
  testing_support::HttpRoute route;
  route.status = 404;
  return route;
}

// lstat judges a symbolic link by itself, and 0 stands for a path that could not be read.
ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Gives the hex digest text that the .md5 routes serve; the MD5 failure rows show the job wants
// exactly 32 characters.
std::string Md5Of(const std::string& bytes) {
  return MD5(bytes.data(), bytes.size()).toString().c_str();
}

// Keeps one decoded report in std::string form, so it outlives the LauncherReport that
// RecordReport builds.
struct Report {
  UpdateStartReport kind;
  std::string text;
  LauncherVersionRecord version;
};

// This is the window procedure of the headless windows. It ignores every other message, reads the
// vector pointer back from GWLP_USERDATA, and decodes each report through TakeUpdateStartReport.
LRESULT RecordReport(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_UPDATESTART_REPORT) return 0;
  auto* reports = reinterpret_cast<std::vector<Report>*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  const LauncherReport taken = TakeUpdateStartReport(wParam, lParam);
  // Text is copied through c_str() so that the stored Report owns its own strings once taken goes
  // out of scope.
  Report report{taken.kind, taken.text.c_str(), {}};
  report.version.localVersion = taken.version.localVersion.c_str();
  report.version.serverVersion = taken.version.serverVersion.c_str();
  report.version.updateFollows = taken.version.updateFollows;
  reports->push_back(report);
  return 0;
}

class UpdateStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(HttpClient::GlobalInit(), 0);
    // TearDown undoes this with divisor 1 and ClearFixedTime.
    platform::SetEngineSleepDivisor(100);
    platform::SetFixedTime(kNow);
    ASSERT_TRUE(server.Start());
    reportServer.ServeBytes("/log.htm", "ok");
    ASSERT_TRUE(reportServer.Start());
    // Usage reports go to the second server, and NoDevice keeps device fields out of them, so the
    // forms checked later hold only the event.
    CPlaygateActionReport::GetInstance().SetReportAddress(reportServer.Url("/log.htm").c_str());
    CPlaygateActionReport::GetInstance().SetDeviceReader(&NoDevice);
    // The window's procedure is RecordReport with &reports, so a report posted to window lands in
    // reports once Drain dispatches it.
    window = platform::window::CreateHeadlessWindow(RecordReport, &reports);
    ASSERT_NE(window, nullptr);
    fs::create_directories(dir.file("Resources"));
    // Both launchers begin with the build's stub bytes, so each stays a runnable program. The
    // appended text only makes their bytes and MD5s differ.
    stub = ReadFile(MORVANE_LAUNCHER_STUB);
    oldLauncher = stub + "old launcher";
    newLauncher = stub + "new launcher 2.0.0.0";
    WriteFile(Exe(), oldLauncher);
    // Mode 0750 is what the successful swaps expect the new launcher and its backup to carry.
    fs::permissions(Exe(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    music = "music bytes";
    ServeDefaults();
  }

  void ServeDefaults() {
    Serve("/l/music.md5", Md5Of(music));
    Serve("/l/music.mp3", music);
    Serve("/l/version.txt", "2.0.0.0");
    Serve("/l/launcher.md5", Md5Of(newLauncher));
    Serve("/l/Playgate.pkg", newLauncher);
    // The signature ends with a newline, and the successful swap shows that this is tolerated.
    Serve("/l/Playgate.pkg.sig", Signer().Sign(newLauncher) + "\n");
  }

  // WaitForReports runs first so that usage reports still in flight reach reportServer before it
  // stops.
  void TearDown() override {
    EXPECT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(120000));
    DestroyWindow(window);
    server.Stop();
    reportServer.Stop();
    platform::ClearFixedTime();
    platform::SetEngineSleepDivisor(1);
  }

  // A fresh route: whatever the path did before (fail, hang, trickle) is gone.
  void Serve(const std::string& path, const std::string& bytes) {
    testing_support::HttpRoute route;
    route.body = bytes;
    server.Route(path, route);
  }
  std::string Exe() const { return dir.file("Playgate"); }
  // This must match what BuildUpdateStartSettings derives: the launcher folder plus
  // Resources/MusicTemp.mp3.
  std::string Music() const { return dir.file("Resources/MusicTemp.mp3"); }

  UpdateStartSettings Settings(HWND owner) {
    UpdateStartSettings settings;
    settings.owner = owner;
    settings.musicMd5Url = server.Url("/l/music.md5").c_str();
    settings.musicUrl = server.Url("/l/music.mp3").c_str();
    settings.localMusicFile = Music().c_str();
    settings.launcherVersionUrl = server.Url("/l/version.txt").c_str();
    settings.launcherMd5Url = server.Url("/l/launcher.md5").c_str();
    settings.launcherPackageUrl = server.Url("/l/Playgate.pkg").c_str();
    settings.ownExecutable = Exe().c_str();
    settings.ownVersion = "1.0.0.0";
    settings.publisherKey = Signer().PublicKeyHex();
    return settings;
  }

  // Job lets a test build a subclass of UpdateStart, such as PauseSeenStart, from the same
  // settings.
  template <class Job = UpdateStart>
  std::unique_ptr<Job> MakeJob(HWND owner) {
    return std::make_unique<Job>(Settings(owner));
  }

  // The body, or 404 for none.
  void ServeOrFail(const std::string& path, const char* bytes) {
    if (bytes == nullptr) server.Route(path, NotFound());
    else Serve(path, bytes);
  }

  // One case of a table: a new job on what the server now serves, with nothing left of the
  // case before.
  void RunCase(const char* publisherKey = nullptr) {
    // Logs and reports are cleared, but the server's request counts are not, so tables that count
    // requests add them up across rows.
    logs.clear();
    reports.clear();
    UpdateStartSettings settings = Settings(window);
    // Any non-null key replaces Signer's, an empty one included, which the job refuses as missing.
    if (publisherKey != nullptr) settings.publisherKey = publisherKey;
    UpdateStart job(settings);
    RunJob(job);
  }

  // Runs a job to its end on this thread, then takes what it posted.
  void RunJob(UpdateStart& job) {
    // Run works through the whole job synchronously. Its reports wait in this thread's queue until
    // Drain.
    job.Run();
    Drain();
  }

  // Tests that use a worker call this only after join, so every report has already been posted.
  void Drain() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }

  std::vector<UpdateStartReport> Kinds() const {
    std::vector<UpdateStartReport> kinds;
    for (const Report& r : reports) kinds.push_back(r.kind);
    return kinds;
  }
  long Count(UpdateStartReport kind) const {
    return std::count_if(reports.begin(), reports.end(),
                         [&](const Report& r) { return r.kind == kind; });
  }
  bool Posted(UpdateStartReport kind, const std::string& text) const {
    return std::any_of(reports.begin(), reports.end(),
                       [&](const Report& r) { return r.kind == kind && r.text == text; });
  }
  const Report* VersionReport() const {
    for (const Report& r : reports)
      if (r.kind == kUpdateStartVersion) return &r;
    return nullptr;
  }
  ::testing::AssertionResult ErrorLogged(const std::string& method, const std::string& text) const {
    const std::string head = "ERROR [PlaygateDui/UpdateStart]>[";
    const std::string tail = "], [" + method + "]\r\n   X: " + text;
    std::string seen;
    for (const std::string& line : logs.errors()) {
      if (line.rfind(head, 0) == 0 && line.find(tail) != std::string::npos)
        return ::testing::AssertionSuccess();
      seen += line + "\n";
    }
    return ::testing::AssertionFailure() << "error log:\n" << seen;
  }
  bool NormalLogged(const std::string& text) const {
    const auto lines = logs.normal();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  // A failed or cancelled update must also remove its ._down_ download, not just keep the old
  // bytes.
  void ExpectLauncherUnchanged() const {
    EXPECT_EQ(ReadFile(Exe()), oldLauncher);
    EXPECT_FALSE(fs::exists(Exe() + "._down_"));
  }

  CapturedLogs logs;
  TempDir dir;
  LocalHttpServer server;
  LocalHttpServer reportServer;  // the usage-report address
  HWND window = nullptr;
  std::vector<Report> reports;
  std::string stub, oldLauncher, newLauncher, music;
};

// The music already matches and the served version equals the local one. The result is two step
// texts and a version report, and the music file itself is never requested.
TEST_F(UpdateStartTest, MusicUpToDateIsNotFetched) {
  WriteFile(Music(), music);
  Serve("/l/version.txt", "1.0.0.0");
  auto job = MakeJob(window);
  RunJob(*job);
  EXPECT_TRUE(NormalLogged("音乐已是最新"));
  EXPECT_EQ(server.RequestCount("/l/music.mp3"), 0);
  EXPECT_EQ(Kinds(), (std::vector<UpdateStartReport>{kUpdateStartStepText, kUpdateStartStepText,
                                                     kUpdateStartVersion}));
  EXPECT_TRUE(Posted(kUpdateStartStepText, "检测音乐"));
  EXPECT_TRUE(Posted(kUpdateStartStepText, "检测启动器"));
}

// With no local music, the download lands at the ._down_ name and is renamed over MusicTemp.mp3.
TEST_F(UpdateStartTest, MissingMusicIsFetchedAndRenamedIntoPlace) {
  Serve("/l/version.txt", "1.0.0.0");
  auto job = MakeJob(window);
  RunJob(*job);
  EXPECT_EQ(ReadFile(Music()), music);
  EXPECT_FALSE(fs::exists(Music() + "._down_"));
  EXPECT_TRUE(Posted(kUpdateStartStepText, "下载音乐"));
  EXPECT_TRUE(logs.errors().empty());
}

// A non-empty directory at the music path makes the rename fail. The download stays at ._down_,
// the failure is only logged, and the launcher step still runs.
TEST_F(UpdateStartTest, BlockedMusicPathFailsAtM3AndKeepsTheDownload) {
  fs::create_directories(Music() + "/inside");
  Serve("/l/version.txt", "1.0.0.0");
  auto job = MakeJob(window);
  RunJob(*job);
  EXPECT_TRUE(ErrorLogged("UpdateStart::DoUpdateMusic", "M3重命名失败: FileSrc=" + Music() +
                                                            "._down_, FileDst=" + Music() +
                                                            ", ErrorCode="));
  EXPECT_EQ(ReadFile(Music() + "._down_"), music);
  EXPECT_EQ(Count(kUpdateStartError), 0);
  EXPECT_NE(VersionReport(), nullptr);  // the launcher step still ran
}

// The rows are a 404, an empty text, 32 characters with upper-case letters, and texts of 31 and 33
// characters. Each is logged as M1 or M4, and none posts an error.
TEST_F(UpdateStartTest, MusicFailuresAreLoggedButNotPosted) {
  struct Case {
    const char* md5;  // null: the MD5 text answers 404
    std::string line;
  } cases[] = {
      {nullptr, "M1下载失败: Ip=127.0.0.1, Url=" + server.Url("/l/music.md5") +
                    ", DownSize=0, ErrorCode=404, ErrorMessage=http response code fail"},
      {"", "M4校验码无效: Url=" + server.Url("/l/music.md5") + ", Length=0"},
      {"0123456789ABCDEF0123456789abcdef",
       "M4校验码无效: Url=" + server.Url("/l/music.md5") + ", Length=32"},
      {"0123456789abcdef0123456789abcde",
       "M4校验码无效: Url=" + server.Url("/l/music.md5") + ", Length=31"},
      {"0123456789abcdef0123456789abcdef0",
       "M4校验码无效: Url=" + server.Url("/l/music.md5") + ", Length=33"},
  };
  // The served version equals the local one, so the launcher step ends at its version report and
  // the rows differ only in the music step.
  Serve("/l/version.txt", "1.0.0.0");
  for (const Case& c : cases) {
    ServeOrFail("/l/music.md5", c.md5);
    RunCase();
    EXPECT_TRUE(ErrorLogged("UpdateStart::DoUpdateMusic", c.line)) << c.line;
    EXPECT_EQ(Count(kUpdateStartError), 0);
  }
  // A bad MD5 text never lets the music be fetched.
  EXPECT_EQ(server.RequestCount("/l/music.mp3"), 0);
  EXPECT_FALSE(fs::exists(Music() + "._down_"));
}

TEST_F(UpdateStartTest, VersionTextsAreComparedOrRefused) {
  struct Case {
    const char* server;
    bool refused;
  } cases[] = {
      {"1.0.0.0", false},  {"0.9.9.9", false}, {"1.0", false}, {"1.0.0.1 ", true},
      {"1.0.0.1\n", true}, {"1.0.0.a", true},  {"", true},
  };
  WriteFile(Music(), music);
  for (const Case& c : cases) {
    Serve("/l/version.txt", c.server);
    RunCase();
    if (c.refused) {
      EXPECT_TRUE(ErrorLogged("UpdateStart::DoUpdateStart",
                              std::string("S2版本比较失败: LocalVersion=1.0.0.0, ServerVersion=") +
                                  c.server))
          << c.server;
      EXPECT_TRUE(Posted(kUpdateStartError, "启动器版本号比较失败")) << c.server;
    } else {
      ASSERT_NE(VersionReport(), nullptr) << c.server;
      EXPECT_EQ(VersionReport()->version.localVersion, "1.0.0.0");
      EXPECT_EQ(VersionReport()->version.serverVersion, c.server);
      EXPECT_FALSE(VersionReport()->version.updateFollows);
    }
  }
  EXPECT_EQ(server.RequestCount("/l/launcher.md5"), 0);
  ExpectLauncherUnchanged();
}

// A failure fetching the version text (S1) or the launcher MD5 (S3) posts exactly one error. So
// does an MD5 text whose length is not 32 (S7: empty, or 32 characters plus a newline). Each stops
// before the package.
TEST_F(UpdateStartTest, LauncherTextFailuresPostTheirErrors) {
  struct Case {
    const char* path;
    const char* body;  // null: 404
    std::string line;
    const char* posted;
  } cases[] = {
      {"/l/version.txt", nullptr,
       "S1下载失败: Ip=127.0.0.1, Url=" + server.Url("/l/version.txt") +
           ", DownSize=0, ErrorCode=404, ErrorMessage=http response code fail",
       "获取启动器版本号失败"},
      {"/l/launcher.md5", nullptr,
       "S3下载失败: Ip=127.0.0.1, Url=" + server.Url("/l/launcher.md5") +
           ", DownSize=0, ErrorCode=404, ErrorMessage=http response code fail",
       "获取启动器版本校验码失败"},
      {"/l/launcher.md5", "", "S7校验码无效: Url=" + server.Url("/l/launcher.md5") + ", Length=0",
       "获取启动器版本校验码失败"},
      {"/l/launcher.md5", "0123456789abcdef0123456789abcdef\n",
       "S7校验码无效: Url=" + server.Url("/l/launcher.md5") + ", Length=33",
       "获取启动器版本校验码失败"},
  };
  WriteFile(Music(), music);
  for (const Case& c : cases) {
    // ServeDefaults undoes the previous row's failure before this row sets its own.
    ServeDefaults();
    ServeOrFail(c.path, c.body);
    RunCase();
    EXPECT_TRUE(ErrorLogged("UpdateStart::DoUpdateStart", c.line)) << c.line;
    EXPECT_EQ(Count(kUpdateStartError), 1);
    EXPECT_TRUE(Posted(kUpdateStartError, c.posted)) << c.line;
  }
  EXPECT_EQ(server.RequestCount("/l/Playgate.pkg"), 0);
  ExpectLauncherUnchanged();
}

// The version is newer but the served MD5 equals the installed launcher's, so the version report
// says no update follows and the package is never fetched.
TEST_F(UpdateStartTest, NewerVersionWithTheSameMd5NeedsNoUpdate) {
  WriteFile(Music(), music);
  Serve("/l/launcher.md5", Md5Of(oldLauncher));
  auto job = MakeJob(window);
  RunJob(*job);
  ASSERT_NE(VersionReport(), nullptr);
  EXPECT_EQ(VersionReport()->version.serverVersion, "2.0.0.0");
  EXPECT_FALSE(VersionReport()->version.updateFollows);
  EXPECT_EQ(server.RequestCount("/l/Playgate.pkg"), 0);
  ExpectLauncherUnchanged();
}

// The old launcher keeps running from its file while the new one takes its name.
TEST_F(UpdateStartTest, SignedUpdateReplacesTheLauncherAndKeepsTheOldOneAsBackup) {
  // An earlier backup is present, to show that the swap overwrites it with the current launcher.
  WriteFile(Exe() + "._bak_", "an earlier launcher");
  ChildProcess running;
  // The child starts from the launcher file with "wait" and answers "ready", so it is running from
  // that file during the swap.
  ASSERT_TRUE(running.Start(Exe(), {"wait"}));
  ASSERT_EQ(running.ReadLine(), "ready");

  auto job = MakeJob(window);
  RunJob(*job);

  ASSERT_NE(VersionReport(), nullptr);
  EXPECT_EQ(VersionReport()->version.localVersion, "1.0.0.0");
  EXPECT_EQ(VersionReport()->version.serverVersion, "2.0.0.0");
  EXPECT_TRUE(VersionReport()->version.updateFollows);
  EXPECT_EQ(Kinds().back(), kUpdateStartSuccess);
  EXPECT_TRUE(Posted(kUpdateStartSuccess, "2.0.0.0"));
  EXPECT_TRUE(Posted(kUpdateStartStepText, "下载启动器"));
  EXPECT_TRUE(NormalLogged("启动器版本号: 1.0.0.0 - 2.0.0.0"));
  EXPECT_TRUE(logs.errors().empty());

  EXPECT_EQ(ReadFile(Exe()), newLauncher);
  EXPECT_EQ(ReadFile(Exe() + "._bak_"), oldLauncher);
  EXPECT_FALSE(fs::exists(Exe() + "._down_"));
  // The new launcher takes over the old one's mode.
  EXPECT_EQ(fs::status(Exe()).permissions(), fs::status(Exe() + "._bak_").permissions());
  std::string output;
  EXPECT_EQ(testing_support::RunProgram(Exe(), {}, &output), 0);
  EXPECT_EQ(output, "ok\n");

  EXPECT_EQ(ReadFile("/proc/" + std::to_string(running.pid()) + "/exe"), oldLauncher);
  running.CloseInput();
  // Once its input closes, the child still answers "alive" and exits with 0, so replacing its file
  // did not disturb it.
  EXPECT_EQ(running.ReadLine(), "alive");
  EXPECT_EQ(running.Wait(), 0);

  // Every request is dated, so no cache answers for the server.
  const auto requests = server.Requests();
  // No music is on disk here, so the six requests are the music MD5, music, version, launcher MD5,
  // package and signature.
  EXPECT_EQ(requests.size(), 6u);
  for (const auto& r : requests) EXPECT_EQ(r.query, "_tm=" + std::to_string(kNow)) << r.path;
}

// An empty key or one missing a character is refused before the package is fetched. A missing
// signature (S8), non-base64 text, one changed character, or a good signature checked against
// another key all fail after the download.
TEST_F(UpdateStartTest, UnsignedOrBadlySignedPackagesAreNeverInstalled) {
  const std::string goodSignature = Signer().Sign(newLauncher);
  std::string flipped = goodSignature;
  // A becomes B and anything else becomes A, so the text stays base64 but no longer matches.
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  struct Case {
    std::string key;
    const char* signature;  // null: 404
    std::string line;
    int packageRequests;
  } cases[] = {
      {"", goodSignature.c_str(),
       "S9签名校验失败: File=" + Exe() + "._down_, Reason=publisher key missing", 0},
      {Signer().PublicKeyHex().substr(1), goodSignature.c_str(),
       "S9签名校验失败: File=" + Exe() + "._down_, Reason=publisher key malformed", 0},
      {Signer().PublicKeyHex(), nullptr,
       "S8下载失败: Ip=127.0.0.1, Url=" + server.Url("/l/Playgate.pkg.sig") +
           ", DownSize=0, ErrorCode=404, ErrorMessage=http response code fail",
       1},
      {Signer().PublicKeyHex(), "not base64",
       "S9签名校验失败: File=" + Exe() + "._down_, Reason=signature text malformed", 1},
      {Signer().PublicKeyHex(), flipped.c_str(),
       "S9签名校验失败: File=" + Exe() + "._down_, Reason=signature does not verify", 1},
      {TestSigner().PublicKeyHex(), goodSignature.c_str(),
       "S9签名校验失败: File=" + Exe() + "._down_, Reason=signature does not verify", 1},
  };
  WriteFile(Music(), music);
  // RequestCount is never reset between rows, so the expected total grows by each row's package
  // requests.
  int expectedPackageRequests = 0;
  for (const Case& c : cases) {
    ServeOrFail("/l/Playgate.pkg.sig", c.signature);
    RunCase(c.key.c_str());
    EXPECT_TRUE(ErrorLogged("UpdateStart::DoUpdateStart", c.line)) << c.line;
    EXPECT_TRUE(Posted(kUpdateStartError, "下载启动器失败")) << c.line;
    EXPECT_EQ(Kinds().back(), kUpdateStartError);
    // A key that cannot check anything stops the update before it is announced.
    EXPECT_EQ(VersionReport() != nullptr, c.packageRequests != 0) << c.line;
    expectedPackageRequests += c.packageRequests;
    EXPECT_EQ(server.RequestCount("/l/Playgate.pkg"), expectedPackageRequests) << c.line;
    ExpectLauncherUnchanged();
  }
}

// The signature covers the bytes only and the version text is the server's: an older signed
// launcher served as the newest, or any package whose own version block is not the published
// version, is refused like a bad signature.
TEST_F(UpdateStartTest, SignedPackagesThatAreNotThePublishedNewerLauncherAreRefused) {
  const std::string olderSigned = ReadFile(MORVANE_OLD_LAUNCHER_STUB) + "old signed launcher";
  const std::string unversioned = "#!/bin/sh\necho a launcher without a version block\n";
  struct Case {
    const char* published;
    std::string package;
    const char* packageVersion;
  } cases[] = {
      {"2.0.0.0", olderSigned, "1.0.0.0"},
      {"2.0.0.0", unversioned, ""},
      {"1.5", newLauncher, "2.0.0.0"},
  };
  WriteFile(Music(), music);
  for (const Case& c : cases) {
    Serve("/l/version.txt", c.published);
    Serve("/l/launcher.md5", Md5Of(c.package));
    Serve("/l/Playgate.pkg", c.package);
    Serve("/l/Playgate.pkg.sig", Signer().Sign(c.package));
    // Exactly one more usage report must follow: the update-failed event with the log line, in
    // UTF-8, as params.
    const int reportsBefore = reportServer.RequestCount("/log.htm");
    RunCase();
    const std::string line = "S11版本校验失败: File=" + Exe() +
                             "._down_, PackageVersion=" + c.packageVersion +
                             ", ServerVersion=" + c.published + ", LocalVersion=1.0.0.0";
    EXPECT_TRUE(ErrorLogged("UpdateStart::DoUpdateStart", line)) << line;
    EXPECT_TRUE(Posted(kUpdateStartError, "下载启动器失败")) << line;
    EXPECT_EQ(Kinds().back(), kUpdateStartError);
    EXPECT_EQ(Count(kUpdateStartSuccess), 0);
    ExpectLauncherUnchanged();
    EXPECT_FALSE(fs::exists(Exe() + "._bak_"));
    ASSERT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(120000));
    ASSERT_EQ(reportServer.RequestCount("/log.htm"), reportsBefore + 1);
    const std::string form = reportServer.Requests().back().body;
    EXPECT_EQ(FormValue(form, "ctype"), std::to_string(kEventUpdateFailed));
    EXPECT_EQ(FormValue(form, "params"), AnsiToUtf8(line.c_str()));
  }
}

// "tampered" adds 8 bytes, hence a DownSize of the launcher size plus 8. The MD5 check fails with
// ErrorCode -1 before the signature is requested.
TEST_F(UpdateStartTest, PackageFailingItsMd5FailsAtS4AndIsRemoved) {
  WriteFile(Music(), music);
  Serve("/l/Playgate.pkg", newLauncher + "tampered");
  auto job = MakeJob(window);
  RunJob(*job);
  EXPECT_TRUE(ErrorLogged("UpdateStart::DoUpdateStart",
                          "S4下载失败: Ip=127.0.0.1, Url=" + server.Url("/l/Playgate.pkg") +
                              ", DownSize=" + std::to_string(newLauncher.size() + 8) +
                              ", ErrorCode=-1, ErrorMessage=file check md5 fail"));
  EXPECT_TRUE(Posted(kUpdateStartError, "下载启动器失败"));
  EXPECT_EQ(server.RequestCount("/l/Playgate.pkg.sig"), 0);
  ExpectLauncherUnchanged();
}

// A non-empty directory at the backup name blocks the backup (S10). The swap stops there, the
// directory is left untouched, and no success is posted.
TEST_F(UpdateStartTest, BackupThatCannotBeMadeStopsTheSwapWithNothingChanged) {
  WriteFile(Music(), music);
  fs::create_directories(Exe() + "._bak_/inside");
  auto job = MakeJob(window);
  RunJob(*job);
  EXPECT_TRUE(
      ErrorLogged("UpdateStart::DoUpdateStart",
                  "S10备份失败: FileSrc=" + Exe() + ", FileDst=" + Exe() + "._bak_, ErrorCode="));
  EXPECT_TRUE(Posted(kUpdateStartError, "下载启动器保存失败"));
  EXPECT_FALSE(Posted(kUpdateStartSuccess, "2.0.0.0"));
  ExpectLauncherUnchanged();
  EXPECT_TRUE(fs::is_directory(Exe() + "._bak_/inside"));
}

// The new launcher cannot take the path: the launcher stays as it was, read-only or not, and
// the failure reaches the report address as event 49. The read-only round finds the first
// round's backup, a second name of the launcher itself.
TEST_F(UpdateStartTest, FailedRenameLeavesTheLauncherAsItWasAndIsReported) {
  WriteFile(Music(), music);
  const std::string package = Exe() + "._down_";
  // The hook refuses only the rename of the downloaded package, which the job reports as EACCES,
  // 13.
  ScopedFileFault refused([package](FileFault fault, const std::string& path) {
    return fault == FileFault::Rename && path == package;
  });
  const std::string line = "S5重命名失败: FileSrc=" + package + ", FileDst=" + Exe() +
                           ", ErrorCode=13, ErrorMessage=" + platform::ErrorText(EACCES);
  // Round 0750 is followed by round 0550, and in both the launcher must keep exactly the mode it
  // had.
  for (const fs::perms mode : {static_cast<fs::perms>(0750), static_cast<fs::perms>(0550)}) {
    fs::permissions(Exe(), mode);
    const int before = reportServer.RequestCount("/log.htm");
    RunCase();
    EXPECT_TRUE(ErrorLogged("UpdateStart::DoUpdateStart", line));
    EXPECT_TRUE(Posted(kUpdateStartError, "下载启动器保存失败"));
    EXPECT_EQ(Count(kUpdateStartSuccess), 0);
    ExpectLauncherUnchanged();
    EXPECT_EQ(fs::status(Exe()).permissions(), mode);

    ASSERT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(120000));
    ASSERT_EQ(reportServer.RequestCount("/log.htm"), before + 1);
    const std::string form = reportServer.Requests().back().body;
    EXPECT_EQ(FormValue(form, "ctype"), std::to_string(kEventUpdateFailed));
    EXPECT_EQ(FormValue(form, "params"), AnsiToUtf8(line.c_str()));
  }
}

TEST_F(UpdateStartTest, ReadOnlyLauncherIsReplacedToo) {
  WriteFile(Music(), music);
  fs::permissions(Exe(), static_cast<fs::perms>(0550));
  RunCase();
  EXPECT_TRUE(Posted(kUpdateStartSuccess, "2.0.0.0"));
  EXPECT_TRUE(logs.errors().empty());
  EXPECT_EQ(ReadFile(Exe()), newLauncher);
  EXPECT_EQ(ReadFile(Exe() + "._bak_"), oldLauncher);
  // The attribute is cleared, the execute bits stay.
  EXPECT_EQ(fs::status(Exe()).permissions(), static_cast<fs::perms>(0750));
  std::string output;
  EXPECT_EQ(testing_support::RunProgram(Exe(), {}, &output), 0);
}

// With links to the backup name refused, the backup must be a separate copy. The inode check tells
// a copy from a link, which would share the old launcher's inode.
TEST_F(UpdateStartTest, BackupIsACopyWhereNoLinkCanBeMade) {
  WriteFile(Music(), music);
  const std::string backup = Exe() + "._bak_";
  ScopedFileFault noLinks([backup](FileFault fault, const std::string& path) {
    return fault == FileFault::Link && path == backup;
  });
  const ino_t oldInode = Inode(Exe());
  RunCase();
  EXPECT_TRUE(Posted(kUpdateStartSuccess, "2.0.0.0"));
  EXPECT_TRUE(logs.errors().empty());
  EXPECT_EQ(ReadFile(Exe()), newLauncher);
  EXPECT_EQ(ReadFile(backup), oldLauncher);
  EXPECT_NE(Inode(backup), oldInode);
  EXPECT_EQ(fs::status(backup).permissions(), static_cast<fs::perms>(0750));
}

// The package route hangs, so Stop ends the download after the fourth request. This is logged as
// S4 and posted as an error, followed by a final cancelled report.
TEST_F(UpdateStartTest, StopDuringTheDownloadCancelsItAndKeepsTheLauncher) {
  WriteFile(Music(), music);
  server.SetHanging("/l/Playgate.pkg");
  auto job = MakeJob(window);
  std::thread worker([&] { job->Run(); });
  ASSERT_TRUE(server.WaitForRequests(4, 120000));  // music MD5, version, MD5, package
  job->Stop();
  worker.join();
  Drain();
  EXPECT_TRUE(ErrorLogged("UpdateStart::DoUpdateStart",
                          "S4下载失败: Ip=127.0.0.1, Url=" + server.Url("/l/Playgate.pkg")));
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[reports.size() - 2].kind, kUpdateStartError);
  EXPECT_EQ(reports[reports.size() - 2].text, "下载启动器失败");
  EXPECT_EQ(reports.back().kind, kUpdateStartCancelled);
  EXPECT_TRUE(NormalLogged("取消启动器更新"));
  ExpectLauncherUnchanged();
}

// The music is in place, then the job waits paused between its two steps until stopped.
TEST_F(UpdateStartTest, StopBetweenTheStepsSkipsTheLauncher) {
  // The slow route keeps the music download going long enough for Pause to arrive while it runs.
  server.SetSlow("/l/music.mp3", music.size() * 2);
  auto job = MakeJob(window);
  std::thread worker([&] { job->Run(); });
  // The two requests are the music MD5 and the music itself.
  ASSERT_TRUE(server.WaitForRequests(2, 120000));
  job->Pause();
  ASSERT_TRUE(testing_support::Eventually([&] { return fs::exists(Music()); }));
  job->Stop();
  worker.join();
  Drain();
  // No version report and no version request show that the launcher step never started.
  EXPECT_EQ(Kinds(), (std::vector<UpdateStartReport>{kUpdateStartStepText, kUpdateStartStepText,
                                                     kUpdateStartCancelled}));
  EXPECT_EQ(server.RequestCount("/l/version.txt"), 0);
  ExpectLauncherUnchanged();
}

// A stop that reaches the job after its last check point but before the request begins has
// its cancel cleared by the request's reset: only the stop flag is left when the download runs.
TEST_F(UpdateStartTest, StopWhoseCancelWasLostStillEndsTheDownload) {
  WriteFile(Music(), music);
  server.SetSlow("/l/Playgate.pkg", newLauncher.size() / 4);
  auto job = MakeJob(window);
  std::thread worker([&] { job->Run(); });
  ASSERT_TRUE(server.WaitForRequests(4, 120000));
  // Calling BaseThread::Stop directly bypasses UpdateStart::Stop, so ending the download rests on
  // the base stop alone.
  job->BaseThread::Stop();
  worker.join();
  Drain();
  EXPECT_EQ(Count(kUpdateStartSuccess), 0);
  EXPECT_TRUE(ErrorLogged("UpdateStart::DoUpdateStart",
                          "S4下载失败: Ip=127.0.0.1, Url=" + server.Url("/l/Playgate.pkg")));
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[reports.size() - 2].kind, kUpdateStartError);
  EXPECT_EQ(reports.back().kind, kUpdateStartCancelled);
  ExpectLauncherUnchanged();
}

// Tells when it first finds itself paused at a check point.
class PauseSeenStart : public UpdateStart {
 public:
  using UpdateStart::UpdateStart;
  // The flag records only a pause that is not yet a stop, then defers to the base check, where the
  // job waits.
  bool CheckPause() override {
    if (IsPaused() && !IsStopped()) pauseSeen = true;
    return UpdateStart::CheckPause();
  }
  std::atomic<bool> pauseSeen{false};
};

// A stop that arrives after the download and the check but before the swap.
TEST_F(UpdateStartTest, StopSeenBeforeTheSwapDiscardsThePackageWithoutAFailure) {
  WriteFile(Music(), music);
  server.SetSlow("/l/Playgate.pkg", newLauncher.size() * 2);
  auto job = MakeJob<PauseSeenStart>(window);
  std::thread worker([&] { job->Run(); });
  ASSERT_TRUE(server.WaitForRequests(4, 120000));
  job->Pause();  // the download goes on; the check before the swap waits
  EXPECT_TRUE(server.WaitForRequests(5, 120000));  // the signature
  // Stop and Resume are sent only once the job is parked at a check after the download, so the
  // check wakes up to find the stop.
  EXPECT_TRUE(testing_support::Eventually([&] { return job->pauseSeen.load(); }));
  job->Stop();
  job->Resume();
  worker.join();
  Drain();
  EXPECT_TRUE(logs.errors().empty());
  EXPECT_EQ(Kinds().back(), kUpdateStartCancelled);
  EXPECT_EQ(Count(kUpdateStartError), 0);
  ExpectLauncherUnchanged();
  // The stop comes before the backup, so neither a ._bak_ file nor an error is left behind.
  EXPECT_FALSE(fs::exists(Exe() + "._bak_"));
}

// The leak check of the test build sees anything made and never freed.
TEST_F(UpdateStartTest, WithoutAnOwnerWindowNothingIsPosted) {
  // With no owner, the default update still runs to its end and replaces the launcher.
  auto job = MakeJob(nullptr);
  RunJob(*job);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(ReadFile(Exe()), newLauncher);

  // A window closed meanwhile: the window layer frees what it can no longer deliver.
  HWND closed = platform::window::CreateHeadlessWindow(RecordReport, &reports);
  DestroyWindow(closed);
  // The old launcher is written back so that the second job has an update to make and reports to
  // post.
  WriteFile(Exe(), oldLauncher);
  auto late = MakeJob(closed);
  RunJob(*late);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
