#pragma once
// One running launcher per user and the hand-over between launchers. A named semaphore is
// an exclusive lock on "<runtime>/<name>.lock", held while its handle is open; a second
// creator gets ERROR_ALREADY_EXISTS. The hand-over replaces the walk over other programs'
// windows: a launcher whose main window carries its (name, value) property listens on
// "<runtime>/Morvane-launchers/<pid>.sock", and a second launcher asks every socket there.
// <runtime> is $XDG_RUNTIME_DIR, else a 0700 folder of the user's in the temporary folder; a
// folder that belongs to another user or is open to others is never used, since whoever can
// write there could hold or fake the lock.
#include <functional>
#include <string>
#include <thread>

#include "platform/os/system/LastError.h"
#include "platform/os/threads/Handle.h"

// Counts are not kept: the semaphore only tells whether its name is taken. Its handle is
// not inherited by started programs. Waiting on it times out.
HANDLE CreateSemaphoreA(void* attributes, LONG initialCount, LONG maximumCount, const char* name);

namespace platform {

// The runtime folder, the fallback made when missing; empty when no folder of ours can be
// had, with the folder and the reason in *problem. A folder that exists but belongs to another
// user, is open to others or is no folder (the fallback: also a link) is neither used nor
// changed.
std::string RuntimeFolder(std::string* problem = nullptr);

// Answers askers on its own thread. It accepts only the exact (name, value) pair, only from
// a process of the same user, only a request complete within the time-out and at most
// 1 KiB long; after accepting it calls the handler on its thread.
class ActivationListener {
 public:
  using Handler = std::function<void()>;

  ActivationListener(std::string name, int value, Handler handler, int timeoutMs = 1000);
  ~ActivationListener();
  ActivationListener(const ActivationListener&) = delete;
  ActivationListener& operator=(const ActivationListener&) = delete;

  bool listening() const { return listenFd_ >= 0; }
  const std::string& socketPath() const { return path_; }

 private:
  void Run();
  void Serve(int client);

  std::string name_;
  int value_;
  Handler handler_;
  int timeoutMs_;
  std::string path_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
};

// Asks every other launcher's listener in turn, each within the time-out; true as soon as
// one accepted. Sockets nobody listens on any more are removed.
bool AskToActivate(const std::string& name, int value, int timeoutMs = 1000);

}  // namespace platform
