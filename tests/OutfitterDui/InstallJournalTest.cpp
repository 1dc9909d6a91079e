// The install journal on a temporary drive: only the outermost part that did not exist is
// recorded, never a name outside the install folder; taking it back removes what the record
// names as it stands, a link as a link, and nothing else.
#include "OutfitterDui/InstallJournal.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "tests/support/ArchiveSamples.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/DriveTable.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

using archive_test::ListTree;
using archive_test::U8;
using testing_support::ReadFile;
using testing_support::WriteFile;

class InstallJournalTest : public ::testing::Test {
 protected:
  InstallJournalTest() : drives_({{'C', "/"}, {'D', work_.file("d")}}) {
    std::filesystem::create_directories(Path("old"));
    std::filesystem::create_directories(work_.file("outside"));
    WriteFile(Path("old/x.txt"), "old");
    WriteFile(Path("file.txt"), "file");
    WriteFile(work_.file("outside/keep.txt"), "keep");
    ::symlink(work_.file("outside").c_str(), Path("linked").c_str());
  }
  std::string Path(const std::string& name) const { return work_.file("d/Game/" + name); }

  testing_support::TempDir work_;
  testing_support::ScopedDriveTable drives_;
};

TEST_F(InstallJournalTest, RecordsTheOutermostNewPartOnlyAndNothingOutsideTheFolder) {
  auto journal = std::make_unique<InstallJournal>("D:\\Game");
  struct Case {
    const char* name;
    bool accepted;
    std::vector<std::string> recorded;  // all names so far
  };
  const std::vector<Case> cases = {
      {"file.txt", true, {}},
      {"old\\new\\deep.txt", true, {"old/new"}},
      {"fresh/a/b", true, {"old/new", "fresh"}},
      {"存档/slot.sav", true, {"old/new", "fresh", U8(u8"存档")}},
      // Made through the link, it would be outside the folder and in no record.
      {"linked/inside.txt", false, {"old/new", "fresh", U8(u8"存档")}},
      {"old/../linked/inside.txt", false, {"old/new", "fresh", U8(u8"存档")}},
      // At the name's end the link is the caller's to follow or replace.
      {"linked", true, {"old/new", "fresh", U8(u8"存档")}},
      // The folder itself: what is made there would be in no record.
      {"", false, {"old/new", "fresh", U8(u8"存档")}},
      {".\\/.", false, {"old/new", "fresh", U8(u8"存档")}},
      {"../escape", false, {"old/new", "fresh", U8(u8"存档")}},
      {"old/../../escape", false, {"old/new", "fresh", U8(u8"存档")}},
      // One name a line: this one would read back as "x" and the whole folder.
      {"x\n.", false, {"old/new", "fresh", U8(u8"存档")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(journal->Note(c.name), c.accepted);
    EXPECT_EQ(journal->names(), c.recorded);
  }
  // What a run cut off at this point left, as the next run reads it once that run is gone.
  journal.reset();
  EXPECT_EQ(InstallJournal("D:\\Game").names(), cases.back().recorded);
}

TEST_F(InstallJournalTest, UndoRemovesWhatWasRecordedAsItStandsNeverThroughALink) {
  InstallJournal journal("D:\\Game");
  ASSERT_TRUE(journal.Note("made/sub/x.bin"));
  ASSERT_TRUE(journal.Note("tool.exe"));
  ASSERT_TRUE(journal.Note("swapped/y.bin"));
  ASSERT_TRUE(journal.Note("old/z.bin"));
  std::filesystem::create_directories(Path("made/sub"));
  WriteFile(Path("made/sub/x.bin"), "x");
  ::chmod(Path("made/sub/x.bin").c_str(), 0444);
  WriteFile(Path("old/z.bin"), "z");
  // Made things swapped for links to the user's files before the run took them back.
  ASSERT_EQ(::symlink(work_.file("outside/keep.txt").c_str(), Path("tool.exe").c_str()), 0);
  ASSERT_EQ(::symlink(work_.file("outside").c_str(), Path("swapped").c_str()), 0);

  EXPECT_TRUE(journal.Undo());
  EXPECT_EQ(ListTree(work_.file("d/Game")),
            (std::vector<std::string>{"file.txt", "linked", "old", "old/x.txt"}));
  EXPECT_EQ(ListTree(work_.file("outside")), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(ReadFile(work_.file("outside/keep.txt")), "keep");
}

// A run cut off leaves the record for the next one, which may find a folder bound into what
// the record names by then: the folder stays, and so does the record.
TEST_F(InstallJournalTest, UndoNeitherEntersNorDeletesThroughAMount) {
  const struct {
    const char* label;
    const char* noted;
    const char* mountPoint;
    const char* gone;  // what goes beside the mount
  } kCases[] = {
      {"in a folder the record names", "made/x.bin", "made/shared", "made/x.bin"},
      {"at a name the record names", "shared/x.bin", "shared", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::filesystem::create_directories(work_.file("outside/shared"));
    WriteFile(work_.file("outside/shared/kept.dat"), "the bound folder's");
    const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
      auto journal = std::make_unique<InstallJournal>("D:\\Game");
      ASSERT_TRUE(journal->Note(c.noted));
      std::filesystem::create_directories(Path(c.mountPoint));
      WriteFile(Path(c.noted), "x");
      ASSERT_EQ(::mount(work_.file("outside/shared").c_str(), Path(c.mountPoint).c_str(), nullptr,
                        MS_BIND, nullptr),
                0)
          << std::strerror(errno);
      testing_support::CapturedLogs logs;
      EXPECT_FALSE(journal->Undo());
      EXPECT_EQ(ListTree(work_.file("outside/shared")), std::vector<std::string>{"kept.dat"});
      EXPECT_TRUE(std::filesystem::exists(Path(InstallJournal::kRecordName)));
      if (c.gone != nullptr) {
        EXPECT_FALSE(std::filesystem::exists(Path(c.gone)));
      }
      const std::vector<std::string> errors = logs.errors();
      EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& line) {
        return line.find(Path(c.mountPoint)) != std::string::npos;
      }));
      ASSERT_EQ(::umount(Path(c.mountPoint).c_str()), 0) << std::strerror(errno);
      // Once the mount is gone, the next run takes back the rest.
      journal.reset();
      EXPECT_TRUE(InstallJournal("D:\\Game").Undo());
      EXPECT_FALSE(std::filesystem::exists(Path(c.mountPoint)));
      EXPECT_FALSE(std::filesystem::exists(Path(InstallJournal::kRecordName)));
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
  }
}

// A mount point (a bind mount of the same file system too) where the run would write holds
// someone else's folder, there before the journal or put there after the name was noted:
// every way of noting a name through it is refused, logged and named for the box, and nothing
// is made in it.
TEST_F(InstallJournalTest, NothingIsNotedOrMadeThroughAMountPoint) {
  using Noting = std::function<bool(InstallJournal&)>;
  const auto file = [](const char* name) -> Noting {
    return [name](InstallJournal& journal) {
      platform::fs::FolderHandle folder;
      return journal.NoteFile(name, &folder);
    };
  };
  const struct {
    const char* mountPoint;
    bool afterNote;
    Noting note;
  } kCases[] = {
      {"Log", false, file("Log/OutfitterError.log")},
      {"Resources", false, file("Resources/OptSet.ini")},
      {"uninstall", false, file("uninstall/uninstall.exe")},
      {"Trunk", false,
       [](InstallJournal& journal) {
         platform::fs::FolderHandle folder;
         return journal.NoteFolder("Trunk", &folder);
       }},
      {"Trunk", false, [](InstallJournal& journal) { return journal.NoteEntry("Trunk", "data"); }},
      {"Resources", false,
       [](InstallJournal& journal) { return journal.Note("Resources/OptSet.ini"); }},
      {"Resources", true, file("Resources/OptSet.ini")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.mountPoint) + (c.afterNote ? " after the note" : ""));
    std::filesystem::remove_all(Path(c.mountPoint));
    std::filesystem::create_directories(work_.file("outside/shared"));
    WriteFile(work_.file("outside/shared/kept.dat"), "the bound folder's");
    const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
      auto journal = std::make_unique<InstallJournal>("D:\\Game");
      if (c.afterNote) {
        ASSERT_TRUE(journal->Note("Resources/OptSet.ini"));
      }
      std::filesystem::create_directories(Path(c.mountPoint));
      ASSERT_EQ(::mount(work_.file("outside/shared").c_str(), Path(c.mountPoint).c_str(), nullptr,
                        MS_BIND, nullptr),
                0)
          << std::strerror(errno);
      testing_support::CapturedLogs logs;
      EXPECT_FALSE(c.note(*journal));
      const std::vector<std::string> errors = logs.errors();
      EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& line) {
        return line.find(Path(c.mountPoint)) != std::string::npos;
      }));
      EXPECT_STREQ(journal->NoteRefusalText().c_str(),
                   ("无法写入挂载点\r\n" + Path(c.mountPoint) + "\r\n请更换安装目录").c_str());
      EXPECT_EQ(ListTree(work_.file("outside/shared")), std::vector<std::string>{"kept.dat"});
      ASSERT_EQ(::umount(Path(c.mountPoint).c_str()), 0) << std::strerror(errno);
      EXPECT_TRUE(journal->Undo());
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
  }
}

