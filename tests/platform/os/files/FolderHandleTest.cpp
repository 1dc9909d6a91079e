// Folders held open by descriptor: entries addressed by their kernel names, links never walked
// through, special files removed without being opened.
#include "platform/os/files/FolderHandle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/DriveTable.h"
#include "tests/support/TempDir.h"

namespace {

using platform::fs::EntryKind;
using platform::fs::FolderEntry;
using platform::fs::FolderHandle;
using testing_support::PathPresent;
using testing_support::WriteFile;

std::vector<std::string> Names(const FolderHandle& folder) {
  std::vector<FolderEntry> entries;
  EXPECT_TRUE(folder.List(&entries));
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FolderHandle, EntriesAreSeenAndRemovedAsTheyStand) {
  testing_support::TempDir dir;
  testing_support::TempDir outside;
  std::filesystem::create_directories(dir.file("top/sub"));
  WriteFile(outside.file("kept.txt"), "outside");
  std::filesystem::create_directory_symlink(outside.path(), dir.file("top/to-folder"));
  std::filesystem::create_symlink(outside.file("kept.txt"), dir.file("top/to-file"));
  ASSERT_EQ(::mkfifo(dir.file("top/fifo").c_str(), 0600), 0);
  const std::string emoji = reinterpret_cast<const char*>(u8"\U0001F600.txt");  // no GBK form
  WriteFile(dir.file("top/" + emoji), "x");
  // A read-only file that is also another's name for a file of the user's.
  WriteFile(outside.file("users.txt"), "the user's");
  ASSERT_EQ(::chmod(outside.file("users.txt").c_str(), 0444), 0);
  ASSERT_EQ(::link(outside.file("users.txt").c_str(), dir.file("top/read-only").c_str()), 0);

  FolderHandle top;
  ASSERT_TRUE(top.Open((dir.file("top") + "\\").c_str()));
  EXPECT_EQ(Names(top),
            (std::vector<std::string>{"fifo", "read-only", "sub", "to-file", "to-folder", emoji}));
  FolderEntry entry;
  ASSERT_TRUE(top.Stat("to-folder", &entry));
  EXPECT_EQ(entry.kind, EntryKind::Link);
  ASSERT_TRUE(top.Stat("fifo", &entry));
  EXPECT_EQ(entry.kind, EntryKind::Other);
  FolderHandle child;
  EXPECT_FALSE(top.OpenChild("to-folder", &child));  // a link is never walked
  EXPECT_FALSE(top.OpenChild("..", &child));
  ASSERT_TRUE(top.OpenChild("sub", &child));
  EXPECT_EQ(child.SystemPath(), dir.file("top/sub"));
  FolderHandle linked;
  EXPECT_FALSE(linked.Open(dir.file("top/to-folder").c_str()));
  EXPECT_FALSE(linked.Open((dir.file("top/to-folder") + "/").c_str()));

  EXPECT_FALSE(top.RemoveEntry("sub"));
  EXPECT_FALSE(top.RemoveEntry("../x"));
  for (const std::string& name : {std::string("read-only"), std::string("fifo"),
                                  std::string("to-file"), std::string("to-folder"), emoji})
    EXPECT_TRUE(top.RemoveEntry(name)) << name;
  EXPECT_TRUE(top.RemoveEmptyFolder("sub"));
  EXPECT_EQ(Names(top), std::vector<std::string>{});
  EXPECT_EQ(testing_support::ReadFile(outside.file("kept.txt")), "outside");
  // Removing one name never changes the mode the other names share.
  EXPECT_EQ(testing_support::FileMode(outside.file("users.txt")), 0444u);
  EXPECT_EQ(testing_support::ReadFile(outside.file("users.txt")), "the user's");
}

TEST(FolderHandle, RenamesRefuseATargetAndTheFaultHookIsHonoured) {
  testing_support::TempDir dir;
  WriteFile(dir.file("a"), "a");
  WriteFile(dir.file("b"), "b");
  FolderHandle folder;
  ASSERT_TRUE(folder.Open(dir.path().c_str()));
  EXPECT_FALSE(folder.RenameEntry("a", "b"));
  EXPECT_TRUE(folder.RenameEntry("a", "c"));
  {
    testing_support::ScopedFileFault fault(
        [&](platform::fs::FileFault kind, const std::string& path) {
          return path == dir.file("c");
        });
    EXPECT_FALSE(folder.RemoveEntry("c"));
    EXPECT_FALSE(folder.RenameEntry("c", "d"));
    EXPECT_TRUE(folder.RemoveEntry("b"));
  }
  EXPECT_TRUE(folder.RemoveEntry("c"));
  EXPECT_FALSE(PathPresent(dir.file("b")));

  // A folder whose owner may not write it still gives its entries up.
  std::filesystem::create_directory(dir.file("locked"));
  WriteFile(dir.file("locked/x"), "x");
  ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0500), 0);
  FolderHandle locked;
  ASSERT_TRUE(folder.OpenChild("locked", &locked));
  EXPECT_TRUE(locked.MakeWritable());
  EXPECT_EQ(testing_support::FileMode(dir.file("locked")) & 0700, 0700u);
  platform::fs::EntryIdentity identity;
  ASSERT_TRUE(platform::fs::GetEntryIdentity(dir.file("locked").c_str(), &identity));
  EXPECT_EQ(identity, locked.Identity());
}

