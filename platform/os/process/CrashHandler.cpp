/*
 * Routes fatal fault signals to a callback and ends the process by the signal's default action.
 * InstallHandlers registers OnFault once for each fault signal, to run on an alternate stack where
 * the thread has one. OnFault calls the faulting thread's translator or else the process filter,
 * and does so for the first fault only. WriteCrashReport and WriteCrashDumpFile build their text
 * in a fixed buffer through SignalSafeText and write it with raw descriptor calls.
 * SetUnhandledExceptionFilter also gives its calling thread a CrashAltStack for the thread's life.
 */
#include "platform/os/process/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform/os/files/RegularFile.h"

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Atomic because the handler reads it on whichever thread faults.
std::atomic<TopLevelFilter> g_filter{nullptr};
// Set by the first fault and never cleared.
std::atomic<bool> g_handling{false};
// Per thread: a translator serves only faults on the thread that set it.
thread_local SeTranslator t_translator = nullptr;

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

// A partial write is continued from where it stopped; an error or a zero write ends the loop with
// the rest unwritten.
void WriteAll(int fd, const char* s, unsigned long n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<unsigned long>(w);
  }
}

void OnFault(int sig, siginfo_t* info, void* context) {
  // A fault while a fault is handled ends the process at once.
  if (!g_handling.exchange(true)) {
    // si_addr is the faulting address for SIGSEGV and SIGBUS; info may be null, which gives a null
    // address.
    EXCEPTION_POINTERS pointers{sig, info != nullptr ? info->si_addr : nullptr, context};
    if (t_translator != nullptr) {
      t_translator(platform::ExceptionCodeOfSignal(sig), &pointers);
    } else if (TopLevelFilter filter = g_filter.load()) {
      filter(&pointers);
    }
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void InstallHandlers() {
  static std::atomic<bool> installed{false};
  // Later calls return at once, so the handlers are registered only once.
  if (installed.exchange(true)) return;
  void* frames[4];
  ::backtrace(frames, 4);  // loads the unwinder now, not inside the handler
  struct sigaction sa {};
  sa.sa_sigaction = OnFault;
  // SA_ONSTACK uses the thread's alternate stack only where one is set, otherwise the stack that
  // faulted.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  // The action is not reset on entry; OnFault restores the default itself before raising the
  // signal again.
  for (int sig : kFaultSignals) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

TopLevelFilter SetUnhandledExceptionFilter(TopLevelFilter filter) {
  // A thread_local static is built on the first call in each thread and freed when that thread
  // ends.
  static thread_local platform::CrashAltStack main_alt_stack;
  InstallHandlers();
  return g_filter.exchange(filter);
}

namespace platform {

SeTranslator SetSeTranslator(SeTranslator translator) {
  InstallHandlers();
  // Only the calling thread's translator changes.
  SeTranslator old = t_translator;
  t_translator = translator;
  return old;
}

DWORD ExceptionCodeOfSignal(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      return EXCEPTION_ACCESS_VIOLATION;
    case SIGILL:
      return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
      // Every SIGFPE is reported as an integer divide by zero, whatever its cause.
      return EXCEPTION_INT_DIVIDE_BY_ZERO;
    default:
      // SIGABRT and any other signal map here.
      return STATUS_FATAL_APP_EXIT;
  }
}

bool WriteCrashReport(int fd, const EXCEPTION_POINTERS* pointers) {
  if (fd < 0) return false;
  // The header text is cut to 255 characters if longer.
  char line[256];
  SignalSafeText text(line, sizeof(line));
  text.add("Crash report\n");
  if (pointers != nullptr) {
    text.add("signal: ").addInt(pointers->signal).add(" (").add(SignalName(pointers->signal));
    text.add(")\ncode: ").addHex(ExceptionCodeOfSignal(pointers->signal));
    text.add("\nfault address: ").addHex(reinterpret_cast<unsigned long long>(pointers->address));
  }
  text.add("\nthread: ").addInt(static_cast<long long>(syscall(SYS_gettid)));
  text.add("\nbacktrace:\n");
  // The header goes out before backtrace_symbols_fd, which writes to the descriptor itself.
  WriteAll(fd, text.c_str(), text.length());
  void* frames[64];
  int n = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, n, fd);
  return true;
}

bool WriteCrashDumpFile(const char* path, const char* note, unsigned long noteLength,
                        const EXCEPTION_POINTERS* pointers) {
  int fd = platform::fs::OpenRegularFile(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    WriteAll(fd, note, noteLength);
    WriteCrashReport(fd, pointers);
    ::close(fd);
  }
  // Success means only that the file exists; a file left from earlier counts even when opening
  // failed.
  return ::access(path, F_OK) == 0;
}

CrashAltStack::CrashAltStack() {
  // SIGSTKSZ plus 64 KiB of room for the handler's own frames.
  size_ = 64 * 1024 + static_cast<unsigned long>(::sysconf(_SC_SIGSTKSZ));
  void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // On failure stack_ stays null and the destructor does nothing.
  if (p == MAP_FAILED) return;
  stack_t ss{};
  ss.ss_sp = p;
  ss.ss_size = size_;
  // The mapping is released if the kernel refuses it as a signal stack.
  if (::sigaltstack(&ss, nullptr) != 0) {
    ::munmap(p, size_);
    return;
  }
  stack_ = p;
}

CrashAltStack::~CrashAltStack() {
  if (stack_ == nullptr) return;
  stack_t ss{};
  // The stack is disabled before it is unmapped so the thread never keeps a signal stack in freed
  // memory.
  ss.ss_flags = SS_DISABLE;
  ::sigaltstack(&ss, nullptr);
  ::munmap(stack_, size_);
}

SignalSafeText& SignalSafeText::add(const char* s) {
  while (s != nullptr && *s != '\0' && len_ + 1 < size_) buf_[len_++] = *s++;
  buf_[len_] = '\0';
  return *this;
}

SignalSafeText& SignalSafeText::addInt(long long v, int width) {
  char digits[24];
  int n = 0;
  // Negation in unsigned arithmetic also covers the most negative value, which has no positive
  // long long.
  unsigned long long u =
      v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    // Digits come out lowest first: 120 gives "021", reversed below.
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) digits[n++] = '-';
  char tmp[48];
  int k = 0;
  // Padding stops at 24 blanks, which with 20 digits and a sign stays within tmp; addInt(7, 4)
  // gives "   7".
  for (int pad = width - n; pad > 0 && k < 24; --pad) tmp[k++] = ' ';
  while (n > 0) tmp[k++] = digits[--n];
  tmp[k] = '\0';
  return add(tmp);
}

SignalSafeText& SignalSafeText::addHex(unsigned long long v) {
  char tmp[20] = "0x";
  char digits[17];
  int n = 0;
  do {
    // Nibbles are taken lowest first and without leading zeros: 255 gives "0xff", 0 gives "0x0".
    digits[n++] = "0123456789abcdef"[v & 15];
    v >>= 4;
  } while (v != 0);
  int k = 2;
  while (n > 0) tmp[k++] = digits[--n];
  tmp[k] = '\0';
  return add(tmp);
}

}  // namespace platform
