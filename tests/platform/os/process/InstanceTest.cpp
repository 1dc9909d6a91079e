/*
 * Tests the single-instance pieces. Named semaphores are backed by lock files in the runtime
 * folder. RuntimeFolder picks XDG_RUNTIME_DIR or a private per-user folder under TMPDIR, and
 * refuses any folder other users could reach. An ActivationListener serves a Unix socket in a
 * launchers subfolder, and AskToActivate from another process reaches it. The fixture points
 * XDG_RUNTIME_DIR at a temporary folder, so each test's locks and sockets live there. The
 * raw-socket helpers let tests send requests that AskToActivate would never form.
 */
#include "platform/os/process/Instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// Points the runtime folder at a temporary one.
class InstanceTest : public testing::Test {
 protected:
  // Subfolder of the runtime folder where each listener binds a socket named "<pid>.sock".
  std::string Launchers() const { return dir_.file("Morvane-launchers"); }

  TempDir dir_;
  // Declared after dir_ so the temporary folder exists before its path is read.
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
};

// A client of a listener that sends raw bytes and answers what came back.
int Connect(const std::string& path) {
  // A failed connect is recorded as a test failure, but the descriptor is still returned, so
  // callers go on and see an empty reply.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies at most size - 1 bytes, so the last byte of the zero-initialized address stays the
  // terminator even for a long path.
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << path;
  return fd;
}

