// The kernel's listening port as the launcher starts it (not loopback-only): the first free
// port of the configured range, with other sockets holding some of it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TorrentModule.h"

namespace {

using Dlbt = testing_support::TorrentModule;

Dlbt& Module() { return testing_support::LoadedTorrentModule(); }

sockaddr_in Address(uint32_t host, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(host);
  return address;
}

// A socket listening on the TCP port on every IPv4 address; -1 when the port is taken.
int HoldPort(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address = Address(INADDR_ANY, port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool Accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address = Address(INADDR_LOOPBACK, port);
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

// A range of `size` ports with the first `held` of them held by this test and the rest free
// when it was chosen. Below the system's ephemeral ports, so outgoing connections do not
// take them meanwhile.
class HeldRange {
 public:
  HeldRange(int size, int held) {
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> base(20000, 30000);
    for (int attempt = 0; attempt < 50 && first_ == 0; ++attempt) {
      int first = base(random);
      bool ok = true;
      for (int port = first; ok && port < first + size; ++port) {
        int fd = HoldPort(port);
        ok = fd >= 0;
        if (ok && port < first + held) fds_.push_back(fd);
        else if (ok) ::close(fd);
      }
      if (ok) first_ = first;
      else Release();
    }
    last_ = first_ + size - 1;
  }
  ~HeldRange() { Release(); }
  HeldRange(const HeldRange&) = delete;
  HeldRange& operator=(const HeldRange&) = delete;

  int first() const { return first_; }
  int last() const { return last_; }

 private:
  void Release() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }
  int first_ = 0;
  int last_ = 0;
  std::vector<int> fds_;
};

// Starts the kernel the launcher's way and shuts it down again, loopback-only restored for
// the other suites of the process.
class DLBTKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Module().lib.loaded());
    Module().SetLoopbackOnly(0);
  }
  void TearDown() override {
    Module().lib.Shutdown();
    Module().SetLoopbackOnly(1);
  }

  // The port the kernel listens on once started over the range; 0 when it did not start.
  int StartOver(const HeldRange& range) {
    DLBT_KERNEL_START_PARAM start = {
        {1, 1, 1, 0, 0}, static_cast<uint16_t>(range.first()), static_cast<uint16_t>(range.last())};
    if (Module().lib.Startup(&start) == 0) return 0;
    return Module().ListenPort();
  }
};

TEST_F(DLBTKernelTest, ListensOnTheFirstFreePortOfTheRange) {
  HeldRange range(3, 1);
  ASSERT_NE(range.first(), 0) << "no free range";
  int port = StartOver(range);
  EXPECT_EQ(port, range.first() + 1);
  EXPECT_TRUE(Accepts(port));
}

TEST_F(DLBTKernelTest, WithTheWholeRangeHeldTheSystemPicksAPort) {
  HeldRange range(3, 3);
  ASSERT_NE(range.first(), 0) << "no free range";
  int port = StartOver(range);
  ASSERT_NE(port, 0);
  EXPECT_TRUE(port < range.first() || port > range.last()) << port;
  EXPECT_TRUE(Accepts(port));
}

}  // namespace