// The record is opened in the folder the journal holds, never through what stands at its name:
// a link there is replaced, and a mount point (a user's file bound there, reading like a
// record) refuses the folder, read and written by no run.
TEST_F(InstallJournalTest, TheRecordIsNeverOpenedThroughALinkOrAMountPointAtItsName) {
  const std::string record = Path(InstallJournal::kRecordName);
  const std::string user = work_.file("outside/user.txt");
  for (const bool mounted : {false, true}) {
    SCOPED_TRACE(mounted ? "a mount point" : "a link");
    WriteFile(user, "file.txt\n");
    std::filesystem::remove(record);
    const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
      if (mounted) {
        WriteFile(record, "");
        ASSERT_EQ(::mount(user.c_str(), record.c_str(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
      } else {
        ASSERT_EQ(::symlink(user.c_str(), record.c_str()), 0);
      }
      {
        testing_support::CapturedLogs logs;
        InstallJournal journal("D:\\Game");
        EXPECT_EQ(journal.hold(),
                  mounted ? InstallJournal::Hold::kUnavailable : InstallJournal::Hold::kHeld);
        EXPECT_TRUE(journal.names().empty());
        EXPECT_EQ(journal.Note("made.bin"), !mounted);
        journal.Undo();
        EXPECT_EQ(logs.errors().empty(), !mounted);
      }
      EXPECT_EQ(ReadFile(user), "file.txt\n");
      EXPECT_EQ(ReadFile(Path("file.txt")), "file");
      if (mounted) {
        ASSERT_EQ(::umount(record.c_str()), 0) << std::strerror(errno);
      }
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
  }
}

// Another run's live record is neither read, written nor taken back: it is taken over only once
// the run that wrote it is gone.
TEST_F(InstallJournalTest, ARecordIsTakenOverOnlyOnceTheRunThatWroteItIsGone) {
  auto first = std::make_unique<InstallJournal>("D:\\Game");
  ASSERT_EQ(first->hold(), InstallJournal::Hold::kHeld);
  ASSERT_TRUE(first->Note("made.bin"));
  WriteFile(Path("made.bin"), "the first run's");
  {
    testing_support::CapturedLogs logs;
    InstallJournal second("D:\\Game");
    EXPECT_EQ(second.hold(), InstallJournal::Hold::kBusy);
    EXPECT_STREQ(second.RefusalText().c_str(),
                 "另一个安装程序正在安装到该目录\r\n请等待其结束后再试");
    EXPECT_TRUE(second.names().empty());
    EXPECT_FALSE(second.Note("mine.bin"));
    EXPECT_FALSE(second.Undo());
    EXPECT_FALSE(second.Commit());
    EXPECT_FALSE(logs.errors().empty());
  }
  EXPECT_EQ(ReadFile(Path("made.bin")), "the first run's");
  EXPECT_EQ(ReadFile(Path(InstallJournal::kRecordName)), "made.bin\n");
  first.reset();
  // A kill inside the write of a name leaves its line without an end: nothing was made under
  // it yet, and the next name takes its place.
  WriteFile(Path(InstallJournal::kRecordName), "made.bin\nfile.t");
  InstallJournal next("D:\\Game");
  EXPECT_EQ(next.hold(), InstallJournal::Hold::kHeld);
  EXPECT_EQ(next.names(), std::vector<std::string>{"made.bin"});
  ASSERT_TRUE(next.Note("new.bin"));
  EXPECT_EQ(ReadFile(Path(InstallJournal::kRecordName)), "made.bin\nnew.bin\n");
  EXPECT_TRUE(next.Undo());
  EXPECT_FALSE(std::filesystem::exists(Path("made.bin")));
  EXPECT_EQ(ReadFile(Path("file.txt")), "file");
}

// Once settled either way the record is let go: nothing more is noted into it.
TEST_F(InstallJournalTest, ASettledJournalNotesNothingMore) {
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "taken back");
    InstallJournal journal("D:\\Game");
    ASSERT_TRUE(journal.Note("made.bin"));
    ASSERT_TRUE(commit ? journal.Commit() : journal.Undo());
    EXPECT_EQ(journal.hold(), InstallJournal::Hold::kSettled);
    testing_support::CapturedLogs logs;
    EXPECT_FALSE(journal.Note("later.bin"));
    EXPECT_FALSE(logs.errors().empty());
    EXPECT_FALSE(std::filesystem::exists(Path(InstallJournal::kRecordName)));
  }
}

// A complete installation's record that cannot be removed is emptied instead: it names nothing
// a later failed run could take back. Only when both fail does the commit fail.
TEST_F(InstallJournalTest, ACommitThatCannotRemoveTheRecordEmptiesIt) {
  for (const bool emptyingFails : {false, true}) {
    SCOPED_TRACE(emptyingFails ? "neither removed nor emptied" : "emptied");
    std::filesystem::remove(Path(InstallJournal::kRecordName));
    std::filesystem::remove(Path("made.bin"));
    auto journal = std::make_unique<InstallJournal>("D:\\Game");
    ASSERT_TRUE(journal->Note("made.bin"));
    WriteFile(Path("made.bin"), "installed");
    {
      testing_support::ScopedFileFault fault(
          [&](platform::fs::FileFault f, const std::string& path) {
            return path.ends_with(InstallJournal::kRecordName) &&
                   (f == platform::fs::FileFault::Delete ||
                    (emptyingFails && f == platform::fs::FileFault::Write));
          });
      testing_support::CapturedLogs logs;
      EXPECT_EQ(journal->Commit(), !emptyingFails);
      EXPECT_EQ(logs.errors().size(), emptyingFails ? 2u : 1u);
    }
    journal.reset();
    EXPECT_EQ(InstallJournal("D:\\Game").names(),
              emptyingFails ? std::vector<std::string>{"made.bin"} : std::vector<std::string>{});
  }
}

// The install folder made for a run that was cut off: settling that run takes back what it
// made, and the folder only when nothing else came into it since.
TEST_F(InstallJournalTest, AFolderMadeForACutOffRunKeepsWhatCameIntoItSince) {
  const std::string folder = work_.file("d/Fresh");
  for (const bool userAdded : {true, false}) {
    SCOPED_TRACE(userAdded ? "the user's file came since" : "nothing came since");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
      InstallJournal cut("D:\\Fresh");
      ASSERT_TRUE(cut.NoteInstallFolder());
      ASSERT_TRUE(cut.Note("Log/Outfitter.log"));
      ASSERT_TRUE(cut.Note("Playgate.exe"));
    }
    std::filesystem::create_directories(folder + "/Log");
    WriteFile(folder + "/Log/Outfitter.log", "log");
    WriteFile(folder + "/Playgate.exe", "launcher");
    if (userAdded) WriteFile(folder + "/save.dat", "the user's");
    EXPECT_TRUE(InstallJournal("D:\\Fresh").Undo());
    if (userAdded) {
      EXPECT_EQ(ListTree(folder), std::vector<std::string>{"save.dat"});
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder));
    }
  }
}

