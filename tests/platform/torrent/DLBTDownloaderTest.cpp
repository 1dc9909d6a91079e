// The BitTorrent module as the launcher uses it: loaded by path, a loopback-only kernel,
// real peers (a libtorrent seeder, aria2c), the local HTTP server as web seed.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/torrent/DLBTLibrary.h"
#include "platform/torrent/DLBTTestAccess.h"
#include "tests/support/Eventually.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TorrentModule.h"
#include "tests/support/TorrentSeeder.h"
#include "tests/support/TorrentTracker.h"

// Handed to posix_spawnp, so aria2c runs with the test's own environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using testing_support::LocalHttpServer;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::TorrentSeeder;
using testing_support::TorrentTracker;
using testing_support::WriteFile;

// This bound serves every wait, and it is also passed to Downloader_WaitForChange as 30000 ms.
constexpr auto kBound = 30s;

// Each char is widened to one char16_t, so only ASCII paths come through unchanged; the temporary
// paths and roots used here are expected to be ASCII.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Deterministic filler: byte i is (i*131 + seed*7 + i/97) & 0xff. For seed 2, i = 97 gives (12707
// + 14 + 1) & 0xff = 178. The three seeds give three different files.
std::string Bytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 97) & 0xff);
  return bytes;
}

// Every file a multiple of the piece size, so a file's pieces are its own.
const std::map<std::string, std::string>& Payload() {
  // This map is built once on the first call, so every test compares against the same bytes. The
  // files are 64, 32 and 16 KiB, 112 KiB in all, which is the total the checks below expect.
  static const std::map<std::string, std::string> files = {
      {"data/f1.pak", Bytes(64 * 1024, 1)},
      {"data/f2.pak", Bytes(32 * 1024, 2)},
      {"readme.txt", Bytes(16 * 1024, 3)},
  };
  return files;
}

using Dlbt = testing_support::TorrentModule;

// One module serves the whole process, so the suites share its library and its kernel.
Dlbt& Module() { return testing_support::LoadedTorrentModule(); }

class DLBTDownloaderTest : public ::testing::Test {
 protected:
  // The kernel starts once per suite, loopback-only. If it fails, the ASSERT ends the setup before
  // the DHT and connection settings are passed on as given.
  static void SetUpTestSuite() {
    Dlbt& m = Module();
    ASSERT_TRUE(testing_support::StartLoopbackKernel(m));
    m.lib.DHT_Start(0);
    m.lib.SetMaxHalfOpenConnection(30);
    m.lib.SetEncryptSetting(2, 3);
  }
  // The shutdown comes only after the suite's last test has released its downloaders.
  static void TearDownTestSuite() { Module().lib.Shutdown(); }

  // Each test gets its own tracker, HTTP server and folder, and a freshly made torrent that
  // announces to this test's tracker.
  void SetUp() override {
    ASSERT_TRUE(tracker_.Start());
    ASSERT_TRUE(server_.Start());
    publisher_ = dir_.file("publisher");
    torrent_ = dir_.file("Res.torrent");
    Publish(Payload());
  }

  // Releases, without flushing, whatever a test left open, for example after a failed assertion,
  // so no downloader outlives its test.
  void TearDown() override {
    for (void* h : handles_) lib().Downloader_Release(h, 0);
  }

  platform::DLBTLibrary& lib() { return Module().lib; }

  // The publisher's folder "Res" with the files, served below "/game/Res/", and its torrent.
  void Publish(const std::map<std::string, std::string>& files) {
    for (const auto& [path, bytes] : files) {
      std::string file = publisher_ + "/Res/" + path;
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      WriteFile(file, bytes);
      server_.ServeFile("/game/Res/" + path, file);
    }
    ASSERT_TRUE(
        testing_support::MakeTorrent(publisher_ + "/Res", tracker_.AnnounceUrl(), torrent_));
  }

  // The updater's way: files below <parent>/<root>, checked, then held.
  void* Initialize(const std::string& parent, const std::string& root, int runAtOnce = 0) {
    // Only handles that the library returned are recorded, so a refused initialization leaves
    // nothing for TearDown to release.
    void* h = lib().Downloader_Initialize(U16(torrent_).c_str(), U16(parent).c_str(), u"", 1, 1,
                                          runAtOnce, nullptr, U16(root).c_str(), 0, 0);
    if (h) handles_.push_back(h);
    return h;
  }

