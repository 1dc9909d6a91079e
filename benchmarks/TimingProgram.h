#pragma once
// What every timed program under benchmarks/ shares: a work folder of its own, made fresh and
// removed at the end, with the XDG folders inside it so the code it times never writes the
// user's configuration; strict number options; and --help.
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace timing {

// A fresh folder under parent (the temporary folder by default), named after the program;
// the XDG data, configuration, cache and runtime folders point inside it.
class WorkFolder {
 public:
  explicit WorkFolder(const char* program, const std::filesystem::path& parent = {}) {
    std::error_code ec;
    const std::filesystem::path base =
        parent.empty() ? std::filesystem::temp_directory_path(ec) : parent;
    std::string pattern = (base / (std::string(program) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "%s: cannot make a work folder in %s: %s\n", program,
                   base.string().c_str(), std::strerror(errno));
      return;
    }
    mPath = pattern;
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      const std::filesystem::path dir = mPath / "xdg" / (name + 4);
      std::filesystem::create_directories(dir, ec);
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
      ::setenv(name, dir.c_str(), 1);
    }
  }
  ~WorkFolder() {
    std::error_code ec;
    if (!mPath.empty() && !mKeep) std::filesystem::remove_all(mPath, ec);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  bool ok() const { return !mPath.empty(); }
  const std::filesystem::path& path() const { return mPath; }
  // Leaves the folder in place at the end, for a look at what was made.
  void Keep() { mKeep = true; }

 private:
  std::filesystem::path mPath;
  bool mKeep = false;
};

// The median of a non-empty set of samples (the mean of the middle two for an even count).
inline double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t half = samples.size() / 2;
  return samples.size() % 2 != 0 ? samples[half] : (samples[half - 1] + samples[half]) / 2;
}

// One line: "<what>: median of <n> <median> ms (<min>-<max>)", and the runs that timed out,
// which are never samples; with no sample at all, only the time-outs.
inline void PrintSpread(const char* what, const std::vector<double>& ms, int timeouts = 0) {
  if (ms.empty()) {
    std::printf("%s: no sample, %d time-outs\n", what, timeouts);
    return;
  }
  std::printf("%s: median of %zu %.2f ms (%.2f-%.2f)", what, ms.size(), Median(ms),
              *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
  if (timeouts > 0) std::printf(", %d time-outs left out", timeouts);
  std::printf("\n");
}

// True for "-h" or "--help" anywhere among the arguments.
inline bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
  }
  return false;
}

// For a program without options: --help prints "usage: <program>" and the description (answer
// 0), any other argument is refused (answer 2); -1 means go on.
inline int ExitForArguments(const char* program, const char* description, int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::printf("usage: %s\n%s", program, description);
    return 0;
  }
  if (argc > 1) {
    std::fprintf(stderr, "%s: unknown argument \"%s\" (see --help)\n", program, argv[1]);
    return 2;
  }
  return -1;
}

// A whole decimal number in [min, max]; otherwise false with a message naming the option.
inline bool ParseNumber(const char* program, const char* option, const char* text,
                        unsigned long long min, unsigned long long max, unsigned long long* value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed =
      text != nullptr && text[0] >= '0' && text[0] <= '9' ? std::strtoull(text, &end, 10) : 0;
  if (end == nullptr || *end != '\0' || errno != 0 || parsed < min || parsed > max) {
    std::fprintf(stderr, "%s: %s must be a whole number from %llu to %llu, not \"%s\"\n", program,
                 option, min, max, text != nullptr ? text : "");
    return false;
  }
  *value = parsed;
  return true;
}

// Wall seconds of a shell command; negative when it did not end with status 0.
inline double TimeShell(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// One timed command: its wall seconds, the processor seconds it and the processes it waited
// for used (user and system; steadier than the wall time on a loaded machine), and the peak
// resident memory of the largest process it ran (the shell or what it started), in KiB.
struct Timed {
  bool ok = false;  // it ended with status 0
  double seconds = 0;
  double cpuSeconds = 0;
  long peakKiB = 0;
};

// Runs the command through /bin/sh -c, its output left as it is.
inline Timed RunShell(const std::string& command) {
  std::string shell = "/bin/sh";
  std::string flag = "-c";
  std::string text = command;
  char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
  Timed timed;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return timed;
  int status = 0;
  rusage usage{};
  // The peak of a reaped child covers the children it reaped itself.
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timed.peakKiB = usage.ru_maxrss;
  const auto secondsOf = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  timed.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
  timed.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return timed;
}

// The cores this process may run on, in ascending order.
inline std::vector<int> UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cores;
  if (::sched_getaffinity(0, sizeof(set), &set) != 0) return cores;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &set)) cores.push_back(core);
  }
  return cores;
}

// A core list as taskset takes it ("0-5", "1,3,5", "0-2,6"); false when it names none or
// is malformed.
inline bool ParseCores(const std::string& text, std::vector<int>* cores) {
  cores->clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(at, end - at);
    const size_t dash = part.find('-');
    char* stop = nullptr;
    const long first = std::strtol(part.c_str(), &stop, 10);
    long last = first;
    if (stop == part.c_str()) return false;
    if (dash != std::string::npos) {
      const char* tail = part.c_str() + dash + 1;
      last = std::strtol(tail, &stop, 10);
      if (stop == tail) return false;
    }
    if (*stop != '\0' || first < 0 || last < first || last >= CPU_SETSIZE) return false;
    for (long core = first; core <= last; ++core) cores->push_back(static_cast<int>(core));
    at = end + 1;
  }
  return !cores->empty();
}

// "0-5" style text of a core list.
inline std::string CoresText(const std::vector<int>& cores) {
  std::string text;
  for (size_t i = 0; i < cores.size();) {
    size_t j = i;
    while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1) ++j;
    if (!text.empty()) text += ',';
    text += std::to_string(cores[i]);
    if (j > i) text += '-' + std::to_string(cores[j]);
    i = j + 1;
  }
  return text;
}

// Pins this process, and so everything it starts from now on, to the cores: the tools of a
// comparison then share the same cores. False with a message when the system refuses.
inline bool PinToCores(const char* program, const std::vector<int>& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int core : cores) CPU_SET(core, &set);
  if (::sched_setaffinity(0, sizeof(set), &set) == 0) return true;
  std::fprintf(stderr, "%s: cannot run on cores %s: %s\n", program, CoresText(cores).c_str(),
               std::strerror(errno));
  return false;
}

// Single quotes for the shell.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace timing
