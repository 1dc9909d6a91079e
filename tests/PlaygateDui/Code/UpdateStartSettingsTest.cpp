// The self-updater's settings as the main window builds them from its row, and its reports as
// the window decodes them.
#include <gtest/gtest.h>

#include <string>

#include "PlaygateDui/Code/UpdateStartReports.h"
#include "PlaygateDui/Code/UpdateStartSettings.h"

namespace {

// Every URL is ResourceUrl, a slash, InitiatorPath and a slash, then the column's file name, which
// gives the root below. The local music file is the launcher folder plus Resources/MusicTemp.mp3.
// The executable and version pass through unchanged, and the key comes from BuiltPublisherKey
// rather than from any column.
TEST(UpdateStartSettingsTest, EachServerFileIsBelowTheInitiatorFolderAndTheMusicBelowTheLauncher) {
  UpdateStartColumns columns;
  columns.ResourceUrl = "http://127.0.0.1:8080";
  columns.InitiatorPath = "Initiator";
  columns.MusicVerPath = "music.md5";
  columns.MusicFile = "music.mp3";
  columns.FileVersionNum = "version.txt";
  columns.PacketVerPath = "launcher.md5";
  columns.PacketPath = "Playgate.pkg";
  UpdateStartLauncher launcher;
  launcher.owner = reinterpret_cast<HWND>(7);
  launcher.folder = "/opt/Morvane";
  launcher.executable = "/opt/Morvane/Playgate";
  launcher.version = "1.0.0.3";

  const UpdateStartSettings s = BuildUpdateStartSettings(columns, launcher);
  const std::string root = "http://127.0.0.1:8080/Initiator/";
  EXPECT_EQ(s.owner, launcher.owner);
  EXPECT_EQ(std::string(s.musicMd5Url.c_str()), root + "music.md5");
  EXPECT_EQ(std::string(s.musicUrl.c_str()), root + "music.mp3");
  EXPECT_EQ(std::string(s.localMusicFile.c_str()), "/opt/Morvane/Resources/MusicTemp.mp3");
  EXPECT_EQ(std::string(s.launcherVersionUrl.c_str()), root + "version.txt");
  EXPECT_EQ(std::string(s.launcherMd5Url.c_str()), root + "launcher.md5");
  EXPECT_EQ(std::string(s.launcherPackageUrl.c_str()), root + "Playgate.pkg");
  EXPECT_EQ(std::string(s.ownExecutable.c_str()), "/opt/Morvane/Playgate");
  EXPECT_EQ(std::string(s.ownVersion.c_str()), "1.0.0.3");
  EXPECT_EQ(s.publisherKey, BuiltPublisherKey());
}

// Unknown kinds and records missing from kinds that carry one are refused before any cast.
TEST(UpdateStartReportsTest, OnlyKnownKindsWithTheirRecordsAreTaken) {
  AString text("x");
  const LPARAM some = reinterpret_cast<LPARAM>(&text);
  // Each row gives a report kind and an lParam, and says whether IsUpdateStartReport accepts the
  // pair. Step text and version need a record, while cancelled is taken with none. Kinds 0, 3 and
  // 7 are refused with or without one.
  const struct {
    WPARAM kind;
    LPARAM lParam;
    bool taken;
  } cases[] = {
      {kUpdateStartStepText, some, true},
      {kUpdateStartStepText, 0, false},
      {kUpdateStartVersion, some, true},
      {kUpdateStartVersion, 0, false},
      {kUpdateStartSuccess, 0, false},
      {kUpdateStartError, 0, false},
      {kUpdateStartCancelled, 0, true},
      {3, some, false},
      {0, 0, false},
      {7, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsUpdateStartReport(c.kind, c.lParam), c.taken) << c.kind << " " << c.lParam;

  // The records are allocated with new and handed over through lParam, and nothing here deletes
  // them.
  const LauncherReport version = TakeUpdateStartReport(
      kUpdateStartVersion, reinterpret_cast<LPARAM>(new LauncherVersionRecord{"1.0", "2.0", true}));
  EXPECT_EQ(version.kind, kUpdateStartVersion);
  EXPECT_EQ(std::string(version.version.serverVersion.c_str()), "2.0");
  EXPECT_TRUE(version.version.updateFollows);
  // An error report carries a bare AString, and its non-ASCII bytes must come back unchanged as
  // text.
  const LauncherReport error =
      TakeUpdateStartReport(kUpdateStartError, reinterpret_cast<LPARAM>(new AString("失败")));
  EXPECT_EQ(std::string(error.text.c_str()), std::string("失败"));
}

}  // namespace
