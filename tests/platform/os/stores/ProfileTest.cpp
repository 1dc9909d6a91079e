/*
 * Tests the Windows-style profile functions: string, integer, section and hex-struct reads, writes
 * that edit the file in place, and ProfileBatch, which collects writes to one file and applies
 * them at End. Each test works on files in its own TempDir and compares bytes after writes, so
 * line endings, kept lines and where new keys land are all fixed. Locking is exercised across
 * threads, across two child processes and from a batch's own thread, and permission failures run
 * through an unprivileged helper.
 */
#include "platform/os/stores/Profile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/system/LastError.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Fills the buffer with 'x' first so a missing terminator shows up as extra characters; the count
// returned must equal strlen, that is, exclude the terminator. size can be set below the 300-byte
// buffer to test cutting.
std::string Get(const char* section, const char* key, const std::string& file,
                const char* def = "dflt", DWORD size = 260) {
  char buffer[300];
  std::memset(buffer, 'x', sizeof(buffer));
  DWORD n = GetPrivateProfileStringA(section, key, def, buffer, size, file.c_str());
  EXPECT_EQ(n, std::strlen(buffer));
  return buffer;
}

TEST(Profile, ReadsFollowTheWindowsRules) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  WriteFile(ini,
            "; comment=not a key\r\n"
            "[Main]\r\n"
            "Name = first \r\n"
            "NAME=second\r\n"
            "quoted=\"  kept inside  \"\r\n"
            "single='x'\r\n"
            "unbalanced=\"x\r\n"
            "no equals sign\r\n"
            "empty=\r\n"
            "[main]\r\n"
            "Other=hidden by the first section\r\n"
            "  [ Spaced ]  \r\n"
            "\tk\t=\tv\t\r\n"
            "[Last]\n"
            "lf=only\n"
            "tail=no end");
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* expected;
  };
  // Section and key names match without case: "MAIN" finds [Main], and the later "NAME=second" is
  // hidden by "Name = first ". Tabs and spaces are trimmed around names and values, and "  [
  // Spaced ]  " is found as "spaced".
  const Case cases[] = {
      {"trimmed, first key of a name wins", "MAIN", "name", "first"},
      {"one pair of double quotes removed", "Main", "quoted", "  kept inside  "},
      {"single quotes too", "Main", "single", "x"},
      {"an unbalanced quote stays", "Main", "unbalanced", "\"x"},
      {"a line without = is no key", "Main", "no equals sign", "dflt"},
      {"an empty value is a value", "Main", "empty", ""},
      {"the second section of a name is not read", "Main", "Other", "dflt"},
      {"section names are trimmed", "spaced", "K", "v"},
      {"LF-only lines and a last line without an end", "last", "tail", "no end"},
      {"comment lines are no keys", "Main", "; comment", "dflt"},
      {"absent section", "Nope", "name", "dflt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key, ini), c.expected) << c.name;
  // A default loses its trailing spaces but keeps its leading ones.
  EXPECT_EQ(Get("Main", "missing", ini, "  padded default  "), "  padded default");
  // A null default reads as empty.
  EXPECT_EQ(Get("Main", "missing", ini, nullptr), "");
  // A missing file just gives the default.
  EXPECT_EQ(Get("Main", "name", dir.file("missing.ini")), "dflt");
}

TEST(Profile, CaseFoldsOnlyRealLettersOfGbkText) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  // 0x81 0x41 and 0x81 0x61 are two different characters whose trail bytes look like "A", "a".
  WriteFile(ini,
            "[\xC9\xE8\xD6\xC3"
            "A]\r\n\x81\x41=upper\r\n\x81\x61=lower\r\n");
  // The final "A" of the section stands alone after two complete two-byte characters, so it folds
  // and "a" finds it, while the keys 0x81 0x41 and 0x81 0x61 stay apart.
  EXPECT_EQ(Get("\xC9\xE8\xD6\xC3"
                "a",
                "\x81\x61", ini),
            "lower");
  EXPECT_EQ(Get("\xC9\xE8\xD6\xC3"
                "A",
                "\x81\x41", ini),
            "upper");
  // 0x5D, "]", is a trail byte too: it does not close a section name.
  WriteFile(ini,
            "[\x81\x5D"
            "x]\r\nk=v\r\n");
  // "X" finds "x", and the 0x5D stays inside the section name.
  EXPECT_EQ(Get("\x81\x5D"
                "X",
                "k", ini),
            "v");
}

