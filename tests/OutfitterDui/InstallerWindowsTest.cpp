// The installer's windows on its own skin, headless: the options window's folder, space and
// start checks, the progress window's bar, and a whole installation from the application's
// start-up to the launcher it starts.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Common/files/InstallNames.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "Common/threads/WindowMessages.h"
#include "DuiKit/DuiMessageDlg.h"
#include "OutfitterDui/DuiInstallProgressDlg.h"
#include "OutfitterDui/DuiInstallSetDlg.h"
#include "OutfitterDui/DuiLicenseDlg.h"
#include "OutfitterDui/InstallJournal.h"
#include "OutfitterDui/InstallReport.h"
#include "OutfitterDui/InstallThread.h"
#include "OutfitterDui/OutfitterDui.h"
#include "OutfitterDui/OutfitterResources.h"
#include "platform/os/process/Module.h"
#include "platform/os/process/Resource.h"
#include "platform/os/stores/Registry.h"
#include "platform/os/text/CodePage.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"
#include "platform/skin/UIManager.h"
#include "platform/skin/UIRichEdit.h"
#include "platform/window/FolderBrowser.h"
#include "platform/window/HeadlessBackend.h"
#include "platform/window/WindowInput.h"
#include "tests/OutfitterDui/InstallerWindowFixture.h"
#include "tests/support/ArchiveSamples.h"
#include "tests/support/DriveTable.h"
#include "tests/support/Eventually.h"
#include "tests/support/FormFields.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace installer_window_test;

class InstallerWindowsTest : public InstallerWindowFixture {};

class InstallSetDlgTest : public InstallerWindowsTest {
 protected:
  void Open() {
    ASSERT_NE(dialog_.Create(nullptr, "Morvane安装器", 0x96C80000, 0x100), nullptr);
    testing_support::PumpPending();
  }
  std::string Text(const char* name) { return Find<CControlUI>(dialog_, name)->GetText(); }
  std::string Held() const { return dialog_.GetShownPath().c_str(); }
  POINT CentreOf(const char* name) { return Centre(dialog_, name); }

  DuiInstallSetDlg dialog_;
};

TEST_F(InstallSetDlgTest, CreationShowsTheDefaultFolderAndTheSpaceOnItsDrive) {
  Open();
  // Shown as the Linux path, held in the Windows form the installation takes.
  EXPECT_EQ(Text("LabelPath"), work_.file("d/Morvane"));
  EXPECT_EQ(Held(), "D:\\Morvane");
  EXPECT_EQ(Text("LabelGameSize"), "所需空间：20.00 G ");
  EXPECT_EQ(Text("LabelDriveSize"), "硬盘剩余空间：30.00 G ");
  EXPECT_EQ(Find<CLabelUI>(dialog_, "LabelGameSize")->GetTextColor(), 0xFFFFFFFFu);
  char title[64];
  GetWindowTextA(dialog_, title, sizeof(title));
  EXPECT_STREQ(title, "Morvane安装程序");
  // The probe folder is made and removed again.
  EXPECT_FALSE(std::filesystem::exists(work_.file("d/Morvane")));
  EXPECT_EQ(ReportedCodes(), std::vector<std::string>{"1"});
}

TEST_F(InstallSetDlgTest, ThePathGoesToTheFirstFixedDriveWithMoreRoomThanNeeded) {
  Open();
  const struct {
    unsigned long long needed;
    const char* drive;
    const char* expected;
  } cases[] = {
      {20 * kGiB, "D:", "D:\\Morvane"},
      {35 * kGiB, "D:", "E:\\Morvane"},   // D: too small; F: is removable
      {40 * kGiB, "D:", "D:\\Morvane"},   // strictly more: none qualifies
      {35 * kGiB, "f:/", "E:\\Morvane"},  // the configured drive, separators turned
  };
  for (const auto& c : cases) {
    app_.m_installSize.needed = c.needed;
    dialog_.OnVersionSize(c.needed);
    EXPECT_EQ(std::string(dialog_.BuildInstallPath(c.drive, "Morvane").c_str()), c.expected)
        << c.needed << " " << c.drive;
  }
}

// Whoever runs the installer (root may write anywhere), the default folder stays in the home
// folder: a drive outside it with more room is never taken, though none inside has enough.
TEST_F(InstallSetDlgTest, TheDefaultFolderStaysInTheHomeFolder) {
  testing_support::TempDir system;  // writable outside the home folder, as "/" is for root
  testing_support::ScopedDriveTable drives({{'C', system.path(), DRIVE_FIXED, 100 * kGiB},
                                            {'D', work_.file("d"), DRIVE_FIXED, 30 * kGiB},
                                            {'E', work_.file("e"), DRIVE_FIXED, 40 * kGiB}});
  Open();
  SendMessage(dialog_, WM_VERSION_SIZE_REPORT, 0, static_cast<LPARAM>(50 * kGiB));
  EXPECT_EQ(Held(), "D:\\Morvane");
  SendMessage(dialog_, WM_VERSION_SIZE_REPORT, 0, static_cast<LPARAM>(35 * kGiB));
  EXPECT_EQ(Held(), "E:\\Morvane");
  EXPECT_TRUE(std::filesystem::is_empty(system.path()));
}

TEST_F(InstallSetDlgTest, ASizeAnswerRebuildsTheDefaultButKeepsAFolderTheUserBrowsedTo) {
  Open();
  SendMessage(dialog_, WM_VERSION_SIZE_REPORT, 0, static_cast<LPARAM>(35 * kGiB));
  EXPECT_EQ(Text("LabelPath"), work_.file("e/Morvane"));
  EXPECT_EQ(app_.m_installSize.needed, static_cast<unsigned long long>(35 * kGiB));

  std::filesystem::create_directories(work_.file("d/Games"));
  Answer(work_.file("d/Games"));
  dialog_.BrowseFolder();
  SendMessage(dialog_, WM_VERSION_SIZE_REPORT, 0, static_cast<LPARAM>(kGiB));
  EXPECT_EQ(Text("LabelPath"), work_.file("d/Games"));
  EXPECT_EQ(Held(), "D:\\Games");
  EXPECT_EQ(std::string(dialog_.GetBuiltPath().c_str()), "E:\\Morvane");
}

// A desktop whose name GBK cannot carry is a drive of its own, shown by the desktop's word,
// never by its letter.
TEST_F(InstallSetDlgTest, TheDesktopGbkCannotNameShowsAsItsWord) {
  Open();
  const std::string desktop = work_.file("\xC3\x81rea de trabalho");
  std::filesystem::create_directories(desktop);
  std::filesystem::create_directories(work_.file(".config"));
  testing_support::WriteFile(work_.file(".config/user-dirs.dirs"),
                             "XDG_DESKTOP_DIR=\"$HOME/\xC3\x81rea de trabalho\"\n");
  Answer(desktop);
  dialog_.BrowseFolder();
  EXPECT_EQ(Held(), "U:\\Morvane");
  EXPECT_EQ(Text("LabelPath"), "桌面/Morvane");
}

