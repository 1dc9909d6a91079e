// One launcher per row: a second one hands over to the first and ends; one with another row
// runs beside it. A second one that finds the semaphore held but no window waits for the
// window, or for the semaphore, or gives up; a launcher that relaunches itself lets go first.
#include <sys/stat.h>

#include <atomic>
#include <string>

#include "PlaygateDui/PlaygateDui.h"
#include "platform/os/process/Instance.h"
#include "platform/os/threads/Handle.h"
#include "tests/PlaygateDui/LauncherProcess.h"

namespace launcher_test {
namespace {

// The launchers' name and the property of the template's row (id 1).
constexpr const char* kInstanceName = "Morvane启动器_Vendrell";
constexpr const char* kPropName = "1_One_G/One";
constexpr int kPropValue = 9001;
constexpr const char* kWaitLine = "启动器已在运行, 等待: [";
// The box of a launcher that gave up waiting, on its standard error.
const char* const kGaveUpBox = reinterpret_cast<const char*>(u8"Morvane: 启动器已在运行");

// What a launcher still starting looks like to another one: the semaphore held, no window yet.
class HeldSemaphore {
 public:
  HeldSemaphore()
      : handle_(
            CreateSemaphoreA(nullptr, 1, 1, SingleInstanceName(kInstanceName, kPropName).c_str())),
        held_(handle_ != nullptr && GetLastError() == ERROR_SUCCESS) {}
  ~HeldSemaphore() { Release(); }
  bool held() const { return held_; }
  void Release() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
  bool held_;
};

// Starts a launcher and lets it reach its wait for a held semaphore.
void StartWaiting(Launcher& launcher, const std::string& program) {
  ASSERT_TRUE(launcher.Start(program));
  ASSERT_NE(launcher.WaitFor(kWaitLine), "");
}

// The logs are named by the minute: the second launcher, in the same minute, appends to the
// first one's files.
TEST_F(LauncherTest, SecondLauncherActivatesTheFirstAndEndsKeepingItsLog) {
  Launcher first;
  ASSERT_TRUE(StartReady(first));
  const std::string ready = "Playgate ready: pid[" + std::to_string(first.pid()) + "]";
  Launcher second;
  ASSERT_TRUE(second.Start(program()));
  second.ReadToEnd();
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(second.Count("Playgate ready"), 0);
  EXPECT_FALSE(first.WaitFor("Activation: message[3027] wParam[1] lParam[12]").empty());
  EXPECT_EQ(Stop(first, SIGINT), 0);
  EXPECT_FALSE(first.WaitFor("Main window closing").empty());

  const std::string log = normalLog();
  const auto count = [&log](const std::string& text) {
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("加载资源文件CSV成功"), 2) << log;
  EXPECT_EQ(count(ready), 1) << log;
  EXPECT_EQ(count("Main window closing"), 1) << log;
}

TEST_F(LauncherTest, LauncherOfAnotherRowRunsBesideTheFirst) {
  Launcher first;
  ASSERT_TRUE(StartReady(first));
  UseTemplate("[VersionInfo]\r\nVerType=2\r\nVerNo=2.5.0.1\r\n");
  Launcher other;
  ASSERT_TRUE(StartReady(other));
  EXPECT_NE(other.WaitFor("property[2_Two_G/Two]=[9002]"), "");
  EXPECT_EQ(Stop(other), 0);
  EXPECT_EQ(Stop(first), 0);
  EXPECT_EQ(first.Count("Activation:"), 0);
}

// Both started at once: whichever takes the semaphore runs, the other waits for its window and
// hands over to it; should the winner's start take longer than that wait (a loaded machine),
// the other says so and ends. One runs either way.
TEST_F(LauncherTest, TwoLaunchersStartedTogetherLeaveOneRunning) {
  Launcher launchers[2];
  for (Launcher& launcher : launchers) ASSERT_TRUE(launcher.Start(program(), true));
  const bool firstWon = launchers[0].WaitReady() == launchers[0].pid();
  Launcher& winner = launchers[firstWon ? 0 : 1];
  Launcher& other = launchers[firstWon ? 1 : 0];
  if (!firstWon) {
    ASSERT_EQ(winner.WaitReady(), winner.pid());
  }
  other.ReadToEnd();
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(other.Count("Playgate ready"), 0);
  // Nothing of the winner's start (its settings template, say) may stop the other early.
  const bool gaveUp = other.Count(kGaveUpBox) != 0;
  EXPECT_EQ(other.Count("ERROR"), gaveUp ? 1 : 0) << other.Transcript();
  if (!gaveUp) {
    EXPECT_NE(winner.WaitFor("Activation: message[3027] wParam[1] lParam[12]"), "")
        << winner.Transcript();
  }
  EXPECT_EQ(Stop(winner), 0);
}

// The first launcher's window comes while the second waits: the second hands over to it.
TEST_F(LauncherTest, LauncherThatFindsTheSemaphoreHeldHandsOverToTheWindowThatComes) {
  HeldSemaphore first;
  ASSERT_TRUE(first.held());
  Launcher second;
  ASSERT_NO_FATAL_FAILURE(StartWaiting(second, program()));
  std::atomic<int> activations{0};
  platform::ActivationListener window(kPropName, kPropValue, [&] { ++activations; });
  ASSERT_TRUE(window.listening());
  second.ReadToEnd();
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(activations.load(), 1);
  EXPECT_EQ(second.Count("Playgate ready"), 0);
}

// The first one ends (as for a relaunch) while the second waits: the second takes over.
TEST_F(LauncherTest, LauncherThatFindsTheSemaphoreHeldStartsOnceItIsLetGo) {
  HeldSemaphore first;
  ASSERT_TRUE(first.held());
  Launcher second;
  ASSERT_NO_FATAL_FAILURE(StartWaiting(second, program()));
  first.Release();
  EXPECT_EQ(second.WaitReady(), second.pid());
  EXPECT_EQ(Stop(second), 0);
}

// Neither comes: after its wait the launcher says so and ends. The wait runs sped up here.
TEST_F(LauncherTest, LauncherThatFindsTheSemaphoreHeldGivesUpWhenNeitherComes) {
  HeldSemaphore first;
  ASSERT_TRUE(first.held());
  SetEnv("MORVANE_TEST_SLEEP_DIVISOR", "20");
  Launcher second;
  ASSERT_TRUE(second.Start(program(), true));
  second.ReadToEnd();
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(second.Count(kWaitLine), 1);
  EXPECT_EQ(second.Count(kGaveUpBox), 1);
  EXPECT_EQ(second.Count("Playgate ready"), 0);
  EXPECT_NE(errorLog().find("[CPlaygateDuiApp::CheckSingleInstance]\r\n   X: 启动器已在运行"),
            std::string::npos)
      << errorLog();
}

// The reply to the launcher-restart notice: the first stops answering, lets go of the
// semaphore, starts its successor and ends; the successor starts whenever the first ends.
TEST_F(LauncherTest, LauncherRestartedByTheNoticeComesBack) {
  Launcher first;
  ASSERT_TRUE(StartReady(first));
  const int firstPid = first.pid();
  ASSERT_EQ(::kill(firstPid, SIGUSR1), 0);
  KillOnExit successor{first.WaitReadyOtherThan(firstPid)};
  ASSERT_GT(successor.pid, 0);
  EXPECT_EQ(first.Wait(), 0);
  ::kill(successor.pid, SIGTERM);
  first.ReadToEnd();
  successor.pid = -1;
  EXPECT_EQ(first.Count("Launcher relaunched"), 1);
  EXPECT_EQ(first.Count("Activation:"), 0);
  EXPECT_EQ(first.Count("Playgate ready"), 2);
  EXPECT_EQ(first.Count("Main window closing"), 2);
}

// A lock folder others can reach or that is someone else's could hold or fake the lock: the
// launcher does not start, and says which folder and why.
TEST_F(LauncherTest, LauncherRefusesALockFolderOthersCanReach) {
  const std::string open = root_.file("open-run");
  ASSERT_TRUE(std::filesystem::create_directory(open));
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  SetEnv("XDG_RUNTIME_DIR", open);
  Launcher launcher;
  ASSERT_TRUE(launcher.Start(program()));
  launcher.ReadToEnd();
  EXPECT_EQ(launcher.Wait(), 0);
  EXPECT_EQ(launcher.Count("Playgate ready"), 0);
  EXPECT_NE(errorLog().find("单实例锁目录不可用, 启动器不启动: " + open +
                            " is open to other users (mode 0755)"),
            std::string::npos)
      << errorLog();
}

}  // namespace
}  // namespace launcher_test
