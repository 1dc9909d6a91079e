// Which folder the uninstaller takes, and the guard that refuses every folder but an
// installation before anything is started, deleted or reported.
#include "uninstaller/UninstallFolder.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Common/files/InstallNames.h"
#include "platform/os/process/Module.h"
#include "tests/support/CaptureLog.h"
#include "tests/uninstaller/UninstallFixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFile;

// Each test starts from the fixture's fresh temporary user: its home, drive table, registry store
// and report server.
class UninstallFolderTest : public uninstall_test::UninstallFixture {
 protected:
  // Clears the module path that some tests set, so a later test falls back from no uninstaller
  // path.
  ~UninstallFolderTest() override { platform::SetModuleFilePath(""); }

  // The kernel path in the form GetModuleDirectory gives it: '\' separators.
  static std::string Backslashed(std::string path) {
    // Makes a kernel path match ResolveInstallFolder's fallback form, e.g. "/h/d/Own" becomes
    // "\h\d\Own"; callers then add the one trailing backslash.
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
};

TEST_F(UninstallFolderTest, OnlyAnInstallationPassesTheGuard) {
  Install();
  // Points the process's temp folder inside the home, so the Home("tmp") case refuses the temp
  // folder itself and not just some folder.
  testing_support::ScopedEnv temp("TMPDIR", Home("tmp").c_str());
  // A marker in every folder that must be refused for what it is, not for lacking one.
  for (const char* folder : {"", "d", ".local/share", ".local/share/applications", ".config",
                             ".config/autostart", ".cache", ".local/state", "Desktop", "Downloads",
                             ".local/share/Temp/~vesk.tmp", "tmp", "d/Other/uninstall"}) {
    fs::create_directories(Home(folder));
    WriteFile(Home(folder) + "/Playgate.exe", "launcher");
  }
  fs::remove(Home("d/Other/uninstall/Playgate.exe"));
  WriteFile(Home("d/Other/readme.txt"), "no marker");
  // Each link form must be refused: the folder itself linked, the launcher as a link, the
  // uninstall folder as a link, and a folder named as the launcher.
  fs::create_directory_symlink(Installed(), Home("d/Link"));
  fs::create_directories(Home("d/LinkedMarker"));
  fs::create_symlink(Installed("Playgate.exe"), Home("d/LinkedMarker/Playgate.exe"));
  fs::create_directories(Home("d/LinkedFolder"));
  fs::create_directory_symlink(Installed("uninstall"), Home("d/LinkedFolder/uninstall"));
  fs::create_directories(Home("d/FolderMarker/Playgate.exe"));
  fs::create_directories(Home("d/OnlyUninstaller/uninstall"));
  WriteFile(Home("d/OnlyUninstaller/uninstall/uninstall.exe"), "uninstaller");
  // With the working folder at D:'s root, "Morvane\" and "D:Morvane\" would reach the installation
  // if they were resolved; they are still refused.
  testing_support::ScopedWorkingDir cwd(Home("d"));

  // Accepted forms: backslashes, forward slashes with no trailing separator, and the kernel path.
  // Every root, every XDG or home folder, any ".." part, any link, an unknown drive and the empty
  // string are refused.
  const struct {
    std::string folder;
    bool accepted;
  } cases[] = {
      {"D:\\Morvane\\", true},
      {"D:/Morvane", true},
      {Installed() + "/", true},
      {"D:\\OnlyUninstaller\\", true},
      {"/", false},
      {"C:\\", false},
      {"D:\\", false},
      {Home() + "/", false},
      {fs::path(Home()).parent_path().string(), false},
      {Home(".local/share"), false},
      {Home(".local/share/applications"), false},
      {Home(".config"), false},
      {Home(".config/autostart"), false},
      {Home(".cache"), false},
      {Home(".local/state"), false},
      {Home("Desktop"), false},
      {Home("Downloads"), false},
      {Home(".local/share/Temp/~vesk.tmp") + "\\", false},
      {Home("tmp"), false},
      {"D:\\Morvane\\..\\Morvane\\", false},
      {"D:\\Other\\uninstall\\..\\..\\Morvane", false},
      {"Morvane\\", false},
      {"D:Morvane\\", false},
      {"D:\\Link\\", false},
      {"D:\\Link", false},
      {"D:\\Other\\", false},
      {"D:\\Absent\\", false},
      {"D:\\LinkedMarker\\", false},
      {"D:\\LinkedFolder\\", false},
      {"D:\\FolderMarker\\", false},
      {"Q:\\Morvane\\", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsUninstallFolderAccepted(c.folder.c_str()), c.accepted) << c.folder;
  // A null folder is refused like an empty one.
  EXPECT_FALSE(IsUninstallFolderAccepted(nullptr));
}

TEST_F(UninstallFolderTest, ARefusalIsAnErrorLineAndTheBoxText) {
  testing_support::CapturedLogs logs;
  // Expects exactly one error line naming the caller and the folder, and one box whose text does
  // not name the folder.
  RefuseUninstallFolder("CUnInstallApp::InitInstance", "D:\\Downloads\\");
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_NE(logs.errors()[0].find("CUnInstallApp::InitInstance"), std::string::npos);
  EXPECT_NE(logs.errors()[0].find("卸载目录无效: D:\\Downloads\\"), std::string::npos);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"未找到Morvane安装目录，无法卸载"});
}