TEST(Profile, ASectionReadsAsItsKeysGiveTheirValues) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  WriteFile(ini,
            "[Other]\r\nx=1\r\n[web]\r\n; note\r\n Key = \" v \" \r\nKEY=second\r\n"
            "\x81\x41=upper\r\n\x81\x61=lower\r\nempty=\r\n[Web]\r\nlater=no\r\n");
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // Entries come in file order with names as written and values trimmed and unquoted; "KEY" is
  // dropped as a repeat of "Key", the comment and the second [Web] section are skipped, and both
  // GBK keys stay.
  EXPECT_EQ(platform::ReadProfileSection("WEB", ini.c_str()),
            (Entries{{"Key", " v "}, {"\x81\x41", "upper"}, {"\x81\x61", "lower"}, {"empty", ""}}));
  EXPECT_EQ(platform::ReadProfileSection("None", ini.c_str()), Entries{});
  EXPECT_EQ(platform::ReadProfileSection("Web", dir.file("missing.ini").c_str()), Entries{});
  // A missing section, a missing file and a null section name all give an empty list.
  EXPECT_EQ(platform::ReadProfileSection(nullptr, ini.c_str()), Entries{});
}

TEST(Profile, ValuesAreCutToTheBufferWithoutSplittingACharacter) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  WriteFile(ini, "[s]\r\nk=abcdef\r\nwide=a\xD6\xD0\xCE\xC4\r\n");
  // A size of 4 leaves room for 3 bytes and the terminator: "abc".
  EXPECT_EQ(Get("s", "k", ini, "", 4), "abc");
  // Size 5 leaves 4 bytes: "a", one two-byte character, then a lead byte whose trail would not
  // fit, so that byte is dropped. Size 3 leaves 2 bytes: "a" and a lone lead byte, which is
  // dropped too.
  EXPECT_EQ(Get("s", "wide", ini, "", 5), "a\xD6\xD0");
  EXPECT_EQ(Get("s", "wide", ini, "", 3), "a");
}

TEST(Profile, OverLongLinesAreNoKeysAndSurviveRewrites) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  const std::string longLine = "big=" + std::string(40000, 'v') + "\r\n";
  WriteFile(ini, "[s]\r\n" + longLine + "k=1\r\n");
  // The line is longer than the longest key line that LineBreaksAreRefused fixes, so it reads as
  // no key, but rewriting k copies it through unchanged.
  EXPECT_EQ(Get("s", "big", ini), "dflt");
  EXPECT_EQ(Get("s", "k", ini), "1");
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", ini.c_str()));
  EXPECT_EQ(ReadFile(ini), "[s]\r\n" + longLine + "k=2\r\n");
}