// Reads until end of file or an error, so it returns only once the listener closes its end.
std::string ReadAll(int fd) {
  std::string out;
  char buf[64];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

// Makes one request per connection. The reply is everything the listener writes before closing.
std::string Exchange(const std::string& path, const std::string& request) {
  int fd = Connect(path);
  EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string reply = ReadAll(fd);
  ::close(fd);
  return reply;
}

// Only the first creation of a name reports ERROR_SUCCESS and creates a lock file in the runtime
// folder. A second creation of the same name still returns a handle, but with
// ERROR_ALREADY_EXISTS. A different name is unaffected. Once the handles of the name are closed,
// it can be taken afresh.
TEST_F(InstanceTest, ANamedSemaphoreIsTakenOncePerName) {
  const char* name = "Morvane\xC6\xF4\xB6\xAF\xC6\xF7_Vendrell";  // GBK name
  HANDLE first = CreateSemaphoreA(nullptr, 1, 1, name);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The lock file's expected name differs in its bytes from the name passed to CreateSemaphoreA.
  EXPECT_TRUE(std::filesystem::exists(
      dir_.file("Morvane\xE5\x90\xAF\xE5\x8A\xA8\xE5\x99\xA8_Vendrell.lock")));

  HANDLE second = CreateSemaphoreA(nullptr, 1, 1, name);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(second);

  HANDLE other = CreateSemaphoreA(nullptr, 1, 1, "another");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(other);

  CloseHandle(first);
  HANDLE after = CreateSemaphoreA(nullptr, 1, 1, name);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(after);
}

// Exactly one descriptor in /proc/self/fd must point at the lock file, and it must carry
// FD_CLOEXEC, so a program started with exec cannot keep the lock alive after this process ends.
TEST_F(InstanceTest, TheLockIsNotInheritedByStartedPrograms) {
  HANDLE held = CreateSemaphoreA(nullptr, 1, 1, "inherit");
  ASSERT_NE(held, nullptr);
  const std::string lock = dir_.file("inherit.lock");
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // The error_code overload turns entries that cannot be read into an empty path, which is
    // skipped instead of throwing.
    if (std::filesystem::read_symlink(entry.path(), ec) != lock) continue;
    ++found;
    int fd = std::atoi(entry.path().filename().c_str());
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_EQ(found, 1);
  CloseHandle(held);
}

// A folder of exactly that mode, whatever the umask.
void MakeFolder(const std::string& path, mode_t mode) {
  ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// With no XDG_RUNTIME_DIR, RuntimeFolder creates a folder named after the effective uid under
// TMPDIR (uid 1000 gives the suffix "-1000") with mode 0700.
TEST(RuntimeFolder, FallsBackToAPrivateFolderOfTheUser) {
  TempDir tmp;
  ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  const std::string own = tmp.file("morvane-" + std::to_string(::geteuid()));
  EXPECT_EQ(platform::RuntimeFolder(), own);
  struct stat st;
  ASSERT_EQ(::stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A folder whoever else can write to (or that is someone else's) could hold or fake the lock:
// it is refused with the reason, and neither used nor changed.
TEST(RuntimeFolder, AFolderOthersCanReachIsRefusedWithTheReason) {
  TempDir tmp;
  const std::string own = tmp.file("morvane-" + std::to_string(::geteuid()));
  const std::string named = tmp.file("named");
  std::filesystem::create_directory(tmp.file("elsewhere"));
  struct Case {
    const char* runtime;  // XDG_RUNTIME_DIR; null: the fallback
    std::string folder;
    std::function<void()> make;
    std::string reason;
  };
  const Case cases[] = {
      {nullptr, own, [&] { MakeFolder(own, 0755); }, own + " is open to other users (mode 0755)"},
      {nullptr, own, [&] { std::filesystem::create_directory_symlink(tmp.file("elsewhere"), own); },
       own + " is a link"},
      {nullptr, own, [&] { testing_support::WriteFile(own, ""); }, own + " is not a folder"},
      {named.c_str(), named, [&] { MakeFolder(named, 0777); },
       named + " is open to other users (mode 0777)"},
  };
  ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  for (const Case& c : cases) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    // Removes a link itself, not its target, so "elsewhere" survives for later runs of the loop.
    std::filesystem::remove(c.folder);
    c.make();
    std::string problem;
    EXPECT_EQ(platform::RuntimeFolder(&problem), "") << c.reason;
    EXPECT_EQ(problem, c.reason);
    // Semaphores need the runtime folder for their lock file, so once it is refused creation
    // returns null.
    EXPECT_EQ(CreateSemaphoreA(nullptr, 1, 1, "guard"), nullptr) << c.reason;
  }
}

// Runs only as root. It hands the folder to uid 65534, and the reason must name that owner's uid.
TEST(RuntimeFolder, AnotherUsersFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  TempDir tmp;
  const std::string named = tmp.file("named");
  ASSERT_EQ(::mkdir(named.c_str(), 0700), 0);
  ASSERT_EQ(::chown(named.c_str(), 65534, 65534), 0);
  ScopedEnv runtime("XDG_RUNTIME_DIR", named.c_str());
  std::string problem;
  EXPECT_EQ(platform::RuntimeFolder(&problem), "");
  EXPECT_EQ(problem, named + " belongs to another user (uid 65534)");
}

// The listener's socket is named after this process's pid. An activation must match both the name
// and the number, so a wrong name and a wrong number are each refused and the callback is never
// called for them.
TEST_F(InstanceTest, AListenerAcceptsOnlyItsOwnPair) {
  std::promise<void> called;
  std::atomic<int> calls{0};
  platform::ActivationListener listener("3_\xD5\xFD\xCA\xBD_Game", 9003, [&] {
    // fetch_add lets only the first call fulfill the promise, because a second set_value would
    // throw.
    if (calls.fetch_add(1) == 0) called.set_value();
  });
  ASSERT_TRUE(listener.listening());
  EXPECT_EQ(listener.socketPath(), Launchers() + "/" + std::to_string(::getpid()) + ".sock");

  // Our own socket is never asked; ask as another launcher would from a child process.
  auto askFromChild = [](const std::string& name, int value) {
    // AskToActivate skips this process's own socket, as the last line shows, so the asking is done
    // in a forked child. The exit status 1 carries a "yes" back.
    pid_t pid = ::fork();
    if (pid == 0) _exit(platform::AskToActivate(name, value) ? 1 : 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WEXITSTATUS(status) == 1;
  };
  EXPECT_FALSE(askFromChild("3_\xD5\xFD\xCA\xBD_Other", 9003));
  EXPECT_FALSE(askFromChild("3_\xD5\xFD\xCA\xBD_Game", 9004));
  EXPECT_EQ(calls.load(), 0);
  EXPECT_TRUE(askFromChild("3_\xD5\xFD\xCA\xBD_Game", 9003));
  // The callback may run after the child's answer has arrived, so the test waits up to ten seconds
  // for it.
  EXPECT_EQ(called.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(platform::AskToActivate("3_\xD5\xFD\xCA\xBD_Game", 9003));  // not itself
}

// The fourth argument sets a 200 ms limit. Garbage, a line padded with 2000 spaces, and a request
// that stops halfway all get "NO\n" and never reach the callback. The final exchange shows the
// listener still accepts a well-formed "MORVANE-ACTIVATE <number> <name>\n" afterwards.
TEST_F(InstanceTest, GarbageLongAndSlowRequestsAreRefused) {
  std::atomic<int> calls{0};
  platform::ActivationListener listener(
      "name", 9001, [&] { calls++; }, 200);
  ASSERT_TRUE(listener.listening());
  const std::string path = listener.socketPath();
  EXPECT_EQ(Exchange(path, "garbage\n"), "NO\n");
  EXPECT_EQ(Exchange(path, "MORVANE-ACTIVATE 9001 name" + std::string(2000, ' ') + "\n"), "NO\n");
  int slow = Connect(path);
  ASSERT_EQ(::write(slow, "MORVANE-ACTIVATE 9001 na", 24), 24);
  EXPECT_EQ(ReadAll(slow), "NO\n");  // the time-out answers before the rest arrives
  ::close(slow);
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(Exchange(path, "MORVANE-ACTIVATE 9001 name\n"), "YES\n");
}

// Runs only as root. The child drops to uid and gid 65534, and the folders and socket are opened
// up so connect succeeds. Exit codes 2 to 4 mark setup failures, and 1 marks a "YES", so expecting
// 0 means the request was made and refused.
TEST_F(InstanceTest, AnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  std::atomic<int> calls{0};
  platform::ActivationListener listener("name", 9001, [&] { calls++; });
  ASSERT_TRUE(listener.listening());
  // Let the other user reach the socket at all, so only the credential check stands.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(Launchers().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(listener.socketPath().c_str(), 0666), 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, listener.socketPath().c_str(), sizeof(addr.sun_path) - 1);
  const char request[] = "MORVANE-ACTIVATE 9001 name\n";
  pid_t pid = ::fork();
  if (pid == 0) {
    // The gid is dropped first, because after setuid the process could no longer change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) _exit(3);
    if (::write(fd, request, sizeof(request) - 1) < 0) _exit(4);
    char reply[8] = {};
    ssize_t n = ::read(fd, reply, sizeof(reply) - 1);
    _exit(n > 0 && std::strcmp(reply, "YES\n") == 0 ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(calls.load(), 0);
}

// When asking with a 200 ms limit, a socket file with no listener behind it is deleted. A socket
// that accepts but never replies is given up on within the limit and left in place. Files that are
// not sockets are not touched.
TEST_F(InstanceTest, AskingRemovesStaleSocketsAndGivesUpOnSilentOnes) {
  // Confirms the listener folder is under the fixture's folder before the test builds sockets
  // there by hand.
  ASSERT_EQ(platform::RuntimeFolder(), dir_.path());
  ASSERT_TRUE(std::filesystem::create_directory(Launchers()));
  ::chmod(Launchers().c_str(), 0700);
  auto bound = [&](const std::string& file) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (Launchers() + "/" + file).c_str(), sizeof(addr.sun_path) - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    return fd;
  };
  ::close(bound("999999.sock"));  // its process is gone
  int silent = bound("999998.sock");
  ASSERT_EQ(::listen(silent, 4), 0);  // listens, never answers
  testing_support::WriteFile(Launchers() + "/notes.txt", "kept");

  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::AskToActivate("name", 9001, 200));
  // The elapsed bound shows that the silent listener cost only about the limit, not an unbounded
  // wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(std::filesystem::exists(Launchers() + "/999999.sock"));
  EXPECT_TRUE(std::filesystem::exists(Launchers() + "/999998.sock"));
  EXPECT_TRUE(std::filesystem::exists(Launchers() + "/notes.txt"));
  ::close(silent);
}

}  // namespace