// A run killed while it wrote a file beside itself leaves the temporary under its own name:
// it goes with what the record names, whether the file itself came to be or not, and a folder
// made for the run goes with it. Names that only look alike stay.
TEST_F(InstallJournalTest, TemporariesAKilledWriteLeftGoWithTheRecordedFile) {
  const std::string fresh = work_.file("d/Fresh");
  std::filesystem::create_directories(fresh);
  {
    InstallJournal cut("D:\\Fresh");
    ASSERT_TRUE(cut.NoteInstallFolder());
    ASSERT_TRUE(cut.Note("Playgate.exe"));
  }
  WriteFile(fresh + "/Playgate.exe._tmp_AbC123", "half a launcher");
  EXPECT_TRUE(InstallJournal("D:\\Fresh").Undo());
  EXPECT_FALSE(std::filesystem::exists(fresh));

  {
    InstallJournal cut("D:\\Game");
    ASSERT_TRUE(cut.Note("old/OptSet.ini"));
    ASSERT_TRUE(cut.Note("DLBT.dll"));
  }
  WriteFile(Path("old/OptSet.ini"), "settings");
  WriteFile(Path("old/OptSet.ini.tmp-XyZ789"), "half the settings");
  WriteFile(Path("DLBT.dll._tmp_q1w2e3"), "half a module");
  for (const char* alike : {"old/OptSet.ini.tmp-toolong", "old/Other.ini.tmp-XyZ789",
                            "DLBT.dll._tmp_ab-cde", "DLBT.dll.tmp"})
    WriteFile(Path(alike), "the user's");
  EXPECT_TRUE(InstallJournal("D:\\Game").Undo());
  EXPECT_EQ(ListTree(work_.file("d/Game")),
            (std::vector<std::string>{"DLBT.dll._tmp_ab-cde", "DLBT.dll.tmp", "file.txt", "linked",
                                      "old", "old/OptSet.ini.tmp-toolong",
                                      "old/Other.ini.tmp-XyZ789", "old/x.txt"}));
}

