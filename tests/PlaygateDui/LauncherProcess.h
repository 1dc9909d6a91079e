#pragma once
// Runs the launcher's test host as a real process from a fresh exe folder: HOME, the XDG
// folders and the runtime folder lie inside the test's temporary folder, the clock stands
// still, and the logging stand-in module lies beside the program as "DLBT.dll".
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlaygateDui/PlaygateResources.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace launcher_test {

// Log lines echo on the launcher's standard output; ASan builds start slowly.
constexpr int kLineTimeoutMs = 60000;

// The test host's entry for one of the launcher's resources in MORVANE_TEST_RESOURCES: hidden
// as it stands, read from a file whose path follows.
inline std::string ResourceOverride(const char* type, int id) {
  return std::string(type) + ":" + std::to_string(id) + "=";
}

// One started launcher and every line it (and a launcher it restarted) printed.
class Launcher {
 public:
  bool Start(const std::string& program, bool withErrors = false) {
    return process_.Start(program, {}, withErrors);
  }

  // The first line holding the text, reading on as needed; empty when the output ended first.
  std::string WaitFor(const std::string& text) {
    return WaitForLine(
        [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  // The pid named by the ready line, or -1 when none came.
  int WaitReady() { return ReadyPid(WaitFor(kReady)); }
  // The pid named by the first ready line of a launcher other than pid (one it restarted).
  int WaitReadyOtherThan(int pid) {
    return ReadyPid(WaitForLine([&](const std::string& line) {
      return line.find(kReady) != std::string::npos && ReadyPid(line) != pid;
    }));
  }
  // Reads until every launcher holding the output has ended.
  void ReadToEnd() {
    for (std::string line; !(line = process_.ReadLine(kLineTimeoutMs)).empty();)
      lines_.push_back(line);
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines_) n += line.find(text) != std::string::npos;
    return n;
  }
  int Wait() { return process_.Wait(); }
  int pid() const { return process_.pid(); }
  const std::vector<std::string>& lines() const { return lines_; }
  // Every line read so far, for a failure's message.
  std::string Transcript() const {
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }

 private:
  static constexpr const char* kReady = "Playgate ready: pid[";

  static int ReadyPid(const std::string& line) {
    const std::size_t at = line.find(kReady);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + std::strlen(kReady));
  }
  template <class Match>
  std::string WaitForLine(Match match) {
    for (std::size_t i = 0;; ++i) {
      if (i == lines_.size()) {
        std::string line = process_.ReadLine(kLineTimeoutMs);
        if (line.empty()) return std::string();
        lines_.push_back(line);
      }
      if (match(lines_[i])) return lines_[i];
    }
  }

  testing_support::ChildProcess process_;
  std::vector<std::string> lines_;
};

// Ends a launcher the test did not start itself (a restarted one) should the test fail early.
struct KillOnExit {
  int pid = -1;
  ~KillOnExit() {
    if (pid > 0) ::kill(pid, SIGKILL);
  }
};

class LauncherTest : public ::testing::Test {
 protected:
  // 2026-03-05 07:08:09 local time: the logs are named "..._202603050708.log".
  static long long FixedNow() {
    std::tm t = {};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t));
  }

  void SetUp() override {
    namespace fs = std::filesystem;
    app_ = root_.path() + "/app";
    home_ = root_.path() + "/home";
    const std::string runtime = root_.path() + "/run";
    fs::create_directories(app_);
    fs::create_directories(home_);
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    fs::copy_file(PLAYGATE_TEST_HOST, program());
    fs::copy_file(FAKE_DLBT_MODULE, module());
    const std::string now = std::to_string(FixedNow());
    for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
             {"HOME", home_},
             {"XDG_CONFIG_HOME", home_ + "/.config"},
             {"XDG_DATA_HOME", home_ + "/.local/share"},
             {"XDG_RUNTIME_DIR", runtime},
             {"MORVANE_TEST_NOW", now}})
      env_.push_back(std::make_unique<testing_support::ScopedEnv>(name, value.c_str()));
    env_.push_back(std::make_unique<testing_support::ScopedEnv>("MORVANE_TEST_RESOURCES", nullptr));
    env_.push_back(std::make_unique<testing_support::ScopedEnv>("MORVANE_TEST_FAULTS", nullptr));
    env_.push_back(std::make_unique<testing_support::ScopedEnv>("MORVANE_TEST_SELF", nullptr));
    // Launchers under test run without a display, whatever the test's own session has.
    env_.push_back(std::make_unique<testing_support::ScopedEnv>("DISPLAY", nullptr));
  }

  void SetEnv(const char* name, const std::string& value) {
    env_.push_back(std::make_unique<testing_support::ScopedEnv>(name, value.c_str()));
  }
  // Replaces the carried settings template for this test's launchers.
  void UseTemplate(const std::string& text) {
    const std::string file = root_.file("template.ini");
    testing_support::WriteFile(file, text);
    SetEnv("MORVANE_TEST_RESOURCES", ResourceOverride(playgate_resources::kSettingsTemplateType,
                                                      playgate_resources::kSettingsTemplateId) +
                                         file);
  }

  std::string program() const { return app_ + "/Playgate"; }
  std::string module() const { return app_ + "/DLBT.dll"; }
  std::string file(const std::string& name) const { return app_ + "/" + name; }
  std::string settings() const { return testing_support::ReadFile(file("Resources/OptSet.ini")); }
  std::string calls() const {
    return testing_support::PathPresent(file("DLBT.calls"))
               ? testing_support::ReadFile(file("DLBT.calls"))
               : std::string();
  }
  std::string normalLog() const {
    return testing_support::ReadFile(file("Log/Playgate_202603050708.log"));
  }
  std::string errorLog() const {
    return testing_support::ReadFile(file("Log/PlaygateError_202603050708.log"));
  }

  // Starts a launcher and waits for its ready line: true when that launcher itself (not one
  // it restarted) became ready.
  bool StartReady(Launcher& launcher) {
    return launcher.Start(program()) && launcher.WaitReady() == launcher.pid();
  }
  // Ends a ready launcher started by this test as a service stop or Ctrl-C would; its exit
  // status.
  int Stop(Launcher& launcher, int signal = SIGTERM) {
    ::kill(launcher.pid(), signal);
    return launcher.Wait();
  }

  testing_support::TempDir root_;
  std::string app_;
  std::string home_;
  std::vector<std::unique_ptr<testing_support::ScopedEnv>> env_;
};

}  // namespace launcher_test
