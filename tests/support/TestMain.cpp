// Entry of every test executable.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kFolderVariable = "MORVANE_TEST_FOLDER";

// Code under test may write the user's configuration (the registry store, settings) as a
// side effect; each test process gets its own XDG folders so a run never touches the real
// ones. Tests that need particular folders still set their own. Temporary folders go inside
// too (TMPDIR), so whatever a test leaves is removed with them.
std::string IsolateUserFolders() {
  std::string base = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return {};
  // Tests that hand a folder to an unprivileged user need it reachable by name.
  namespace fs = std::filesystem;
  fs::permissions(base, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
    std::string dir = base + "/" + (name[0] == 'X' ? name + 4 : "TMP");
    std::filesystem::create_directory(dir);
    setenv(name, dir.c_str(), 1);
  }
  setenv(kFolderVariable, base.c_str(), 1);
  // Music a test plays (or a launcher it starts) goes to the silent output, never the
  // machine's speakers; a test that listens picks its own output.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The programs a test starts run without windows unless the test runs on the Xvfb fixture
  // (without a display they would refuse to start).
  if (std::getenv("MORVANE_TEST_DISPLAY_FILE") == nullptr) setenv("MORVANE_HEADLESS", "1", 1);
  return base;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests fork without exec so the child keeps the test's working folder and clock.
  GTEST_FLAG_SET(death_test_style, "fast");
  // A death test's child started afresh ("threadsafe" style) ends without clean-up: it works
  // in its parent's folders, which the parent removes.
  const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
  const std::string folders = child ? std::string() : IsolateUserFolders();
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  if (!folders.empty()) std::filesystem::remove_all(folders, ignored);
  return result;
}