TEST_F(UninstallFolderTest, TheEntrysTextIsTheFolderWithOneTrailingBackslash) {
  // Each an installation: the launcher at its top.
  const std::string longest = std::string(127, 'x') + "/" + std::string(128, 'y');
  // The UTF-8 bytes, as the folder's name is stored on disk; the entry holds the same name in GBK.
  const std::string chinese = reinterpret_cast<const char*>(u8"游戏/俓");  // kernel bytes
  for (const std::string& folder :
       {std::string("My Games/Morvane"), chinese, std::string("Morvane"), longest}) {
    fs::create_directories(Home("d/" + folder));
    WriteFile(Home("d/" + folder + "/Playgate.exe"), "launcher");
  }
  // Value as stored: the folder with no trailing separator, ended by its zero; the result gains
  // exactly one backslash.
  SetInstallLocation(REG_SZ, std::string("D:\\My Games\\Morvane") + '\0');
  EXPECT_STREQ(ResolveInstallFolder().c_str(), "D:\\My Games\\Morvane\\");
  // The last byte of "俓" in GBK is a backslash's: it is no separator to trim.
  SetInstallLocation(REG_SZ, std::string("D:\\游戏\\俓") + '\0');
  EXPECT_STREQ(ResolveInstallFolder().c_str(), "D:\\游戏\\俓\\");
  // A trailing "\/" collapses to a single backslash rather than being kept or doubled.
  SetInstallLocation(REG_SZ, std::string("D:\\Morvane\\/") + '\0');
  EXPECT_STREQ(ResolveInstallFolder().c_str(), "D:\\Morvane\\");
  // 259 bytes and a zero.
  const std::string named = "D:\\" + std::string(127, 'x') + "\\" + std::string(128, 'y');
  SetInstallLocation(REG_SZ, named + '\0');
  // The 259-byte name plus its added backslash gives a 260-byte result, which is still taken.
  EXPECT_EQ(ResolveInstallFolder().c_str(), named + "\\");
}