TEST_F(InstallSetDlgTest, ABrowsedFolderIsTakenOnlyWhereUninstallingCannotRemoveOtherFiles) {
  Open();
  std::filesystem::create_directories(work_.file("e/Games"));
  std::filesystem::create_directories(work_.file("e/Stuff"));
  testing_support::WriteFile(work_.file("e/Stuff/notes.txt"), "mine");
  std::filesystem::create_directories(work_.file("e/Old"));
  testing_support::WriteFile(work_.file("e/Old/Playgate.exe"), "launcher");
  // "淺" is 0x9C 0x5C in GBK: a name ending in it ends in a byte that looks like '\'.
  const std::string shallow = work_.file(testing_support::U8(u8"e/水淺"));
  std::filesystem::create_directories(shallow);
  const struct {
    const char* name;
    std::string folder;
    const char* held;  // null: inside the home folder
    std::string shown;
  } cases[] = {
      {"empty folder", work_.file("e/Games"), "E:\\Games", work_.file("e/Games")},
      {"other files", work_.file("e/Stuff"), "E:\\Stuff\\Morvane", work_.file("e/Stuff/Morvane")},
      {"earlier installation", work_.file("e/Old"), "E:\\Old", work_.file("e/Old")},
      {"drive root", work_.file("e"), "E:\\Morvane", work_.file("e/Morvane")},
      {"GBK name", shallow, "E:\\水淺", platform::Utf8ToAnsi(shallow)},
      // Home is protected: the product folder goes inside it.
      {"home folder", work_.path(), nullptr, work_.file("Morvane")},
  };
  for (const auto& c : cases) {
    Answer(c.folder);
    dialog_.BrowseFolder();
    EXPECT_EQ(Text("LabelPath"), c.shown) << c.name;
    if (c.held != nullptr) {
      EXPECT_EQ(Held(), c.held) << c.name;
    }
  }
  EXPECT_EQ(Held().substr(Held().size() - 8), "\\Morvane");
  Answer(std::nullopt);
  dialog_.BrowseFolder();
  EXPECT_EQ(Text("LabelPath"), work_.file("Morvane"));
  // Each browse opened at the folder shown then, or its nearest parent that exists.
  EXPECT_EQ(browsedFrom_, (std::vector<std::string>{work_.file("d"), work_.file("e/Games"),
                                                    work_.file("e/Stuff"), work_.file("e/Old"),
                                                    work_.file("e"), shallow, work_.path()}));
  const std::vector<std::string> codes = ReportedCodes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "25"), 6);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "26"), 1);
  EXPECT_TRUE(boxes_.empty());
}

// A name with '\' (it would install into a sub-folder), a name GBK cannot carry, and a folder
// on no drive: each is refused with why, and the folder shown and held stays.
TEST_F(InstallSetDlgTest, AFolderTheWindowsFormCannotCarryIsRefusedWithWhy) {
  Open();
  const std::string backslash = work_.file("e/a\\b");
  const std::string thai = work_.file(testing_support::U8(u8"e/dl-\u0e01"));
  const struct {
    std::string folder;
    std::string box;
  } cases[] = {
      {backslash, "无效路径，文件夹名称中不能含有“\\”\r\n" + backslash},
      {thai, "无效路径，文件夹名称中含有无法使用的字符\r\n" + platform::Utf8ToAnsi(thai)},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories(c.folder);
    Answer(c.folder);
    dialog_.BrowseFolder();
    EXPECT_EQ(boxes_.back(), c.box);
  }
  EXPECT_FALSE(std::filesystem::exists(work_.file("e/a/b")));
  {
    testing_support::ScopedDriveTable noRoot({{'D', work_.file("d")}, {'E', work_.file("e")}});
    Answer("/opt");
    dialog_.BrowseFolder();
  }
  EXPECT_EQ(boxes_.back(), "无效路径，该文件夹不在可用的磁盘上\r\n/opt");
  EXPECT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(Text("LabelPath"), work_.file("d/Morvane"));
  EXPECT_EQ(Held(), "D:\\Morvane");
}

// A desktop GBK cannot carry is a drive of its own ("U:"): a folder picked there is on a fixed
// drive with the room its volume has, so the start goes on to the next check.
TEST_F(InstallSetDlgTest, AFolderOnTheDesktopsOwnDriveIsTakenWithTheRoomOfItsVolume) {
  app_.m_installSize.needed = 1;
  const std::string desktop = work_.file(testing_support::U8(u8"Área de trabalho"));
  std::filesystem::create_directories(desktop + "/Jogos");
  std::filesystem::create_directories(work_.file(".config"));
  testing_support::WriteFile(work_.file(".config/user-dirs.dirs"),
                             "XDG_DESKTOP_DIR=\"" + desktop + "\"\n");
  Open();
  Answer(desktop + "/Jogos");
  dialog_.BrowseFolder();
  ASSERT_EQ(Held(), "U:\\Jogos");
  dialog_.StartInstall();  // the agreement is not ticked: the space was enough
  EXPECT_EQ(boxes_, std::vector<std::string>{"请先阅读并同意《Brannoc用户协议》"});
}

// A folder typed with ".." is held as the folder it names, which the uninstaller accepts; a
// ".." the installer cannot resolve for sure is refused, and so is a folder too long for the
// longest path the run makes (the uninstaller's, "\uninstall\uninstall.exe" more), which the
// launcher's settings and the uninstall entry must hold whole: named in the box.
TEST_F(InstallSetDlgTest, AFolderIsHeldCanonicalAndOneTooLongIsRefusedAtTheStart) {
  Open();
  std::filesystem::create_directories(work_.file("e/Games"));
  Answer(work_.file("e/Games/../Other"));
  dialog_.BrowseFolder();
  EXPECT_EQ(Held(), "E:\\Other");
  std::filesystem::create_directory_symlink(work_.file("e/Games"), work_.file("e/Linked"));
  Answer(work_.file("e/Linked/../Other"));
  dialog_.BrowseFolder();
  EXPECT_EQ(boxes_.back(),
            "无效路径，无法确定路径中的“..”所指的文件夹\r\n" + work_.file("e/Linked/../Other"));
  EXPECT_EQ(Held(), "E:\\Other");

  // "E:\", a name of 128 bytes, '\' and one of n: the uninstaller's path is 156 + n bytes,
  // of which MAX_PATH holds 259.
  const std::string outer(128, 'o');
  const struct {
    std::size_t inner;
    bool refused;
  } kCases[] = {{128, true}, {104, true}, {103, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.inner);
    const std::string name = outer + "/" + std::string(c.inner, 'i');
    std::filesystem::create_directories(work_.file("e/" + name));
    Answer(work_.file("e/" + name));
    dialog_.BrowseFolder();
    ASSERT_EQ(Held(), "E:\\" + outer + "\\" + std::string(c.inner, 'i'));
    dialog_.StartInstall();  // the agreement is not ticked: the next check after the length
    EXPECT_EQ(boxes_.back(),
              c.refused ? "无效路径, 安装路径过长, 请选择较短的路径\r\n" + work_.file("e/" + name)
                        : "请先阅读并同意《Brannoc用户协议》");
    EXPECT_TRUE(std::filesystem::is_empty(work_.file("e/" + name)));
  }
  EXPECT_EQ(boxes_.size(), 4u);
  EXPECT_TRUE(IsWindow(dialog_));
}