// Files written into a folder held open: a link at the name is replaced, never written through;
// a folder there is refused; a copy keeps its source's bytes and mode.
TEST(FolderHandle, WritesReplaceWhatStandsAtTheNameAndNeverGoThroughIt) {
  testing_support::TempDir dir;
  testing_support::TempDir outside;
  WriteFile(outside.file("theirs.txt"), "theirs");
  WriteFile(dir.file("program"), "program bytes");
  ASSERT_EQ(::chmod(dir.file("program").c_str(), 0755), 0);
  FolderHandle folder, made;
  ASSERT_TRUE(folder.Open(dir.path().c_str()));
  ASSERT_TRUE(folder.MakeChild("made", 0777, &made));
  ASSERT_TRUE(folder.MakeChild("made", 0777, &made));  // there already
  std::filesystem::create_symlink(outside.file("theirs.txt"), dir.file("made/copy"));
  std::filesystem::create_directory_symlink(outside.path(), dir.file("made/linked"));
  std::filesystem::create_directories(dir.file("made/folder"));
  FolderHandle linked;
  EXPECT_FALSE(made.MakeChild("linked", 0777, &linked));

  EXPECT_TRUE(made.CopyFileIn(dir.file("program").c_str(), "copy"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("made/copy")));
  EXPECT_EQ(testing_support::ReadFile(dir.file("made/copy")), "program bytes");
  EXPECT_EQ(testing_support::FileMode(dir.file("made/copy")), 0755u);
  EXPECT_TRUE(made.WriteFileIn("linked", "mine", 0600));
  EXPECT_EQ(testing_support::FileMode(dir.file("made/linked")), 0600u);
  EXPECT_FALSE(made.WriteFileIn("folder", "mine", 0600));
  EXPECT_FALSE(made.WriteFileIn("../escape", "mine", 0600));
  EXPECT_EQ(Names(made), (std::vector<std::string>{"copy", "folder", "linked"}));
  EXPECT_EQ(testing_support::ReadFile(outside.file("theirs.txt")), "theirs");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"made", "program"}));
}

// A folder chosen through a link, at its end or on the way, is the folder the link leads to;
// one no link leads to another folder stays as chosen. Where a link leads to a folder the drive
// form cannot hold, the answer says why and names that folder as a window shows it.
TEST(FolderHandle, AFolderReachedThroughALinkResolvesToWhereItLeads) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir.file("games/Real"));
  std::filesystem::create_directories(dir.file("plain"));
  std::filesystem::create_directories(dir.file("games/j\xC3\xB6rg"));
  testing_support::WriteFile(dir.file("file.txt"), "a file");
  std::filesystem::create_directory_symlink(dir.file("games/Real"), dir.file("Morvane"));
  std::filesystem::create_directory_symlink(dir.file("games"), dir.file("linked"));
  std::filesystem::create_symlink(dir.file("file.txt"), dir.file("ToFile"));
  std::filesystem::create_directory_symlink(dir.file("games/j\xC3\xB6rg"), dir.file("Lacking"));
  testing_support::ScopedDriveTable drives({{'T', dir.path()}});
  using platform::fs::ShownPathError;
  const struct {
    const char* chosen;
    std::string resolved;  // empty: no link leads to another folder
    ShownPathError error = ShownPathError::None;
  } kCases[] = {
      {"T:\\Morvane", "T:\\games\\Real"},
      {"T:\\linked\\Real", "T:\\games\\Real"},
      {"T:\\linked\\New\\Morvane", "T:\\games\\New\\Morvane"},
      {"T:\\plain", ""},
      {"T:\\plain\\New", ""},
      {"T:\\ToFile", ""},
      {"T:\\ToFile\\New", ""},
      {"T:\\Lacking\\New", dir.file("games/j?rg/New"), ShownPathError::UnmappableName},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.chosen);
    std::string resolved;
    ShownPathError error = ShownPathError::BackslashInName;
    EXPECT_EQ(platform::fs::ResolveFolderLink(c.chosen, &resolved, &error),
              !c.resolved.empty() && c.error == ShownPathError::None);
    EXPECT_EQ(error, c.error);
    if (!c.resolved.empty()) {
      EXPECT_EQ(resolved, c.resolved);
    }
  }
}

}  // namespace
