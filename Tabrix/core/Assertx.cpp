/*
 * Builds an assertion report and ends the process: AssertRaise formats the source, line, function,
 * condition and a printf-style message into one 1024-byte buffer, and __show__ sends that text to
 * the error log and to a file named after the local date, then faults at address zero, with abort
 * behind it.
 */
#include "Tabrix/core/Assertx.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Tabrix/core/EasyLog.h"
#include "platform/os/threads/Clock.h"

namespace {

// The fault must really happen at address 0, so keep the sanitizers from turning the store
// into a report of their own.
__attribute__((no_sanitize("undefined"), noinline)) void FaultAtZero() {
  // Reading the address from a volatile variable keeps the compiler from treating the store as a
  // known null write and removing it.
  static volatile std::uintptr_t zero = 0;
  *reinterpret_cast<volatile int*>(zero) = 1;
}

}  // namespace

void FormatAssertText(char (&text)[kAssertTextSize], const char* source, int line,
                      const char* function, const char* condition, const char* message,
                      va_list args) {
  std::memset(text, 0, kAssertTextSize);
  const size_t limit = kAssertTextSize - 1;  // 1022 characters and a terminator
  int p = std::snprintf(text, limit, "[%s][%d][%s][%s]>", source, line, function, condition);
  // The message follows only when the prefix left room for at least one of its characters; a
  // prefix reaching 1022 characters, or a formatting error, leaves the prefix alone.
  if (p >= 0 && static_cast<size_t>(p) < limit - 1)
    std::vsnprintf(text + p, limit - static_cast<size_t>(p), message, args);
}

void AssertRaise(const char* source, int line, const char* function, const char* condition,
                 const char* message, ...) {
  char text[kAssertTextSize];
  va_list args;
  va_start(args, message);
  FormatAssertText(text, source, line, function, condition, message, args);
  va_end(args);
  __show__(text);
}

void __show__(const char* text) {
  ErrorLine("Tabrix/Assertx", 39, "__show__", "%s", text);

  std::tm now{};
  platform::LocalTime(platform::TimeNow(), &now);
  char date[32];
  std::strftime(date, sizeof(date), "%Y_%m_%d", &now);
  char name[64];
  std::snprintf(name, sizeof(name), "assert_%s.log", date);

  EasyLog& log = EasyLog::Instance();
  if (!log.open(name, "a")) log.open(name, "w");
  ConsoleTextRed();
  log.write("%s", text);
  ConsoleTextWhite();

  FaultAtZero();
  std::abort();  // only when the fault was somehow survived
}