// The folder the run would hold, links resolved, is taken only when it is missing, empty or an
// installation of ours whole, and never a protected one: else the start is refused naming it
// and the first entries that are not ours, and nothing is made or removed. Ours is a folder a
// mark proves (the uninstaller's marks, the entry naming the folder, a run of ours cut off
// there, what an uninstall left) and whose top holds only names an installation makes there;
// the agreement box (not ticked) shows a folder that passed.
TEST_F(InstallSetDlgTest, TheDefaultFolderIsTakenOnlyWhenEmptyOrOursWhereverItsLinkLeads) {
  namespace fs = std::filesystem;
  const std::string folder = work_.file("d/Morvane");
  const std::string games = work_.file("e/Games/Morvane");
  const std::string desktop = work_.file("Desktop");
  const std::string agreement = "请先阅读并同意《Brannoc用户协议》";
  const auto put = [](const std::string& file, const char* text) {
    fs::create_directories(fs::path(file).parent_path());
    testing_support::WriteFile(file, text);
  };
  // The box naming the folder and the first entries of the user's in it.
  const auto others = [](const std::string& at, const std::string& names) {
    return "无法安装到该目录\r\n" + at + "\r\n该目录中有其他文件：" + names +
           "\r\n请移走这些文件或更换安装目录";
  };
  const std::string unmarked =
      "无法安装到该目录\r\n" + games + "\r\n该目录中的文件不属于Morvane的安装\r\n请更换安装目录";
  const auto entryNames = [](const std::string& location) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "InstallLocation", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(location.c_str()),
                   static_cast<DWORD>(location.size() + 1));
    RegCloseKey(key);
  };
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string box;
  } cases[] = {
      {"a link to a folder of other files",
       [&] {
         put(games + "/OtherGame/save.dat", "saved");
         fs::create_directory_symlink(games, folder);
       },
       others(games, "\r\nOtherGame")},
      {"a folder of other files",
       [&] {
         put(folder + "/OtherGame/save.dat", "saved");
         put(folder + "/notes.txt", "notes");
       },
       others(folder, "\r\nOtherGame\r\nnotes.txt")},
      {"more other files than the box names",
       [&] {
         for (const char* name : {"d.txt", "c.txt", "b.txt", "a.txt", "Trunk", "Log"})
           put(folder + "/" + name, "mine");
       },
       others(folder, "\r\na.txt\r\nb.txt\r\nc.txt\r\n等共4项")},
      {"a folder of the user's files with a file named as the launcher",
       [&] {
         put(folder + "/Playgate.exe", "mine");
         put(folder + "/uninstall/uninstall.exe", "mine too");
         put(folder + "/notes.txt", "notes");
       },
       others(folder, "\r\nnotes.txt")},
      {"a link to the desktop",
       [&] {
         put(desktop + "/photo.jpg", "photo");
         fs::create_directory_symlink(desktop, folder);
       },
       "无法安装到该目录\r\n" + desktop +
           "\r\n该目录是系统或用户的文件夹，卸载时会被整个删除\r\n请更换安装目录"},
      {"a link to the home folder", [&] { fs::create_directory_symlink(work_.path(), folder); },
       "无法安装到该目录\r\n" + work_.path() +
           "\r\n该目录是系统或用户的文件夹，卸载时会被整个删除\r\n请更换安装目录"},
      {"the entry naming another folder",
       [&] {
         put(games + "/Trunk/game.dat", "game");
         fs::create_directory_symlink(games, folder);
         entryNames("E:\\Games");
       },
       unmarked},
      {"the entry naming a folder of the user's files",
       [&] {
         put(games + "/Photos/a.jpg", "photo");
         fs::create_directory_symlink(games, folder);
         entryNames("E:\\Games\\Morvane");
       },
       others(games, "\r\nPhotos")},
      {"an empty folder",
       [&] {
         fs::create_directories(games);
         fs::create_directory_symlink(games, folder);
       },
       agreement},
      {"an installation without its launcher",
       [&] {
         put(games + "/uninstall/uninstall.exe", "uninstaller");
         put(games + "/Trunk/game.dat", "game");
         fs::create_directory_symlink(games, folder);
       },
       agreement},
      {"the installation the entry names",
       [&] {
         put(games + "/Trunk/game.dat", "game");
         fs::create_directory_symlink(games, folder);
         entryNames("E:\\Games\\Morvane\\");
       },
       agreement},
      {"a run of ours cut off",
       [&] {
         put(games + "/OutfitterInstalling.txt", ".\n");
         put(games + "/DLBT.dll", "half");
         fs::create_directory_symlink(games, folder);
       },
       agreement},
      {"a run of ours cut off in a folder that stood",
       [&] {
         put(games + "/OutfitterInstalling.txt", "Log/.\nLog/OutfitterError.log\nDLBT.dll\n");
         put(games + "/Log/OutfitterError.log", "");
         put(games + "/DLBT.dll._tmp_Ab3dE9", "half");
         fs::create_directory_symlink(games, folder);
       },
       agreement},
      {"a record beside other files",
       [&] {
         put(games + "/OutfitterInstalling.txt", "DLBT.dll\n");
         put(games + "/DLBT.dll", "half");
         put(games + "/OtherGame/save.dat", "saved");
         fs::create_directory_symlink(games, folder);
       },
       others(games, "\r\nOtherGame")},
      {"a run that made the folder, cut off, then the user's files",
       [&] {
         put(games + "/OutfitterInstalling.txt", ".\nDLBT.dll\nPlaygate.exe\n");
         put(games + "/DLBT.dll", "module");
         put(games + "/Playgate.exe", "launcher");
         put(games + "/notes.txt", "notes");
         put(games + "/OtherGame/save.dat", "saved");
         fs::create_directory_symlink(games, folder);
       },
       others(games, "\r\nOtherGame\r\nnotes.txt")},
      {"a record naming the user's own entries",
       [&] {
         put(games + "/OutfitterInstalling.txt", "notes.txt\nOtherGame\n");
         put(games + "/notes.txt", "notes");
         put(games + "/OtherGame/save.dat", "saved");
         fs::create_directory_symlink(games, folder);
       },
       others(games, "\r\nOtherGame\r\nnotes.txt")},
      {"what an install, an update, a game start and a stopped uninstall leave",
       [&] {
         for (const char* name :
              {"Playgate.exe", "Playgate.exe._bak_", "Playgate.exe._down_", "Playgate.png",
               "DLBT.dll", "DLBT.dll._bak_", "dlmode.ini", "dlmode.ini._tmp_Ab3dE9",
               "GameRatioReg.log", "GameAssist.log", "Trunk/VersionFile/VersionNum.bin",
               "Resources/OptSet.ini", "Log/Playgate_20261216.log", "uninstall/uninstall.exe",
               "Dump/Playgate.exe_dump_2026-12-16 15-30-00.dmp"})
           put(games + "/" + name, "ours");
         fs::create_directory_symlink(games, folder);
       },
       agreement},
      {"what an uninstall left",
       [&] {
         put(games + "/Log/uninstall_202612161530.log", "");
         put(games + "/Log/uninstallError_202612161530.log", "");
         fs::create_directory_symlink(games, folder);
       },
       agreement},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& made : {folder, work_.file("e/Games"), desktop}) fs::remove_all(made);
    RegDeleteTreeA(HKEY_CURRENT_USER, kUninstallKey);
    c.arrange();
    const std::vector<std::string> before = archive_test::ListTree(work_.path());
    DuiInstallSetDlg dialog;
    ASSERT_NE(dialog.Create(nullptr, "Morvane安装器", 0x96C80000, 0x100), nullptr);
    boxes_.clear();
    dialog.StartInstall();
    DestroyWindow(dialog);
    EXPECT_EQ(boxes_, std::vector<std::string>{c.box});
    EXPECT_EQ(archive_test::ListTree(work_.path()), before);
  }
}

