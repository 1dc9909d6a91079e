/*
 * Tests the CSV and tab-separated table loaders at three levels: single lines through splitcsvline
 * and fgetcsvline, whole tables loaded from text cases, and saving in both forms, including round
 * trips and loading and saving files through the table. The text has a type line, then a name
 * line, then rows whose first cell is the key. Input reaches the loaders through the Load and Save
 * helpers or a TempDataBuffer. Each case checks the schema through Fields, the records through
 * Rows, and the captured error and normal logs. A load resets the table before it reads, so a load
 * that fails leaves an empty table and not the previous one.
 */
#include "Tabrix/table/CSVTableLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/RecordIndex.h"
#include "tests/Tabrix/table/TableTextSupport.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/TempDir.h"

namespace {

using table_text::Fields;
using table_text::Form;
using table_text::FromUtf8;
using table_text::Load;
using table_text::Mismatch;
using table_text::Rows;
using table_text::Save;
using testing_support::CapturedLogs;

// Copies the cells into std::string so vectors of cells compare by contents.
std::vector<std::string> Cells(const Array<AString>& cells) {
  std::vector<std::string> out;
  for (unsigned int i = 0; i < cells.size(); ++i) out.push_back(cells[i].c_str());
  return out;
}

TEST(SplitCsvLine, SplitsIntoExactlyTheCellsAsked) {
  struct Case {
    const char* name;
    int cells;
    const char* line;
    bool ok;
    std::vector<std::string> expected;
  };
  // The array is sized before each split. A split fills exactly that many cells, fails when the
  // line has too few, and ignores surplus cells. A quote opens a quoted cell only at the start of
  // a cell.
  const Case cases[] = {
      {"plain", 3, "1,a,b", true, {"1", "a", "b"}},
      {"surplus cells dropped", 2, "1,a,b", true, {"1", "a"}},
      {"missing cell fails", 2, "1", false, {}},
      {"trailing comma gives an empty last cell", 2, "1,", true, {"1", ""}},
      {"empty line is one empty cell", 1, "", true, {""}},
      {"empty line is too short for two", 2, "", false, {}},
      {"empty cells between commas", 3, ",,", true, {"", "", ""}},
      {"quoted cell holds commas", 2, "1,\"a,b\"", true, {"1", "a,b"}},
      {"quoted first cell", 2, "\"x,y\",2", true, {"x,y", "2"}},
      {"text after the last quoted cell ignored", 2, "1,\"a\"tail", true, {"1", "a"}},
      {"quoted cell not followed by a comma fails", 2, "\"1\" ,a", false, {}},
      {"quoted cell without closing quote fails", 2, "1,\"abc", false, {}},
      {"quote inside a bare cell is a character", 2, "1,a\"b", true, {"1", "a\"b"}},
      {"empty quoted cell", 2, "\"\",b", true, {"", "b"}},
  };
  for (const Case& c : cases) {
    Array<AString> cells;
    // The cell count sets how many cells splitcsvline must fill.
    cells.resize(static_cast<unsigned int>(c.cells));
    EXPECT_EQ(splitcsvline(AString(c.line), cells), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(Cells(cells), c.expected) << c.name;
    }
  }
}

TEST(FgetCsvLine, ReadsLinesUntilTheEndAndLogsOnlyNonEmptyFailures) {
  CapturedLogs logs;
  // Four lines: a good row, an empty line, a one-cell line, and a last row with no line break.
  std::string text = "1,a\r\n\r\n2\r\n3,c";
  TempDataBuffer buffer(text.data(), static_cast<int>(text.size()));
  Array<AString> cells;
  cells.resize(2);
  ASSERT_TRUE(fgetcsvline(cells, &buffer));
  EXPECT_EQ(Cells(cells), (std::vector<std::string>{"1", "a"}));
  EXPECT_FALSE(fgetcsvline(cells, &buffer));  // the empty line, silently
  EXPECT_TRUE(logs.errors().empty());
  // A short line that is not empty fails and logs the line's text, here 2.
  EXPECT_FALSE(fgetcsvline(cells, &buffer));
  EXPECT_EQ(Mismatch(logs.errors(), {"CSV 行字符分离失败>2"}), "");
  ASSERT_TRUE(fgetcsvline(cells, &buffer));
  EXPECT_EQ(Cells(cells), (std::vector<std::string>{"3", "c"}));
  // Once the buffer is used up, and for a null buffer, the call returns false.
  EXPECT_FALSE(fgetcsvline(cells, &buffer));
  EXPECT_FALSE(fgetcsvline(cells, nullptr));
}

// One text load: the form, the input, the expected result, the schema (null stands for the
// two-column default), the rows, and the error and warning fragments.
struct LoadCase {
  const char* name;
  Form form;
  std::string text;
  bool ok;
  const char* fields;
  std::vector<std::string> rows;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// The header shared by most cases: an INT id and a STRING name.
const char* const kTwoColumns = "INT,STRING\r\nid,name\r\n";

std::string TwoColumns(const char* rows) { return std::string(kTwoColumns) + rows; }

TEST(CSVTableLoader, LoadsTextForms) {
  // STRING without a parameter is saved as width 32. A brace without a blank before it drops that
  // column and every later one. Duplicate or empty names drop their columns along with their
  // cells. A bad or empty line ends the rows, except in one-column tables, where an empty line is
  // an empty key and is skipped. A repeated key overwrites the earlier row and is logged. A FLOAT
  // key column files nothing.
  const LoadCase cases[] = {
      {"empty text", Form::kCsv, "", true, "", {}, {}, {"类型行为空, 空表 [DEFAULT]"}},
      {"type line only",
       Form::kCsv,
       "INT,STRING\r\n",
       false,
       "",
       {},
       {"名称列数与类型列数量不相符 [DEFAULT]"},
       {}},
      {"no type pieces", Form::kCsv, "\r\nid\r\n", true, "", {}, {}, {"表格字段数量为0 [DEFAULT]"}},
      {"trailing separators add no column",
       Form::kCsv,
       "INT,STRING,\r\nid,name,\r\n1,a\r\n",
       true,
       "INT {} id,STRING {32} name",
       {"1|a"},
       {},
       {}},
      {"type parameter",
       Form::kCsv,
       "INT,STRING {8}\r\nid,name\r\n",
       true,
       "INT {} id,STRING {8} name",
       {},
       {},
       {}},
      {"brace without blank drops that column and the rest",
       Form::kCsv,
       "INT,STRING{32},INT\r\nid,name,n\r\n1,a,2\r\n",
       true,
       "INT {} id",
       {"1"},
       {"[DEFAULT]读取CSV表格失败, type[STRING{32}], Name [name]字段信息创建错误"},
       {}},
      {"unknown first type leaves no field",
       Form::kCsv,
       "TEXT\r\nid\r\n1\r\n",
       false,
       "",
       {},
       {"type[TEXT], Name [id]", "表格字段数量为0"},
       {}},
      {"duplicate and empty names are ignored with their cells",
       Form::kCsv,
       "INT,STRING,INT,INT,STRING\r\nid,name,name,,v\r\n1,a,2,3,x\r\n",
       true,
       "INT {} id,STRING {32} name,STRING {32} v",
       {"1|a|x"},
       {},
       {}},
      {"three cells for two columns",
       Form::kCsv,
       TwoColumns("1,a,b\r\n"),
       true,
       nullptr,
       {"1|a"},
       {},
       {}},
      {"one cell without comma ends the rows",
       Form::kCsv,
       TwoColumns("1\r\n2,b\r\n"),
       true,
       nullptr,
       {},
       {"CSV 行字符分离失败>1"},
       {}},
      {"one cell with comma", Form::kCsv, TwoColumns("1,\r\n"), true, nullptr, {"1|"}, {}, {}},
      {"quoting",
       Form::kCsv,
       TwoColumns("1,\"a,b\"\r\n\"2\",\"c\"rest\r\n3,d\"e\r\n"),
       true,
       nullptr,
       {"1|a,b", "2|c", "3|d\"e"},
       {},
       {}},
      {"quoted cell not followed by comma ends the rows",
       Form::kCsv,
       TwoColumns("1,a\r\n\"2\"x,b\r\n3,c\r\n"),
       true,
       nullptr,
       {"1|a"},
       {"CSV 行字符分离失败>\"2\"x,b"},
       {}},
      {"quoted cell without closing quote ends the rows",
       Form::kCsv,
       TwoColumns("1,\"a\r\n2,b\r\n"),
       true,
       nullptr,
       {},
       {"CSV 行字符分离失败>1,\"a"},
       {}},
      {"empty line ends the rows silently",
       Form::kCsv,
       TwoColumns("1,a\r\n\r\n2,b\r\n"),
       true,
       nullptr,
       {"1|a"},
       {},
       {}},
      {"empty line in one column is a skipped key",
       Form::kCsv,
       "INT\r\nid\r\n1\r\n\r\n2\r\n",
       true,
       "INT {} id",
       {"1", "2"},
       {},
       {}},
      {"last row without line break",
       Form::kCsv,
       TwoColumns("1,a\r\n2,b"),
       true,
       nullptr,
       {"1|a", "2|b"},
       {},
       {}},
      {"LF lines",
       Form::kCsv,
       "INT,STRING\nid,name\n2,b\n1,a\n",
       true,
       nullptr,
       {"1|a", "2|b"},
       {},
       {}},
      {"empty key skipped",
       Form::kCsv,
       TwoColumns(",a\r\n2,b\r\n"),
       true,
       nullptr,
       {"2|b"},
       {},
       {}},
      {"later row of a key replaces the earlier",
       Form::kCsv,
       TwoColumns("1,a\r\n1,b\r\n"),
       true,
       nullptr,
       {"1|b"},
       {"读取CSV表格 >[DEFAULT], 存在重复的键值 >[1], 当前覆盖处理"},
       {}},
      {"float key column keeps no record",
       Form::kCsv,
       "FLOAT,STRING\r\nk,v\r\n1.5,a\r\n,b\r\n2,c\r\n",
       true,
       "FLOAT {} k,STRING {32} v",
       {},
       {"ERROR: DEFAULT 加入到主索引失败 >1.5", "ERROR: DEFAULT 加入到主索引失败 >2"},
       {}},
      {"txt cells: rest of line, empty last, too few",
       Form::kTxt,
       "INT\tSTRING\tSTRING\r\nid\ta\tb\r\n1\tx\ty\tz\r\n2\tp\r\n3\r\n4\tq\tr\r\n",
       true,
       "INT {} id,STRING {32} a,STRING {32} b",
       {"1|x|y\tz", "2|p|"},
       {"[DEFAULT] Txt table split error >3"},
       {}},
      {"txt header split at tabs",
       Form::kTxt,
       "INT\tSTRING\t\r\nid\tname\t\r\n1\ta,b\r\n",
       true,
       "INT {} id,STRING {32} name",
       {"1|a,b"},
       {},
       {}},
      {"txt header counts differ",
       Form::kTxt,
       "INT\tSTRING\r\nid\r\n",
       false,
       "",
       {},
       {"TxtTableLoader::LoadFromData"},
       {}},
  };
  // Each case gets a fresh skip table and a fresh log capture, so logs from earlier cases cannot
  // satisfy later ones.
  for (const LoadCase& c : cases) {
    CapturedLogs logs;
    Auto<tBaseTable> table = NewSkipTable(false);
    EXPECT_EQ(Load(table.getPtr(), c.text, c.form), c.ok) << c.name;
    // A null fields entry means the schema of kTwoColumns.
    EXPECT_EQ(Fields(table.getPtr()), c.fields != nullptr ? c.fields : "INT {} id,STRING {32} name")
        << c.name;
    EXPECT_EQ(Rows(table.getPtr()), c.rows) << c.name;
    EXPECT_EQ(Mismatch(logs.errors(), c.errors), "") << c.name;
    EXPECT_EQ(Mismatch(logs.normal(), c.warnings), "") << c.name;
  }
}

// The loader's one-call form: a table when the text loads, nothing otherwise.
TEST(CSVTableLoader, LoadCsvTableAnswersATableOnlyForTextThatLoads) {
  // Text that loads gives a valid table. A header with no name line, or null data, gives an
  // invalid handle.
  const std::string good = TwoColumns("1,a\r\n");
  Auto<tBaseTable> table = LoadCsvTable(good.data(), good.size());
  ASSERT_TRUE(table.valid());
  EXPECT_EQ(Rows(table.getPtr()), std::vector<std::string>{"1|a"});
  CapturedLogs logs;
  const std::string bad = "INT,STRING\r\n";
  EXPECT_FALSE(LoadCsvTable(bad.data(), bad.size()).valid());
  EXPECT_FALSE(LoadCsvTable(nullptr, 0).valid());
}

TEST(CSVTableLoader, KeyKeepsItsAnsiBytesWhileOtherCellsBecomeUtf8) {
  Auto<tBaseTable> table = NewSkipTable(false);
  // Load converts the cells that are not the key to UTF-8 and leaves the key as written, so a
  // lookup with the same source bytes finds it.
  ASSERT_TRUE(Load(table.getPtr(), "STRING,STRING\r\nk,v\r\n键,值\r\n"));
  Auto<BaseRecord> record = table->GetRecord("键");
  ASSERT_TRUE(record.valid());
  EXPECT_STREQ(record[0].c_str(), "键");
  EXPECT_EQ(record[1].c_str(), FromUtf8(u8"值"));

  CSVTableLoader loader;
  std::string raw = "INT,STRING\r\nid,v\r\n1,值\r\n";
  TempDataBuffer buffer(raw.data(), static_cast<int>(raw.size()));
  // With false as the third argument, the cell keeps the bytes it was read with, so it matches the
  // source literal directly.
  ASSERT_TRUE(loader.LoadFromData(table.getPtr(), &buffer, false));
  EXPECT_STREQ(table->GetRecord(1)[1].c_str(), "值");
}

TEST(CSVTableLoader, LoadResetsTheTableFirst) {
  Auto<tBaseTable> table = NewSkipTable(false);
  ASSERT_TRUE(Load(table.getPtr(), TwoColumns("1,a\r\n")));
  Auto<BaseRecord> held = table->GetRecord(1);
  // The table is reset before the header is checked, so even this failed load clears the fields
  // and the records. The held record keeps its value.
  EXPECT_FALSE(Load(table.getPtr(), "INT,INT\r\nid\r\n"));
  EXPECT_EQ(Fields(table.getPtr()), "");
  EXPECT_EQ(table->GetRecordCount(), 0);
  EXPECT_EQ(held[1].string(), AString("a"));
  // A null loader or a null buffer fails.
  EXPECT_FALSE(table->LoadData(static_cast<TableLoader*>(nullptr), nullptr));
  CSVTableLoader loader;
  EXPECT_FALSE(loader.LoadTable(table.getPtr(), nullptr));
}

// A table like the launcher's start-up configuration: an INT key, text and number columns,
// Chinese cells in the ANSI code page, CRLF lines.
std::string LauncherLikeCsv() {
  std::string types = "INT";
  std::string names = "id";
  // Builds 42 columns: every third column is INT and the rest are STRING {256}. Four rows follow,
  // out of key order.
  for (int c = 1; c < 42; ++c) {
    types += c % 3 == 0 ? ",INT" : ",STRING {256}";
    names += ",col" + std::to_string(c);
  }
  std::string text = types + "\r\n" + names + "\r\n";
  for (int id : {30, 4, 17, 1}) {
    text += std::to_string(id);
    for (int c = 1; c < 42; ++c) {
      // INT cells hold id*100+c, so id 17 has 1739 in column 39. Column 2 is quoted because its
      // value contains commas.
      if (c % 3 == 0) text += "," + std::to_string(id * 100 + c);
      else if (c == 1) text += ",启动器标题" + std::to_string(id);
      else if (c == 2) text += ",\"http://127.0.0.1/list?a=1,b=2\"";
      else text += ",cell" + std::to_string(c);
    }
    text += "\r\n";
  }
  return text;
}

TEST(CSVTableLoader, LoadsALauncherLikeConfiguration) {
  CapturedLogs logs;
  Auto<tBaseTable> table = NewSkipTable(false);
  std::string resource = LauncherLikeCsv();
  TempDataBuffer buffer(resource.data(), static_cast<int>(resource.size()));
  // The read position is set to the start before loading.
  buffer.seek(0);
  CSVTableLoader loader;
  ASSERT_TRUE(table->LoadData(&loader, &buffer));
  EXPECT_TRUE(logs.errors().empty());
  ASSERT_EQ(table->GetField()->getCount(), 42);
  ASSERT_EQ(table->GetRecordCount(), 4);

  std::vector<int> ids;
  // Iteration follows key order, which gives 1, 4, 17, 30 whatever order the rows had in the text.
  for (Auto<RecordIt> it = table->GetRecordIt(); it->Have(); it->Next()) {
    Auto<BaseRecord> record = it->Record();
    int id = 0;
    ASSERT_TRUE(record[0].get(id));
    ids.push_back(id);
    EXPECT_EQ(record[1].c_str(), FromUtf8(u8"启动器标题") + std::to_string(id));
    EXPECT_STREQ(record[2].c_str(), "http://127.0.0.1/list?a=1,b=2");
    EXPECT_STREQ(record[41].c_str(), "cell41");
    int number = 0;
    ASSERT_TRUE(record[39].get(number));
    EXPECT_EQ(number, id * 100 + 39);
  }
  EXPECT_EQ(ids, (std::vector<int>{1, 4, 17, 30}));
}

// Fills an id/name table directly, without a loader, so the save tests start from known records.
Auto<tBaseTable> TableOfTwo(const std::vector<std::pair<int, const char*>>& rows) {
  Auto<tBaseTable> table = NewSkipTable(false);
  table->AppendField("id", FIELD_INT);
  table->AppendField("name", FIELD_STRING);
  for (const auto& [id, name] : rows) table->CreateRecord(id, false)->set(1, name);
  return table;
}

TEST(CSVTableLoader, WritersQuoteOnlyCommasInCsvAndTraceEveryCell) {
  Auto<tBaseTable> table = TableOfTwo({{2, "a,b"}, {1, "say \"hi\""}});
  table->GetRecord(1)->set(1, FromUtf8(u8"中,文").c_str());
  // A CSV save echoes each cell to stdout as name : value. Capturing stdout lets the test check
  // that trace.
  testing::internal::CaptureStdout();
  bool ok = false;
  const std::string csv = Save(table.getPtr(), Form::kCsv, &ok);
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok);
  // In CSV only the cells that contain commas are quoted. Rows are written in key order, and the
  // type line carries the saved parameters.
  EXPECT_EQ(csv, "INT {},STRING {32}\r\nid,name\r\n1,\"中,文\"\r\n2,\"a,b\"\r\n");
  EXPECT_EQ(trace, "CSV: id : 1\r\nCSV: name : 中,文\r\nCSV: id : 2\r\nCSV: name : a,b\r\n");

