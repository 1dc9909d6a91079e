// The folder browser answers the folder the user chose in drive form: without a display from
// the test's answer, on the X display from GTK's folder chooser (the suite's fixture run).
#include "platform/window/FolderBrowser.h"
#include "platform/window/FolderPicker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/os/CodePage.h"
#include "platform/window/GtkBackend.h"
#include "tests/support/DriveTable.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;

// The user's choice: a folder (kernel path) or a cancel.
void AnswerNextBrowse(std::optional<std::string> folder) {
  if (platform::window::GtkDisplayStarted()) {
    platform::window::GtkScriptFolderChooser(std::move(folder));
  } else {
    platform::window::SetFolderBrowserAnswer(
        [folder](HWND, const std::string&) -> std::optional<std::string> { return folder; });
  }
}

class FolderBrowser : public ::testing::Test {
 protected:
  ~FolderBrowser() override { platform::window::SetFolderBrowserAnswer(nullptr); }

  // The path of the folder browsed to, or "<cancelled>"/"<no path>".
  static std::string Browse(char* displayName = nullptr) {
    BROWSEINFOA info;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.pszDisplayName = displayName;
    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
    if (item == nullptr) return "<cancelled>";
    char path[MAX_PATH];
    const BOOL got = SHGetPathFromIDListA(item, path);
    CoTaskMemFree(item);
    return got ? path : "<no path>";
  }
};

TEST_F(FolderBrowser, TheChosenFolderComesBackOnItsDrive) {
  TempDir drive;
  TempDir outside;
  const std::string games = drive.file(platform::AnsiToUtf8("游戏"));
  std::filesystem::create_directories(games);
  testing_support::ScopedDriveTable drives({{'C', "/"}, {'E', drive.path()}});

  AnswerNextBrowse(games);
  char name[MAX_PATH] = "";
  EXPECT_EQ(Browse(name), "E:\\游戏");
  EXPECT_STREQ(name, "游戏");
  AnswerNextBrowse(drive.path());
  EXPECT_EQ(Browse(), "E:\\");
  AnswerNextBrowse(outside.path());  // under C:, the root
  std::string onC = "C:" + outside.path();
  std::replace(onC.begin(), onC.end(), '/', '\\');
  EXPECT_EQ(Browse(), onC);
  AnswerNextBrowse(std::nullopt);
  EXPECT_EQ(Browse(), "<cancelled>");
}

// The launcher's folder dialog runs the same chooser and keeps the kernel path, in ANSI.
TEST_F(FolderBrowser, TheLaunchersDialogRunsTheSameChooser) {
  TempDir dir;
  const std::string games = dir.file(platform::AnsiToUtf8("游戏"));
  std::filesystem::create_directories(games);
  AnswerNextBrowse(games);
  std::string folder;
  ASSERT_TRUE(platform::window::BrowseForFolder(nullptr, "选择保存文件夹目录", &folder));
  EXPECT_EQ(folder, platform::Utf8ToAnsi(games));
  AnswerNextBrowse(std::nullopt);
  folder = "kept";
  EXPECT_FALSE(platform::window::BrowseForFolder(nullptr, "", &folder));
  EXPECT_EQ(folder, "kept");
}

TEST_F(FolderBrowser, AFolderUnderNoDriveHasNoPath) {
  TempDir drive;
  testing_support::ScopedDriveTable drives({{'E', drive.path()}});
  AnswerNextBrowse("/");
  EXPECT_EQ(Browse(), "<no path>");
}

}  // namespace
