#include "Common/ProgramStartup.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/Module.h"

namespace {

struct PathCase {
  const char* what;
  std::string path;
  std::string folder;
  std::string name;
};

// "嘰" is 87 5C in GBK: its trail byte is the backslash's. "游" in UTF-8 is E6 B8 B8, whose
// last byte a GBK reader would take for a lead byte.
const PathCase kPathCases[] = {
    {"ASCII", "D:\\Games\\Outfitter_7788.exe", "D:/Games", "Outfitter_7788.exe"},
    {"GBK with a 0x5C trail byte", "D:\\\x87\x5C\\Outfitter_\x87\x5C.exe", "D:/\x87\x5C",
     "Outfitter_\x87\x5C.exe"},
    {"UTF-8", "/home/u/\xE6\xB8\xB8/Outfitter.exe", "/home/u/\xE6\xB8\xB8", "Outfitter.exe"},
    {"no separator", "Outfitter.exe", "", ""},
};

TEST(ProgramStartup, TheOwnPathSplitsAtItsLastSeparatorOnly) {
  for (const PathCase& c : kPathCases) {
    platform::SetModuleFilePath(c.path);
    const ProgramPath own = OwnProgramPath();
    EXPECT_EQ(own.folder.c_str(), c.folder) << c.what;
    EXPECT_EQ(own.name.c_str(), c.name) << c.what;
  }
  platform::SetModuleFilePath("");
}

}  // namespace