  void Release(void* h, int flush) {
    // If the release fails, the ASSERT returns before the erase, and TearDown tries the handle
    // again.
    ASSERT_EQ(0, lib().Downloader_Release(h, flush));
    std::erase(handles_, h);
  }

  DLBT_DOWNLOADER_INFO Info(void* h) {
    DLBT_DOWNLOADER_INFO info{};
    // On failure the record stays zeroed and the test is marked failed, so a polling caller sees
    // all fields at 0.
    EXPECT_EQ(0, lib().GetDownloaderInfo(h, &info));
    return info;
  }

  // The condition is checked before each 50 ms sleep, so one that already holds returns at once.
  // The answer is false only once the bound has passed.
  bool WaitFor(void* h, const std::function<bool(const DLBT_DOWNLOADER_INFO&)>& done,
               std::chrono::milliseconds bound = kBound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done(Info(h))) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  bool WaitForState(void* h, std::initializer_list<int> states,
                    std::chrono::milliseconds bound = kBound) {
    return WaitFor(
        h,
        [&](const DLBT_DOWNLOADER_INFO& info) {
          for (int s : states)
            if (info.state == s) return true;
          return false;
        },
        bound);
  }
  bool WaitUntilReady(void* h) {
    return WaitFor(h, [](const DLBT_DOWNLOADER_INFO& info) { return info.state > 1; });
  }
  bool WaitUntilFinished(void* h) { return WaitForState(h, {5, 6}); }

  // room is the buffer length offered in char16_t units and must stay within the 512 the buffer
  // holds. Each returned unit is narrowed to one char, and a name longer than room gives
  // "<failed>".
  std::string FileName(void* h, int index, int room = 259) {
    char16_t buffer[512] = {};
    int length = room;
    if (lib().Downloader_GetFilePathName(h, index, buffer, &length, 0) != 0) return "<failed>";
    return std::string(buffer, buffer + length);
  }

  // Leaves only the named entry selected.
  void SelectOnly(void* h, const std::string& name) {
    // The file count is asked again each round. The zero priorities only take effect through the
    // single ApplyPrioritize call that follows.
    for (int i = 0; i < lib().Downloader_GetFileCount(h); ++i) {
      if (FileName(h, i) != name) {
        ASSERT_EQ(0, lib().Downloader_SetFilePrioritize(h, i, 0, 0));
      }
    }
    ASSERT_EQ(0, lib().Downloader_ApplyPrioritize(h));
  }

  void SeedWithLibtorrent() {
    // The test waits until the tracker has the seeder's port, so the downloader's first announce
    // already lists a peer.
    ASSERT_TRUE(seeder_.Seed(torrent_, publisher_));
    ASSERT_TRUE(tracker_.WaitForPeer(seeder_.port(), kBound));
  }

  // This is the two-call pattern: a null buffer asks only for the size, terminator included. The
  // second call fills the text, and resize drops the terminator, so a size of 6 leaves 5
  // characters. A size of 0 or less gives "<failed>".
  std::string Error(void* h) {
    int size = 0;
    if (lib().Downloader_GetLastError(h, nullptr, &size) != 0 || size <= 0) return "<failed>";
    std::string text(static_cast<size_t>(size), '\0');
    if (lib().Downloader_GetLastError(h, text.data(), &size) != 0) return "<failed>";
    text.resize(static_cast<size_t>(size) - 1);
    return text;
  }

  // Members are destroyed in reverse order, so the temporary folder goes last, after the seeder,
  // server and tracker.
  TempDir dir_;
  TorrentTracker tracker_;
  LocalHttpServer server_;
  TorrentSeeder seeder_;
  std::string publisher_;
  std::string torrent_;
  // Holds every handle Initialize returned that Release has not yet let go.
  std::vector<void*> handles_;
};

// This test loads a library object of its own. Resolve also finds the test-only exports and
// answers nullptr for a name the module lacks.
TEST(DLBTLibraryTest, ResolvesEveryOperationByName) {
  platform::DLBTLibrary lib;
  std::string error;
  ASSERT_TRUE(lib.Load(DLBT_MODULE_PATH, &error)) << error;
  EXPECT_NE(nullptr, lib.Downloader_ResumeInError);
  EXPECT_NE(nullptr, lib.Downloader_WaitForChange);
  EXPECT_NE(nullptr, lib.Resolve("DLBTTest_ForceError"));
  EXPECT_EQ(nullptr, lib.Resolve("DLBT_NoSuchOperation"));
}

