#include "tests/support/FifoCall.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/support/Eventually.h"

namespace testing_support {
namespace {

// SIGPIPE ignored for the scope: a writer let go of a FIFO whose other end is closed again
// fails its write instead of ending the test program.
class IgnoredBrokenPipe {
 public:
  IgnoredBrokenPipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before_);
  }
  ~IgnoredBrokenPipe() { ::sigaction(SIGPIPE, &before_, nullptr); }

 private:
  struct sigaction before_ {};
};

}  // namespace

bool ReturnsAtOnce(const std::string& fifo, const std::function<void()>& call) {
  IgnoredBrokenPipe ignored;
  std::atomic<bool> done{false};
  std::thread thread([&] {
    call();
    done = true;
  });
  const bool returned = Eventually([&] { return done.load(); });
  Eventually([&] {
    const int end = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (end >= 0) ::close(end);
    return done.load();
  });
  thread.join();
  return returned;
}

}  // namespace testing_support
