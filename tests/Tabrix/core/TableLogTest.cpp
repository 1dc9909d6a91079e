#include "Tabrix/core/TableLog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using testing_support::ReadFile;

// Sends standard output to a file for one scope.
class CapturedStdout {
 public:
  explicit CapturedStdout(const std::string& path) : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;
  ~CapturedStdout() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

class FileLog : public ::testing::Test {
 protected:
  std::string logPath() const { return dir_.file("run.log"); }
  // Standard output is taken only while the log lives: test failures must still show.
  CapturedStdout captureStdout() const { return CapturedStdout(dir_.file("stdout.txt")); }
  std::string echoed() const { return ReadFile(dir_.file("stdout.txt")); }

  testing_support::TempDir dir_;
  testing_support::FixedClock clock_{2021, 3, 3, 9, 5, 7};
};

constexpr const char* kPrefix = "[03-03 09:05:07] ";

TEST_F(FileLog, FourThreadsClosedAtOnceKeepEveryLineInOrder) {
  constexpr int kThreads = 4;
  constexpr int kLines = 400;
  const std::string long_tail(2000, 'x');
  std::atomic<int> refused{0};
  {
    CapturedStdout echo = captureStdout();
    auto* log = new TableLog(dir_.path().c_str(), "run.log", "wt");
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
      producers.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) {
          if (!log->log("t%d-%04d %s", t, i, i % 50 == 0 ? long_tail.c_str() : ".")) ++refused;
        }
      });
    }
    for (std::thread& p : producers) p.join();
    delete log;
  }
  EXPECT_EQ(refused, 0);

  const std::string text = ReadFile(logPath());
  int next[kThreads] = {};
  for (const std::string& line : SplitCrLf(text)) {
    ASSERT_EQ(line.compare(0, 17, kPrefix), 0) << line;
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str() + 17, "t%d-%d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(i, next[t]++) << "lines of one thread keep their order";
    // A long message is cut so that the line with its CR LF takes 1023 bytes; a short one
    // is the prefix, "tN-NNNN ." and CR LF.
    EXPECT_EQ(line.size() + 2, i % 50 == 0 ? 1023u : 17u + 9u + 2u) << line.substr(0, 30);
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
  EXPECT_EQ(echoed(), text);
}

// Prefix (17), message, CR and LF must leave the terminator room in 1024 bytes: 1004 fit.
TEST_F(FileLog, MessagesAroundTheLineLimit) {
  struct Case {
    std::size_t length;
    std::size_t kept;
  };
  const Case cases[] = {{1003, 1003}, {1004, 1004}, {1005, 1004}};
  std::string expected;
  {
    CapturedStdout echo = captureStdout();
    auto* log = new TableLog(dir_.path().c_str(), "run.log", "wt");
    for (const Case& c : cases) {
      const std::string message(c.length, static_cast<char>('a' + c.length % 26));
      EXPECT_TRUE(log->log("%s", message.c_str()));
      expected += kPrefix + message.substr(0, c.kept) + "\r\n";
    }
    delete log;
  }
  EXPECT_EQ(ReadFile(logPath()), expected);
}

TEST_F(FileLog, LinesAreEchoedAsPlainText) {
  {
    CapturedStdout echo = captureStdout();
    auto* log = new TableLog(dir_.path().c_str(), "run.log", "wt");
    log->log("%s", "100%s %n done");
    log->log("plain");
    delete log;
  }
  const std::string expected = std::string(kPrefix) + "100%s %n done\r\n" + kPrefix + "plain\r\n";
  EXPECT_EQ(ReadFile(logPath()), expected);
  EXPECT_EQ(echoed(), expected);
}