// A load that fails leaves the object unloaded. The error names either the path that could not be
// opened or the first operation the loaded object lacks.
TEST(DLBTLibraryTest, MissingFileOrOperationIsAClearFailure) {
  TempDir dir;
  platform::DLBTLibrary lib;
  std::string error;
  EXPECT_FALSE(lib.Load(dir.file("DLBT.dll"), &error));
  EXPECT_NE(std::string::npos, error.find(dir.file("DLBT.dll"))) << error;

  // A loadable object of another kind: the first operation it lacks is named.
  std::string other = dir.file("other.dll");
  std::filesystem::copy_file(TEST_OTHER_MODULE_PATH, other);
  EXPECT_FALSE(lib.Load(other, &error));
  EXPECT_NE(std::string::npos, error.find("missing operation DLBT_AddAppToWindowsXPFirewall"))
      << error;
  EXPECT_FALSE(lib.loaded());
}

TEST_F(DLBTDownloaderTest, NamesAreTheTorrentsPathsWithBackslashes) {
  // The root "TtsResFile" replaces nothing in the names. They keep the torrent's own "Res" folder
  // first, with '/' turned into '\'.
  void* h = Initialize(dir_.file("game"), "TtsResFile");
  ASSERT_NE(nullptr, h);
  std::vector<std::string> names;
  for (int i = 0; i < lib().Downloader_GetFileCount(h); ++i) {
    EXPECT_EQ(0, lib().Downloader_IsPadFile(h, i));
    names.push_back(FileName(h, i));
  }
  // The names are sorted because the test does not fix the order of the entries.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"Res\\data\\f1.pak", "Res\\data\\f2.pak", "Res\\readme.txt"}),
            names);
  // A pointer that Initialize never returned gives -1. Index 3 equals the file count, so it is out
  // of range.
  EXPECT_EQ(-1, lib().Downloader_GetFileCount(reinterpret_cast<void*>(0x10)));
  EXPECT_EQ("<failed>", FileName(h, 3));
}

TEST_F(DLBTDownloaderTest, ExistingDataIsCheckedThenHeldUntilResume) {
  std::string target = dir_.file("game/TtsResFile");
  std::filesystem::create_directories(target + "/data");
  // Only f1.pak exists before initialization, so the check can count exactly its 64 KiB as done.
  WriteFile(target + "/data/f1.pak", Payload().at("data/f1.pak"));
  SeedWithLibtorrent();

  void* h = Initialize(dir_.file("game"), "TtsResFile");
  ASSERT_NE(nullptr, h);
  ASSERT_TRUE(WaitUntilReady(h));
  std::this_thread::sleep_for(1500ms);  // past an auto-manage pass and the seeder's reach
  DLBT_DOWNLOADER_INFO info = Info(h);
  EXPECT_EQ(DLBT_STATE_HELD, info.state);
  EXPECT_EQ(64 * 1024, info.done);
  // 64 + 32 + 16 KiB are all selected, and nothing was fetched while the downloader was held.
  EXPECT_EQ(112 * 1024, info.totalSelected);
  EXPECT_EQ(0, info.downloaded);

  ASSERT_EQ(0, lib().Downloader_Resume(h));
  ASSERT_TRUE(WaitUntilFinished(h));
  // Only the missing 112 - 64 = 48 KiB has to come over the network, which is what the all-time
  // count waits for.
  EXPECT_EQ(112 * 1024, Info(h).done);
  // The all-time count follows once a second.
  EXPECT_TRUE(WaitFor(h, [](const DLBT_DOWNLOADER_INFO& i) { return i.downloaded >= 48 * 1024; }));
}