TEST(Profile, WritesKeepOtherLinesAndUseCrLf) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  WriteFile(ini,
            "; keep me\r\n"
            "[A]\r\n"
            "x=1\r\n"
            "junk line\r\n"
            "\r\n"
            "[B]\n"
            "y=2");
  // A section found without case keeps its written name, and an existing key keeps its spelling:
  // "X" updates "x=1" to "x=10".
  ASSERT_TRUE(WritePrivateProfileStringA("a", "X", "10", ini.c_str()));
  // A new key goes after the section's last non-blank line, ahead of the blank line before [B].
  ASSERT_TRUE(WritePrivateProfileStringA("A", "new", "n", ini.c_str()));
  // [B]'s last line gets CR LF before z is appended; its LF-only header stays as it was.
  ASSERT_TRUE(WritePrivateProfileStringA("B", "z", "3", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("C", "w", "4", ini.c_str()));
  EXPECT_EQ(ReadFile(ini),
            "; keep me\r\n"
            "[A]\r\n"
            "x=10\r\n"
            "junk line\r\n"
            "new=n\r\n"
            "\r\n"
            "[B]\n"
            "y=2\r\n"
            "z=3\r\n"
            "[C]\r\n"
            "w=4\r\n");
  // A null value deletes the key, a null key deletes the whole section with its header, and
  // deleting an absent key succeeds without change.
  ASSERT_TRUE(WritePrivateProfileStringA("A", "x", nullptr, ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("B", nullptr, nullptr, ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("A", "absent", nullptr, ini.c_str()));
  EXPECT_EQ(ReadFile(ini),
            "; keep me\r\n"
            "[A]\r\n"
            "junk line\r\n"
            "new=n\r\n"
            "\r\n"
            "[C]\r\n"
            "w=4\r\n");
}

// A batch's writes are read back at once and reach the file together at its end, as the
// same writes one by one would leave it; another thread's write waits for the end, not lost.
TEST(Profile, ABatchWritesOnceAndOthersWaitForIt) {
  TempDir dir;
  const std::string start = "; keep\r\n[A]\r\nx=1\r\ny=2\r\n[B]\ny=2";
  const std::string batched = dir.file("batched.ini");
  const std::string single = dir.file("single.ini");
  WriteFile(batched, start);
  WriteFile(single, start);
  // The list mixes case-differing names, a deletion, two writes of one key and a new section;
  // single.ini gets them one by one as the reference.
  const char* writes[][3] = {{"a", "X", "10"},  {"A", "y", nullptr}, {"C", "new", "n"},
                             {"C", "new", "m"}, {"B", "z", "3"},     {"a", "added", "a"}};
  for (const auto& w : writes)
    ASSERT_TRUE(WritePrivateProfileStringA(w[0], w[1], w[2], single.c_str()));

  std::thread other;
  {
    platform::ProfileBatch batch(batched.c_str());
    // Started after the batch was opened on the same file, so its write must wait until End.
    other = std::thread(
        [&] { EXPECT_TRUE(WritePrivateProfileStringA("D", "other", "o", batched.c_str())); });
    for (const auto& w : writes)
      ASSERT_TRUE(WritePrivateProfileStringA(w[0], w[1], w[2], batched.c_str()));
    const unsigned char record[2] = {1, 2};
    // Struct writes and reads inside the batch see the batch's pending state.
    ASSERT_TRUE(WritePrivateProfileStructA("C", "rec", record, 2, batched.c_str()));
    unsigned char back[2] = {};
    EXPECT_TRUE(GetPrivateProfileStructA("C", "rec", back, 2, batched.c_str()));
    EXPECT_EQ(back[1], 2);
    // Of the two writes to C's "new", the later one is read.
    EXPECT_EQ(Get("C", "new", batched), "m");
    // After the writes [A] holds x and added: y was deleted.
    EXPECT_EQ(platform::ReadProfileSection("a", batched.c_str()).size(), 2u);
    EXPECT_EQ(ReadFile(batched), start) << "the file changes only at the batch's end";
    // rec is deleted again so the final file matches single.ini, which never held it.
    ASSERT_TRUE(WritePrivateProfileStringA("C", "rec", nullptr, batched.c_str()));
    ASSERT_TRUE(batch.End());
    // A second End still reports success.
    EXPECT_TRUE(batch.End());
  }
  other.join();  // its write came after the batch's, which held the file from its start
  // The other thread's section comes after everything the batch wrote.
  EXPECT_EQ(ReadFile(batched), ReadFile(single) + "[D]\r\nother=o\r\n");
}

// A cleared batch writes only what comes after, in its one replace at the end; a batch opened
// inside another of the thread holds nothing of its own to clear.
TEST(Profile, AClearedBatchReplacesTheWholeFileAtItsEnd) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  const std::string other = dir.file("b.ini");
  const std::string before = "; note\r\n[A]\r\nx=1\r\n";
  WriteFile(ini, before);
  WriteFile(other, before);
  platform::ProfileBatch batch(ini.c_str());
  {
    platform::ProfileBatch inner(other.c_str());
    // A batch opened while the thread already holds one, even on another file, cannot be cleared.
    EXPECT_FALSE(inner.Clear());
  }
  ASSERT_TRUE(batch.Clear());
  // After Clear reads see nothing from the old content.
  EXPECT_EQ(Get("A", "x", ini), "dflt");
  ASSERT_TRUE(WritePrivateProfileStringA("C", "z", "3", ini.c_str()));
  // The write is held back: the file keeps its old bytes until End.
  EXPECT_EQ(ReadFile(ini), before);
  ASSERT_TRUE(batch.End());
  // End replaces the whole file with only what was written after Clear; the inner batch's file is
  // untouched.
  EXPECT_EQ(ReadFile(ini), "[C]\r\nz=3\r\n");
  EXPECT_EQ(ReadFile(other), before);
}

// The thread of a batch writes other files of the batch's folder (one through a link to the
// folder) at once: it never waits for the lock its own batch holds.
TEST(Profile, ABatchsThreadWritesOtherFilesOfItsFolder) {
  TempDir dir;
  const std::string batched = dir.file("a.ini");
  // c.ini is reached through a link to the same folder, so it lies in the batch's folder under
  // another path.
  std::filesystem::create_directory_symlink(dir.path(), dir.file("link"));
  auto finished = std::make_shared<std::promise<bool>>();
  std::future<bool> result = finished->get_future();
  std::thread writer(
      [finished, batched, other = dir.file("b.ini"), linked = dir.file("link/c.ini")] {
        platform::ProfileBatch batch(batched.c_str());
        // b.ini is read back before End: writes to other files are made at once, not held by the
        // batch.
        const bool written = WritePrivateProfileStringA("S", "k", "1", batched.c_str()) &&
                             WritePrivateProfileStringA("S", "k", "2", other.c_str()) &&
                             WritePrivateProfileStringA("S", "k", "3", linked.c_str()) &&
                             ReadFile(other) == "[S]\r\nk=2\r\n" && batch.End();
        finished->set_value(written);
      });
  // Sixty seconds without an answer counts as the thread blocking on its own batch's lock.
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    writer.detach();  // blocked for good on its own batch's lock
    FAIL() << "the batch's thread waits for the lock its batch holds";
  }
  writer.join();
  EXPECT_TRUE(result.get());
  // Both batched.ini and c.ini hold their written values once the thread is done.
  EXPECT_EQ(ReadFile(batched), "[S]\r\nk=1\r\n");
  EXPECT_EQ(ReadFile(dir.file("c.ini")), "[S]\r\nk=3\r\n");
}

