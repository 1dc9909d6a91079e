// Every save path onto a disk that fills up: a stream that refuses writes after N bytes, for
// every N short of the whole image, and the real full device. Each must answer false with an
// error line, never a cut file reported as saved.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/EasyLog.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/TableLog.h"
#include "Tabrix/nicedata/NiceData.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/CSVTableLoader.h"
#include "tests/Tabrix/table/TableTextSupport.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/DriveTable.h"
#include "tests/support/FailingStream.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CapturedLogs;
using testing_support::FailingStream;

constexpr const char* kFullDevice = "/dev/full";

// The file layer's full disk stands on the full device, part of every Linux system, but a bare
// container may lack it.
#define SKIP_WITHOUT_FULL_DEVICE() \
  if (!std::filesystem::exists(kFullDevice)) GTEST_SKIP() << kFullDevice << " is missing"

// Files whose names start with "full" sit on a disk that is full: every write to them fails
// as the full device's do (the file layer's fault hook).
class FullDisk {
 public:
  FullDisk()
      : fault_([](platform::fs::FileFault fault, const std::string& path) {
          return fault == platform::fs::FileFault::Write &&
                 std::string_view(path).substr(path.rfind('/') + 1).starts_with("full");
        }) {}
  std::string file(const char* name = "full") const { return dir_.file(name); }
  const std::string& folder() const { return dir_.path(); }

 private:
  testing_support::TempDir dir_;
  testing_support::ScopedFileFault fault_;
};

Auto<tBaseTable> SampleTable() {
  Auto<tBaseTable> table = NewSkipTable(false);
  EXPECT_TRUE(table_text::Load(table.getPtr(),
                               "INT {} id,STRING {} name,FLOAT {} f,DOUBLE {} d,BOOL {} b,"
                               "UINT64 {} big,NICEDATA {} nice\r\n"
                               "id,name,f,d,b,big,nice\r\n"
                               "3,three,1.5,2.25,1,18446744073709551615,\r\n"
                               "1,\"a,b\",0,-7.125,0,5,\r\n"
                               "2,,3,4,1,6,\r\n"));
  Auto<tNiceData> nice(new NiceData());
  nice->set("k", 7);
  nice->set("s", "text");
  Auto<BaseRecord> record = table->GetRecord(1);
  EXPECT_TRUE(record.valid() && record->set(6, &nice, typeid(Auto<tNiceData>)));
  return table;
}

// A text container with an empty entry, so that its count is patched after the entries.
Auto<tNiceData> SampleNiceData() {
  Auto<tNiceData> data(new NiceData());
  data->set("int", 42);
  data->set("text", "value");
  data->set("float", 2.5f);
  data->getOrCreateAData("empty");
  Auto<tNiceData> inner(new NiceData());
  inner->set("deep", 1);
  data->set("inner", inner);
  return data;
}

Auto<tNiceData> SampleArrayNiceData() {
  auto* array = new ArrayNiceData();
  Auto<tNiceData> data(array);
  array->_get(0) = 5;
  array->_get(2) = 6;
  return data;
}

Auto<tNiceData> SampleIdNiceData() {
  Auto<tNiceData> data(new IDNiceData());
  AData number;
  number = 30;
  AData text;
  text = "nine";
  data->append(3, number, false);
  data->append(9, text, false);
  data->append(5, AData(), false);  // empty: skipped, and the count patched
  return data;
}

struct SavePath {
  const char* name;
  std::function<bool(DataStream*)> save;
};

std::vector<SavePath> StreamSavePaths() {
  Auto<tBaseTable> table = SampleTable();
  Auto<tNiceData> nice = SampleNiceData();
  Auto<tNiceData> array = SampleArrayNiceData();
  Auto<tNiceData> ids = SampleIdNiceData();
  return {
      {"CSV",
       [table](DataStream* s) {
         CSVTableLoader csv;
         return table->SaveData(&csv, s);
       }},
      {"TXT",
       [table](DataStream* s) {
         TxtTableLoader txt;
         return table->SaveData(&txt, s);
       }},
      {"binary image", [table](DataStream* s) { return table->SaveData(s); }},
      {"sorted binary image", [table](DataStream* s) { return table->SortSaveData(s, true); }},
      {"nice data", [nice](DataStream* s) { return nice->serialize(*s); }},
      {"array nice data", [array](DataStream* s) { return array->serialize(*s); }},
      {"id nice data", [ids](DataStream* s) { return ids->serialize(*s); }},
  };
}