// The folders made for a start that is then refused (agreement not ticked, too little room)
// go again, innermost first and only while empty: a folder that was there stays. The probe for
// the default folder leaves nothing it made either.
TEST_F(InstallSetDlgTest, FoldersMadeForARefusedStartGoAgain) {
  namespace fs = std::filesystem;
  Open();
  fs::create_directories(work_.file("d/Kept"));
  for (const char* chosen : {"d/New1/New2/Morvane", "d/Kept/New/Morvane"}) {
    Answer(work_.file(chosen));
    dialog_.BrowseFolder();
    dialog_.StartInstall();  // the agreement is not ticked
  }
  Find<COptionUI>(dialog_, "OptionAgree")->Selected(true);
  dialog_.OnVersionSize(35 * kGiB);  // more than D: has
  Answer(work_.file("d/New1/New2/Morvane"));
  dialog_.BrowseFolder();
  dialog_.StartInstall();
  EXPECT_EQ(boxes_, (std::vector<std::string>{
                        "请先阅读并同意《Brannoc用户协议》", "请先阅读并同意《Brannoc用户协议》",
                        "对不起，您的硬盘空间不足\r\n安装软件至少需要35.00G的空间\r\n"
                        "请更改您的文件安装路径"}));
  EXPECT_EQ(std::string(dialog_.BuildInstallPath("D:", "Games\\Morvane").c_str()),
            "E:\\Games\\Morvane");
  EXPECT_EQ(archive_test::ListTree(work_.file("d")), std::vector<std::string>{"Kept"});
  EXPECT_EQ(archive_test::ListTree(work_.file("e")), std::vector<std::string>{});
}

// A folder that cannot be had is named as shown, with why: a link that leads nowhere, to a
// file or to itself, one to a folder whose name the code page lacks, and a folder the user may
// not write into. Nothing is made.
TEST_F(InstallSetDlgTest, AFolderThatCannotBeHadIsNamedWithWhy) {
  namespace fs = std::filesystem;
  const std::string lacking = work_.file(testing_support::U8(u8"e/jörg"));
  fs::create_directories(lacking);
  fs::create_directories(work_.file("e/ReadOnly"));
  testing_support::WriteFile(work_.file("e/file.txt"), "a file");
  fs::create_symlink(work_.file("e/Gone"), work_.file("e/Dangling"));
  fs::create_symlink(work_.file("e/file.txt"), work_.file("e/ToFile"));
  fs::create_symlink(work_.file("e/Loop"), work_.file("e/Loop"));
  fs::create_directory_symlink(lacking, work_.file("e/Lacking"));
  const struct {
    const char* chosen;
    std::string box;
  } cases[] = {
      {"e/Dangling", "无效路径\r\n" + work_.file("e/Dangling") + "\r\n链接指向的目录不存在"},
      {"e/ToFile", "无效路径\r\n" + work_.file("e/ToFile") + "\r\n链接指向的不是目录"},
      {"e/Loop", "无效路径\r\n" + work_.file("e/Loop") + "\r\n链接循环"},
      {"e/Lacking/Morvane",
       "无效路径\r\n" + work_.file("e/j?rg/Morvane") + "\r\n目录名含有系统代码页无法表示的字符"},
      {"e/ToFile/Morvane", "无效路径\r\n" + work_.file("e/ToFile") + "\r\n链接指向的不是目录"},
  };
  const std::vector<std::string> before = archive_test::ListTree(work_.path());
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    Answer(work_.file(c.chosen));
    dialog_.BrowseFolder();
    dialog_.StartInstall();
    EXPECT_EQ(boxes_.back(), c.box);
  }
  EXPECT_EQ(boxes_.size(), std::size(cases));
  EXPECT_EQ(archive_test::ListTree(work_.path()), before);

  // A parent the user may not write into: read-only here. The step has a thread of its own,
  // and its window with it.
  DestroyWindow(dialog_);
  const std::string skipped = testing_support::RunInPrivateMountNamespace([&] {
    const std::string readOnly = work_.file("e/ReadOnly");
    ASSERT_EQ(::mount(readOnly.c_str(), readOnly.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(
        ::mount(nullptr, readOnly.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
    DuiInstallSetDlg dialog;
    ASSERT_NE(dialog.Create(nullptr, "Morvane安装器", 0x96C80000, 0x100), nullptr);
    Answer(readOnly + "/Morvane");
    dialog.BrowseFolder();
    dialog.StartInstall();
    DestroyWindow(dialog);
    EXPECT_EQ(boxes_.back(), "无效路径\r\n" + readOnly + "/Morvane\r\n没有写入权限");
  });
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST_F(InstallSetDlgTest, EveryRefusedStartSaysWhyAndLeavesTheWindowAsItWas) {
  Open();
  dialog_.StartInstall();  // the agreement is not ticked yet
  EXPECT_TRUE(Find<CControlUI>(dialog_, "ControlAgreeEffect")->IsVisible());
  Find<COptionUI>(dialog_, "OptionAgree")->Selected(true);
  EXPECT_FALSE(Find<CControlUI>(dialog_, "ControlAgreeEffect")->IsVisible());

  Answer(work_.file("f"));  // a removable drive never has room
  dialog_.BrowseFolder();
  dialog_.StartInstall();
  EXPECT_EQ(
      boxes_,
      (std::vector<std::string>{
          "请先阅读并同意《Brannoc用户协议》",
          "对不起，您的硬盘空间不足\r\n安装软件至少需要20.00G的空间\r\n请更改您的文件安装路径"}));
  EXPECT_TRUE(IsWindow(dialog_));
  EXPECT_EQ(Text("LabelPath"), work_.file("f/Morvane"));

  // A folder another installer is installing into, and one whose record is damaged.
  std::filesystem::create_directories(work_.file("e/Games"));
  Answer(work_.file("e/Games"));
  dialog_.BrowseFolder();
  ASSERT_EQ(Held(), "E:\\Games");
  {
    InstallJournal running("E:\\Games");
    dialog_.StartInstall();
  }
  testing_support::WriteFile(work_.file("e/Games/OutfitterInstalling.txt"),
                             std::string(InstallJournal::kMaxRecordBytes + 1, '\n'));
  dialog_.StartInstall();
  // A record that takes no name: nothing it would name is made.
  std::filesystem::remove(work_.file("e/Games/OutfitterInstalling.txt"));
  {
    testing_support::ScopedFileFault full([](platform::fs::FileFault f, const std::string& path) {
      return f == platform::fs::FileFault::Write && path.ends_with(InstallJournal::kRecordName);
    });
    dialog_.StartInstall();
  }
  EXPECT_EQ(std::vector<std::string>(boxes_.begin() + 2, boxes_.end()),
            (std::vector<std::string>{
                "另一个安装程序正在安装到该目录\r\n请等待其结束后再试",
                "该目录中的安装记录OutfitterInstalling.txt已损坏\r\n请删除该文件或更换安装目录",
                "无法在该目录中写入安装记录\r\n" + work_.file("e/Games/OutfitterInstalling.txt") +
                    "\r\n磁盘空间不足\r\n请更换安装目录"}));
  EXPECT_TRUE(IsWindowVisible(dialog_));
  EXPECT_FALSE(std::filesystem::exists(work_.file("e/Games/Log")));
}

// An earlier installation where a folder holds the record's name: the start is refused with
// a box naming the record and why, and nothing is made.
TEST_F(InstallSetDlgTest, ARecordThatCannotBeMadeIsNamedWithWhy) {
  const std::string folder = work_.file("e/Games");
  std::filesystem::create_directories(folder + "/" + InstallJournal::kRecordName);
  testing_support::WriteFile(folder + "/Playgate.exe", "an earlier launcher");
  Open();
  Find<COptionUI>(dialog_, "OptionAgree")->Selected(true);
  Answer(folder);
  dialog_.BrowseFolder();
  ASSERT_EQ(Held(), "E:\\Games");
  dialog_.StartInstall();
  EXPECT_EQ(boxes_, std::vector<std::string>{"无法在该目录中写入安装记录\r\n" + folder +
                                             "/OutfitterInstalling.txt\r\n该位置已有同名文件夹\r\n"
                                             "请更换安装目录"});
  EXPECT_TRUE(IsWindowVisible(dialog_));
  EXPECT_EQ(archive_test::ListTree(folder),
            (std::vector<std::string>{"OutfitterInstalling.txt", "Playgate.exe"}));
}

TEST_F(InstallSetDlgTest, ClosingAsksFirstAndReportsTheAnswer) {
  Open();
  boxAnswer_ = 2;
  dialog_.ConfirmExit();
  EXPECT_TRUE(IsWindow(dialog_));
  boxAnswer_ = 1;
  dialog_.ConfirmExit();
  testing_support::PumpPending();
  EXPECT_FALSE(IsWindow(dialog_));
  EXPECT_EQ(boxes_.back(), "即将安装《Morvane》启动器\r\n是否确定退出");
  // Asynchronous reports may arrive in any order.
  std::vector<std::string> codes = ReportedCodes();
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"1", "33", "33", "34", "35"}));
}

TEST_F(InstallSetDlgTest, OnlyAltF4ClosesAndItsReportGoesOutOnceBeforeTheWindowCloses) {
  Open();
  testing_support::ClickAt(dialog_, CentreOf("ButtonMin"));
  EXPECT_TRUE(IsIconic(dialog_));
  SendMessage(dialog_, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(dialog_));
  testing_support::PressKey(dialog_, VK_ESCAPE);
  testing_support::PressKey(dialog_, VK_RETURN);
  EXPECT_TRUE(IsWindow(dialog_));
  // The installer ends with the window, so 37 has reached the server when the key returns.
  testing_support::PressKey(dialog_, VK_F4, true);
  std::vector<std::string> sent;
  for (const auto& request : server_.Requests())
    sent.push_back(testing_support::FormValue(request.body, "ctype"));
  EXPECT_NE(std::find(sent.begin(), sent.end(), "37"), sent.end());
  EXPECT_FALSE(IsWindow(dialog_));
  EXPECT_TRUE(boxes_.empty());
  std::vector<std::string> codes = ReportedCodes();
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"1", "37", "38", "39"}));
}

