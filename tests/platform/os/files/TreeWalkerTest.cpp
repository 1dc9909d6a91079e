// The tree walk the removals share: every entry that is no folder goes to the file step, links
// as links, what the skip rule names stays, and nothing on another mount or behind a link is
// entered or handed on, however it got there.
#include "platform/os/files/TreeWalker.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/MountNamespace.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::fs::EntryKind;
using platform::fs::FolderEntry;
using platform::fs::FolderHandle;
using platform::fs::TreeStop;
using platform::fs::TreeWalker;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Every entry below a folder, links named and not followed, sorted.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it)
    paths.push_back(it->path().lexically_relative(folder).string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A walk that records what it was handed and why anything stayed, and removes or counts.
struct Recorder {
  explicit Recorder(std::string folder) : root(std::move(folder)) {}

  std::string root;
  std::vector<std::string> files;  // "<folder>/<name>" below the root
  std::vector<std::string> stops;  // "<why>:<path>"

  std::string Relative(const FolderHandle& folder, const std::string& name) const {
    const std::string path = name.empty() ? folder.SystemPath() : folder.SystemPath() + "/" + name;
    return path.size() > root.size() ? path.substr(root.size() + 1) : ".";
  }

  TreeWalker Walker(unsigned long long mount, bool remove, std::vector<std::string> skipped = {}) {
    return {.mount = mount,
            .removeFolders = remove,
            .skip =
                [skipped](const FolderEntry&, std::string_view path) {
                  return std::find(skipped.begin(), skipped.end(), path) != skipped.end();
                },
            .file =
                [this, remove](const FolderHandle& folder, const FolderEntry& entry) {
                  files.push_back(Relative(folder, entry.name));
                  return !remove || folder.RemoveEntry(entry.name);
                },
            .stopped =
                [this](const FolderHandle& folder, const std::string& name, TreeStop why) {
                  static const char* const kWhy[] = {"mount", "unreadable", "not entered",
                                                     "not removed"};
                  stops.push_back(std::string(kWhy[static_cast<int>(why)]) + ":" +
                                  Relative(folder, name));
                }};
  }
};

TEST(TreeWalker, HandsOnEveryEntryButFoldersAsItStandsAndRemovesWhatItEmptied) {
  testing_support::TempDir dir;
  testing_support::TempDir outside;
  WriteFile(outside.file("kept.txt"), "outside");
  const std::string root = dir.file("root");
  fs::create_directories(root + "/a/b/c");
  fs::create_directories(root + "/empty");
  fs::create_directories(root + "/keep");
  WriteFile(root + "/a/b/c/deep.dat", "x");
  WriteFile(root + "/a/top.dat", "x");
  WriteFile(root + "/keep/mark.exe", "stays");
  WriteFile(root + "/keep/other.dat", "x");
  fs::create_directory_symlink(outside.path(), root + "/a/to-folder");
  fs::create_symlink(outside.file("kept.txt"), root + "/a/to-file");
  ASSERT_EQ(::mkfifo((root + "/a/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((root + "/a/b").c_str(), 0500), 0);  // its entries still go

  FolderHandle folder;
  ASSERT_TRUE(folder.Open(root.c_str()));
  Recorder counted(root);
  counted.Walker(folder.MountId(), false).WalkBelow(folder);
  std::sort(counted.files.begin(), counted.files.end());
  EXPECT_EQ(counted.files,
            (std::vector<std::string>{"a/b/c/deep.dat", "a/fifo", "a/to-file", "a/to-folder",
                                      "a/top.dat", "keep/mark.exe", "keep/other.dat"}));

  Recorder removed(root);
  EXPECT_TRUE(removed.Walker(folder.MountId(), true, {"keep/mark.exe"}).WalkBelow(folder));
  EXPECT_EQ(removed.files.size(), 6u);
  EXPECT_EQ(removed.stops, std::vector<std::string>{});
  // The folder holding what was skipped stays, and is no failure.
  EXPECT_EQ(Listing(root), (std::vector<std::string>{"keep", "keep/mark.exe"}));
  EXPECT_EQ(Listing(outside.path()), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(ReadFile(outside.file("kept.txt")), "outside");
}

// A removing walk makes each folder it lists writable, unless asked to leave every mode.
TEST(TreeWalker, UnlocksTheFoldersOfARemovalOnlyWhenAsked) {
  for (const bool unlock : {true, false}) {
    testing_support::TempDir dir;
    const std::string root = dir.file("root");
    fs::create_directories(root + "/locked");
    WriteFile(root + "/locked/kept.dat", "stays");
    ASSERT_EQ(::chmod((root + "/locked").c_str(), 0555), 0);
    FolderHandle folder;
    ASSERT_TRUE(folder.Open(root.c_str()));
    Recorder recorder(root);
    TreeWalker walker = recorder.Walker(folder.MountId(), true, {"locked/kept.dat"});
    walker.unlockFolders = unlock;
    EXPECT_TRUE(walker.WalkBelow(folder));
    struct stat locked {};
    ASSERT_EQ(::stat((root + "/locked").c_str(), &locked), 0);
    EXPECT_EQ(locked.st_mode & 07777, unlock ? 0755u : 0555u) << unlock;
    EXPECT_EQ(Listing(root), (std::vector<std::string>{"locked", "locked/kept.dat"}));
    ::chmod((root + "/locked").c_str(), 0755);
  }
}

TEST(TreeWalker, WhatStaysIsReportedOnceAndTheWalkGoesOn) {
  testing_support::TempDir dir;
  const std::string root = dir.file("root");
  fs::create_directories(root + "/stuck");
  fs::create_directories(root + "/fine");
  WriteFile(root + "/stuck/busy.dat", "x");
  WriteFile(root + "/fine/gone.dat", "x");
  FolderHandle folder;
  ASSERT_TRUE(folder.Open(root.c_str()));
  Recorder recorder(root);
  TreeWalker walker = recorder.Walker(folder.MountId(), true);
  // A file step that fails for one file: its folder stays without a report of its own.
  walker.file = [&](const FolderHandle& in, const FolderEntry& entry) {
    return entry.name != "busy.dat" && in.RemoveEntry(entry.name);
  };
  EXPECT_FALSE(walker.WalkBelow(folder));
  EXPECT_EQ(Listing(root), (std::vector<std::string>{"stuck", "stuck/busy.dat"}));
  EXPECT_EQ(recorder.stops, std::vector<std::string>{});

  // A folder swapped for a link after it was listed is not entered.
  testing_support::TempDir outside;
  WriteFile(outside.file("theirs.dat"), "theirs");
  walker.skip = [&](const FolderEntry& entry, std::string_view) {
    if (entry.name == "stuck") {
      fs::rename(root + "/stuck", dir.file("moved"));
      fs::create_directory_symlink(outside.path(), root + "/stuck");
    }
    return false;
  };
  EXPECT_FALSE(walker.WalkBelow(folder));
  EXPECT_EQ(recorder.stops, std::vector<std::string>{"not entered:stuck"});
  EXPECT_EQ(Listing(outside.path()), std::vector<std::string>{"theirs.dat"});
}

// Bind mounts of this file system (a folder, a file) and another file system inside the tree,
// and a mount put over a folder after it was listed: none is entered, handed on or removed.
TEST(TreeWalker, NeitherEntersNorHandsOnAMountPoint) {
  testing_support::TempDir dir;
  testing_support::TempDir outside;
  const std::string root = dir.file("root");
  fs::create_directories(outside.file("shared"));
  WriteFile(outside.file("shared/kept.dat"), "the bound folder's");
  WriteFile(outside.file("single.dat"), "the bound file");
  for (const char* folder : {"/shared", "/tmpfs", "/late", "/own"})
    fs::create_directories(root + folder);
  WriteFile(root + "/bound.dat", "covered");
  WriteFile(root + "/late/hidden.dat", "covered later");
  WriteFile(root + "/own/mine.dat", "x");
  const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
    auto bind = [](const std::string& from, const std::string& to) {
      ASSERT_EQ(::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), 0)
          << std::strerror(errno);
    };
    bind(outside.file("shared"), root + "/shared");
    bind(outside.file("single.dat"), root + "/bound.dat");
    ASSERT_EQ(::mount("tmpfs", (root + "/tmpfs").c_str(), "tmpfs", 0, "size=1m"), 0)
        << std::strerror(errno);
    WriteFile(root + "/tmpfs/kept.dat", "on another file system");
    FolderHandle folder;
    ASSERT_TRUE(folder.Open(root.c_str()));

    Recorder counted(root);
    counted.Walker(folder.MountId(), false).WalkBelow(folder);
    EXPECT_EQ(counted.files.size(), 2u);  // own/mine.dat and late/hidden.dat

    Recorder removed(root);
    TreeWalker walker = removed.Walker(folder.MountId(), true);
    walker.skip = [&](const FolderEntry& entry, std::string_view) {
      if (entry.name == "late") bind(outside.file("shared"), root + "/late");
      return false;
    };
    EXPECT_FALSE(walker.WalkBelow(folder));
    EXPECT_EQ(removed.files, std::vector<std::string>{"own/mine.dat"});
    std::sort(removed.stops.begin(), removed.stops.end());
    EXPECT_EQ(removed.stops, (std::vector<std::string>{"mount:bound.dat", "mount:late",
                                                       "mount:shared", "mount:tmpfs"}));
    EXPECT_EQ(ReadFile(outside.file("shared/kept.dat")), "the bound folder's");
    EXPECT_EQ(ReadFile(outside.file("single.dat")), "the bound file");
    EXPECT_EQ(ReadFile(root + "/tmpfs/kept.dat"), "on another file system");
    ASSERT_EQ(::umount((root + "/late").c_str()), 0);
    EXPECT_EQ(ReadFile(root + "/late/hidden.dat"), "covered later");
  });
  if (!skip.empty()) GTEST_SKIP() << skip;
}

}  // namespace
