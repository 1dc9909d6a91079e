/*
 * Emulates process calls on Linux. Started and opened processes are ProcessObjects holding a
 * pidfd, and waiting polls that descriptor. Children started with posix_spawn can report an exit
 * code, either through a non-blocking waitid or from a reaper thread that records the status under
 * the object's mutex. CreateToolhelp32Snapshot reads /proc once into a Snapshot, which
 * Process32First and Process32Next walk by index. Paths pass between the callers' ANSI form and
 * kernel paths through the fs conversions.
 */
#include "platform/os/process/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DriveTable.h"
#include "platform/os/process/ProcessLookup.h"
#include "platform/os/threads/Thread.h"

extern char** environ;

namespace {

std::string ExePath(pid_t pid) { return platform::ProgramFileOf(static_cast<int>(pid)); }

// pidfd_open is called through syscall; on failure -1 is kept, and waitFor then always returns
// false.
int PidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

class ProcessObject : public platform::KernelObject {
 public:
  ProcessObject(pid_t pid, int pidfd, bool child) : pid_(pid), pidfd_(pidfd), child_(child) {}

  bool waitFor(DWORD ms) override {
    if (pidfd_ < 0) return false;
    pollfd p{pidfd_, POLLIN, 0};
    // INFINITE becomes poll's -1. A pidfd turns readable once the process has ended, so true means
    // it ended.
    int timeout = ms == INFINITE ? -1 : static_cast<int>(ms);
    int n;
    do n = ::poll(&p, 1, timeout);
    while (n < 0 && errno == EINTR);
    return n > 0;
  }

  bool exitCode(DWORD* code) {
    // A process opened by pid is not our child and cannot be waited for, so it has no exit code
    // here.
    if (!child_) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!reaped_) {
      // The reaper waits for the child itself; a second waiter would race it for the status.
      if (reaper_) {
        *code = STILL_ACTIVE;
        return true;
      }
      siginfo_t info{};
      // With WNOHANG, si_pid stays at its zeroed 0 while the child still runs.
      if (::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG) != 0) return false;
      if (info.si_pid == 0) {
        *code = STILL_ACTIVE;
        return true;
      }
      record(info);
    }
    *code = status_;
    return true;
  }

  // Reaps the child as soon as it ends, while handles to it are still held, so an ended
  // program never stays a zombie; its exit code is kept for GetExitCodeProcess.
  void reapWhenEnded() {
    if (!child_ || pidfd_ < 0) return;
    reaper_ = true;
    // The reaper holds its own reference, so the pidfd outlives every caller handle until waitid
    // returns.
    addRef();  // the reaper's own reference: the descriptor stays open while it waits
    std::thread([this] {
      siginfo_t info{};
      int result;
      do result = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED);
      while (result != 0 && errno == EINTR);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (result == 0) record(info);
        reaped_ = true;
      }
      // If every caller handle is already gone this destroys the object; the destructor then only
      // closes the descriptor, since reaper_ is set.
      release();
    }).detach();
  }

  pid_t pid() const { return pid_; }

 protected:
  // A child nobody waited for is reaped in the background, so it leaves no zombie.
  ~ProcessObject() override {
    if (pidfd_ < 0) return;
    if (!child_ || reaped_ || reaper_) {
      ::close(pidfd_);
      return;
    }
    int fd = pidfd_;
    // The descriptor is copied because the object no longer exists when the thread runs.
    std::thread([fd] {
      siginfo_t info{};
      while (::waitid(P_PIDFD, static_cast<id_t>(fd), &info, WEXITED) != 0 && errno == EINTR) {
      }
      ::close(fd);
    }).detach();
  }

 private:
  void record(const siginfo_t& info) {
    reaped_ = true;
    // A normal exit keeps its status; a signal gives 128 plus its number, so SIGKILL (9) gives
    // 137.
    status_ = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status)
                                         : 128 + static_cast<DWORD>(info.si_status);
  }

  pid_t pid_;
  int pidfd_;
  bool child_;
  bool reaper_ = false;
  std::mutex mutex_;
  bool reaped_ = false;
  DWORD status_ = 0;
};

struct SnapshotEntry {
  DWORD pid;
  DWORD parent;
  DWORD threads;
  std::string exeFile;
};