TEST_F(DLBTDownloaderTest, OnlyTheSelectedSubsetArrivesAndReleaseLeavesIt) {
  SeedWithLibtorrent();
  void* h = Initialize(dir_.file("game"), "TtsResFile");
  ASSERT_NE(nullptr, h);
  ASSERT_TRUE(WaitUntilReady(h));
  // All other entries drop to priority 0, so totalSelected shrinks to f1.pak's 64 KiB.
  SelectOnly(h, "Res\\data\\f1.pak");
  EXPECT_EQ(64 * 1024, Info(h).totalSelected);  // the next record already shows the choice

  ASSERT_EQ(0, lib().Downloader_Resume(h));
  ASSERT_TRUE(WaitForState(h, {DLBT_STATE_FINISHED}));
  // The live count is taken just before the release, so the drop of one shows that this downloader
  // was removed.
  int live = Module().LiveDownloaders();
  Release(h, 1);
  EXPECT_EQ(live - 1, Module().LiveDownloaders());

  std::string target = dir_.file("game/TtsResFile");
  EXPECT_TRUE(Payload().at("data/f1.pak") == ReadFile(target + "/data/f1.pak"));
  EXPECT_FALSE(std::filesystem::exists(target + "/data/f2.pak"));
  EXPECT_FALSE(std::filesystem::exists(target + "/readme.txt"));
  // The files sit straight below the root, with no "Res" folder, and the unselected files were
  // never created.
  EXPECT_FALSE(std::filesystem::exists(target + "/Res"));
  DLBT_DOWNLOADER_INFO info{};
  EXPECT_NE(0, lib().GetDownloaderInfo(h, &info));  // the handle is gone
}

TEST_F(DLBTDownloaderTest, PauseHoldsPastAutoManageAndResumeReconnectsAtOnce) {
  SeedWithLibtorrent();
  // The seeder's cap is 16 KiB/s, so the 112 KiB take about seven seconds and the pause falls in
  // the middle of the download.
  seeder_.SetUploadLimit(16 * 1024);
  void* h = Initialize(dir_.file("game"), "TtsResFile");
  ASSERT_NE(nullptr, h);
  ASSERT_TRUE(WaitUntilReady(h));
  ASSERT_EQ(0, lib().Downloader_Resume(h));
  ASSERT_TRUE(WaitFor(h, [](const DLBT_DOWNLOADER_INFO& i) { return i.downloaded > 0; }));

  ASSERT_EQ(0, lib().Downloader_Pause(h));
  std::this_thread::sleep_for(500ms);  // blocks already on the way may still land
  // The baseline is read only after the settling sleep, so a late block cannot count as progress
  // during the hold.
  std::int64_t held = Info(h).downloaded;
  std::this_thread::sleep_for(2500ms);  // more than two auto-manage passes
  DLBT_DOWNLOADER_INFO info = Info(h);
  EXPECT_EQ(DLBT_STATE_HELD, info.state);
  EXPECT_EQ(held, info.downloaded);

  seeder_.SetUploadLimit(0);
  ASSERT_EQ(0, lib().Downloader_Resume(h));
  ASSERT_TRUE(WaitUntilFinished(h));
  EXPECT_EQ(112 * 1024, Info(h).done);
}

// The updater sleeps on this between its looks: the end of the download must wake it, never
// the bound (30 s here, far beyond this download).
TEST_F(DLBTDownloaderTest, WaitForChangeWakesOnTheCheckAndTheEndOfTheDownload) {
  void* h = Initialize(dir_.file("game"), "TtsResFile");
  ASSERT_NE(nullptr, h);
  // The local web seed is the only source here, so nothing depends on peer discovery.
  ASSERT_EQ(0, lib().Downloader_AddHttpDownload(h, server_.Url("/game").c_str()));
  const int bound = static_cast<int>(std::chrono::milliseconds(kBound).count());
  // Each wake must answer 1, and more than 20 wakes fails the test. That way the loop moves on
  // changes alone, never by running out the 30000 ms bound.
  for (int changes = 0; Info(h).state <= DLBT_STATE_CHECKING; ++changes) {
    ASSERT_LT(changes, 20);
    ASSERT_EQ(1, lib().Downloader_WaitForChange(h, bound));
  }
  ASSERT_EQ(0, lib().Downloader_Resume(h));
  for (int changes = 0; Info(h).state != DLBT_STATE_FINISHED && Info(h).state != DLBT_STATE_SEEDING;
       ++changes) {
    ASSERT_LT(changes, 20);
    ASSERT_EQ(1, lib().Downloader_WaitForChange(h, bound));
  }
  // Neither a null pointer nor the address of an int that is no handle is accepted; both give a
  // negative answer.
  EXPECT_LT(lib().Downloader_WaitForChange(nullptr, 0), 0);
  int unknown = 0;
  EXPECT_LT(lib().Downloader_WaitForChange(&unknown, 0), 0);
}