// Far longer than any run writes (a damaged one held three million names): refused whole,
// never read, and nothing it names is taken back.
TEST_F(InstallJournalTest, ARecordLongerThanAnyRunWritesIsRefusedAsDamaged) {
  std::string record;
  while (record.size() <= InstallJournal::kMaxRecordBytes) record += "file.txt\n";
  WriteFile(Path(InstallJournal::kRecordName), record);
  testing_support::CapturedLogs logs;
  InstallJournal journal("D:\\Game");
  EXPECT_EQ(journal.hold(), InstallJournal::Hold::kDamaged);
  EXPECT_STREQ(journal.RefusalText().c_str(),
               "该目录中的安装记录OutfitterInstalling.txt已损坏\r\n请删除该文件或更换安装目录");
  EXPECT_TRUE(journal.names().empty());
  EXPECT_FALSE(journal.Undo());
  EXPECT_EQ(ReadFile(Path("file.txt")), "file");
  EXPECT_TRUE(ReadFile(Path(InstallJournal::kRecordName)) == record);
  ASSERT_FALSE(logs.errors().empty());
  EXPECT_NE(logs.errors()[0].find(InstallJournal::kRecordName), std::string::npos);
}

}  // namespace

namespace {

// A link standing for the install folder names another folder: the journal holds nothing
// there, and every note fails rather than succeed with nothing recorded.
TEST_F(InstallJournalTest, ALinkStandingForTheInstallFolderIsNoFolderToHold) {
  ASSERT_EQ(::symlink(work_.file("d/Game").c_str(), work_.file("d/Linked").c_str()), 0);
  testing_support::CapturedLogs logs;
  InstallJournal journal("D:\\Linked");
  EXPECT_EQ(journal.hold(), InstallJournal::Hold::kUnavailable);
  EXPECT_EQ(journal.RefusalText().c_str(), std::string(InstallJournal::kUnwritableHeading) +
                                               "\r\n" + work_.file("d/Linked") +
                                               "\r\n该位置是链接\r\n请更换安装目录");
  EXPECT_FALSE(journal.Note("Playgate.exe"));
  EXPECT_FALSE(journal.NoteInstallFolder());
  EXPECT_FALSE(std::filesystem::exists(Path(InstallJournal::kRecordName)));
  EXPECT_FALSE(logs.errors().empty());
}

// A record that cannot be had and a note that fails are refused in a box naming the path at
// fault as a window shows it, and why. The steps have an ordinary user's rights, so a
// read-only folder really is one.
TEST_F(InstallJournalTest, ARefusedRecordOrNoteNamesThePathAndWhy) {
  using Noting = std::function<bool(InstallJournal&)>;
  const auto folder = [](const char* name) -> Noting {
    return [name](InstallJournal& journal) {
      platform::fs::FolderHandle held;
      return journal.NoteFolder(name, &held);
    };
  };
  const std::string record = Path(InstallJournal::kRecordName);
  const struct {
    const char* label;
    std::function<void()> prepare;
    Noting note;  // none: the record itself is refused
    std::string path;
    const char* why;
  } kCases[] = {
      {"a read-only install folder", [&] { ::chmod(Path("").c_str(), 0555); }, nullptr, record,
       "没有写入权限"},
      {"a folder at the record's name", [&] { std::filesystem::create_directory(record); }, nullptr,
       record, "该位置已有同名文件夹"},
      {"a link in the way of a folder", [] {}, folder("linked/new"), Path("linked"),
       "该位置是链接"},
      {"a link in the way of a name", [] {},
       [](InstallJournal& journal) { return journal.Note("linked/inside.txt"); }, Path("linked"),
       "该位置是链接"},
      {"a folder that cannot be written", [&] { ::chmod(Path("old").c_str(), 0555); },
       folder("old/new"), Path("old/new"), "没有写入权限"},
  };
  testing_support::GiveToUnprivileged(work_.path());
  testing_support::RunUnprivileged([&] {
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.label);
      c.prepare();
      testing_support::CapturedLogs logs;
      InstallJournal journal("D:\\Game");
      std::string text;
      if (c.note == nullptr) {
        EXPECT_EQ(journal.hold(), InstallJournal::Hold::kUnavailable);
        text = journal.RefusalText().c_str();
      } else {
        EXPECT_EQ(journal.hold(), InstallJournal::Hold::kHeld);
        EXPECT_FALSE(c.note(journal));
        text = journal.NoteRefusalText().c_str();
        EXPECT_TRUE(journal.Undo());
      }
      EXPECT_EQ(text, std::string(InstallJournal::kUnwritableHeading) + "\r\n" + c.path + "\r\n" +
                          c.why + "\r\n请更换安装目录");
      EXPECT_FALSE(logs.errors().empty());
      ::chmod(Path("").c_str(), 0755);
      ::chmod(Path("old").c_str(), 0755);
      std::filesystem::remove_all(record);
    }
  });
  EXPECT_EQ(ListTree(work_.file("outside")), std::vector<std::string>{"keep.txt"});
  EXPECT_FALSE(std::filesystem::exists(Path("old/new")));
}

