/*
 * Wraps posix_spawn with two pipes: the child reads standard input from one and writes standard
 * output, optionally with standard error, to the other. Start comes first; ReadLine and
 * WaitForLine split output at newlines, keeping any partial tail in pending_, which ReadToEnd
 * takes over before draining the rest. CloseInput, Wait and the destructor reset what they release
 * to -1, so repeated calls do nothing. RunProgram drives one child to its end, and
 * ProcessCommandLine reads /proc.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace testing_support {

// Closes the input first, then kills and reaps a child that is still running so that no zombie
// stays behind.
ChildProcess::~ChildProcess() {
  CloseInput();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  if (output_ >= 0) ::close(output_);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         bool withErrors) {
  int in[2], out[2];
  // Both pipes are close-on-exec so no other spawned program inherits them; dup2 in the file
  // actions gives the child its own 0, 1 and 2 without that flag.
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (withErrors) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // posix_spawn, not posix_spawnp: program must be a path, because PATH is not searched.
  const int result = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The parent keeps only the input's write end and the output's read end; with the child's ends
  // closed here, reads see end of file once the child's side closes.
  input_ = in[1];
  output_ = out[0];
  // On failure the pipe ends stay open here and are closed by CloseInput and the destructor.
  if (result != 0) pid_ = -1;
  return result == 0;
}

std::string ChildProcess::ReadLine(int timeoutMs) {
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    pollfd ready{output_, POLLIN, 0};
    // An empty return looks the same for a timeout, end of output, a read error and a blank line.
    if (output_ < 0 || ::poll(&ready, 1, timeoutMs) <= 0) return std::string();
    char buffer[256];
    const ssize_t n = ::read(output_, buffer, sizeof(buffer));
    if (n <= 0) return std::string();
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

bool ChildProcess::WaitForLine(const std::string& prefix, int timeoutMs) {
  for (std::string line = ReadLine(timeoutMs); !line.empty(); line = ReadLine(timeoutMs)) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

std::string ChildProcess::ReadToEnd(int timeoutMs) {
  // Lines already buffered by ReadLine come first, so nothing read earlier is lost.
  std::string all = std::move(pending_);
  pending_.clear();
  for (;;) {
    pollfd ready{output_, POLLIN, 0};
    // With timeoutMs at -1, poll blocks until data or end of file arrives.
    if (output_ < 0 || ::poll(&ready, 1, timeoutMs) <= 0) return all;
    char buffer[4096];
    const ssize_t n = ::read(output_, buffer, sizeof(buffer));
    if (n <= 0) return all;
    all.append(buffer, static_cast<size_t>(n));
  }
}

void ChildProcess::CloseInput() {
  if (input_ < 0) return;
  ::close(input_);
  input_ = -1;
}

// -1 when never started or already waited for; pid_ is reset so a later Wait or the destructor
// does not wait again.
int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child ended by a signal, such as the destructor's SIGKILL, gives -1.
  return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               std::string* output) {
  ChildProcess child;
  if (!child.Start(program, arguments)) return -1;
  // Closing its input at once lets a program that reads standard input see end of file instead of
  // waiting.
  child.CloseInput();
  // A run that prints only at its end may be quiet for long on a loaded machine: read to
  // its end; CTest's time-out bounds a run that never ends.
  *output = child.ReadToEnd(-1);
  return child.Wait();
}

std::vector<std::string> ProcessCommandLine(int pid) {
  std::string text;
  if (std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
      text.append(buffer, n);
    std::fclose(file);
  }
  std::vector<std::string> arguments;
  // The kernel ends each argument with a NUL byte; a process that is gone leaves no text and so no
  // arguments.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

}  // namespace testing_support