  table->GetRecord(1)->set(1, "say \"hi\"");
  testing::internal::CaptureStdout();
  // A TXT save quotes nothing and prints no trace.
  const std::string txt = Save(table.getPtr(), Form::kTxt, &ok);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(txt, "INT {}\tSTRING {32}\r\nid\tname\r\n1\tsay \"hi\"\r\n2\ta,b\r\n");
}

TEST(CSVTableLoader, QuotesAreWrittenUnchangedAndDoNotReadBack) {
  Auto<tBaseTable> table = TableOfTwo({{1, "say \"hi\", twice"}});
  testing::internal::CaptureStdout();
  const std::string csv = Save(table.getPtr());
  testing::internal::GetCapturedStdout();
  // The inner quotes are written unchanged. On reading, the cell ends at the next quote, and
  // because it is the last cell the rest of the line is ignored, which leaves only "say ".
  EXPECT_EQ(csv, "INT {},STRING {32}\r\nid,name\r\n1,\"say \"hi\", twice\"\r\n");
  Auto<tBaseTable> copy = NewSkipTable(false);
  CapturedLogs logs;
  ASSERT_TRUE(Load(copy.getPtr(), csv));
  EXPECT_EQ(Rows(copy.getPtr()), (std::vector<std::string>{"1|say "}));
}

TEST(CSVTableLoader, SavingATableWithoutMainIndexWritesOnlyTheHeader) {
  Auto<tBaseTable> table = NewSkipTable(false);
  table->AppendField("k", FIELD_FLOAT);
  table->AppendField("v", FIELD_STRING);
  bool ok = true;
  // Without a main index only the header is written. CSV reports failure while TXT reports
  // success.
  EXPECT_EQ(Save(table.getPtr(), Form::kCsv, &ok), "FLOAT {},STRING {32}\r\nk,v\r\n");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Save(table.getPtr(), Form::kTxt, &ok), "FLOAT {}\tSTRING {32}\r\nk\tv\r\n");
  EXPECT_TRUE(ok);
}