TEST(FullDisk, EverySavePathFailsWhereverTheStreamFillsUp) {
  for (const SavePath& path : StreamSavePaths()) {
    FailingStream roomy(INT_MAX);
    ASSERT_TRUE(path.save(&roomy)) << path.name;
    const int total = roomy.accepted();  // count patches write their bytes twice
    ASSERT_GT(total, 0) << path.name;
    for (int limit = 0; limit < total; ++limit) {
      CapturedLogs logs;
      FailingStream stream(limit);
      EXPECT_FALSE(path.save(&stream)) << path.name << " cut at " << limit;
      EXPECT_FALSE(logs.errors().empty()) << path.name << " cut at " << limit;
    }
    CapturedLogs logs;
    FailingStream exact(total);
    EXPECT_TRUE(path.save(&exact)) << path.name;
    EXPECT_TRUE(logs.errors().empty()) << path.name;
  }
}

TEST(FullDisk, EverySavePathOntoTheFullDeviceFails) {
  SKIP_WITHOUT_FULL_DEVICE();
  const FullDisk disk;
  for (const SavePath& path : StreamSavePaths()) {
    CapturedLogs logs;
    FileDataStream file(disk.file().c_str(), 2);
    ASSERT_TRUE(file.isOpen()) << path.name;
    const bool saved = path.save(&file);
    EXPECT_FALSE(file.close() && saved) << path.name;
    EXPECT_FALSE(logs.errors().empty()) << path.name;
  }
}

TEST(FullDisk, SaveCsvAndTxtOntoTheFullDeviceFail) {
  SKIP_WITHOUT_FULL_DEVICE();
  Auto<tBaseTable> table = SampleTable();
  testing_support::TempDir dir;
  const FullDisk disk;
  for (bool txt : {false, true}) {
    CapturedLogs logs;
    EXPECT_FALSE(table->SaveCSV(disk.file().c_str(), txt)) << txt;
    EXPECT_FALSE(logs.errors().empty()) << txt;
    const std::string file = dir.file(txt ? "t.txt" : "t.csv");
    EXPECT_TRUE(table->SaveCSV(file.c_str(), txt)) << txt;
    EXPECT_EQ(
        testing_support::ReadFile(file),
        table_text::Save(table.getPtr(), txt ? table_text::Form::kTxt : table_text::Form::kCsv));
  }
}

bool HasLine(const std::vector<std::string>& lines, const std::string& piece) {
  for (const std::string& line : lines)
    if (line.find(piece) != std::string::npos) return true;
  return false;
}

TEST(FullDisk, TheAssertionLogOntoTheFullDeviceFails) {
  SKIP_WITHOUT_FULL_DEVICE();
  const FullDisk disk;
  testing_support::ScopedWorkingDir cwd(disk.folder());
  std::filesystem::create_directory(disk.file("Log"));
  CapturedLogs logs;
  EasyLog log;
  ASSERT_TRUE(log.open("full.log", "w"));
  EXPECT_FALSE(log.write("line %d", 1));
  EXPECT_TRUE(HasLine(logs.errors(), "[EasyLog::write]\r\n   X: Write log file fail"));
  log.close();
}

// The writer finds the full disk after the line was queued: it reports once, and from then on
// the log answers false.
TEST(FullDisk, AFileLogOntoTheFullDeviceReportsAndAnswersFalse) {
  SKIP_WITHOUT_FULL_DEVICE();
  const FullDisk disk;
  CapturedLogs logs;
  auto* log = new TableLog(disk.folder().c_str(), "full", "wt");
  // The writer may already have met the full disk when this call looks: either answer holds.
  log->log("first");
  for (int waited = 0; logs.errors().empty() && waited < 10000; ++waited) Sleep(1);
  EXPECT_TRUE(
      HasLine(logs.errors(), "[LogThreadManager::writeQueued]\r\n   X: Write log file fail"));
  EXPECT_FALSE(log->log("second"));
  delete log;
  EXPECT_EQ(logs.errors().size(), 1u) << "reported once per file";
}

}  // namespace
