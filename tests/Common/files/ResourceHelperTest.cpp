/*
 * Checks the resource helper: the module directory built from a faked module path, the font path
 * built on that directory, raw resource lookup by id and type, and extraction of a resource into a
 * file on a mapped test drive. ModulePathScope fakes the module path for one test. The singleton
 * is released around the font test so that it is rebuilt from the faked path. The Extraction
 * fixture maps drive T to a temporary folder and registers an INI resource under id 131 before
 * each test.
 */
#include "Common/files/ResourceHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/process/Module.h"
#include "platform/os/process/Resource.h"
#include "tests/support/DriveTable.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testing_support;

// Sets the module path for one scope and puts an empty path back at the end, so later tests do not
// inherit the fake.
class ModulePathScope {
 public:
  explicit ModulePathScope(const std::string& path) { platform::SetModuleFilePath(path); }
  ~ModulePathScope() { platform::SetModuleFilePath(""); }
};

TEST(ResourceHelper, ModuleDirectoryUsesBackslashesAndEndsInOne) {
  ModulePathScope module("/opt/Morvane/bin/Playgate");
  // Forward slashes become backslashes and only the last piece is dropped, so the result ends in a
  // backslash.
  EXPECT_STREQ(GetModuleDirectory().c_str(), "\\opt\\Morvane\\bin\\");
}

TEST(ResourceHelper, FontPathIsInTheModuleFoldersResources) {
  ModulePathScope module("/opt/Morvane/Playgate");
  // Released first because the instance may already hold a font path built from an earlier module
  // path.
  CResourceHelper::ReleaseInstance();
  EXPECT_STREQ(CResourceHelper::GetInstance()->FontPath().c_str(),
               "\\opt\\Morvane\\Resources/FZBWKSJW.TTF");
  CResourceHelper::ReleaseInstance();
}

TEST(ResourceHelper, LoadsResourceBytesAndLeavesTheSizeAloneWhenMissing) {
  // The 16 bytes include an embedded zero, so the check below proves the length comes from the
  // resource and not from a terminator.
  platform::ScopedResource table("CSVRES", 129, std::string("INT,STRING\n\0tail", 16));
  DWORD size = 7;
  const char* bytes = static_cast<const char*>(
      CResourceHelper::GetInstance()->LoadResourceData(129, "CSVRES", size));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(bytes, size), std::string("INT,STRING\n\0tail", 16));

  // Reset to 7 so the last check shows that neither a wrong id nor a wrong type changes size.
  size = 7;
  EXPECT_EQ(CResourceHelper::GetInstance()->LoadResourceData(130, "CSVRES", size), nullptr);
  EXPECT_EQ(CResourceHelper::GetInstance()->LoadResourceData(129, "ZIPRES", size), nullptr);
  EXPECT_EQ(size, 7u);
}

class Extraction : public ::testing::Test {
 protected:
  Extraction() : ini_("INIRES", 131, "[StartupSet]\r\n") {}
  bool Extract(const char* path, int id) {
    return CResourceHelper::GetInstance()->ExtractResourceToFile(path, "INIRES",
                                                                 MAKEINTRESOURCEA(id));
  }

  // Drive letter T maps to a temporary folder for the life of the fixture.
  TempDrive dir_{'T'};
  platform::ScopedResource ini_;
};

TEST_F(Extraction, WritesTheResourceBytes) {
  EXPECT_TRUE(Extract("T:\\OptSet.ini", 131));
  EXPECT_EQ(ReadFile(dir_.file("OptSet.ini")), "[StartupSet]\r\n");
}

TEST_F(Extraction, AMissingResourceLeavesAnEmptyFile) {
  // A failed lookup still leaves the target file created and empty.
  EXPECT_FALSE(Extract("T:\\OptSet.ini", 999));
  EXPECT_TRUE(std::filesystem::exists(dir_.file("OptSet.ini")));
  EXPECT_EQ(ReadFile(dir_.file("OptSet.ini")), "");
}

TEST_F(Extraction, AFailedWriteOrAMissingFolderAnswersFalse) {
  {
    ScopedFileFault full([](platform::fs::FileFault f, const std::string&) {
      return f == platform::fs::FileFault::Write;
    });
    EXPECT_FALSE(Extract("T:\\OptSet.ini", 131));
  }
  // A folder that doesn't exist and drive Q, which is never mapped, both fail.
  EXPECT_FALSE(Extract("T:\\missing\\OptSet.ini", 131));
  EXPECT_FALSE(Extract("Q:\\OptSet.ini", 131));
}

}  // namespace
