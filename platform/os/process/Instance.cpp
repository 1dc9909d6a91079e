/*
 * Implements the per-user lock and the launcher hand-over over local sockets. CreateSemaphoreA
 * takes a non-blocking exclusive flock on a file in the runtime folder and wraps the descriptor in
 * a Semaphore, whose destruction releases the lock. An ActivationListener binds a socket named by
 * its pid in the private launchers folder and serves one client at a time on its thread.
 * AskToActivate lists the other pids' sockets there and sends each the request line until one
 * answers yes. Both sides check the peer's user id, and each exchange is bounded by one deadline.
 */
#include "platform/os/process/Instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os/files/RegularFile.h"
#include "platform/os/text/CodePage.h"

namespace {

// The longest request line the listener reads; a longer one is refused.
constexpr std::size_t kMaxRequest = 1024;
constexpr const char* kLaunchersFolder = "Morvane-launchers";
constexpr const char* kRequestTag = "MORVANE-ACTIVATE ";
constexpr const char* kYes = "YES\n";
constexpr const char* kNo = "NO\n";

// The lock lasts as long as fd_ is open, so destruction ends it. -1 marks a handle that holds no
// lock (unnamed, or the name already taken); such a handle never signals.
class Semaphore : public platform::KernelObject {
 public:
  explicit Semaphore(int fd) : fd_(fd) {}
  bool waitFor(DWORD) override { return false; }

 protected:
  ~Semaphore() override {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

// Why the folder cannot hold the launchers' locks and sockets; empty when it can. A link is
// followed only where the user named the folder himself.
std::string PrivateFolderProblem(const std::string& path, bool followLink) {
  struct stat st;
  // lstat for our own fallback, so a planted link is reported and not followed; stat for the
  // folder the user named.
  if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
    return path + " cannot be read: " + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return path + " is a link";
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  if (st.st_uid != ::geteuid())
    return path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  // Any group or other bit fails: mode 0750 gives 0750 & 077 = 050, which is reported as "mode
  // 0750".
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return path + " is open to other users (mode " + mode + ")";
  }
  return std::string();
}

std::string LaunchersFolder() {
  std::string runtime = platform::RuntimeFolder();
  if (runtime.empty()) return std::string();
  std::string folder = runtime + "/" + kLaunchersFolder;
  // EEXIST is accepted: the existing folder is then checked as it stands and never changed.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  return PrivateFolderProblem(folder, false).empty() ? folder : std::string();
}

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped at 0, so after the deadline poll returns at once instead of getting a negative
  // (endless) time-out.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for the descriptor until the deadline; false on time-out or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, RemainingMs(deadline));
    if (n < 0 && errno == EINTR) continue;
    // POLLHUP counts as ready, so the next send or recv reports the closed peer instead of waiting
    // out the deadline.
    return n > 0 && (p.revents & (events | POLLHUP)) != 0;
  }
}

bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into -1 instead of SIGPIPE. The socket is non-blocking, so
    // a full buffer gives EAGAIN and is waited out with poll.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Reads one line of at most limit bytes (its "\n" included) before the deadline.
bool ReceiveLine(int fd, std::size_t limit, Clock::time_point deadline, std::string* line) {
  line->clear();
  char buf[256];
  while (line->size() < limit) {
    if (!WaitFor(fd, POLLIN, deadline)) return false;
    // No read goes past limit. Bytes after the newline in the last chunk are dropped by the
    // resize.
    ssize_t n = ::recv(fd, buf, std::min(sizeof(buf), limit - line->size()), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    line->append(buf, static_cast<std::size_t>(n));
    std::size_t nl = line->find('\n');
    if (nl != std::string::npos) {
      line->resize(nl + 1);
      return true;
    }
  }
  // Reached after limit bytes with no newline, so the line is too long; the asker uses a limit of
  // 16 for replies.
  return false;
}

bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  // sun_path must hold the path and its NUL, so a path of sizeof(sun_path) characters or more is
  // refused, not cut.
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string Request(const std::string& name, int value) {
  // The exact wire form: name "L" and value 3 give the tag, then "3 L\n". The listener compares
  // the whole line.
  return std::string(kRequestTag) + std::to_string(value) + " " + name + "\n";
}

void RemoveIfSocket(const std::string& path) {
  struct stat st;
  // lstat with S_ISSOCK, so only a socket is removed, never a file or link of that name.
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
}

// "<pid>.sock" of another process; false for anything else in the folder.
bool IsOtherLauncherSocket(const char* entry) {
  const char* dot = std::strchr(entry, '.');
  if (dot == nullptr || dot == entry || std::strcmp(dot, ".sock") != 0) return false;
  for (const char* p = entry; p < dot; ++p)
    if (*p < '0' || *p > '9') return false;
  // Our own pid is skipped, so a launcher never asks itself.
  return std::strtol(entry, nullptr, 10) != ::getpid();
}

enum class Answer { kYes, kNo, kGone };

Answer AskOne(const std::string& path, const std::string& request, int timeoutMs) {
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return Answer::kNo;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Answer::kNo;
  Answer answer = Answer::kNo;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    // No listener or no file means that launcher is gone, and the caller removes its socket; any
    // other failure leaves the socket in place.
    if (errno == ECONNREFUSED || errno == ENOENT) answer = Answer::kGone;
  } else if (PeerIsUs(fd)) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string reply;
    // One deadline covers both the send and the reply; only the exact yes line counts.
    if (SendAll(fd, request, deadline) && ReceiveLine(fd, 16, deadline, &reply) && reply == kYes)
      answer = Answer::kYes;
  }
  ::close(fd);
  return answer;
}

}  // namespace

