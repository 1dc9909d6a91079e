#pragma once
// Fatal faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) reach a process-wide filter, or a
// thread's translator when that thread installed one, on an alternate stack. The filter
// writes a crash report; afterwards the process ends by the signal's default action.
#include "platform/os/system/WinTypes.h"

struct EXCEPTION_POINTERS {
  int signal;     // the fault's signal number
  void* address;  // faulting address (si_addr)
  void* context;  // the interrupted ucontext
};

constexpr long EXCEPTION_EXECUTE_HANDLER = 1;
constexpr long EXCEPTION_CONTINUE_SEARCH = 0;
constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD STATUS_FATAL_APP_EXIT = 0x40000015u;

using TopLevelFilter = long (*)(EXCEPTION_POINTERS* pointers);
using SeTranslator = void (*)(unsigned code, EXCEPTION_POINTERS* pointers);

// Installs the filter for every thread and gives the calling thread an alternate signal
// stack; answers the previous filter.
TopLevelFilter SetUnhandledExceptionFilter(TopLevelFilter filter);

namespace platform {

// The calling thread's translator, tried before the process filter; answers the previous one.
SeTranslator SetSeTranslator(SeTranslator translator);

// Writes the report (signal, fault address, thread, backtrace) to an open descriptor using
// only async-signal-safe calls. Stands in for the debug-help minidump writer.
bool WriteCrashReport(int fd, const EXCEPTION_POINTERS* pointers);

// Creates or truncates the file at path (kernel encoding), writes note and then the report,
// async-signal-safe; true when the file exists afterwards.
bool WriteCrashDumpFile(const char* path, const char* note, unsigned long noteLength,
                        const EXCEPTION_POINTERS* pointers);

// Windows-style exception code of a fault signal.
DWORD ExceptionCodeOfSignal(int signal);

// Gives the current thread an alternate signal stack for its life (stack overflows still
// reach the handler); threads started by the platform layer get one automatically.
class CrashAltStack {
 public:
  CrashAltStack();
  ~CrashAltStack();
  CrashAltStack(const CrashAltStack&) = delete;
  CrashAltStack& operator=(const CrashAltStack&) = delete;

 private:
  void* stack_ = nullptr;
  unsigned long size_ = 0;
};

// Small async-signal-safe text builder for reports and file names.
class SignalSafeText {
 public:
  SignalSafeText(char* buf, unsigned long size) : buf_(buf), size_(size) { buf_[0] = '\0'; }
  SignalSafeText& add(const char* s);
  // Decimal, right-aligned in at least width characters with blanks (like "%4d").
  SignalSafeText& addInt(long long v, int width = 0);
  SignalSafeText& addHex(unsigned long long v);
  const char* c_str() const { return buf_; }
  unsigned long length() const { return len_; }

 private:
  char* buf_;
  unsigned long size_;
  unsigned long len_ = 0;
};

}  // namespace platform
