// The folder browser answers the folder the user chose in drive form: without a display from
// the test's answer, on the X display from GTK's folder chooser (the suite's fixture run).
#include "platform/window/FolderBrowser.h"
#include "platform/window/FolderPicker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/os/text/CodePage.h"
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
        [folder](HWND, const std::string&, const std::string&) -> std::optional<std::string> {
          return folder;
        });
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

// Both programs' windows take the chooser's folder in the Windows form beside the Linux path
// the user saw; a folder the Windows form cannot carry comes back refused, with the reason.
TEST_F(FolderBrowser, TheWindowsDialogGivesBothFormsOrWhyItCannot) {
  TempDir drive;
  testing_support::ScopedDriveTable drives({{'E', drive.path()}});
  using platform::fs::ShownPathError;
  const struct {
    std::string folder;
    const char* path;
    ShownPathError error;
  } cases[] = {
      {drive.file(platform::AnsiToUtf8("游戏")), "E:\\游戏", ShownPathError::None},
      {drive.file("a\\b"), "", ShownPathError::BackslashInName},
      {drive.file(reinterpret_cast<const char*>(u8"dl-\u0e01")), "",
       ShownPathError::UnmappableName},
      {"/", "", ShownPathError::NoDrive},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories(c.folder);
    AnswerNextBrowse(c.folder);
    platform::window::ChosenFolder chosen;
    ASSERT_TRUE(platform::window::BrowseForFolder(nullptr, "选择保存文件夹目录", nullptr, &chosen));
    EXPECT_EQ(chosen.path, c.path) << c.folder;
    EXPECT_EQ(chosen.shown, platform::Utf8ToAnsi(c.folder));
    EXPECT_EQ(chosen.error, c.error) << c.folder;
  }
  AnswerNextBrowse(std::nullopt);
  platform::window::ChosenFolder kept;
  kept.path = "kept";
  EXPECT_FALSE(platform::window::BrowseForFolder(nullptr, "", nullptr, &kept));
  EXPECT_EQ(kept.path, "kept");
}

TEST_F(FolderBrowser, AFolderUnderNoDriveOrWithABackslashInItsNameHasNoPath) {
  TempDir drive;
  testing_support::ScopedDriveTable drives({{'E', drive.path()}});
  AnswerNextBrowse("/");
  EXPECT_EQ(Browse(), "<no path>");
  std::filesystem::create_directories(drive.file("a\\b"));
  AnswerNextBrowse(drive.file("a\\b"));
  EXPECT_EQ(Browse(), "<no path>");
}

}  // namespace
