/*
 * Tests the protobuf messages for file versions, module versions and file migrations: their exact
 * wire bytes, round trips, how unknown fields are kept, and how text fields that are not UTF-8 are
 * rejected. Parse makes a new message of a prototype's type and expects the parse to succeed. File
 * fills one VersionInfo. RuntimeLog swaps in a log handler that appends to one static string while
 * it is alive, so a test can check what the runtime reported. Cases sit in tables that are walked
 * under SCOPED_TRACE, so a failure names its case.
 */
#include "Common/pbFileMigration.pb.h"
#include "Tabrix/nicedata/pbVersionInfo.pb.h"

#include <gmock/gmock.h>
#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using google::protobuf::MessageLite;

// Using prototype.New() lets one helper serve every message type in a case table, and the caller
// owns the result. The parse is only checked with EXPECT, so on failure the test goes on with
// whatever the message holds.
std::unique_ptr<MessageLite> Parse(const MessageLite& prototype, const std::string& wire) {
  std::unique_ptr<MessageLite> message(prototype.New());
  EXPECT_TRUE(message->ParseFromString(wire));
  return message;
}

// Collects what the protobuf runtime logs while it is alive.
class RuntimeLog {
 public:
  // The replaced handler is remembered so the destructor can put it back.
  RuntimeLog() { previous_ = google::protobuf::SetLogHandler(&Collect); }
  ~RuntimeLog() {
    google::protobuf::SetLogHandler(previous_);
    // The collected text is a single static string shared by every instance, so clearing it here
    // keeps each loop iteration's log apart from the next one.
    text().clear();
  }
  // This is a function-local static because Collect is a plain function pointer and has no object
  // to write into.
  static std::string& text() {
    static std::string collected;
    return collected;
  }

 private:
  // Only the message text is kept; the level, file and line are dropped, and each message ends
  // with a newline.
  static void Collect(google::protobuf::LogLevel, const char*, int, const std::string& line) {
    text() += line + "\n";
  }
  google::protobuf::LogHandler* previous_;
};

// Sets all four fields. The size is 64-bit, so cases can pass values above 32 bits.
pb::VersionInfo File(const char* version, const char* path, const char* md5,
                     unsigned long long size) {
  pb::VersionInfo file;
  file.set_version(version);
  file.set_path(path);
  file.set_md5(md5);
  file.set_size(size);
  return file;
}

// Parsing replaces the message's contents: the stale version and list entry set beforehand are
// gone, because zero bytes is a valid empty message.
TEST(VersionMessages, ZeroBytesAreAnEmptyMessage) {
  pb::VersionInfoList files;
  files.set_version("stale");
  files.add_verlist()->set_path("stale");
  ASSERT_TRUE(files.ParseFromString(""));
  EXPECT_EQ(files.version(), "");
  EXPECT_EQ(files.verlist_size(), 0);

  pb::VersionList modules;
  ASSERT_TRUE(modules.ParseFromString(""));
  EXPECT_EQ(modules.datas_size(), 0);
}

// Each case builds a message and compares its bytes with a fixed string. It then parses those
// bytes into a new message of the same type and checks that this serializes identically. The
// builder is a std::function so that messages of different types can share one table.
TEST(VersionMessages, WriteStandardWireFormAndReadItBack) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<MessageLite>()> build;
    std::string wire;
  };
  const Case cases[] = {
      {"all file fields", [] { return std::make_unique<pb::VersionInfo>(File("1", "a", "m", 5)); },
       "\x0A\x01"
       "1"
       "\x12\x01"
       "a"
       "\x1A\x01"
       "m"
       "\x20\x05"},
      {"defaults are not written",
       [] { return std::make_unique<pb::VersionInfo>(File("", "", "", 0)); }, ""},
      {"size above 32 bits",
       [] { return std::make_unique<pb::VersionInfo>(File("", "", "", 5000000000ULL)); },
       "\x20\x80\xE4\x97\xD0\x12"},
      {"file list keeps its order",
       [] {
         auto files = std::make_unique<pb::VersionInfoList>();
         files->set_version("7");
         *files->add_verlist() = File("", "b", "", 1);
         // UTF-8 path (U+4E2D) is a valid string
         *files->add_verlist() = File("", "\xE4\xB8\xAD", "", 2);
         return files;
       },
       "\x0A\x01"
       "7"
       "\x12\x05"
       "\x12\x01"
       "b"
       "\x20\x01"
       "\x12\x07"
       "\x12\x03"
       "\xE4\xB8\xAD"
       "\x20\x02"},
      {"module list keeps its order",
       [] {
         auto modules = std::make_unique<pb::VersionList>();
         modules->set_version("9");
         // The names are added as z and then a, and the expected bytes keep that order, so
         // repeated fields come out in insertion order and are not sorted.
         for (const char* name : {"z", "a"}) {
           pb::VersionDetail* module = modules->add_datas();
           module->set_version("1");
           module->set_name(name);
         }
         return modules;
       },
       "\x0A\x01"
       "9"
       "\x12\x06"
       "\x0A\x01"
       "1"
       "\x12\x01"
       "z"
       "\x12\x06"
       "\x0A\x01"
       "1"
       "\x12\x01"
       "a"},
      {"migration list",
       [] {
         auto moves = std::make_unique<pb::FileMigration>();
         pb::KeyValInfo* move = moves->add_datalist();
         move->set_oldpath("o");
         move->set_newpath("n");
         return moves;
       },
       "\x0A\x06"
       "\x0A\x01"
       "o"
       "\x12\x01"
       "n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MessageLite> built = c.build();
    EXPECT_EQ(built->SerializeAsString(), c.wire);
    // Read back, every field and entry is kept: it serializes to the same bytes.
    EXPECT_EQ(Parse(*built, c.wire)->SerializeAsString(), c.wire);
  }
}