// A lone CR ends a line like CR LF: it never becomes part of a value, and rewrites keep it.
TEST(Profile, ALoneCrEndsALine) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  WriteFile(ini, "[S]\rfirst=1\r\nlast=v\r");
  EXPECT_EQ(Get("S", "first", ini), "1");
  EXPECT_EQ(Get("S", "last", ini), "v");
  ASSERT_TRUE(WritePrivateProfileStringA("S", "added", "a", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("S", "first", "2", ini.c_str()));
  // Lone CRs and the CR LF line stay as written; the appended key gets CR LF after "last=v\r".
  EXPECT_EQ(ReadFile(ini), "[S]\rfirst=2\r\nlast=v\radded=a\r\n");
  EXPECT_EQ(Get("S", "last", ini), "v");
  EXPECT_EQ(Get("S", "added", ini), "a");
}

TEST(Profile, WritesCreateTheFileButNotItsFolder) {
  TempDir dir;
  const std::string ini = dir.file("new.ini");
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", ini.c_str()));
  EXPECT_EQ(ReadFile(ini), "[S]\r\nk=v\r\n");
  // A missing folder makes the write fail.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", dir.file("no/such.ini").c_str()));
  // Removing from a file that does not exist leaves no file behind.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", nullptr, dir.file("ghost.ini").c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir.file("ghost.ini")));
}

