#pragma once
// Writes the crash dump of a faulting process: "./Dump/<program>_dump_<date time>.dmp",
// only when the "./Dump" folder exists. It serves the programs' top-level filter and the
// translator of library threads, both running inside the fault's signal handler, so
// everything on that road is async-signal-safe.
#include <cstdint>

#include "platform/os/process/CrashHandler.h"

// What the translator of a library thread raises on Windows. Here a fault cannot unwind out
// of a signal handler, so the translator writes the dump and the process then ends by the
// signal, the same outcome as an uncaught MyException.
struct MyException {
  std::uint32_t code;
  EXCEPTION_POINTERS* pointers;
};

class CrashDump {
 public:
  CrashDump();
  ~CrashDump() = default;
  CrashDump(const CrashDump&) = delete;
  CrashDump& operator=(const CrashDump&) = delete;

  // Writes one dump; true when the file exists afterwards (its path is then in out, which
  // holds 260 bytes).
  bool write(EXCEPTION_POINTERS* pointers, char* out);

  static long UnhandledFilter(EXCEPTION_POINTERS* pointers);
  static void SETranslator(unsigned code, EXCEPTION_POINTERS* pointers);

  static CrashDump& Instance();

 private:
  char program_[256] = {};  // the module's file name, kernel encoding, read before any fault
};
