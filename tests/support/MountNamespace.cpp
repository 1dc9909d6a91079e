#include "tests/support/MountNamespace.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"

namespace testing_support {
namespace {

// Set for the child run: there the step runs or the test skips, never a further child.
constexpr const char* kChildMark = "MORVANE_TEST_MOUNT_NAMESPACE_CHILD";
constexpr const char* kUnshare = "/usr/bin/unshare";

// The calling thread alone moves to a mount namespace of its own; 0 or the errno.
int EnterPrivateNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) return errno;
  // Mounts made from here on must not reach the namespace this one was copied from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
  return 0;
}

// The calling thread alone moves to a network namespace of its own, its loopback brought up;
// 0 or the errno.
int EnterPrivateNetwork() {
  if (::unshare(CLONE_NEWNET) != 0) return errno;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  int error = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 ? 0 : errno;
  request.ifr_flags |= IFF_UP;
  if (error == 0 && ::ioctl(fd, SIOCSIFFLAGS, &request) != 0) error = errno;
  ::close(fd);
  return error;
}

// The line after gtest's "Skipped" mark: the reason the child gave.
std::string SkipReason(const std::string& output) {
  const std::size_t mark = output.find("Skipped\n");
  if (mark == std::string::npos) return "skipped";
  const std::size_t start = mark + 8;
  return output.substr(start, output.find('\n', start) - start);
}

// The whole current test once more in a child under `unshare <option>`; what = the namespace.
std::string RunTestInChild(int error, const char* option, const char* what) {
  const std::string why =
      std::string("no private ") + what + " here (" + std::strerror(error) + ")";
  if (std::getenv(kChildMark) != nullptr) return why;
  std::error_code failed;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || !std::filesystem::exists(kUnshare)) return why + " and no unshare to make one";
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  ScopedEnv mark(kChildMark, "1");
  ChildProcess child;
  if (!child.Start(kUnshare, {option, self, filter}, true))
    return why + " and unshare did not start";
  const std::string output = child.ReadToEnd(-1);
  const int status = child.Wait();
  const std::string command = std::string("unshare ") + option;
  if (output.find("[==========]") == std::string::npos)
    return why + "; " + command + ": " + output.substr(0, output.find('\n'));
  if (status != 0) {
    ADD_FAILURE() << "the test under " << command << " failed:\n" << output;
    return "";
  }
  if (output.find("[  SKIPPED ]") != std::string::npos)
    return "under " + command + ": " + SkipReason(output);
  return "";
}

std::string RunOnThreadIn(int (*enter)(), const std::function<void()>& step, const char* option,
                          const char* what) {
  int error = 0;
  std::thread thread([&] {
    error = enter();
    if (error == 0) step();
  });
  thread.join();
  return error == 0 ? "" : RunTestInChild(error, option, what);
}

}  // namespace

std::string RunInPrivateMountNamespace(const std::function<void()>& step) {
  return RunOnThreadIn(&EnterPrivateNamespace, step, "-rm", "mount namespace");
}

std::string RunInPrivateNetwork(const std::function<void()>& step) {
  return RunOnThreadIn(&EnterPrivateNetwork, step, "-rn", "network namespace");
}

}  // namespace testing_support