TEST(Profile, WritesFromManyThreadsLoseNothing) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        std::string key = std::to_string(t) + "_" + std::to_string(i);
        // 8 threads write 20 distinct keys each; all 160 must be present afterwards, so no write
        // lost another's change.
        EXPECT_TRUE(WritePrivateProfileStringA("S", key.c_str(), key.c_str(), ini.c_str()));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t)
    for (int i = 0; i < 20; ++i) {
      std::string key = std::to_string(t) + "_" + std::to_string(i);
      EXPECT_EQ(Get("S", key.c_str(), ini), key);
    }
}

// Each write holds the file across read, change and replace, against other processes too.
TEST(Profile, TwoProcessesWritingDisjointKeysLoseNone) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  constexpr int kKeys = 150;
  testing_support::ChildProcess writers[2];
  const char* prefixes[2] = {"a", "b"};
  for (int w = 0; w < 2; ++w) {
    ASSERT_TRUE(
        writers[w].Start(MORVANE_PROFILE_WRITER, {ini, prefixes[w], std::to_string(kKeys)}));
    // Both children have answered ready before any input is closed.
    ASSERT_EQ(writers[w].ReadLine(), "ready");
  }
  for (auto& writer : writers) writer.CloseInput();
  // Each child must exit with 0.
  for (auto& writer : writers) EXPECT_EQ(writer.Wait(), 0);
  for (const char* prefix : prefixes)
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = std::string(prefix) + "_" + std::to_string(i);
      // Each of the 300 keys must hold its own index as value.
      EXPECT_EQ(Get("S", key.c_str(), ini), std::to_string(i)) << key;
    }
}

// Only a file that does not exist reads as empty: rewriting an unreadable one from nothing
// would leave only the new key.
TEST(Profile, AFileThatCannotBeReadIsNeverRewritten) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  const std::string before = "[S]\r\nkeep=1\r\n";
  WriteFile(ini, before);
  testing_support::GiveToUnprivileged(dir.path());
  // Mode 0 makes the file unreadable to the unprivileged user.
  ASSERT_EQ(::chmod(ini.c_str(), 0), 0);
  const unsigned char record[2] = {1, 2};
  testing_support::RunUnprivileged([&] {
    SetLastError(0);
    // The failed read stops the write, which reports EACCES through GetLastError.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "new", "v", ini.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EACCES));
    // Struct writes and deletions fail the same way.
    EXPECT_FALSE(WritePrivateProfileStructA("S", "rec", record, 2, ini.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("S", "keep", nullptr, ini.c_str()));
    platform::ProfileBatch batch(ini.c_str());
    // Inside a batch the write fails, and End fails again with EACCES.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "new", "v", ini.c_str()));
    SetLastError(0);
    EXPECT_FALSE(batch.End());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EACCES));
  });
  EXPECT_EQ(ReadFile(ini), before);
  // Both the bytes and mode 0 are left as they were.
  EXPECT_EQ(testing_support::FileMode(ini), 0u);

  // The same writer can write once it can read.
  ASSERT_EQ(::chmod(ini.c_str(), 0600), 0);
  testing_support::RunUnprivileged(
      [&] { EXPECT_TRUE(WritePrivateProfileStringA("S", "new", "v", ini.c_str())); });
  // Once the file is readable again, the same write goes through and the new key is appended.
  EXPECT_EQ(ReadFile(ini), before + "new=v\r\n");
}