// 5000000000 is above 32 bits and 4294967295 is the largest 32-bit value. Both must survive a
// serialize and parse without being cut short.
TEST(VersionMessages, ReadBackCarriesSizeAndEntries) {
  pb::VersionInfoList files;
  *files.add_verlist() = File("v1", "data/a.pak", "0123", 5000000000ULL);
  *files.add_verlist() = File("v2", "b.dat", "4567", 4294967295ULL);

  pb::VersionInfoList read;
  ASSERT_TRUE(read.ParseFromString(files.SerializeAsString()));
  ASSERT_EQ(read.verlist_size(), 2);
  EXPECT_EQ(read.verlist(0).path(), "data/a.pak");
  EXPECT_EQ(read.verlist(0).size(), 5000000000ULL);
  EXPECT_EQ(read.verlist(1).version(), "v2");
  EXPECT_EQ(read.verlist(1).md5(), "4567");
  EXPECT_EQ(read.verlist(1).size(), 4294967295ULL);
}

// Fields the message does not know are kept and written again, but after the known fields. In the
// expected output the known field comes first, and the unknown ones follow in the order they were
// read.
TEST(VersionMessages, UnknownFieldsAreWrittenAgain) {
  struct Case {
    const char* name;
    const MessageLite& prototype;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"varint and text after known field", pb::VersionInfo::default_instance(),
       "\x48\x07"
       "\x12\x01"
       "a"
       "\x7A\x02"
       "xy",
       "\x12\x01"
       "a"
       "\x48\x07"
       "\x7A\x02"
       "xy"},
      {"inside a list entry", pb::VersionInfoList::default_instance(),
       "\x12\x04"
       "\x48\x07"
       "\x20\x01",
       "\x12\x04"
       "\x20\x01"
       "\x48\x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.prototype, c.in)->SerializeAsString(), c.out);
  }
}

// Every string field of each message gets the same GBK bytes. The parse must fail and the runtime
// must log invalid UTF-8, so one bad path fails the whole message instead of being kept.
TEST(VersionMessages, TextThatIsNotUtf8FailsTheWholeMessage) {
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // GBK for two Chinese characters
  // Builds a length-delimited field: a tag byte of number << 3 | 2, one length byte, then the
  // text. One byte each is enough because the field numbers used are small and the text is four
  // bytes long.
  auto field = [&gbk](int number) {
    return std::string(1, static_cast<char>(number << 3 | 2)) + static_cast<char>(gbk.size()) + gbk;
  };
  struct Case {
    const char* name;
    const MessageLite& prototype;
    int number;
  };
  const Case cases[] = {
      {"pb.VersionInfo.Version", pb::VersionInfo::default_instance(), 1},
      {"pb.VersionInfo.Path", pb::VersionInfo::default_instance(), 2},
      {"pb.VersionInfo.Md5", pb::VersionInfo::default_instance(), 3},
      {"pb.VersionInfoList.Version", pb::VersionInfoList::default_instance(), 1},
      {"pb.VersionDetail.Version", pb::VersionDetail::default_instance(), 1},
      {"pb.VersionDetail.Name", pb::VersionDetail::default_instance(), 2},
      {"pb.VersionList.Version", pb::VersionList::default_instance(), 1},
      {"pb.KeyValInfo.OldPath", pb::KeyValInfo::default_instance(), 1},
      {"pb.KeyValInfo.NewPath", pb::KeyValInfo::default_instance(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own RuntimeLog, so the substring check sees only that case's output.
    RuntimeLog log;
    std::unique_ptr<MessageLite> message(c.prototype.New());
    EXPECT_FALSE(message->ParseFromString(field(c.number)));
    EXPECT_THAT(log.text(), testing::HasSubstr("invalid UTF-8"));
  }

  // The same bad text, nested inside a list entry after a valid version, still fails the outer
  // VersionInfoList parse.
  const std::string entry = field(2);
  pb::VersionInfoList files;
  EXPECT_FALSE(
      files.ParseFromString("\x0A\x01"
                            "7"
                            "\x12" +
                            std::string(1, static_cast<char>(entry.size())) + entry));
}

}  // namespace