// The folders made above the install folder are recorded, the outermost first, and go after
// it, each only while nothing else is in it; a record without them reads as before.
TEST_F(InstallJournalTest, TheFoldersMadeAboveTheInstallFolderGoOnlyEmpty) {
  const std::string outer = work_.file("d/New1");
  const std::string folder = outer + "/New2/Fresh";
  for (const bool userAdded : {false, true}) {
    SCOPED_TRACE(userAdded ? "the user's file came into the outermost" : "nothing came since");
    std::filesystem::remove_all(outer);
    std::filesystem::create_directories(folder);
    {
      InstallJournal journal("D:\\New1\\New2\\Fresh");
      ASSERT_TRUE(journal.NoteInstallFolder(2));
      platform::fs::FolderHandle logs;
      ASSERT_TRUE(journal.NoteFile("Log/Outfitter.log", &logs));
      ASSERT_TRUE(logs.WriteFileIn("Outfitter.log", "log", 0644));
      EXPECT_EQ(ReadFile(folder + "/" + InstallJournal::kRecordName),
                "../..\n..\n.\nLog/.\nLog/Outfitter.log\n");
      if (userAdded) WriteFile(outer + "/mine.txt", "the user's");
      EXPECT_TRUE(journal.Undo());
    }
    if (userAdded) {
      EXPECT_EQ(ListTree(outer), std::vector<std::string>{"mine.txt"});
    } else {
      EXPECT_FALSE(std::filesystem::exists(outer));
    }
    EXPECT_TRUE(std::filesystem::is_directory(work_.file("d")));
  }
}