TEST_F(InstallSetDlgTest, TheWindowManagersCloseIsAltF4WithItsOneReport) {
  Open();
  // Its release and a second close coming after the window is gone add nothing.
  platform::window::DeliverCloseRequest(dialog_);
  platform::window::DeliverKey(dialog_, WM_SYSKEYUP, VK_F4);
  testing_support::PumpPending();
  EXPECT_FALSE(IsWindow(dialog_));
  platform::window::DeliverCloseRequest(dialog_);
  testing_support::PumpPending();
  EXPECT_TRUE(boxes_.empty());
  std::vector<std::string> codes = ReportedCodes();
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"1", "37"}));
}

// The progress window over a thread that cannot write its first program, so it fails once the
// queue is pumped; the bar is driven meanwhile by reports sent straight to the window.
TEST_F(InstallerWindowsTest, TheBarAndPercentFollowTheReportsAndAFailureEndsTheWindow) {
  platform::ScopedResource noModule = platform::ScopedResource::Hide(
      outfitter_resources::kBtModuleType, outfitter_resources::kBtModuleId);
  std::filesystem::create_directories(work_.file("d/Morvane"));
  DuiInstallProgressDlg progress;
  progress.m_strInstallFolder = "D:\\Morvane";
  ASSERT_NE(progress.Create(nullptr, "正在安装启动器", WS_POPUP, 0), nullptr);
  const struct {
    int maximum, value;
    const char* percent;
    int fill, glowX, glowWidth;
  } cases[] = {
      {100, 10, "10.00%", 45, 50, 45},     {100, 50, "50.00%", 226, 220, 57},
      {100, 100, "100.00%", 452, 446, 57}, {10000, 4567, "45.67%", 206, 200, 57},
      {100, 150, "150.00%", 452, 446, 57}, {0, 0, "0.00%", 0, 44, 0},  // no range: empty
  };
  for (const auto& c : cases) {
    auto* info = new InstallProgressInfo{0, c.maximum, c.value};
    SendMessage(progress, WM_INSTALL_REPORT, kInstallProgress, reinterpret_cast<LPARAM>(info));
    EXPECT_EQ(Find<CLabelUI>(progress, "LabelProgressValue")->GetText(), c.percent);
    EXPECT_EQ(Find<CControlUI>(progress, "ControlProgressFg")->GetFixedWidth(), c.fill) << c.value;
    CControlUI* glow = Find<CControlUI>(progress, "ControlProgressLight");
    EXPECT_EQ(glow->GetFixedXY().cx, c.glowX) << c.value;
    EXPECT_EQ(glow->GetFixedWidth(), c.glowWidth) << c.value;
  }
  EXPECT_FALSE(Find<CControlUI>(progress, "ButtonClose")->IsVisible());
  // No key asks the window to close (the queue is left alone: the failure waits in it).
  SendMessage(progress, WM_KEYDOWN, VK_ESCAPE, 0);
  SendMessage(progress, WM_KEYDOWN, VK_RETURN, 0);
  SendMessage(progress, WM_SYSKEYDOWN, VK_F4, 0);
  MSG close;
  EXPECT_FALSE(PeekMessage(&close, progress, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));

  const HWND hwnd = progress;
  EXPECT_TRUE(platform::window::PumpMessages([&] { return !IsWindow(hwnd); }, kBound));
  EXPECT_EQ(boxes_,
            std::vector<std::string>{"提取DLBT.dll失败！\r\n" + work_.file("d/Morvane/DLBT.dll")});
}

