// One launcher per row: a second one hands over to the first and ends; one with another row
// runs beside it. No launcher starts without a lock folder of the user's own.
#include <sys/stat.h>

#include <string>

#include "tests/PlaygateApp/LauncherProcess.h"

namespace launcher_test {
namespace {

TEST_F(LauncherTest, SecondLauncherActivatesTheFirstAndEnds) {
  Launcher first;
  ASSERT_TRUE(StartReady(first));
  Launcher second;
  ASSERT_TRUE(second.Start(program()));
  second.ReadToEnd();
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(second.Count("Playgate ready"), 0);
  EXPECT_FALSE(first.WaitFor("Activation: message[3027] wParam[1] lParam[12]").empty());
  EXPECT_EQ(Stop(first, SIGINT), 0);
  EXPECT_FALSE(first.WaitFor("Main window closing").empty());
}

// The logs are named by the minute: a second launcher in the same minute appends to the
// first one's files.
TEST_F(LauncherTest, SecondLauncherInTheSameMinuteKeepsTheFirstOnesLog) {
  Launcher first;
  ASSERT_TRUE(StartReady(first));
  Launcher second;
  ASSERT_TRUE(second.Start(program()));
  second.ReadToEnd();
  EXPECT_EQ(second.Wait(), 0);
  const std::string ready = "Playgate ready: pid[" + std::to_string(first.pid()) + "]";
  EXPECT_EQ(Stop(first), 0);
  const std::string log = normalLog();
  const auto count = [&log](const std::string& text) {
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
      ++n;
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