TEST(CSVTableLoader, SavingByAnUnknownIndexWritesNothing) {
  CapturedLogs logs;
  Auto<tBaseTable> table = TableOfTwo({{1, "a"}});
  DataBuffer buffer;
  CSVTableLoader csv;
  TxtTableLoader txt;
  // An index name that does not exist fails before anything is written, for both loaders, and each
  // failure is logged.
  EXPECT_FALSE(csv.SaveTable(table.getPtr(), &buffer, "byName"));
  EXPECT_FALSE(txt.SaveTable(table.getPtr(), &buffer, "byName"));
  EXPECT_EQ(buffer.dataSize(), 0);
  EXPECT_EQ(Mismatch(logs.errors(), {"CSVTableLoader::SaveTable]\r\n   X: 不存在索引[byName]",
                                     "TxtTableLoader::SaveTable]\r\n   X: 不存在索引[byName]"}),
            "");
}

TEST(CSVTableLoader, SaveThenLoadGivesTheSameTable) {
  const std::string text =
      "INT,STRING {16},FLOAT,UINT64,BOOL\r\nid,name,rate,size,on\r\n"
      "3,three,1.5,12345678901,1\r\n-1,\"x,y\",0,0,0\r\n7,中文,2.25,1,1\r\n";
  // Each form must give back the same schema and the same three rows after a save and a reload.
  for (Form form : {Form::kCsv, Form::kTxt}) {
    Auto<tBaseTable> table = NewSkipTable(false);
    ASSERT_TRUE(Load(table.getPtr(), text));
    testing::internal::CaptureStdout();
    const std::string saved = Save(table.getPtr(), form);
    testing::internal::GetCapturedStdout();
    Auto<tBaseTable> copy = NewSkipTable(false);
    ASSERT_TRUE(Load(copy.getPtr(), saved, form));
    EXPECT_EQ(Fields(copy.getPtr()), Fields(table.getPtr()));
    EXPECT_EQ(Rows(copy.getPtr()), Rows(table.getPtr()));
    EXPECT_EQ(Rows(copy.getPtr()).size(), 3u);
  }
}

