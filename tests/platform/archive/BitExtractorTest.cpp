// The archive kit over the real module "7z64.dll": archives made by real archivers unpack
// with their names and modes; hostile, linked, damaged, cut and unsupported ones are refused with
// nothing written; a stop ends the archive at its next block.
#include "platform/archive/BitExtractor.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/archive/BitArchiveInfo.h"
#include "platform/archive/BitException.h"
#include "platform/os/text/CodePage.h"
#include "tests/support/ArchiveSamples.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/TempDir.h"

namespace {

using archive_test::Member;
using archive_test::Shell;
using archive_test::U8;
using testing_support::ReadFile;
using testing_support::TempDir;

// Names cross into the extractor as UTF-16 and come back through the file callback as UTF-16;
// these convert with the UTF-8 code page.
std::u16string Wide(const std::string& utf8) {
  return platform::ToUtf16(platform::Encoding::Utf8, utf8);
}
std::string Narrow(const std::u16string& wide) {
  return platform::FromUtf16(platform::Encoding::Utf8, wide);
}

// Records what one extraction reported: item names in callback order, each progress value, and the
// exception text.
struct Unpacked {
  std::vector<std::string> items;  // file callback, UTF-8
  std::vector<uint64_t> progress;
  std::string failure;  // the BitException's text
};

// Extracts with both callbacks recorded; the BitException's code, or -1 when none was thrown.
int Extract(const std::string& archive, const std::string& folder, Unpacked* seen = nullptr,
            BitExtractor::ProgressCallback progress = {}) {
  // Each call loads the module again and builds a fresh extractor, so no state carries over
  // between extractions.
  Bit7zLibrary library(ARCHIVE_MODULE_PATH);
  BitExtractor extractor(library);
  // When the caller passes no record, the callbacks write into this local one so they always have
  // a target.
  Unpacked ignored;
  Unpacked* record = seen != nullptr ? seen : &ignored;
  extractor.setFileCallback(
      [&](const std::u16string& name) { record->items.push_back(Narrow(name)); });
  // Every progress value is recorded before the caller's callback decides. Returning false is how
  // a test asks for a stop; with no callback the extraction goes on.
  extractor.setProgressCallback([&](uint64_t done) {
    record->progress.push_back(done);
    return progress ? progress(done) : true;
  });
  try {
    extractor.extract(Wide(archive), Wide(folder));
  } catch (const BitException& e) {
    record->failure = e.what();
    return e.code();
  }
  // -1 means extract returned without throwing.
  return -1;
}

// Reads the declared total without unpacking anything. *size is written only on success. The
// module load is inside the try, so a missing module comes back as a code too.
int TotalSize(const std::string& archive, uint64_t* size) {
  try {
    Bit7zLibrary library(ARCHIVE_MODULE_PATH);
    *size = BitArchiveInfo(library, Wide(archive)).size();
  } catch (const BitException& e) {
    return e.code();
  }
  return -1;
}

// The sum of the byte lengths of all sample files: the total a whole-tree archive should declare.
uint64_t SampleTotal() {
  uint64_t total = 0;
  for (const auto& [name, bytes] : archive_test::SampleFiles()) total += bytes.size();
  return total;
}

class ArchiveTest : public ::testing::Test {
 protected:
  // Each test gets a fresh sample tree in source_ and an empty out_ under its own temporary
  // folder.
  void SetUp() override {
    source_ = work_.file("source");
    out_ = work_.file("out");
    std::filesystem::create_directories(source_);
    std::filesystem::create_directories(out_);
    archive_test::MakeSampleTree(source_);
  }
  // Runs the archiver from inside source_. For example, pack("tree.tar", "tar cf") runs "cd
  // <source> && tar cf <work>/tree.tar .". gcab commands get the three files by name instead of
  // ".".
  std::string pack(const std::string& name, const std::string& command) {
    EXPECT_TRUE(Shell("cd " + source_ + " && " + command + " " + work_.file(name) + " " +
                      (command.find("gcab") == 0 ? "a.txt run.sh data/big.bin" : ".")))
        << name;
    return work_.file(name);
  }