// The entry may name a folder that is no installation of ours whole: one removed by hand and
// made again, the user's files put where an installation was, a stale entry naming a folder
// that holds a file of the launcher's name. The uninstaller then removes the installation it
// was started from, never that folder.
TEST_F(UninstallFolderTest, TheEntryIsTakenOnlyForAnInstallationWhole) {
  Install();
  fs::create_directories(Home("d/Own/uninstall"));
  platform::SetModuleFilePath(Home("d/Own/uninstall/uninstall.exe"));
  // The fallback when the entry is not taken: the parent of the module's "uninstall" folder, in
  // backslash form with a trailing backslash.
  const std::string own = Backslashed(Home("d/Own")) + "\\";
  const struct {
    const char* what;
    std::vector<std::string> files;  // below the folder the entry names
    bool taken;
  } cases[] = {
      {"a missing folder", {}, false},
      {"a folder of the user's files", {"Photos/a.jpg", "notes.txt"}, false},
      {"the user's files beside a file named as the launcher",
       {"Playgate.exe", "notes.txt"},
       false},
      {"the user's files beside an installation",
       {"Playgate.exe", "Trunk/a.pak", "notes.txt"},
       false},
      {"an installation whole", {"Playgate.exe", "Trunk/a.pak", "Log/Playgate.log"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the named folder between cases so one case's files never make the next one look like
    // an installation.
    fs::remove_all(Home("d/Named"));
    for (const std::string& file : c.files) {
      fs::create_directories(fs::path(Home("d/Named/" + file)).parent_path());
      WriteFile(Home("d/Named/" + file), "bytes");
    }
    SetInstallLocation(REG_SZ, std::string("D:\\Named") + '\0');
    // Only the whole installation is taken; a launcher beside "notes.txt" is not enough.
    EXPECT_EQ(ResolveInstallFolder().c_str(), c.taken ? std::string("D:\\Named\\") : own);
  }
}

TEST_F(UninstallFolderTest, WithoutAUsableEntryTheUninstallersFolderOrItsParentIsTaken) {
  fs::create_directories(Home("d/Games/Morvane/uninstall"));
  platform::SetModuleFilePath(Home("d/Games/Morvane/uninstall/uninstall.exe"));
  const std::string parent = Backslashed(Home("d/Games/Morvane")) + "\\";
  EXPECT_STREQ(ResolveInstallFolder().c_str(), parent.c_str());  // no entry at all
  // A DWORD value is refused by its type.
  SetInstallLocation(REG_DWORD, std::string("\1\0\0\0", 4));
  EXPECT_STREQ(ResolveInstallFolder().c_str(), parent.c_str());
  // An expandable string is refused too, even though it names a real installation.
  SetInstallLocation(REG_EXPAND_SZ, std::string("D:\\Morvane") + '\0');
  EXPECT_STREQ(ResolveInstallFolder().c_str(), parent.c_str());
  SetInstallLocation(REG_SZ, "D:\\" + std::string(MAX_PATH - 3, 'x') + '\0');  // 261 bytes
  EXPECT_STREQ(ResolveInstallFolder().c_str(), parent.c_str());
  // A value holding only its zero is empty and refused.
  SetInstallLocation(REG_SZ, std::string(1, '\0'));
  EXPECT_STREQ(ResolveInstallFolder().c_str(), parent.c_str());

  // Only a last part named "uninstall" is cut.
  platform::SetModuleFilePath(Home("d/uninstall/Morvane/bin/uninstall.exe"));
  // "uninstall" as an earlier part is not cut, so the module's own folder "bin" is kept.
  EXPECT_EQ(ResolveInstallFolder().c_str(), Backslashed(Home("d/uninstall/Morvane/bin")) + "\\");
  platform::SetModuleFilePath(Home("d/Morvane/uninstaller/uninstall.exe"));
  // "uninstaller" is not "uninstall", so that folder is taken as it stands.
  EXPECT_EQ(ResolveInstallFolder().c_str(), Backslashed(Home("d/Morvane/uninstaller")) + "\\");
}

TEST_F(UninstallFolderTest, TheArgumentMustHaveAnAnsiForm) {
  AString folder;
  ASSERT_TRUE(
      InstallFolderFromArgument(reinterpret_cast<const char*>(u8"D:\\游戏\\Morvane\\"), &folder));
  EXPECT_STREQ(folder.c_str(), "D:\\游戏\\Morvane\\");
  // A '?' already in the argument is accepted and kept; it is not taken as a sign that conversion
  // failed.
  ASSERT_TRUE(InstallFolderFromArgument("D:\\My Games\\Morvane?\\", &folder));
  EXPECT_STREQ(folder.c_str(), "D:\\My Games\\Morvane?\\");
  // An emoji has no ANSI form, so the argument is refused rather than stored lossily.
  EXPECT_FALSE(
      InstallFolderFromArgument(reinterpret_cast<const char*>(u8"D:\\\U0001F600\\"), &folder));
  // Bytes that are not valid UTF-8 are refused, and so is a null argument.
  EXPECT_FALSE(InstallFolderFromArgument("D:\\\xff\xfe\\", &folder));
  EXPECT_FALSE(InstallFolderFromArgument(nullptr, &folder));
}

}  // namespace