TEST(Profile, LineBreaksAreRefusedAndTheFileIsUntouched) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  WriteFile(ini, "[S]\r\nk=v\r\n");
  // Lines the reads would pass over: "k=" and 32766 characters is the longest key line.
  const std::string longest(32765, 'v');
  const std::string tooLong = longest + "v";
  // CR or LF in a section, key or value, and a value or section of 32766 characters, are each
  // refused.
  const char* bad[][3] = {{"S\r\n[X", "k", "v"},       {"S", "k\nx", "v"},
                          {"S", "k", "v\r\n[Evil]"},   {"S", "k", "v\r"},
                          {"S", "k", tooLong.c_str()}, {tooLong.c_str(), "k", "v"}};
  for (const auto& b : bad) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA(b[0], b[1], b[2], ini.c_str())) << b[1];
    // Each refusal reports ERROR_INVALID_PARAMETER, and none reaches the file.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(ReadFile(ini), "[S]\r\nk=v\r\n");
  // 32765 characters are accepted and read back in full: the read returns exactly that length.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", longest.c_str(), ini.c_str()));
  std::string back(40000, 'x');
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", back.data(), 40000, ini.c_str()),
            longest.size());
}

TEST(Profile, IntegersReadAsWindowsReadsThem) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  WriteFile(ini, "[S]\r\nneg=-1\r\nhex=0x1F\r\ntext=abc\r\nlead=12abc\r\nempty=\r\nsp= 7 \r\n");
  struct Case {
    const char* key;
    int expected;
  };
  // "0x1F" reads as 31, "abc" as 0, "12abc" as 12 and " 7 " as 7. An empty value gives the default
  // -5 like an absent key, unlike string reads, where empty is a value.
  const Case cases[] = {{"neg", -1},   {"hex", 31}, {"text", 0},   {"lead", 12},
                        {"empty", -5}, {"sp", 7},   {"absent", -5}};
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("S", c.key, -5, ini.c_str())), c.expected)
        << c.key;
}

TEST(Profile, StructsRoundTripAndBadFormsLeaveTheTargetAlone) {
  TempDir dir;
  const std::string ini = dir.file("a.ini");
  const unsigned char bytes[3] = {0x01, 0xAB, 0xFF};
  ASSERT_TRUE(WritePrivateProfileStructA("S", "rec", bytes, 3, ini.c_str()));
  // Three bytes become six uppercase hex digits and a checksum byte: 0x01 + 0xAB + 0xFF = 0x1AB,
  // whose low byte AB ends the line.
  EXPECT_EQ(ReadFile(ini), "[S]\r\nrec=01ABFFAB\r\n");
  unsigned char back[3] = {};
  ASSERT_TRUE(GetPrivateProfileStructA("S", "rec", back, 3, ini.c_str()));
  EXPECT_EQ(std::memcmp(back, bytes, 3), 0);

  // One digit short, one extra, a wrong checksum, a non-hex digit, empty, an inner space.
  const char* bad[] = {"01ABFFA", "01ABFFAB0", "01ABFFAC", "01ABFGAB", "", "01ab ffab"};
  for (const char* text : bad) {
    ASSERT_TRUE(WritePrivateProfileStringA("S", "rec", text, ini.c_str()));
    unsigned char kept[3] = {7, 7, 7};
    EXPECT_FALSE(GetPrivateProfileStructA("S", "rec", kept, 3, ini.c_str())) << text;
    // 21 is 3 times 7: the target keeps all its bytes after a failed read.
    EXPECT_EQ(kept[0] + kept[1] + kept[2], 21) << text;
  }
  // Lowercase hex digits are accepted.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "rec", "01abffab", ini.c_str()));
  EXPECT_TRUE(GetPrivateProfileStructA("S", "rec", back, 3, ini.c_str()));
  unsigned char none[1] = {9};
  EXPECT_FALSE(GetPrivateProfileStructA("S", "absent", none, 1, ini.c_str()));
  // An absent key fails and leaves the target byte unchanged.
  EXPECT_EQ(none[0], 9);
}

}  // namespace