// A folder the run made goes only of what the run put there: what came into it since stays,
// and the folder with it. A record an older run wrote, naming the folder whole, still takes it
// back whole.
TEST_F(InstallJournalTest, AFolderTheRunMadeGoesOnlyOfWhatTheRunPutThere) {
  {
    InstallJournal cut("D:\\Game");
    platform::fs::FolderHandle game;
    ASSERT_TRUE(cut.NoteFolder("Trunk", &game));
    ASSERT_TRUE(cut.NoteEntry("Trunk", "data"));
    ASSERT_TRUE(cut.NoteEntry("Trunk", U8(u8"存档")));
    testing_support::CapturedLogs logs;
    for (const char* outside : {"..", ".", "a/b", ""})
      EXPECT_FALSE(cut.NoteEntry("Trunk", outside));
    EXPECT_EQ(logs.errors().size(), 4u);
    EXPECT_EQ(cut.names(),
              (std::vector<std::string>{"Trunk/.", "Trunk/data", "Trunk/" + U8(u8"存档")}));
  }
  std::filesystem::create_directories(Path("Trunk/data/maps"));
  WriteFile(Path("Trunk/data/maps/one.map"), "the run's");
  std::filesystem::create_directories(Path("Trunk/Screenshots"));
  WriteFile(Path("Trunk/Screenshots/s1.png"), "the player's");
  EXPECT_TRUE(InstallJournal("D:\\Game").Undo());
  EXPECT_EQ(ListTree(Path("Trunk")),
            (std::vector<std::string>{"Screenshots", "Screenshots/s1.png"}));

  WriteFile(Path(InstallJournal::kRecordName), "Trunk\n");
  EXPECT_TRUE(InstallJournal("D:\\Game").Undo());
  EXPECT_FALSE(std::filesystem::exists(Path("Trunk")));
}

