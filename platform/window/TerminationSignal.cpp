/*
 * Uses a self-pipe: the signal handler writes the signal's number as one byte to a non-blocking
 * pipe, and a thread reading the other end posts the window message, so no window call runs inside
 * the handler. The process-wide write end is what keeps one poster active at a time.
 */
#include "platform/window/TerminationSignal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/window/WinUser.h"

namespace platform::window {

namespace {

// Run returns on this zero byte; SIGINT and SIGTERM are non-zero, so no signal byte can match it.
constexpr char kStop = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM};

// The handler only writes the signal's number to the pipe (async-signal-safe).
std::atomic<int> g_writeFd{-1};
struct sigaction g_previous[2];

void OnSignal(int signal) {
  // The write may change errno under the interrupted code, so the old value is put back.
  const int saved = errno;
  const int fd = g_writeFd.load();
  const char byte = static_cast<char>(signal);
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

TerminationSignalPoster::TerminationSignalPoster(HWND hwnd, UINT message,
                                                 std::optional<WPARAM> code)
    : hwnd_(hwnd), message_(message), code_(code) {
  int fds[2];
  if (g_writeFd.load() >= 0 || ::pipe2(fds, O_CLOEXEC) != 0) return;
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  readFd_ = fds[0];
  g_writeFd = fds[1];
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
  thread_ = std::thread(&TerminationSignalPoster::Run, this);
}

TerminationSignalPoster::~TerminationSignalPoster() {
  if (readFd_ < 0) return;
  for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  // Clearing the write end first means a signal arriving late no longer writes to a descriptor
  // that is about to be closed.
  const int fd = g_writeFd.exchange(-1);
  if (thread_.joinable()) {
    [[maybe_unused]] ssize_t n = ::write(fd, &kStop, 1);
    thread_.join();
  }
  ::close(fd);
  ::close(readFd_);
}

void TerminationSignalPoster::Run() {
  for (;;) {
    char byte = kStop;
    const ssize_t n = ::read(readFd_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == kStop) return;
    PostMessage(hwnd_, message_,
                code_ ? *code_ : static_cast<WPARAM>(static_cast<unsigned char>(byte)), 0);
  }
}

}  // namespace platform::window
