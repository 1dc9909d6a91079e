// One launcher per row: a second one hands over to the first and ends; one with another row
// runs beside it.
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

}  // namespace
}  // namespace launcher_test