// What a run makes goes through the folders the journal opened: a link put at a noted name
// after the note leads nothing elsewhere, and is taken back as a link.
TEST_F(InstallJournalTest, ALinkPutAtANotedNameAfterTheNoteIsNeverWrittenThrough) {
  for (const char* name : {"uninstall/uninstall.exe", "Trunk"}) {
    SCOPED_TRACE(name);
    InstallJournal journal("D:\\Game");
    ASSERT_TRUE(journal.Note(name));
    const std::string first = std::string(name).substr(0, std::string(name).find('/'));
    ASSERT_EQ(::symlink(work_.file("outside").c_str(), Path(first).c_str()), 0);
    testing_support::CapturedLogs logs;
    platform::fs::FolderHandle folder;
    EXPECT_FALSE(first == name ? journal.NoteFolder(name, &folder)
                               : journal.NoteFile(name, &folder));
    EXPECT_FALSE(logs.errors().empty());
    EXPECT_TRUE(journal.Undo());
    EXPECT_FALSE(std::filesystem::is_symlink(Path(first)));
    EXPECT_EQ(ListTree(work_.file("outside")), std::vector<std::string>{"keep.txt"});
  }
}

// A kept file comes back from its copy only: a line a cut-off run wrote before it made the copy
// leaves the file as it stands (that run never replaced it), and a copy that is no regular file
// is neither read through nor put in the file's place.
TEST_F(InstallJournalTest, AKeptFileIsPutBackOnlyFromAWholeCopyOfItsOwn) {
  const std::string settings = Path("old/OptSet.ini");
  const std::string copy = settings + InstallJournal::kKeptSuffix;
  const struct {
    const char* why;
    bool linkedCopy;
    bool undone;
  } kCases[] = {{"a line without its copy", false, true}, {"a link for the copy", true, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    WriteFile(settings, "as it stands");
    std::filesystem::remove(copy);
    if (c.linkedCopy) {
      ASSERT_EQ(::symlink(work_.file("outside/keep.txt").c_str(), copy.c_str()), 0);
    }
    WriteFile(Path(InstallJournal::kRecordName), "old/OptSet.ini//\n");
    InstallJournal cut("D:\\Game");
    EXPECT_EQ(cut.names(), std::vector<std::string>{"old/OptSet.ini//"});
    testing_support::CapturedLogs logs;
    EXPECT_EQ(cut.Undo(), c.undone);
    EXPECT_EQ(logs.errors().empty(), c.undone);
    EXPECT_EQ(ReadFile(settings), "as it stands");
    EXPECT_EQ(ReadFile(work_.file("outside/keep.txt")), "keep");
    EXPECT_EQ(std::filesystem::exists(Path(InstallJournal::kRecordName)), !c.undone);
  }
}

}  // namespace
