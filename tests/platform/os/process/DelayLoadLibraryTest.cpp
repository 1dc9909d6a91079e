#include "platform/os/process/DelayLoadLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Threads that load at once all get the library; its functions are then callable.
TEST(DelayLoadLibrary, LoadsOnceForEveryThreadAndForwardsToTheLibrary) {
  platform::DelayLoadLibrary zlib("libz.so.1", {"crc32", "zlibVersion"});
  std::vector<std::thread> threads;
  bool loaded[4] = {};
  for (bool& result : loaded)
    threads.emplace_back([&zlib, &result] {
      std::string error;
      result = zlib.Load(&error);
    });
  for (std::thread& thread : threads) thread.join();
  for (bool result : loaded) EXPECT_TRUE(result);
  const auto version = reinterpret_cast<const char* (*)()>(zlib.Symbol(1));
  EXPECT_EQ(std::strncmp(version(), "1.", 2), 0) << version();
}

// A library that cannot be opened, or lacks a function the stubs need, is refused with the
// reason, and stays refused for the run.
TEST(DelayLoadLibrary, RefusesAMissingLibraryOrFunctionWithTheReason) {
  struct Case {
    const char* soname;
    std::vector<const char*> symbols;
    const char* reason;
  } cases[] = {
      {"libmorvane-absent.so.7", {"crc32"}, "cannot open libmorvane-absent.so.7: "},
      {"libz.so.1",
       {"crc32", "morvane_absent_function"},
       "libz.so.1 lacks morvane_absent_function"},
  };
  for (const Case& c : cases) {
    platform::DelayLoadLibrary library(c.soname, c.symbols);
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string error;
      EXPECT_FALSE(library.Load(&error)) << c.soname;
      EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
    }
  }
}

}  // namespace