TEST(CSVTableLoader, LoadCsvNamesTheTableAfterAFileThatOpens) {
  testing_support::TempDir dir;
  CapturedLogs logs;
  Auto<tBaseTable> table = NewSkipTable(false);
  const std::string missing = dir.file("missing.csv");
  // A file that cannot be opened fails and leaves the table named DEFAULT.
  EXPECT_FALSE(table->LoadCSV(missing.c_str(), false));
  EXPECT_STREQ(table->GetTableName(), "DEFAULT");
  EXPECT_EQ(Mismatch(logs.errors(), {"ERROR: 打开CSV文件失败 [" + missing + "], 文件不存在"}), "");

  // Over a file the missing name line reads as no line at all.
  const std::string typesOnly = dir.file("types.csv");
  testing_support::WriteFile(typesOnly, "INT,STRING\r\n");
  // A file that opens gives the table its path as the name, even though the name line is missing
  // and no field results.
  EXPECT_TRUE(table->LoadCSV(typesOnly.c_str(), false));
  EXPECT_STREQ(table->GetTableName(), typesOnly.c_str());
  EXPECT_EQ(Fields(table.getPtr()), "");
  EXPECT_EQ(Mismatch(logs.normal(), {"名称行为空, 空表 [" + typesOnly + "]"}), "");

  const std::string path = dir.file("t.txt");
  // With true, the table is saved in the tab-separated form and loaded back from it.
  ASSERT_TRUE(TableOfTwo({{1, "a b"}, {2, "c"}})->SaveCSV(path.c_str(), true));
  EXPECT_EQ(testing_support::ReadFile(path),
            "INT {}\tSTRING {32}\r\nid\tname\r\n1\ta b\r\n2\tc\r\n");
  ASSERT_TRUE(table->LoadCSV(path.c_str(), true));
  EXPECT_EQ(Rows(table.getPtr()), (std::vector<std::string>{"1|a b", "2|c"}));
  logs.clear();
  const std::string nowhere = dir.file("no/such/folder.csv");
  // A path into a folder that does not exist cannot be opened, so the save fails and logs the
  // path.
  EXPECT_FALSE(table->SaveCSV(nowhere.c_str(), false));
  EXPECT_EQ(Mismatch(logs.errors(),
                     {"[tBaseTable::SaveCSV]\r\n   X: ERROR: 打开CSV文件失败 [" + nowhere + "]"}),
            "");
}

}  // namespace