HANDLE CreateSemaphoreA(void*, LONG, LONG, const char* name) {
  if (name == nullptr) {
    SetLastError(ERROR_SUCCESS);
    // An unnamed semaphore holds no lock and always reports success.
    return new Semaphore(-1);
  }
  std::string runtime = platform::RuntimeFolder();
  if (runtime.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::string file = platform::AnsiToUtf8(name);
  // '/' is replaced so the name stays one file in the runtime folder: "a/b" becomes "a_b.lock".
  for (char& c : file)
    if (c == '/') c = '_';
  std::string path = runtime + "/" + file + ".lock";
  int fd =
      platform::fs::OpenRegularFile(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    // Any failure other than contention returns null, with errno restored after close.
    if (error != EWOULDBLOCK) {
      errno = error;
      return nullptr;
    }
    // The lock is held elsewhere: a handle holding nothing is still returned, and
    // ERROR_ALREADY_EXISTS is the caller's signal.
    SetLastError(ERROR_ALREADY_EXISTS);
    return new Semaphore(-1);
  }
  SetLastError(ERROR_SUCCESS);
  return new Semaphore(fd);
}

namespace platform {

std::string RuntimeFolder(std::string* problem) {
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  // XDG_RUNTIME_DIR is used only when it is absolute and stat succeeds. Otherwise a folder under
  // TMPDIR or /tmp, ending in the euid (uid 1000 gives "-1000"), is made with mode 0700.
  const bool named = runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &st) == 0;
  if (named) {
    folder = runtime;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    folder = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/morvane-" +
             std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      if (problem != nullptr) *problem = folder + " cannot be made: " + std::strerror(errno);
      return std::string();
    }
  }
  // named decides whether links are followed: a folder the environment names may be a link, our
  // fallback may not.
  std::string why = PrivateFolderProblem(folder, named);
  if (why.empty()) return folder;
  if (problem != nullptr) *problem = std::move(why);
  return std::string();
}

ActivationListener::ActivationListener(std::string name, int value, Handler handler, int timeoutMs)
    : name_(std::move(name)), value_(value), handler_(std::move(handler)), timeoutMs_(timeoutMs) {
  std::string folder = LaunchersFolder();
  sockaddr_un addr;
  if (folder.empty()) return;
  path_ = folder + "/" + std::to_string(::getpid()) + ".sock";
  // stopPipe_ is what lets the destructor wake the thread's poll.
  if (!FillAddress(path_, &addr) || ::pipe2(stopPipe_, O_CLOEXEC) != 0) return;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  RemoveIfSocket(path_);  // left by an earlier process with our pid
  // Every failure returns with listenFd_ still -1, so listening() is false and no thread runs.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::chmod(path_.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return;
  }
  listenFd_ = fd;
  // Started last, once every member the thread reads is set.
  thread_ = std::thread([this] { Run(); });
}

ActivationListener::~ActivationListener() {
  if (thread_.joinable()) {
    char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    thread_.join();
  }
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(path_.c_str());
  }
  for (int fd : stopPipe_)
    if (fd >= 0) ::close(fd);
}

void ActivationListener::Run() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    // Any event on the stop pipe ends the thread, even with a client waiting.
    if (n < 0 || fds[1].revents != 0) return;
    int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // Clients are served one after another on this thread; each holds it for at most timeoutMs_.
    if (client >= 0) Serve(client);
  }
}

void ActivationListener::Serve(int client) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
  std::string line;
  // Another user's process gets no answer at all.
  bool sameUser = PeerIsUs(client);
  bool accepted = sameUser && ReceiveLine(client, kMaxRequest, deadline, &line) &&
                  line == Request(name_, value_);
  if (sameUser) SendAll(client, accepted ? kYes : kNo, deadline);
  ::close(client);
  // The handler runs only after the reply is sent and the connection closed, on the listener's
  // thread.
  if (accepted && handler_) handler_();
}

bool AskToActivate(const std::string& name, int value, int timeoutMs) {
  // A newline would end the request line early, so such a name is never sent.
  if (name.find('\n') != std::string::npos) return false;
  std::string folder = LaunchersFolder();
  if (folder.empty()) return false;
  std::vector<std::string> sockets;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir))
      if (IsOtherLauncherSocket(entry->d_name)) sockets.push_back(folder + "/" + entry->d_name);
    ::closedir(dir);
  }
  const std::string request = Request(name, value);
  for (const std::string& path : sockets) {
    Answer answer = AskOne(path, request, timeoutMs);
    if (answer == Answer::kYes) return true;
    // Only a socket that refused the connection or vanished is removed.
    if (answer == Answer::kGone) RemoveIfSocket(path);
  }
  return false;
}

}  // namespace platform