TEST_F(DLBTDownloaderTest, WebSeedAloneCompletesTheDownload) {
  void* h = Initialize(dir_.file("game"), "TtsResFile");
  ASSERT_NE(nullptr, h);
  // With no seeder, every byte must come from HTTP, using at most 4 sessions to the server.
  ASSERT_EQ(0, lib().Downloader_SetMaxSessionPerHttp(h, 4));
  ASSERT_EQ(0, lib().Downloader_AddHttpDownload(h, server_.Url("/game").c_str()));
  ASSERT_TRUE(WaitUntilReady(h));
  ASSERT_EQ(0, lib().Downloader_Resume(h));
  ASSERT_TRUE(WaitUntilFinished(h));

  DLBT_DOWNLOADER_INFO info = Info(h);
  EXPECT_GT(info.webSeedBytes, 0);
  EXPECT_LE(info.webSeedBytes, info.downloaded);
  Release(h, 1);
  for (const auto& [path, bytes] : Payload()) {
    EXPECT_TRUE(bytes == ReadFile(dir_.file("game/TtsResFile/" + path))) << path;
  }
  bool ranged = false;
  // f1.pak spans several pieces, so at least one request for it must ask for a byte range.
  for (const auto& request : server_.Requests()) {
    if (request.path == "/game/Res/data/f1.pak" && request.hasHeader("Range")) ranged = true;
  }
  EXPECT_TRUE(ranged);
}

TEST_F(DLBTDownloaderTest, Aria2cAsTheOnlySeeder) {
  // On any exit from the test, even an early ASSERT, the child is killed and waited for unless the
  // loop has already reaped it.
  struct Aria2c {
    pid_t pid = 0;
    ~Aria2c() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } aria2c;
  // aria2c must be told its port: one found free may be taken before it binds, and then it
  // ends at once. It starts again on another.
  bool announced = false;
  for (int attempt = 0; attempt < 5 && !announced; ++attempt) {
    // The port is only free at the moment it is looked up, which is why up to five ports are
    // tried.
    const int port = testing_support::FreeLoopbackPort();
    ASSERT_GT(port, 0);
    std::vector<std::string> args = {"aria2c",
                                     "--dir=" + publisher_,
                                     "--enable-dht=false",
                                     "--bt-enable-lpd=false",
                                     "--enable-peer-exchange=false",
                                     "--seed-ratio=0.0",
                                     "--check-integrity=true",
                                     "--listen-port=" + std::to_string(port),
                                     "--interface=127.0.0.1",
                                     "--quiet=true",
                                     "--file-allocation=none",
                                     "--allow-overwrite=true",
                                     "--bt-hash-check-seed=true",
                                     torrent_};
    std::vector<char*> argv;
    // argv points into args, which outlives the spawn call, and it ends with the null entry that
    // posix_spawnp requires.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(0, posix_spawnp(&aria2c.pid, "aria2c", nullptr, nullptr, argv.data(), environ));
    bool ended = false;
    // The wait ends either on the tracker seeing aria2c's port or on aria2c having exited. The
    // WNOHANG check makes an early exit end the wait at once instead of at the bound.
    ASSERT_TRUE(testing_support::Eventually(
        [&] {
          if (tracker_.WaitForPeer(port, 0ms)) return true;
          ended = waitpid(aria2c.pid, nullptr, WNOHANG) == aria2c.pid;
          return ended;
        },
        kBound));
    // A child that was already reaped gets pid 0, so the destructor never signals or waits for
    // that process id again.
    if (ended) aria2c.pid = 0;
    announced = !ended;
  }
  ASSERT_TRUE(announced);

  void* h = Initialize(dir_.file("game"), "TtsResFile");
  ASSERT_NE(nullptr, h);
  ASSERT_TRUE(WaitUntilReady(h));
  ASSERT_EQ(0, lib().Downloader_Resume(h));
  ASSERT_TRUE(WaitUntilFinished(h));
  Release(h, 1);
  EXPECT_TRUE(Payload().at("data/f2.pak") == ReadFile(dir_.file("game/TtsResFile/data/f2.pak")));
}