// The thread is held at its first write, so the window stays at work while the clock moves.
TEST_F(InstallerWindowsTest, TheCloseButtonComesAfterTenSecondsAndAsksBeforeStopping) {
  FirstWriteGate gate;
  DuiInstallProgressDlg progress;
  ASSERT_TRUE(OpenHeldProgress(progress, gate));
  ShowWindow(progress, SW_SHOW);
  CControlUI* close = Find<CControlUI>(progress, "ButtonClose");
  auto& clock = platform::window::HeadlessBackend::Instance();
  clock.advanceClock(9999);
  testing_support::PumpPending();
  EXPECT_FALSE(close->IsVisible());
  clock.advanceClock(1);
  testing_support::PumpPending();
  EXPECT_TRUE(close->IsVisible());

  boxAnswer_ = 2;
  testing_support::ClickAt(progress, Centre(progress, "ButtonClose"));
  EXPECT_TRUE(IsWindow(progress));
  boxAnswer_ = 1;
  const HWND hwnd = progress;
  testing_support::ClickAt(progress, Centre(progress, "ButtonClose"));
  // Stopped, the run takes back what it made first: the window stays, busy, until it has.
  testing_support::PumpPending();
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_FALSE(close->IsVisible());
  EXPECT_EQ(Find<CLabelUI>(progress, "LabelProgressTip")->GetText(), "正在取消安装，请稍候");
  gate.Release();
  EXPECT_TRUE(platform::window::PumpMessages([&] { return !IsWindow(hwnd); }, kBound));
  EXPECT_EQ(archive_test::ListTree(work_.file("d/Morvane")), std::vector<std::string>{});
  const std::string question = "正在安装《Morvane》启动器\r\n是否确定退出";
  EXPECT_EQ(boxes_, (std::vector<std::string>{question, question}));
}