// What the log writer program printed with its standard output on a raw pseudo-terminal (no
// line-end changes) or on a pipe, in the locale the environment now names.
std::string EchoOf(bool terminal, const std::string& folder, const std::string& text) {
  int reader = -1, writer = -1;
  if (terminal) {
    termios raw{};
    cfmakeraw(&raw);
    EXPECT_EQ(::openpty(&reader, &writer, nullptr, &raw, nullptr), 0);
  } else {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    reader = ends[0];
    writer = ends[1];
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writer, STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, reader);
  const char* argv[] = {MORVANE_LOG_WRITER, folder.c_str(), text.c_str(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, MORVANE_LOG_WRITER, &actions, nullptr,
                          const_cast<char* const*>(argv), environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(writer);
  // A terminal's reader gets an error, a pipe's the end, once the program has gone.
  std::string printed;
  char buffer[512];
  for (pollfd ready{reader, POLLIN, 0}; ::poll(&ready, 1, 30000) > 0;) {
    const ssize_t n = ::read(reader, buffer, sizeof(buffer));
    if (n <= 0) break;
    printed.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(reader);
  int status = -1;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  return printed;
}

// The log files hold the code page's text; its echo on a terminal is in the terminal's own
// character set, as the locale names it (even one not installed here), so a UTF-8 terminal
// shows the Chinese texts. Into a pipe or a file the echo stays as the log file has it.
TEST_F(FileLog, TheEchoOnATerminalIsInTheTerminalsCharacterSet) {
  const std::string ansi = "\xC6\xF4\xB6\xAF\xC6\xF7 ok";  // "启动器 ok" in GBK
  const std::string utf8 = "\xE5\x90\xAF\xE5\x8A\xA8\xE5\x99\xA8 ok";
  const struct {
    const char* lcAll;  // null: unset
    const char* lang;
    bool terminal;
    std::string echo;
  } cases[] = {
      {"C.UTF-8", nullptr, true, utf8},     {nullptr, "xx_YY.UTF-8", true, utf8},
      {"C", "xx_YY.UTF-8", true, "??? ok"}, {nullptr, "zh_CN.GBK", true, ansi},
      {"C.UTF-8", nullptr, false, ansi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lang ? c.lang : "-") +
                 (c.terminal ? " terminal" : " pipe"));
    testing_support::TempDir folder;
    testing_support::ScopedEnv all("LC_ALL", c.lcAll);
    testing_support::ScopedEnv type("LC_CTYPE", nullptr);
    testing_support::ScopedEnv lang("LANG", c.lang);
    const std::string echoed = EchoOf(c.terminal, folder.path(), ansi);
    const std::string file = ReadFile(folder.file("run.log"));
    ASSERT_EQ(file.size(), 17 + ansi.size() + 2) << file;
    EXPECT_EQ(file.substr(17), ansi + "\r\n");
    EXPECT_EQ(echoed, file.substr(0, 17) + c.echo + "\r\n");
  }
}

TEST_F(FileLog, WithoutItsFileALogStillEchoes) {
  bool logged;
  {
    CapturedStdout echo = captureStdout();
    auto* log = new TableLog(dir_.file("missing").c_str(), "run.log", "wt");
    logged = log->log("nowhere %d", 1);
    delete log;
  }
  EXPECT_TRUE(logged);
  EXPECT_EQ(echoed(), std::string(kPrefix) + "Open log file fail: " + dir_.file("missing") +
                          "/run.log\r\n" + kPrefix + "nowhere 1\r\n");
}

// A folder longer than MAX_PATH (an install folder of 262 characters): the file is made in it
// under its own name, not beside it under a name cut from the folder's.
TEST_F(FileLog, ALongFolderGetsTheWholePath) {
  const std::string folder = dir_.file(std::string(262 - dir_.path().size() - 1, 'f'));
  ASSERT_EQ(folder.size(), 262u);
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  {
    CapturedStdout echo = captureStdout();
    TableLog log(folder.c_str(), "Playgate_202603050708.log", "wt");
    EXPECT_TRUE(log.log("kept %d", 1));
  }
  EXPECT_EQ(ReadFile(folder + "/Playgate_202603050708.log"), std::string(kPrefix) + "kept 1\r\n");
  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    beside.push_back(entry.path().filename().string());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside,
            (std::vector<std::string>{folder.substr(dir_.path().size() + 1), "stdout.txt"}));
}

TEST_F(FileLog, InstalledLogsWriteUntilClosed) {
  bool logged;
  {
    CapturedStdout echo = captureStdout();
    LogPtr errors(new TableLog(dir_.path().c_str(), "error.log", "wt"));
    SetErrorLog(errors);
    LogPtr normal(new TableLog(dir_.path().c_str(), "run.log", "wt"));
    SetLog(normal);
    logged = LogError("failed %d", 7) && Log(0, "went on");
    CloseAllLogs();
  }
  EXPECT_TRUE(logged);
  EXPECT_FALSE(Log(0, "after close"));
  EXPECT_EQ(ReadFile(dir_.file("error.log")), std::string(kPrefix) + "failed 7\r\n");
  EXPECT_EQ(ReadFile(logPath()), std::string(kPrefix) + "went on\r\n");
}

// Holds the writer inside its first line until the log is closing.
class GatedWriter : public LogThreadManager {
 public:
  ~GatedWriter() override { CloseAndWait(); }
  bool writeLine(const char* line) override {
    if (written.empty()) {
      entered = true;
      gateHeld = testing_support::Eventually([this] { return released.load(); });
    }
    written.push_back(line);
    return true;
  }

  std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
  std::atomic<bool> gateHeld{true};  // false when the release did not come within the bound
  std::vector<std::string> written;  // the writer's until it has ended
};

void Push(LogThreadManager& writer, const char* text) {
  char* line = writer.takeLineBuffer();
  std::strcpy(line, text);
  writer.pushLine(line);
}

TEST(LogThreadManager, LinesQueuedDuringTheLastPassAreWrittenAtClose) {
  GatedWriter writer;
  ASSERT_NE(writer.Start(), nullptr);
  Push(writer, "first");
  ASSERT_TRUE(testing_support::Eventually([&] { return writer.entered.load(); }));
  Push(writer, "second");
  Push(writer, "third");
  std::thread releaser([&] {
    EXPECT_TRUE(testing_support::Eventually([&] { return writer.isClosing(); }));
    writer.released = true;
  });
  writer.Close();
  releaser.join();
  EXPECT_TRUE(writer.gateHeld);
  EXPECT_EQ(writer.written, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(LogThreadManager, BuffersAreRecycled) {
  GatedWriter writer;
  writer.released = true;
  ASSERT_NE(writer.Start(), nullptr);
  char* first = writer.takeLineBuffer();
  std::strcpy(first, "one");
  writer.pushLine(first);
  const bool recycled = testing_support::Eventually([&] {
    char* line = writer.takeLineBuffer();
    if (line == first) return true;
    std::free(line);
    return false;
  });
  ASSERT_TRUE(recycled);
  std::free(first);
  writer.Close();
  EXPECT_EQ(writer.written, std::vector<std::string>{"one"});
}

}  // namespace