  TempDir work_;
  std::string source_;
  std::string out_;
};

// Cabinets hold plain files without modes; the other formats the whole tree.
void ExpectSampleTree(const std::string& out, bool whole) {
  for (const auto& [name, bytes] : archive_test::SampleFiles()) {
    // Without the whole tree, names under "dir/" are not expected. run.sh then comes out 0644,
    // since no mode was stored.
    if (!whole && name.find("dir/") == 0) continue;
    EXPECT_EQ(ReadFile(out + "/" + name), bytes) << name;
  }
  EXPECT_EQ(testing_support::FileMode(out + "/a.txt"), 0644u);
  EXPECT_EQ(testing_support::FileMode(out + "/run.sh"), whole ? 0755u : 0644u);
}

TEST_F(ArchiveTest, EachFormatUnpacksItsItemsWithNamesAndModes) {
  struct Case {
    const char* file;
    const char* command;
    bool whole;
  } cases[] = {
      {"solid.7z", "7zz a -t7z -mx=5 -ms=on -m0=BCJ -m1=LZMA2", true},
      {"plain.zip", "7zz a -tzip", true},
      {"tree.tar.gz", "tar czf", true},
      {"tree.tar.bz2", "tar cjf", true},
      {"tree.tar.xz", "tar cJf", true},
      {"tree.tar.zst", "tar --zstd -cf", true},
      {"tree.tar", "tar cf", true},
      {"files.cab", "gcab -c -z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string archive = pack(c.file, c.command);
    uint64_t total = 0;
    ASSERT_EQ(TotalSize(archive, &total), -1);
    // For cabinets the expected total leaves out the size of SampleFiles()[2].
    const uint64_t expected =
        c.whole ? SampleTotal() : SampleTotal() - archive_test::SampleFiles()[2].second.size();
    EXPECT_EQ(total, expected);

    const std::string out = out_ + "/" + c.file;
    std::filesystem::create_directories(out);
    Unpacked seen;
    // The size must be known before extraction, and it must equal the last progress value after
    // it.
    ASSERT_EQ(Extract(archive, out, &seen), -1);
    ExpectSampleTree(out, c.whole);
    ASSERT_FALSE(seen.progress.empty());
    EXPECT_EQ(seen.progress.back(), expected);
    // is_sorted allows equal neighbours, so progress may repeat a value but never go back.
    EXPECT_TRUE(std::is_sorted(seen.progress.begin(), seen.progress.end()));
    // Names reach the file callback relative to the archive root, "/" separated, including the
    // non-ASCII path in whole-tree formats.
    EXPECT_NE(std::find(seen.items.begin(), seen.items.end(), "data/big.bin"), seen.items.end());
    if (c.whole) {
      EXPECT_NE(std::find(seen.items.begin(), seen.items.end(), U8(u8"dir/中文/文件.txt")),
                seen.items.end());
    }
  }
}

TEST_F(ArchiveTest, ZipNamesWithoutTheUtf8FlagAreGbk) {
  const std::string archive = work_.file("gbk.zip");
  // The archive stores its names in CP936 without the UTF-8 flag; the read-back path is UTF-8, so
  // it only exists if the names were converted.
  ASSERT_TRUE(Shell("cd " + source_ +
                    " && bsdtar --format zip --options zip:hdrcharset=CP936 -cf " + archive +
                    " dir a.txt"));
  ASSERT_EQ(Extract(archive, out_), -1);
  EXPECT_EQ(ReadFile(out_ + "/" + U8(u8"dir/中文/文件.txt")), U8(u8"你好\n"));
}

// Names leaving the folder, and links of any kind: a link unpacked by one archive could steer
// a later one, or any later writer of the game folder, out of it, and the game's archives hold
// none.
TEST_F(ArchiveTest, HostileArchivesAreRefusedByNameBeforeAnythingIsWritten) {
  struct Case {
    const char* why;
    std::vector<Member> members;
    bool tar;
    const char* named;  // in the failure
  };
  // Every hostile archive starts with this harmless member. An empty out_ afterwards then shows
  // the refusal came before any writing, not after the first item.
  const Member safe{"ok.txt", Member::kFile, "fine"};
  // Backslash and drive names are expected back with "/" separators, so "..\\x" is reported as
  // "../x". The non-UTF-8 case is matched only on its readable ".txt" tail.
  const std::vector<Case> cases = {
      {"parent folder", {safe, {"../x", Member::kFile, "x"}}, false, "../x"},
      {"parent folder with a backslash", {safe, {"..\\x", Member::kFile, "x"}}, false, "../x"},
      {"deeper parent folder", {safe, {"a/../../x", Member::kFile, "x"}}, false, "a/../../x"},
      {"absolute", {safe, {"/tmp/abs", Member::kFile, "x"}}, false, "/tmp/abs"},
      {"drive prefix", {safe, {"C:\\x", Member::kFile, "x"}}, false, "C:/x"},
      {"only dots", {safe, {"./.", Member::kFile, "x"}}, false, "./."},
      {"name not UTF-8", {safe, {"\xD6\xD0.txt", Member::kFile, "x"}}, true, ".txt"},
      {"link to a file beside it", {safe, {"inside", Member::kLink, "ok.txt"}}, false, "inside"},
      {"link out", {safe, {"out", Member::kLink, "../../x"}}, false, "out"},
      {"absolute link", {safe, {"abs", Member::kLink, "/etc/passwd"}}, true, "abs"},
      {"hard link to an earlier file",
       {safe, {"again", Member::kHardLink, "ok.txt"}},
       true,
       "again"},
      {"hard link out", {safe, {"far", Member::kHardLink, "../x"}}, true, "far"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case is written as tar or zip according to its flag, reusing one file name per format.
    const std::string archive = work_.file(c.tar ? "hostile.tar" : "hostile.zip");
    ASSERT_TRUE(c.tar ? archive_test::MakeTar(archive, c.members)
                      : archive_test::MakeZip(archive, c.members));
    uint64_t total = 0;
    // Refusal happens while the names are read, so even the size query fails with kRefused.
    EXPECT_EQ(TotalSize(archive, &total), BitException::kRefused);
    Unpacked seen;
    EXPECT_EQ(Extract(archive, out_, &seen), BitException::kRefused);
    EXPECT_NE(seen.failure.find(c.named), std::string::npos) << seen.failure;
    EXPECT_TRUE(archive_test::ListTree(out_).empty());
  }
  // 7-Zip's own ways: absolute paths, and links stored as links.
  ASSERT_TRUE(Shell("7zz a -spf " + work_.file("abs.7z") + " " + source_ + "/a.txt"));
  ASSERT_TRUE(Shell("cd " + source_ + " && ln -s a.txt shortcut && 7zz a -snl " +
                    work_.file("link.7z") + " a.txt shortcut"));
  for (const char* file : {"abs.7z", "link.7z"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Extract(work_.file(file), out_), BitException::kRefused);
    EXPECT_TRUE(archive_test::ListTree(out_).empty());
  }
}

TEST_F(ArchiveTest, UnreadableArchivesFailWithNothingWritten) {
  // Every case below starts from one real 7z: cut to half its length, or with one byte flipped 20
  // bytes from its end.
  const std::string solid = pack("solid.7z", "7zz a -t7z");
  const std::string whole = ReadFile(solid);
  testing_support::WriteFile(work_.file("truncated.7z"), whole.substr(0, whole.size() / 2));
  std::string corrupt = whole;
  corrupt[corrupt.size() - 20] ^= 0x55;  // inside the end header, under its checksum
  testing_support::WriteFile(work_.file("corrupt.7z"), corrupt);
  testing_support::WriteFile(work_.file("text.7z"), "not an archive at all\n");
  testing_support::WriteFile(work_.file("empty.zip"), "");
  // A listing format that names another file's contents instead of holding data; it must fail like
  // the rest.
  testing_support::WriteFile(work_.file("list.mtree"),
                             "#mtree\n./passwd type=file contents=/etc/passwd\n");
  ASSERT_TRUE(Shell("cd " + source_ + " && 7zz a -t7z -mf=ARM64 " + work_.file("arm64.7z") + " ."));
  ASSERT_TRUE(
      Shell("cd " + source_ + " && 7zz a -t7z -mhe=on -psecret " + work_.file("hidden.7z") + " ."));

  // Every case, including an absent file, gets kReadFailed. A text containing "unknown" counts as
  // a failure to explain the cause.
  const std::vector<std::pair<const char*, int>> cases = {
      {"truncated.7z", BitException::kReadFailed}, {"corrupt.7z", BitException::kReadFailed},
      {"text.7z", BitException::kReadFailed},      {"empty.zip", BitException::kReadFailed},
      {"list.mtree", BitException::kReadFailed},   {"arm64.7z", BitException::kReadFailed},
      {"hidden.7z", BitException::kReadFailed},    {"missing.7z", BitException::kReadFailed},
  };
  for (const auto& [file, code] : cases) {
    SCOPED_TRACE(file);
    Unpacked seen;
    EXPECT_EQ(Extract(work_.file(file), out_, &seen), code);
    EXPECT_TRUE(archive_test::ListTree(out_).empty());
    EXPECT_EQ(seen.failure.find("unknown"), std::string::npos) << seen.failure;
  }
  // A cut 7z fails in its headers, where the reader gives no text of its own.
  Unpacked truncated;
  // The exact text is checked: the archive's path followed by a fixed description.
  Extract(work_.file("truncated.7z"), out_, &truncated);
  EXPECT_EQ(truncated.failure, work_.file("truncated.7z") + ": damaged or truncated archive");
}

// Declared sizes far beyond the data: before, each item was padded with zeros up to them.
TEST_F(ArchiveTest, AnItemEndingBeforeItsDeclaredSizeFailsAndLeavesNoPartialFile) {
  using archive_test::MakeZipDeclaring;
  // kGiB is 2^30 = 1073741824, so the declared sizes below run to billions of bytes against a few
  // real ones.
  const unsigned long long kGiB = 1ull << 30;
  struct Case {
    const char* why;
    const char* file;
    std::function<bool(const std::string&)> make;
    const char* named = "big.bin";  // in the failure
  };
  const std::vector<Case> cases = {
      {"stored zip, 2 GiB for 4 bytes", "stored.zip",
       [&](const std::string& p) { return MakeZipDeclaring(p, "abcd", 2 * kGiB, false); }},
      {"deflated zip, 1 GiB for a short stream", "deflated.zip",
       [&](const std::string& p) {
         return MakeZipDeclaring(p, std::string(100000, 'x'), kGiB, true);
       }},
      // Zip readers compare only the low 32 bits of the size, so nothing but the length tells.
      {"zip, 4 GiB and 4 bytes for 4 bytes", "wide.zip",
       [&](const std::string& p) { return MakeZipDeclaring(p, "abcd", 4 * kGiB + 4, false); }},
      {"zip whose data fails its checksum", "damaged.zip",
       [&](const std::string& p) {
         if (!MakeZipDeclaring(p, "intact data", 11, false)) return false;
         std::string bytes = ReadFile(p);
         // The replacement has the same 11 bytes, so every offset stays valid and only the stored
         // checksum disagrees.
         bytes.replace(bytes.find("intact data"), 11, "forged data");
         testing_support::WriteFile(p, bytes);
         return true;
       }},
      {"7z, 2 GiB for 4 bytes", "short.7z",
       [&](const std::string& p) { return archive_test::Make7zDeclaring(p, 2 * kGiB); }},
      // The header pass already runs into the cut.
      {"tar cut inside the item", "cut.tar",
       [](const std::string& p) { return archive_test::MakeCutTar(p); }, "cut.tar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string archive = work_.file(c.file);
    ASSERT_TRUE(c.make(archive));
    Unpacked seen;
    EXPECT_EQ(Extract(archive, out_, &seen), BitException::kReadFailed);
    EXPECT_NE(seen.failure.find(c.named), std::string::npos) << seen.failure;
    EXPECT_TRUE(archive_test::ListTree(out_).empty());
    // No item reached the file callback, so the failure came before any item counted as unpacked.
    EXPECT_TRUE(seen.items.empty());
  }
  // A sparse item's final hole is part of it, not a shortfall.
  ASSERT_TRUE(Shell("cd " + source_ +
                    " && printf data > sparse && truncate -s 5M sparse && tar --sparse -cf " +
                    work_.file("sparse.tar") + " sparse"));
  ASSERT_EQ(Extract(work_.file("sparse.tar"), out_), -1);
  // 5u << 20 is 5242880 bytes: the whole declared length, with the hole after "data" coming out as
  // zeros.
  EXPECT_EQ(std::filesystem::file_size(out_ + "/sparse"), 5u << 20);
  EXPECT_EQ(ReadFile(out_ + "/sparse").substr(0, 5), std::string("data\0", 5));
}

TEST_F(ArchiveTest, EncryptedItemsAreRefused) {
  for (const char* type : {"7z", "zip"}) {
    SCOPED_TRACE(type);
    const std::string archive = work_.file(std::string("secret.") + type);
    ASSERT_TRUE(
        Shell("cd " + source_ + " && 7zz a -t" + type + " -psecret " + archive + " a.txt run.sh"));
    // Password protection of the items alone, with headers in clear, is refused for both formats.
    EXPECT_EQ(Extract(archive, out_), BitException::kRefused);
    EXPECT_TRUE(archive_test::ListTree(out_).empty());
  }
}

// Each archive alone keeps its links inside; unpacked in turn into one folder, as the
// installer does, the second link once climbed through the first to the root.
TEST_F(ArchiveTest, LinksOfTwoArchivesUnpackedInTurnNeverCombine) {
  // "d" points at its own folder; "up" climbs through a chain of "d" back above the root. Each
  // archive is refused on its own, so the two never meet on disk.
  ASSERT_TRUE(archive_test::MakeZip(work_.file("first.zip"), {{"d", Member::kLink, "."}}));
  ASSERT_TRUE(archive_test::MakeZip(work_.file("second.zip"),
                                    {{"up", Member::kLink, "d/d/d/d/d/../../../../.."}}));
  EXPECT_EQ(Extract(work_.file("first.zip"), out_), BitException::kRefused);
  EXPECT_EQ(Extract(work_.file("second.zip"), out_), BitException::kRefused);
  EXPECT_TRUE(archive_test::ListTree(out_).empty());
}

TEST_F(ArchiveTest, SpecialFilesAreSkippedAndNoSetIdBitSurvives) {
  const std::string archive = work_.file("special.tar");
  // 04755 carries the set-user-id bit. The device and the pipe are accepted by the archive but
  // must not appear on disk.
  ASSERT_TRUE(archive_test::MakeTar(archive, {
                                                 {"bin/tool", Member::kFile, "tool bytes", 04755},
                                                 {"dev/null", Member::kCharDevice, "", 0666},
                                                 {"dev/pipe", Member::kFifo, "", 0644},
                                             }));
  ASSERT_EQ(Extract(archive, out_), -1);
  EXPECT_EQ(ReadFile(out_ + "/bin/tool"), "tool bytes");
  // Extraction succeeds and the file keeps its other mode bits, but the set-id bit is dropped.
  EXPECT_EQ(testing_support::FileMode(out_ + "/bin/tool"), 0755u);
  EXPECT_FALSE(testing_support::PathPresent(out_ + "/dev/null"));
  EXPECT_FALSE(testing_support::PathPresent(out_ + "/dev/pipe"));
}

TEST_F(ArchiveTest, WhatStandsInTheWayIsReplacedAndNeverWrittenThrough) {
  const std::string archive = pack("tree.tar", "tar cf");
  const std::string outside = work_.file("outside");
  std::filesystem::create_directories(outside);
  testing_support::WriteFile(outside + "/a.txt", "keep");
  testing_support::WriteFile(outside + "/shared", "keep");
  // A link where a file goes, a link where a folder goes, a hard link shared with a file
  // outside, and a file of the user that the archive does not hold.
  ASSERT_EQ(::symlink((outside + "/a.txt").c_str(), (out_ + "/a.txt").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (out_ + "/data").c_str()), 0);
  ASSERT_EQ(::link((outside + "/shared").c_str(), (out_ + "/run.sh").c_str()), 0);
  testing_support::WriteFile(out_ + "/mine.txt", "mine");

  ASSERT_EQ(Extract(archive, out_), -1);
  ExpectSampleTree(out_, true);
  EXPECT_EQ(ReadFile(outside + "/a.txt"), "keep");
  EXPECT_EQ(ReadFile(outside + "/shared"), "keep");
  EXPECT_FALSE(testing_support::PathPresent(outside + "/big.bin"));
  // symlink_status does not follow links, so this shows out/data is now a real folder rather than
  // the planted link.
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(out_ + "/data")));
  // A file the archive does not name is left as it was.
  EXPECT_EQ(ReadFile(out_ + "/mine.txt"), "mine");
}

// A folder of the user's bound where the archive puts a folder (a bind mount of the same file
// system too) is never written into: the archive fails there.
TEST_F(ArchiveTest, NothingIsWrittenIntoAMountPoint) {
  const std::string archive = pack("tree.tar", "tar cf");
  const std::string user = work_.file("user");
  std::filesystem::create_directories(user);
  std::filesystem::create_directories(out_ + "/data");
  testing_support::WriteFile(user + "/mine.txt", "mine");
  // The bind mount exists only inside a private mount namespace. A non-empty answer is the reason
  // the namespace could not be made, and the test is skipped with it.
  const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
    ASSERT_EQ(::mount(user.c_str(), (out_ + "/data").c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    Unpacked seen;
    // The failure must name the mounted folder, and the user's folder must still hold only its own
    // file.
    EXPECT_NE(Extract(archive, out_, &seen), -1);
    EXPECT_NE(seen.failure.find("data"), std::string::npos) << seen.failure;
    EXPECT_EQ(archive_test::ListTree(user), std::vector<std::string>{"mine.txt"});
    ASSERT_EQ(::umount((out_ + "/data").c_str()), 0) << std::strerror(errno);
  });
  if (!skip.empty()) GTEST_SKIP() << skip;
}

TEST_F(ArchiveTest, AStopEndsTheArchiveAtItsNextBlockAndRemovesThePartialFile) {
  const std::string archive = work_.file("ordered.tar");
  ASSERT_TRUE(archive_test::MakeTar(archive, {{"first.txt", Member::kFile, "first"},
                                              {"big.bin", Member::kFile, archive_test::BigBytes()},
                                              {"last.txt", Member::kFile, "last"}}));
  Unpacked seen;
  // first.txt is 5 bytes, so the report of 5 passes. The next report, after one block of big.bin,
  // is above 5 and returns false.
  const int code = Extract(archive, out_, &seen, [](uint64_t done) { return done <= 5; });
  EXPECT_EQ(code, BitException::kStopped);
  EXPECT_EQ(seen.progress.size(), 2u);  // first.txt, then one block of big.bin
  // big.bin's partial bytes are removed and last.txt is never reached; only the finished first
  // item stays.
  EXPECT_EQ(archive_test::ListTree(out_), std::vector<std::string>{"first.txt"});
}

TEST(Bit7zLibraryTest, AMissingOrForeignModuleIsTheKitsFailure) {
  TempDir dir;
  testing_support::WriteFile(dir.file("7z64.dll"), "not a module");
  // Three cases: a path with no file, a file that is not a module, and a real module of another
  // kind. Each must fail with kLibraryUnavailable and name its path.
  for (const std::string& path :
       {dir.file("absent.dll"), dir.file("7z64.dll"), std::string(TEST_OTHER_MODULE_PATH)}) {
    SCOPED_TRACE(path);
    try {
      Bit7zLibrary library(path);
      ADD_FAILURE() << "loaded";
    } catch (const BitException& e) {
      EXPECT_EQ(e.code(), BitException::kLibraryUnavailable);
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
  }
}

}  // namespace
