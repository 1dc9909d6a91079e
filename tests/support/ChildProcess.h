#pragma once
// A program started by a test with pipes on its standard input and output, so the test can
// talk to it while it runs. The process is ended and reaped when the object goes.
#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // withErrors: its standard error joins the output read here.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             bool withErrors = false);
  // The next line of its output without the line end; empty at its end or after timeoutMs.
  std::string ReadLine(int timeoutMs = 10000);
  // Reads lines until one starts with the prefix: true then, false when its output ended (or
  // a blank line came, or a line took longer than timeoutMs) first.
  bool WaitForLine(const std::string& prefix, int timeoutMs = 10000);
  // Everything it writes from here to its end (blank lines included); stops early when
  // nothing comes for timeoutMs (never with -1).
  std::string ReadToEnd(int timeoutMs = 10000);
  void CloseInput();
  // Its exit status, or -1 when it did not end normally.
  int Wait();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
};

// Runs a program to its end: its exit status and everything it wrote.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               std::string* output);

// A running process's arguments as the kernel keeps them (argv[0] first); empty when the
// process is gone.
std::vector<std::string> ProcessCommandLine(int pid);

}  // namespace testing_support