TEST_F(DLBTDownloaderTest, WriteErrorIsState8AndResumeInErrorRecoversOnceTheCauseIsGone) {
  void* h = Initialize(dir_.file("game"), "TtsResFile");
  ASSERT_NE(nullptr, h);
  // The web seed gives the remote folder the writes must fill, here with a trailing '/' on the
  // URL.
  ASSERT_EQ(0, lib().Downloader_AddHttpDownload(h, (server_.Url("/game") + "/").c_str()));
  ASSERT_TRUE(WaitUntilReady(h));
  // A folder where a file must go: every write to it fails.
  std::string blocker = dir_.file("game/TtsResFile/data/f1.pak");
  // A folder, not empty, now stands at the path of f1.pak, so writing that file cannot succeed.
  std::filesystem::create_directories(blocker + "/inside");
  ASSERT_EQ(0, lib().Downloader_Resume(h));
  ASSERT_TRUE(WaitForState(h, {DLBT_STATE_ERROR}));
  std::string text = Error(h);
  EXPECT_NE("<failed>", text);
  EXPECT_FALSE(text.empty());
  // The cause is not a full disk, so the updater's disk-full text must not appear.
  EXPECT_EQ(std::string::npos, text.find("磁盘空间不足")) << text;

  std::filesystem::remove_all(blocker);
  // Once the folder is gone, ResumeInError lets the same handle finish, and f1.pak ends up at the
  // blocker's path.
  ASSERT_EQ(0, lib().Downloader_ResumeInError(h, 0));
  ASSERT_TRUE(WaitUntilFinished(h));
  Release(h, 1);
  EXPECT_TRUE(Payload().at("data/f1.pak") == ReadFile(blocker));
}

TEST_F(DLBTDownloaderTest, DiskFullErrorsGiveTheTextTheUpdaterLooksFor) {
  void* h = Initialize(dir_.file("game"), "TtsResFile");
  ASSERT_NE(nullptr, h);
  ASSERT_TRUE(WaitUntilReady(h));
  struct Case {
    int error;
    std::string text;
  };
  for (const Case& c : {Case{ENOSPC, "磁盘空间不足"}, Case{EDQUOT, "磁盘空间不足"},
                        Case{EIO, "Input/output error"}}) {
    SCOPED_TRACE(c.error);
    // ForceError is a test-only export that puts the handle into the error state with the given
    // errno. ENOSPC and EDQUOT map to the same text.
    ASSERT_EQ(0, Module().ForceError(h, c.error));
    EXPECT_EQ(DLBT_STATE_ERROR, Info(h).state);
    int size = 0;
    ASSERT_EQ(0, lib().Downloader_GetLastError(h, nullptr, &size));
    // "Input/output error" has 18 bytes and the disk-full text has 6 three-byte UTF-8 characters,
    // so both report a size of 19.
    EXPECT_EQ(static_cast<int>(c.text.size()) + 1, size);  // the terminator counts
    std::string buffer(static_cast<size_t>(size), 'x');
    // A buffer one unit short is refused, and the check after it shows that not a single byte was
    // written.
    int shortSize = size - 1;
    EXPECT_NE(0, lib().Downloader_GetLastError(h, buffer.data(), &shortSize));
    EXPECT_EQ(std::string(static_cast<size_t>(size), 'x'), buffer);
    EXPECT_EQ(c.text, Error(h));
    // Each case leaves the error state before the next one, so every round starts from a state
    // other than the error.
    ASSERT_EQ(0, lib().Downloader_ResumeInError(h, 0));
    EXPECT_NE(DLBT_STATE_ERROR, Info(h).state);
  }
}

