/*
 * Tests version blocks read from programs. GetFileVersionInfoSizeA and GetFileVersionInfoA copy a
 * program's block, and VerQueryValueA picks its fixed info ("\\") or its translation list from
 * that copy. VersionText chains the three calls into "a.b.c.d", or "" when any step fails. The
 * tests cover the running program, a separate probe program with and without trailing bytes, cut
 * or patched program headers, and files that are no program at all.
 */
#include "platform/os/process/Version.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/process/Module.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(Version, TheRunningProgramAnswersItsEmbeddedVersion) {
  const std::string self = platform::ModuleFilePath();
  // Preset to nonzero so the next check shows the call writes 0 there.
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
  // Only the first of the two WORDs in the four-byte translation entry is checked.
  EXPECT_EQ(static_cast<WORD*>(value)[0], 0x0804);
  // The block answers no FileVersion string under this StringFileInfo key.
  EXPECT_FALSE(
      VerQueryValueA(block.data(), "\\StringFileInfo\\080404b0\\FileVersion", &value, &length));
}

// "a.b.c.d" of the file's block, or empty when it has none.
std::string VersionText(const std::string& file) {
  const DWORD size = GetFileVersionInfoSizeA(file.c_str(), nullptr);
  if (size == 0) return "";
  std::vector<char> block(size);
  void* value = nullptr;
  UINT length = 0;
  // Any failed step, or fixed info of the wrong size, gives "".
  if (!GetFileVersionInfoA(file.c_str(), 0, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", &value, &length) || length != sizeof(VS_FIXEDFILEINFO))
    return "";
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, value, sizeof(fixed));
  return std::to_string(fixed.dwFileVersionMS >> 16) + "." +
         std::to_string(fixed.dwFileVersionMS & 0xFFFF) + "." +
         std::to_string(fixed.dwFileVersionLS >> 16) + "." +
         std::to_string(fixed.dwFileVersionLS & 0xFFFF);
}

TEST(Version, AnotherProgramAnswersItsOwnVersionFromItsFile) {
  EXPECT_EQ(VersionText(MORVANE_APP_PROBE), "2.3.4.5");
  // Bytes after the program (as a package may carry) change nothing.
  TempDir dir;
  const std::string copy = dir.file("probe.pkg");
  WriteFile(copy, ReadFile(MORVANE_APP_PROBE) + "trailing bytes");
  EXPECT_EQ(VersionText(copy), "2.3.4.5");
}

// Any file may be asked (a downloaded package): cut or damaged headers, tables and names are
// read only within the file, and give no version.
TEST(Version, DamagedProgramsHaveNone) {
  const std::string program = ReadFile(MORVANE_APP_PROBE);
  Elf64_Ehdr header;
  // Taken from the intact program, so the cut points and patched offsets below fall on its real
  // layout.
  std::memcpy(&header, program.data(), sizeof(header));
  TempDir dir;
  const std::string file = dir.file("damaged");
  // Cuts: an empty file, the middle of the identification bytes, exactly the header, 100 bytes
  // past the section table's start, and one byte short of the whole.
  for (const std::size_t cut :
       {std::size_t{0}, std::size_t{16}, sizeof(header),
        static_cast<std::size_t>(header.e_shoff) + 100, program.size() - 1}) {
    WriteFile(file, program.substr(0, cut));
    EXPECT_EQ(VersionText(file), "") << "cut at " << cut;
  }
  const auto patched = [&](std::size_t offset, const void* bytes, std::size_t size) {
    std::string copy = program;
    // Replaces in place with the same count, so the file keeps its length.
    copy.replace(offset, size, static_cast<const char*>(bytes), size);
    WriteFile(file, copy);
    return VersionText(file);
  };
  // Adding even one section header's size to this offset wraps past the 64-bit maximum.
  const std::uint64_t farOffset = ~std::uint64_t{0} - 8;
  // 0xFFFF headers of 64 bytes each reach far beyond the file.
  const std::uint16_t manySections = 0xFFFF;
  // Equal to the section count, one past the last valid index.
  const std::uint16_t badIndex = header.e_shnum;
  EXPECT_EQ(patched(offsetof(Elf64_Ehdr, e_shoff), &farOffset, 8), "");
  EXPECT_EQ(patched(offsetof(Elf64_Ehdr, e_shnum), &manySections, 2), "");
  EXPECT_EQ(patched(offsetof(Elf64_Ehdr, e_shstrndx), &badIndex, 2), "");
  // Every section's name offset pointed past the name table.
  std::string copy = program;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const std::uint32_t past = 0xFFFFFFF0u;
    // The name offset is the first four bytes of each Elf64_Shdr, so writing at each header's
    // start replaces only that field.
    std::memcpy(copy.data() + header.e_shoff + i * sizeof(Elf64_Shdr), &past, 4);
  }
  WriteFile(file, copy);
  EXPECT_EQ(VersionText(file), "");
  // A script is no program, so it has no version.
  WriteFile(file, "#!/bin/sh\necho a launcher without a version\n");
  EXPECT_EQ(VersionText(file), "");
}

TEST(Version, OtherFilesAndShortBuffersHaveNone) {
  DWORD handle = 0;
  EXPECT_EQ(GetFileVersionInfoSizeA("/bin/sh", &handle), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA("/no/such/file", &handle), 0u);
  // A missing file and a null name answer 0, just as a program without a block does.
  EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, &handle), 0u);
  char small[8];
  // Eight bytes cannot hold the running program's block, so the copy is refused.
  EXPECT_FALSE(GetFileVersionInfoA(platform::ModuleFilePath().c_str(), 0, sizeof(small), small));
  char garbage[64] = {};
  void* value = nullptr;
  // A zeroed buffer is no block, so the query fails even with a null length pointer.
  EXPECT_FALSE(VerQueryValueA(garbage, "\\", &value, nullptr));
}

}  // namespace
