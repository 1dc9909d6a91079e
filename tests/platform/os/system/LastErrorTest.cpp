/*
 * Checks ErrorText's system messages, including empty text for unknown codes, and that
 * SetLastError values read back through GetLastError.
 */
#include "platform/os/system/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ErrorText, IsTheSystemTextWithoutLineEnd) {
  EXPECT_EQ(platform::ErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(platform::ErrorText(99999), "");
  SetLastError(EACCES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EACCES));
}

}  // namespace
