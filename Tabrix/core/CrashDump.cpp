/*
 * Keeps the crash-dump singleton, which is built during static initialisation so that it reads the
 * module's file name and primes the signal-safe clock before any fault. write then runs inside the
 * fault's signal handler: it formats the dump path into stack buffers with signal-safe helpers and
 * hands the file to the platform writer. The unhandled filter and the thread translator both reach
 * write through Instance.
 */
#include "Tabrix/core/CrashDump.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "Tabrix/core/NeverDestroyed.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/process/Module.h"
#include "platform/os/threads/Clock.h"

namespace {

constexpr int kOutPath = 260;

// Built with the static objects, so the program name and clock offset are known before a
// fault.
const bool g_crash_dump_built = (CrashDump::Instance(), true);

}  // namespace

CrashDump::CrashDump() {
  std::string name;
  platform::fs::ToSystemPath(platform::ModuleFileName(), &name);
  // With size - 1 as the limit and a zero-initialised array, the last byte stays a terminator, so
  // a longer name is cut but never left unterminated.
  std::strncpy(program_, name.c_str(), sizeof(program_) - 1);
  platform::PrimeSignalSafeClock();
}

CrashDump& CrashDump::Instance() {
  static NeverDestroyed<CrashDump> dump;
  return dump.get();
}

bool CrashDump::write(EXCEPTION_POINTERS* pointers, char* out) {
  out[0] = '\0';
  std::tm now;
  platform::SignalSafeLocalTime(&now);
  char path[kOutPath];
  platform::SignalSafeText name(path, sizeof(path));
  name.add("./Dump/").add(program_).add("_dump_");
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1.
  name.addInt(now.tm_year + 1900, 4).add("-").addInt(now.tm_mon + 1, 2).add("-");
  name.addInt(now.tm_mday, 2).add(" ").addInt(now.tm_hour, 2).add("-");
  name.addInt(now.tm_min, 2).add("-").addInt(now.tm_sec, 2).add(".dmp");

  // The normal log cannot be reached from a signal handler: the note opens the report.
  static const char kNote[] = "程序异常Dump, 现在直接退出程序\n";
  const bool written = platform::WriteCrashDumpFile(path, kNote, sizeof(kNote) - 1, pointers);
  // out was emptied at the start and gets the path only when the platform writer reports success,
  // so its first byte gives the answer.
  if (written) platform::SignalSafeText(out, kOutPath).add(path);
  return out[0] != '\0';
}

long CrashDump::UnhandledFilter(EXCEPTION_POINTERS* pointers) {
  char out[kOutPath];
  // A written dump answers EXCEPTION_EXECUTE_HANDLER; otherwise the search goes on to other
  // filters.
  return Instance().write(pointers, out) ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

void CrashDump::SETranslator(unsigned code, EXCEPTION_POINTERS* pointers) {
  char out[kOutPath];
  Instance().write(pointers, out);
}
