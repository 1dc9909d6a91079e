/*
 * Reads the version resource embedded in the running test program through the Win32 version calls,
 * and checks that other files, short buffers and garbage blocks give none.
 */
#include "platform/os/Version.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/os/Module.h"

namespace {

TEST(Version, TheRunningProgramAnswersItsEmbeddedVersion) {
  const std::string self = platform::ModuleFilePath();
  // Starts at 1 to show that the call writes 0 into it.
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSizeA(self.c_str(), &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(self.c_str(), handle, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  auto* fixed = static_cast<VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, (4u << 16) | 1u);
  EXPECT_EQ(fixed->dwFileVersionLS, (0u << 16) | 7u);
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  // One translation, language 0x0804, and no FileVersion string under it.
  EXPECT_EQ(static_cast<WORD*>(value)[0], 0x0804);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\080404b0\\FileVersion", &value,
                              &length));
}

TEST(Version, OtherFilesAndShortBuffersHaveNone) {
  DWORD handle = 0;
  EXPECT_EQ(GetFileVersionInfoSizeA("/bin/sh", &handle), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, &handle), 0u);
  char small[8];
  EXPECT_FALSE(GetFileVersionInfoA(platform::ModuleFilePath().c_str(), 0, sizeof(small), small));
  char garbage[64] = {};
  void* value = nullptr;
  EXPECT_FALSE(VerQueryValueA(garbage, "\\", &value, nullptr));
}

}  // namespace
