#pragma once
// The scope of an assertion death test: a fresh working folder holding a Log folder, and a
// fixed day, so the report the dying child appends to the day's assertion file can be read.
#include <string>

#include "tests/support/FixedClock.h"
#include "tests/support/TempDir.h"

namespace testing_support {

class AssertReport {
 public:
  AssertReport();

  // The assertion file's text; empty when nothing was reported.
  std::string text() const;

 private:
  TempDir dir_;
  ScopedWorkingDir cwd_;
  FixedClock clock_;
};

}  // namespace testing_support
