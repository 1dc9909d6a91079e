/*
 * dir_ is built before cwd_, so the folder exists before it becomes the working directory; text()
 * reads the log named for the clock's fixed day, or gives empty text when none was written.
 */
#include "tests/support/AssertReport.h"

#include <filesystem>

namespace testing_support {

AssertReport::AssertReport() : cwd_(dir_.path()), clock_(2021, 7, 5, 9, 5, 7) {
  std::filesystem::create_directory(dir_.file("Log"));
}

std::string AssertReport::text() const {
  const std::string path = dir_.file("Log/assert_2021_07_05.log");
  return std::filesystem::exists(path) ? ReadFile(path) : std::string();
}

}  // namespace testing_support