// The program's own run: start-up from the installer's file "Outfitter_7788" with two game
// archives beside it, the agreement ticked and the default install clicked; the launcher it
// starts records how it was started.
TEST_F(InstallerWindowsTest, AWholeInstallationEndsWithTheLauncherStartedInItsFolder) {
  const auto carried = PlaceInstaller(ReadFile(MORVANE_ARGUMENT_RECORDER));
  ScopedEnv note("RECORDER_OUT", work_.file("launched").c_str());
  RegDeleteTreeA(HKEY_CURRENT_USER,
                 "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                 "{1CCAF620-A660-44E7-9FD7-EFA29EE6F829}");

  onModal_ = [&](CWindowWnd& window) {
    if (auto* options = dynamic_cast<DuiInstallSetDlg*>(&window)) {
      // Start-up gave the reports the row's address; this test hears them itself.
      CPlaygateActionReport::GetInstance().SetReportAddress(server_.Url("/log.htm").c_str());
      EXPECT_EQ(Find<CLabelUI>(*options, "LabelPath")->GetText(), work_.file("d/Morvane"));
      Find<COptionUI>(*options, "OptionAgree")->Selected(true);
      options->StartInstall();
    } else if (dynamic_cast<DuiInstallProgressDlg*>(&window) != nullptr) {
      const HWND hwnd = window.GetHWND();
      // Without a display no launcher window will show: it goes once the launcher started.
      EXPECT_TRUE(platform::window::PumpMessages([&] { return !IsWindow(hwnd); }, kBound));
    }
  };
  EXPECT_FALSE(app_.InitInstance());
  app_.ExitInstance();

  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  const std::string folder = work_.file("d/Morvane");
  EXPECT_EQ(ReadFile(folder + "/Trunk/data/one.txt"), "first");
  EXPECT_EQ(ReadFile(folder + "/Trunk/data/two.txt"), "second");
  EXPECT_EQ(ReadFile(folder + "/uninstall/uninstall.exe"), "uninstaller");
  struct stat st = {};
  ASSERT_EQ(::stat((folder + "/Playgate.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_NE(ReadFile(folder + "/Log/Outfitter.log"), "");
  ChannelCodeRecord record;
  OptSetFile::GetInstance()->GetChannelCode(record, "D:\\Morvane/Resources/OptSet.ini");
  EXPECT_STREQ(record.channelCode, "7788");
  EXPECT_TRUE(std::filesystem::exists(work_.file(".local/share/applications/") +
                                      testing_support::U8(u8"Brannoc游戏") +
                                      "/Morvane/Morvane.desktop"));
  EXPECT_TRUE(std::filesystem::exists(work_.file("Desktop/Morvane.desktop")));
  EXPECT_TRUE(std::filesystem::exists(work_.file(".config/autostart/Morvane.desktop")));

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER,
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                          "{1CCAF620-A660-44E7-9FD7-EFA29EE6F829}",
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  char location[MAX_PATH] = {};
  DWORD size = sizeof(location);
  EXPECT_EQ(RegQueryValueExA(key, "InstallLocation", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(location), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_STREQ(location, "D:\\Morvane");

  // The launcher is a process of its own: its note comes when it has run.
  const std::string launched = work_.file("launched");
  ASSERT_TRUE(testing_support::Eventually([&] { return std::filesystem::exists(launched); },
                                          std::chrono::seconds(30)));
  EXPECT_EQ(ReadFile(launched), "args 0\ncwd " + folder + "\n");
  EXPECT_EQ(ReportParams("40"),
            R"({ "Agree": "1", "TaskBar" : "1", "AutoRun" : "1", "ShortCut" : "1" })");
  const std::vector<std::string> codes = ReportedCodes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), "41"), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), "2"), codes.end());
}

// Installed, but the autostart entry cannot be written (its folder full): the user is told
// which, and the installation goes on to the launcher.
TEST_F(InstallerWindowsTest, AShortcutThatCannotBeMadeIsSaid) {
  const auto carried = PlaceInstaller(ReadFile(MORVANE_ARGUMENT_RECORDER));
  ScopedEnv note("RECORDER_OUT", work_.file("launched").c_str());
  const std::string autostart = work_.file(".config/autostart/Morvane.desktop");
  testing_support::ScopedFileFault full([&](platform::fs::FileFault f, const std::string& path) {
    return f == platform::fs::FileFault::Write && path == autostart;
  });
  InstallFromStartUp(nullptr, nullptr);
  EXPECT_EQ(boxes_, std::vector<std::string>{"创建快捷方式失败！\r\n" + autostart});
  EXPECT_TRUE(std::filesystem::exists(work_.file("Desktop/Morvane.desktop")));
  EXPECT_FALSE(std::filesystem::exists(autostart));
  EXPECT_TRUE(testing_support::Eventually(
      [&] { return std::filesystem::exists(work_.file("launched")); }, std::chrono::seconds(30)));
}

// Everything is installed, but the launcher cannot start: the user is told and the options
// window comes back.
TEST_F(InstallerWindowsTest, ALauncherThatCannotStartIsSaidAndTheOptionsWindowReturns) {
  const auto carried = PlaceInstaller("not a program");
  bool optionsBack = false;
  onModal_ = [&](CWindowWnd& window) {
    if (auto* options = dynamic_cast<DuiInstallSetDlg*>(&window)) {
      CPlaygateActionReport::GetInstance().SetReportAddress(server_.Url("/log.htm").c_str());
      Find<COptionUI>(*options, "OptionAgree")->Selected(true);
      options->StartInstall();
      optionsBack = IsWindow(*options) && IsWindowVisible(*options);
      options->Close(2);  // the user gives up
    } else if (dynamic_cast<DuiInstallProgressDlg*>(&window) != nullptr) {
      const HWND hwnd = window.GetHWND();
      EXPECT_TRUE(platform::window::PumpMessages([&] { return !IsWindow(hwnd); }, kBound));
    }
  };
  EXPECT_FALSE(app_.InitInstance());
  app_.ExitInstance();

  EXPECT_EQ(boxes_, std::vector<std::string>{"启动启动器失败"});
  EXPECT_TRUE(optionsBack);
  EXPECT_EQ(ReadFile(work_.file("d/Morvane/Trunk/data/two.txt")), "second");
  const std::vector<std::string> codes = ReportedCodes();
  EXPECT_EQ(std::find(codes.begin(), codes.end(), "2"), codes.end());
}

// A failed installation takes back what its start made: the whole install folder, logs and
// all, when it was made for it; in an earlier installation only what was not there before.
TEST_F(InstallerWindowsTest, AFailedInstallationTakesBackTheFolderItsStartMade) {
  const auto carried = PlaceInstaller("launcher");
  // Unpacked after the other two, and refused.
  testing_support::WriteFile(work_.file("installer/Morvan_Game_3.zip"),
                             testing_support::MakeZip({{"../escape.txt", "x"}}));
  const std::string folder = work_.file("d/Morvane");
  bool madeFolderLeft = true;
  std::vector<std::string> keptFolder;
  onModal_ = [&](CWindowWnd& window) {
    if (auto* options = dynamic_cast<DuiInstallSetDlg*>(&window)) {
      CPlaygateActionReport::GetInstance().SetReportAddress(server_.Url("/log.htm").c_str());
      Find<COptionUI>(*options, "OptionAgree")->Selected(true);
      ASSERT_FALSE(std::filesystem::exists(folder));
      options->StartInstall();
      InstallThread::WaitForRun();
      madeFolderLeft = std::filesystem::exists(folder);
      std::filesystem::create_directories(folder);
      testing_support::WriteFile(folder + "/Playgate.exe", "an earlier launcher");
      std::filesystem::create_directories(folder + "/Trunk");
      testing_support::WriteFile(folder + "/Trunk/saved.dat", "an earlier game's");
      options->StartInstall();
      InstallThread::WaitForRun();
      keptFolder = archive_test::ListTree(folder);
      options->Close(2);
    } else if (dynamic_cast<DuiInstallProgressDlg*>(&window) != nullptr) {
      const HWND hwnd = window.GetHWND();
      EXPECT_TRUE(platform::window::PumpMessages([&] { return !IsWindow(hwnd); }, kBound));
    }
  };
  EXPECT_FALSE(app_.InitInstance());
  app_.ExitInstance();

  EXPECT_EQ(boxes_, std::vector<std::string>(2, "解压Morvan_Game_3.zip失败！\r\n" +
                                                    work_.file("installer/Morvan_Game_3.zip")));
  EXPECT_FALSE(madeFolderLeft);
  EXPECT_EQ(keptFolder, (std::vector<std::string>{"Playgate.exe", "Trunk", "Trunk/saved.dat"}));
}

// A failed installation takes back every folder its start made, the ones above the install
// folder too. A link standing for the install folder is taken as the folder it names, which
// the failure leaves as it was, link and all; a link at "Log" is never written through.
TEST_F(InstallerWindowsTest, AFailedInstallationTakesBackEveryFolderItMadeThroughNoLink) {
  const auto carried = PlaceInstaller("launcher");
  testing_support::WriteFile(work_.file("installer/Morvan_Game_3.zip"),
                             testing_support::MakeZip({{"../escape.txt", "x"}}));
  const std::string real = work_.file("e/Real");
  const std::string outside = work_.file("outside");
  std::filesystem::create_directories(real);
  std::filesystem::create_directories(outside);
  testing_support::WriteFile(real + "/Playgate.exe", "an earlier launcher");
  std::filesystem::create_directories(real + "/Trunk");
  testing_support::WriteFile(real + "/Trunk/saved.dat", "an earlier game's");
  ASSERT_EQ(::symlink(real.c_str(), work_.file("d/Morvane").c_str()), 0);
  const std::string own = work_.file("d/Own");
  std::filesystem::create_directories(own);
  testing_support::WriteFile(own + "/Playgate.exe", "an earlier launcher");
  ASSERT_EQ(::symlink(outside.c_str(), (own + "/Log").c_str()), 0);
  std::string heldForLink;
  onModal_ = [&](CWindowWnd& window) {
    if (auto* options = dynamic_cast<DuiInstallSetDlg*>(&window)) {
      CPlaygateActionReport::GetInstance().SetReportAddress(server_.Url("/log.htm").c_str());
      Find<COptionUI>(*options, "OptionAgree")->Selected(true);
      options->StartInstall();  // the default folder, a link
      InstallThread::WaitForRun();
      heldForLink = options->GetShownPath().c_str();
      for (const std::string& folder : {work_.file("d/New1/New2/Morvane"), own}) {
        Answer(folder);
        options->BrowseFolder();
        options->StartInstall();
        InstallThread::WaitForRun();
      }
      options->Close(2);
    } else if (dynamic_cast<DuiInstallProgressDlg*>(&window) != nullptr) {
      const HWND hwnd = window.GetHWND();
      EXPECT_TRUE(platform::window::PumpMessages([&] { return !IsWindow(hwnd); }, kBound));
    }
  };
  EXPECT_FALSE(app_.InitInstance());
  app_.ExitInstance();

  const std::string refused =
      "解压Morvan_Game_3.zip失败！\r\n" + work_.file("installer/Morvan_Game_3.zip");
  EXPECT_EQ(boxes_, (std::vector<std::string>{refused, refused,
                                              "无法在该目录中写入安装记录\r\n" + own +
                                                  "/Log\r\n该位置是链接\r\n请更换安装目录"}));
  EXPECT_EQ(heldForLink, "E:\\Real");
  EXPECT_EQ(std::filesystem::read_symlink(work_.file("d/Morvane")), real);
  EXPECT_EQ(archive_test::ListTree(real),
            (std::vector<std::string>{"Playgate.exe", "Trunk", "Trunk/saved.dat"}));
  EXPECT_FALSE(std::filesystem::exists(work_.file("d/New1")));
  EXPECT_EQ(archive_test::ListTree(own), (std::vector<std::string>{"Log", "Playgate.exe"}));
  EXPECT_EQ(archive_test::ListTree(outside), std::vector<std::string>{});
}

// A run of ours cut off after it wrote the uninstall entry, then a start that fails at its
// first note (a link at "Log"): the start takes the cut-off run's record over and takes back
// what that run made, and an entry naming a folder that now holds no installation goes too.
TEST_F(InstallerWindowsTest, ACutOffRunTakenBackAtTheStartTakesItsEntryWithIt) {
  const auto carried = PlaceInstaller("launcher");
  const std::string folder = work_.file("d/Morvane");
  const std::string outside = work_.file("outside");
  std::filesystem::create_directories(folder + "/uninstall");
  std::filesystem::create_directories(outside);
  testing_support::WriteFile(folder + "/" + InstallJournal::kRecordName,
                             ".\nDLBT.dll\nPlaygate.exe\nuninstall/.\nuninstall/uninstall.exe\n");
  for (const char* file : {"DLBT.dll", "Playgate.exe", "uninstall/uninstall.exe"})
    testing_support::WriteFile(folder + "/" + file, "the cut-off run's");
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/Log").c_str()), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string location = "D:\\Morvane";
  RegSetValueExA(key, "InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                 static_cast<DWORD>(location.size() + 1));
  RegCloseKey(key);

  InstallFromStartUp([](DuiInstallSetDlg& options) { options.Close(2); }, nullptr);
  EXPECT_EQ(boxes_, std::vector<std::string>{"无法在该目录中写入安装记录\r\n" + folder +
                                             "/Log\r\n该位置是链接\r\n请更换安装目录"});
  EXPECT_EQ(archive_test::ListTree(folder), std::vector<std::string>{"Log"});
  HKEY gone = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &gone), ERROR_SUCCESS);
}