class Snapshot : public platform::KernelObject {
 public:
  bool waitFor(DWORD) override { return false; }
  std::vector<SnapshotEntry> entries;
  std::size_t next = 0;
};

// Parent and thread count from /proc/<pid>/stat (fields 4 and 20, after the name's ')').
void ReadStat(pid_t pid, SnapshotEntry* entry) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "re");
  if (f == nullptr) return;
  char buf[1024];
  std::size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The last ')' is used because the name inside the parentheses may itself hold ')' or spaces.
  const char* p = std::strrchr(buf, ')');
  if (p == nullptr) return;
  int parent = 0;
  long threads = 0;
  // After ')': the state is skipped, the parent is read, 15 fields are skipped, then the thread
  // count is read. Both fields stay 0 unless both parse.
  if (std::sscanf(p + 1, " %*c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %ld",
                  &parent, &threads) == 2) {
    entry->parent = static_cast<DWORD>(parent);
    entry->threads = static_cast<DWORD>(threads);
  }
}

Snapshot* AsSnapshot(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  // dynamic_cast gives null for a handle of any other kind.
  return dynamic_cast<Snapshot*>(handle);
}

BOOL NextEntry(HANDLE snapshot, PROCESSENTRY32* entry, bool restart) {
  Snapshot* s = AsSnapshot(snapshot);
  if (s == nullptr || entry == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller must set dwSize to at least the structure's size.
  if (entry->dwSize < sizeof(PROCESSENTRY32)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  if (restart) s->next = 0;
  if (s->next >= s->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  const SnapshotEntry& e = s->entries[s->next++];
  DWORD size = entry->dwSize;
  // The entry is zeroed but keeps its dwSize. snprintf cuts the name to fit szExeFile.
  std::memset(entry, 0, sizeof(PROCESSENTRY32));
  entry->dwSize = size;
  entry->th32ProcessID = e.pid;
  entry->th32ParentProcessID = e.parent;
  entry->cntThreads = e.threads;
  std::snprintf(entry->szExeFile, sizeof(entry->szExeFile), "%s", e.exeFile.c_str());
  return TRUE;
}

// "A=B\0C=D\0\0" into a list for the new program.
std::vector<std::string> EnvironmentList(const char* block) {
  std::vector<std::string> list;
  // Each string is stepped past its NUL; the empty string formed by the final second NUL ends the
  // block.
  for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) list.emplace_back(p);
  return list;
}

}  // namespace

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

namespace {

// Spawns path with argv [path, arguments...] in folder (kernel paths; folder empty: ours).
// Our environment with "variable=fd" in place of any entry of that name.
std::vector<std::string> NamingDescriptor(const platform::InheritedDescriptor& inherited) {
  // The prefix includes '=', so for variable "FD" the entry "FD=3" is dropped but "FDX=1" is kept.
  const std::string prefix = std::string(inherited.variable) + "=";
  std::vector<std::string> env;
  for (char* const* e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
  // Appended after every old entry of that name is removed: variable "X" with fd 5 gives "X=5".
  env.push_back(prefix + std::to_string(inherited.fd));
  return env;
}

BOOL Spawn(const std::string& path, const std::vector<std::string>& arguments,
           const std::string& folder, char* const* envp, PROCESS_INFORMATION* processInformation,
           const platform::InheritedDescriptor* inherited = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Onto its own number: the child keeps it open across exec (its close-on-exec flag cleared
  // there alone), every other descriptor of ours stays closed to it.
  std::vector<std::string> env;
  std::vector<char*> named;
  if (inherited != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, inherited->fd, inherited->fd);
    env = NamingDescriptor(*inherited);
    // named points into env's strings, so env must live until posix_spawn has run.
    for (std::string& e : env) named.push_back(e.data());
    named.push_back(nullptr);
    envp = named.data();
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, so it is copied into errno.
  int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return FALSE;
  }
  auto* process = new ProcessObject(pid, PidFd(pid), true);
  // hProcess and hThread are the same object; the extra reference stands for the second handle.
  process->addRef();
  processInformation->hProcess = process;
  processInformation->hThread = process;
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  processInformation->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

}  // namespace

BOOL CreateProcessA(const char* applicationName, char* commandLine, void*, void*, BOOL, DWORD,
                    void* environment, const char* currentDirectory, STARTUPINFOA*,
                    PROCESS_INFORMATION* processInformation) {
  if (commandLine != nullptr && commandLine[0] != '\0') {
    // A command line is refused; arguments are passed only through StartProgram.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::string path, folder;
  if (applicationName == nullptr || processInformation == nullptr ||
      !platform::fs::ToSystemPath(applicationName, &path) ||
      (currentDirectory != nullptr && !platform::fs::ToSystemPath(currentDirectory, &folder))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> env;
  std::vector<char*> envp;
  if (environment != nullptr) {
    env = EnvironmentList(static_cast<const char*>(environment));
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  // Without an environment block the child gets ours.
  return Spawn(path, {}, folder, environment != nullptr ? envp.data() : environ,
               processInformation);
}

namespace platform {

BOOL StartProgram(const char* program, const std::vector<std::string>& arguments,
                  const char* folder, HANDLE* process, const InheritedDescriptor* inherited) {
  std::string path, directory;
  if (program == nullptr || !fs::ToSystemPath(program, &path) ||
      (folder != nullptr && !fs::ToSystemPath(folder, &directory)) ||
      (inherited != nullptr && (inherited->fd < 0 || inherited->variable == nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PROCESS_INFORMATION started{};
  if (!Spawn(path, arguments, directory, environ, &started, inherited)) return FALSE;
  // Arranged before either handle is closed, so the child never stays a zombie even when the
  // caller keeps no handle.
  static_cast<ProcessObject*>(started.hProcess)->reapWhenEnded();
  CloseHandle(started.hThread);
  if (process != nullptr) *process = started.hProcess;
  else CloseHandle(started.hProcess);
  return TRUE;
}

}  // namespace platform

DWORD GetProcessId(HANDLE process) {
  auto* p = process != nullptr && process != INVALID_HANDLE_VALUE
                ? dynamic_cast<ProcessObject*>(process)
                : nullptr;
  return p != nullptr ? static_cast<DWORD>(p->pid()) : 0;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  auto* p = process != nullptr && process != INVALID_HANDLE_VALUE
                ? dynamic_cast<ProcessObject*>(process)
                : nullptr;
  return p != nullptr && exitCode != nullptr && p->exitCode(exitCode) ? TRUE : FALSE;
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if ((flags & TH32CS_SNAPPROCESS) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return INVALID_HANDLE_VALUE;
  auto* snapshot = new Snapshot();
  while (dirent* d = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(d->d_name, &end, 10);
    // Only names made wholly of digits, and greater than 0, are processes.
    if (*end != '\0' || pid <= 0) continue;
    std::string exe = ExePath(static_cast<pid_t>(pid));
    // Processes whose executable cannot be read are left out.
    if (exe.empty()) continue;
    SnapshotEntry entry{static_cast<DWORD>(pid), 0, 0,
                        platform::fs::FromSystemPath(exe.substr(exe.find_last_of('/') + 1))};
    ReadStat(static_cast<pid_t>(pid), &entry);
    snapshot->entries.push_back(std::move(entry));
  }
  ::closedir(proc);
  return snapshot;
}

BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry) {
  return NextEntry(snapshot, entry, true);
}

BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry) {
  return NextEntry(snapshot, entry, false);
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  pid_t pid = static_cast<pid_t>(processId);
  // A pid whose executable cannot be read is refused.
  if (pid <= 0 || ExePath(pid).empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Not marked as a child, so it has no exit code and is never reaped.
  return new ProcessObject(pid, PidFd(pid), false);
}

DWORD GetModuleFileNameExA(HANDLE process, void* module, char* buffer, DWORD size) {
  auto* p = process != nullptr && process != INVALID_HANDLE_VALUE
                ? dynamic_cast<ProcessObject*>(process)
                : nullptr;
  if (p == nullptr || module != nullptr || buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  std::string exe = ExePath(p->pid());
  if (exe.empty()) return 0;
  // Held as the launcher holds its own files, and never cut: a path that cannot be held whole
  // names no file of ours.
  std::string ansi;
  if (!platform::fs::FromSystemPathExactly(exe, &ansi)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return 0;
  }
  // Room is needed for the NUL too: a 10-character path needs a size of at least 11.
  if (ansi.size() >= size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
  return static_cast<DWORD>(ansi.size());
}