TEST_F(DLBTDownloaderTest, LongNameAnswersItsLengthAndWritesNothing) {
  // The path has 100 + 1 + 100 + 1 + 100 + 6 = 308 characters, and with "Res\" in front the name
  // is 312.
  std::string deep =
      std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c') + "/f.bin";
  Publish({{deep, Bytes(100, 4)}});
  void* h = Initialize(dir_.file("game"), "TtsResFile");
  ASSERT_NE(nullptr, h);
  std::string wanted = "Res\\" + deep;
  std::replace(wanted.begin(), wanted.end(), '/', '\\');
  int index = -1;
  for (int i = 0; i < lib().Downloader_GetFileCount(h); ++i) {
    // Room 500 still fits the 512-unit buffer in FileName, so the 312-unit name comes back whole.
    if (FileName(h, i, 500) == wanted) index = i;
  }
  ASSERT_GE(index, 0);

  char16_t buffer[260];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  int length = 259;
  // With room 259 the call fails but reports the 312 needed, and all 260 units stay '#'.
  EXPECT_NE(0, lib().Downloader_GetFilePathName(h, index, buffer, &length, 0));
  EXPECT_EQ(static_cast<int>(wanted.size()), length);
  EXPECT_TRUE(
      std::all_of(std::begin(buffer), std::end(buffer), [](char16_t c) { return c == u'#'; }));

  // A name that just fits is written whole, without a terminator past it.
  length = static_cast<int>(wanted.size());
  char16_t exact[400];
  std::fill(std::begin(exact), std::end(exact), u'#');
  // The room is exactly 312 and the 400-unit buffer is larger, so exact[312] can show that no
  // terminator was written.
  EXPECT_EQ(0, lib().Downloader_GetFilePathName(h, index, exact, &length, 0));
  EXPECT_EQ(wanted, std::string(exact, exact + length));
  EXPECT_EQ(u'#', exact[length]);
}

TEST_F(DLBTDownloaderTest, LimitsAreAppliedAsGiven) {
  void* h = Initialize(dir_.file("game"), "TtsResFile");
  ASSERT_NE(nullptr, h);
  struct Case {
    int on, localDown, localUp, down, up;
    DLBTTest_Limits applied;
  };
  for (const Case& c :
       {Case{1, 1677721, 2097152, 6710886, 2097152, {1677721, 2097152, 6710886, 2097152, 4}},
        Case{1, -1, 0, -1, 0, {-1, 0, -1, 0, 4}},
        Case{0, 1000, 1000, -5, -1, {-1, -1, -1, -1, 4}}}) {
    SCOPED_TRACE(c.localDown);
    // The local limit is set for the kernel, not the handle, so each case overwrites the case
    // before it.
    lib().SetLocalNetworkLimit(c.on, c.localDown, c.localUp);
    ASSERT_EQ(0, lib().Downloader_SetMaxSessionPerHttp(h, 4));
    ASSERT_EQ(0, lib().Downloader_SetDownloadLimit(h, c.down));
    ASSERT_EQ(0, lib().Downloader_SetUploadLimit(h, c.up));
    DLBTTest_Limits limits{};
    ASSERT_EQ(0, Module().GetAppliedLimits(h, &limits));
    EXPECT_EQ(c.applied.localDownload, limits.localDownload);
    EXPECT_EQ(c.applied.localUpload, limits.localUpload);
    EXPECT_EQ(c.applied.download, limits.download);
    EXPECT_EQ(c.applied.upload, limits.upload);
    EXPECT_EQ(c.applied.maxSessionPerHttp, limits.maxSessionPerHttp);
  }
}

TEST_F(DLBTDownloaderTest, BadInputGivesNoDownloader) {
  // This is a file that does not make a complete torrent.
  WriteFile(dir_.file("broken.torrent"), "d4:infoe");
  struct Case {
    std::string torrent, root;
  };
  for (const Case& c :
       {Case{dir_.file("broken.torrent"), "TtsResFile"},
        Case{dir_.file("missing.torrent"), "TtsResFile"}, Case{torrent_, "../outside"}}) {
    SCOPED_TRACE(c.torrent + " " + c.root);
    EXPECT_EQ(nullptr,
              lib().Downloader_Initialize(U16(c.torrent).c_str(), U16(dir_.file("game")).c_str(),
                                          u"", 1, 1, 0, nullptr, U16(c.root).c_str(), 0, 0));
  }
  // One downloader per torrent: a second would remove it under the first.
  ASSERT_NE(nullptr, Initialize(dir_.file("game"), "TtsResFile"));
  // The first downloader is still held in handles_, so a second one for the same torrent gets
  // nullptr even with another root.
  EXPECT_EQ(nullptr, Initialize(dir_.file("game"), "Other"));
}

}  // namespace