// A folder of the user's bound where an installation into an earlier one writes (a bind mount
// of the same file system too): the start names it in its box before anything is unpacked or
// written, and nothing goes into it. An archive's top name in the game folder is known once the
// run has read the archives, which names it before it writes anything.
TEST_F(InstallerWindowsTest, AMountPointWhereTheStartWritesIsNamedInItsBox) {
  const auto carried = PlaceInstaller("launcher");
  const std::string folder = work_.file("d/Morvane");
  const std::string user = work_.file("user");
  const struct {
    const char* mountPoint;
    bool byTheRun;
  } kCases[] = {{"Log", false},
                {"Resources", false},
                {"uninstall", false},
                {"Trunk", false},
                {"Trunk/data", true}};
  // Each start that hands the folder to the run reports 41.
  const auto runs = [&] {
    const std::vector<std::string> codes = ReportedCodes();
    return std::count(codes.begin(), codes.end(), "41");
  };
  for (const auto& [mountPoint, byTheRun] : kCases) {
    SCOPED_TRACE(mountPoint);
    const std::string at = folder + "/" + mountPoint;
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(user);
    std::filesystem::create_directories(at);
    std::filesystem::create_directories(user);
    testing_support::WriteFile(folder + "/Playgate.exe", "an earlier launcher");
    const std::vector<std::string> before = archive_test::ListTree(folder);
    testing_support::WriteFile(user + "/OutfitterError.log", "the user's");
    const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
      ASSERT_EQ(::mount(user.c_str(), at.c_str(), nullptr, MS_BIND, nullptr), 0)
          << std::strerror(errno);
      boxes_.clear();
      const auto runsBefore = runs();
      InstallFromStartUp([](DuiInstallSetDlg& options) { options.Close(2); }, nullptr);
      EXPECT_EQ(runs() - runsBefore, byTheRun ? 1 : 0);
      EXPECT_EQ(boxes_, std::vector<std::string>{"无法写入挂载点\r\n" + at + "\r\n请更换安装目录"});
      EXPECT_EQ(archive_test::ListTree(user), std::vector<std::string>{"OutfitterError.log"});
      EXPECT_EQ(testing_support::ReadFile(user + "/OutfitterError.log"), "the user's");
      ASSERT_EQ(::umount(at.c_str()), 0) << std::strerror(errno);
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(archive_test::ListTree(folder), before);
  }
}

}  // namespace

namespace {

TEST_F(InstallerWindowsTest, TheChannelCodeIsTheInstallersNameAfterItsLastUnderscore) {
  const std::string folder = work_.file("installer");
  std::filesystem::create_directories(folder);
  // A build of version 1.0.1.0: a name ending in that version carries no code.
  std::filesystem::copy_file(MORVANE_ARGUMENT_RECORDER, folder + "/Outfitter_1.0.1.0.exe");
  std::filesystem::copy_file(MORVANE_ARGUMENT_RECORDER, folder + "/Outfitter_1.0.2.0.exe");
  const struct {
    const char* file;
    const char* code;
  } cases[] = {
      {"Outfitter_1024.exe", "1024"},
      {"Outfitter_a_b.exe", "b"},
      {"Outfitter.exe", "Outfitter"},
      {"Outfitter_.exe", ""},
      {"Outfitter_7788", "7788"},
      {"Outfitter_abe.exe", "abe"},
      {"Outfitter_1.EXE", "1.EXE"},
      {"Outfitter_1.0.1.0.exe", ""},
      {"Outfitter_1.0.2.0.exe", "1.0.2.0"},
      {"Outfitter_0123456789012345678901234567890123456789012345678901234567890123456789.exe",
       "0123456789012345678901234567890123456789012345678901234567890123456789"},
  };
  for (const auto& c : cases) {
    platform::SetModuleFilePath(folder + "/" + c.file);
    app_.InitChannelCode();
    EXPECT_STREQ(app_.GetChannelCode().c_str(), c.code) << c.file;
  }
  platform::SetModuleFilePath("");
}

TEST_F(InstallerWindowsTest, StartUpSelectsTheTemplatesRowAndWritesNoTemplateWithoutATempFolder) {
  app_.GetExeConfigInfo();
  EXPECT_EQ(app_.GetVerType(), 1);
  ASSERT_NE(app_.GetConfigRow(), nullptr);
  EXPECT_EQ(app_.GetPlatID(), app_.GetConfigRow()->GetPlatID());
  EXPECT_EQ(app_.m_installSize.needed, kDefaultInstallBytes);
  const std::string written = work_.file(".local/share/Temp/~vesk.tmp/Resources/optSetTemp.ini");
  EXPECT_NE(ReadFile(written).find("VerType=1"), std::string::npos);

  // A temporary folder that is a link to a folder of the user's: nothing is written there.
  testing_support::TempDir users;
  std::filesystem::remove_all(work_.file(".local/share/Temp/~vesk.tmp"));
  std::filesystem::create_directory_symlink(users.path(),
                                            work_.file(".local/share/Temp/~vesk.tmp"));
  COutfitterDuiApp linked;
  linked.GetExeConfigInfo();
  EXPECT_EQ(linked.GetVerType(), -1);
  EXPECT_TRUE(std::filesystem::is_empty(users.path()));
  std::filesystem::remove(work_.file(".local/share/Temp/~vesk.tmp"));

  // A local application-data folder the system cannot hand over (too long a path): no
  // temporary folder, so nothing is written anywhere.
  const std::string tooLong = "/" + std::string(300, 'x');
  ScopedEnv unusable("XDG_DATA_HOME", tooLong.c_str());
  COutfitterDuiApp homeless;
  std::filesystem::remove(written);
  homeless.GetExeConfigInfo();
  EXPECT_EQ(homeless.GetVerType(), -1);
  EXPECT_EQ(homeless.GetConfigRow(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(written));
  EXPECT_FALSE(std::filesystem::exists("/Resources/optSetTemp.ini"));
}

TEST_F(InstallerWindowsTest, TheAgreementShowsTheDocumentsTextReadOnly) {
  DuiLicenseDlg license;
  ASSERT_NE(license.Create(nullptr, "用户协议", WS_POPUP, 0), nullptr);
  auto* edit = Find<CRichEditUI>(license, "RichEditLicense");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->IsReadOnly());
  EXPECT_EQ(edit->GetText().rfind("{\\rtf1", 0), 0u);  // the document's own bytes
  long start = -1, end = -1;
  edit->GetSel(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
  DestroyWindow(license);
}

}  // namespace
