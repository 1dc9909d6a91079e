#pragma once
// A system library opened when the program first needs it instead of at its start: the
// dynamic loader then maps, binds and initialises it, with everything it pulls in, only in
// the runs that use it, and never before the program's first window. The program calls the
// library through stubs of the library's own function names (declared by its headers, so the
// compiler checks each one) that forward to the addresses resolved here; the program is not
// linked against the library at all.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class DelayLoadLibrary {
 public:
  // soname: the name a link against the library would record. symbols: every function the
  // stubs forward to; Symbol takes their positions in this list.
  DelayLoadLibrary(const char* soname, std::vector<const char*> symbols);
  DelayLoadLibrary(const DelayLoadLibrary&) = delete;
  DelayLoadLibrary& operator=(const DelayLoadLibrary&) = delete;

  // Opens the library and resolves every symbol, once for the process. True when that
  // succeeded; otherwise false with the loader's words in *error, every later call alike (a
  // library missing now stays missing for this run). Any thread.
  bool Load(std::string* error);

  // The address of the symbol at that position. Callers check Load before their first call
  // into the library; a stub reached without the library ends the program with the reason.
  void* Symbol(std::size_t index);

 private:
  const char* soname_;
  std::vector<const char*> names_;
  std::vector<void*> addresses_;
  std::mutex mutex_;
  bool tried_ = false;  // guarded by mutex_
  std::string error_;   // guarded by mutex_
  std::atomic<bool> loaded_{false};
};

}  // namespace platform

// At file scope: the delay-loaded library of that soname with its function list, written
// F(result, name, parameters, arguments) for each function. It makes DelayLoaded(), the
// library (never destroyed: calls may come through static destruction), and one stub per
// function that forwards to the address resolved for it.
#define MORVANE_DELAY_LOAD_POSITION(result, name, parameters, arguments) k_##name,
#define MORVANE_DELAY_LOAD_NAME(result, name, parameters, arguments) #name,
#define MORVANE_DELAY_LOAD_STUB(result, name, parameters, arguments)                    \
  result name parameters {                                                              \
    return reinterpret_cast<decltype(&name)>(DelayLoaded().Symbol(k_##name)) arguments; \
  }
#define MORVANE_DELAY_LOADED_LIBRARY(soname, FUNCTIONS)                               \
  namespace {                                                                         \
  enum DelayLoadedFunction : std::size_t { FUNCTIONS(MORVANE_DELAY_LOAD_POSITION) };  \
  platform::DelayLoadLibrary& DelayLoaded() {                                         \
    static auto* library =                                                            \
        new platform::DelayLoadLibrary(soname, {FUNCTIONS(MORVANE_DELAY_LOAD_NAME)}); \
    return *library;                                                                  \
  }                                                                                   \
  }                                                                                   \
  FUNCTIONS(MORVANE_DELAY_LOAD_STUB)
