/*
 * Builds CSV tables in memory, loads them, and checks that the start-config list maps each column
 * to the right getter. It does this for the full layout and for the one without column 3. Csv
 * writes a type row and a name row from the shared column tables, then one line per row map with
 * absent cells left empty. Table loads that text and fails the test if the result is not valid.
 * The remaining tests check number parsing, ordering by id with repeated ids, lookup by id, and
 * empty input.
 */
#include "Common/settings/StartConfig.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/CSVTableLoader.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/ConfigColumns.h"

namespace {

using testing_support::IsIntConfigColumn;
using testing_support::kConfigColumns;

using Row = std::map<int, std::string>;  // full-layout column -> cell

// The table text of the layout; the uninstaller's lacks column 3.
std::string Csv(StartConfigLayout layout, const std::vector<Row>& rows) {
  // Column 3 is dropped only for the uninstaller layout. Later columns shift left in the text,
  // while Row keys keep full-layout numbers.
  std::vector<int> cols;
  for (int c = 0; c < 42; ++c)
    if (layout == StartConfigLayout::kFull || c != 3) cols.push_back(c);
  std::string types, names;
  for (int c : cols) {
    // Each column's declared type follows the shared int-column test.
    types +=
        std::string(types.empty() ? "" : ",") + (IsIntConfigColumn(c) ? "INT {}" : "STRING {32}");
    names += std::string(names.empty() ? "" : ",") + kConfigColumns[c];
  }
  std::string text = types + "\r\n" + names + "\r\n";
  for (const Row& row : rows) {
    std::string line;
    for (int c : cols) {
      auto it = row.find(c);
      // A cell missing from the map becomes an empty field, so every line keeps the same column
      // count.
      line += std::string(line.empty() ? "" : ",") + (it == row.end() ? "" : it->second);
    }
    text += line + "\r\n";
  }
  return text;
}

Auto<tBaseTable> Table(std::string csv) {
  Auto<tBaseTable> table = LoadCsvTable(csv.data(), csv.size());
  EXPECT_TRUE(table.valid());
  return table;
}

// Every text column "c<col>", every int column its own number, bools 1.
Row EveryColumn(int id) {
  Row row;
  for (int c = 0; c < 42; ++c)
    row[c] = IsIntConfigColumn(c) ? std::to_string(c) : "c" + std::to_string(c);
  row[0] = std::to_string(id);
  // Column 4 and columns 31 and 38 hold 1, so the P2P switch reads 1 and the two bool getters read
  // true.
  row[4] = "1";
  row[31] = row[38] = "1";
  row[1] = "\xD5\xFD\xCA\xBD";  // GBK text, stored as UTF-8
  return row;
}

TEST(StartConfigRow, BothLayoutsFillTheSameMembers) {
  for (StartConfigLayout layout : {StartConfigLayout::kFull, StartConfigLayout::kUninstaller}) {
    SCOPED_TRACE(static_cast<int>(layout));
    StartConfigList list(Table(Csv(layout, {EveryColumn(7)})), layout);
    ASSERT_EQ(list.GetCount(), 1);
    const StartConfigRow& row = list.GetRow(0);
    EXPECT_EQ(row.GetId(), 7);
    // The version cell is expected back as UTF-8 bytes.
    EXPECT_STREQ(row.GetVersion().c_str(), "\xE6\xAD\xA3\xE5\xBC\x8F");
    EXPECT_STREQ(row.GetResourceUrl().c_str(), "c2");
    // Only the full layout has column 3, so the uninstaller list answers empty for it.
    EXPECT_STREQ(row.GetGameVerRootUrl().c_str(), layout == StartConfigLayout::kFull ? "c3" : "");
    EXPECT_EQ(row.GetDownModeUseP2P(), 1);
    const std::vector<std::pair<AString, const char*>> texts = {
        {row.GetInitiatorPath(), "c5"},    {row.GetGamePath(), "c6"},
        {row.GetVersionFile(), "c7"},      {row.GetExeName(), "c8"},
        {row.GetLocalPath(), "c9"},        {row.GetVersionNo(), "c11"},
        {row.GetVersionPath(), "c13"},     {row.GetPacketPath(), "c14"},
        {row.GetTorrentsPath(), "c20"},    {row.GetVersionList(), "c21"},
        {row.GetGameRegisterUrl(), "c22"}, {row.GetLogHttpAddress(), "c24"},
        {row.GetActionReportUrl(), "c25"}, {row.GetFeedbackUrl(), "c27"},
        {row.GetPassThroughUrl1(), "c28"}, {row.GetPassThroughUrl2(), "c29"},
        {row.GetNotesLink(), "c30"},       {row.GetPacketVerPath(), "c32"},
        {row.GetMusicVerPath(), "c33"},    {row.GetMusicFile(), "c34"},
        {row.GetFindPassUrl(), "c35"},     {row.GetFileVersionNum(), "c36"},
        {row.GetDonationLinkUrl(), "c37"}, {row.GetYunDisconnectUrl(), "c39"},
        {row.GetVerificationUrl(), "c40"}, {row.GetPlaygateWebUrl(), "c41"}};
    for (const auto& [got, expected] : texts) EXPECT_STREQ(got.c_str(), expected);
    EXPECT_EQ(row.GetVerFormat(), 16);
    EXPECT_EQ(row.GetVerType(), 17);
    EXPECT_EQ(row.GetDevelop(), 18);
    EXPECT_EQ(row.GetPlatID(), 19);
    EXPECT_EQ(row.GetGameRegisterAppId(), 23);
    EXPECT_TRUE(row.GetVerSelect());
    EXPECT_TRUE(row.GetIsChatMonitor());
  }
}

TEST(StartConfigRow, TheP2PSwitchCellIsReadAsANumber) {
  // An empty cell reads as 0, and 2 is kept as 2 rather than turned into a bool.
  const std::pair<const char*, int> cases[] = {{"1", 1}, {"", 0}, {"0", 0}, {"2", 2}};
  std::vector<Row> rows;
  int id = 1;
  // Each row gets its own id in column 0, so no row is merged under the repeated-id rule.
  for (const auto& c : cases) rows.push_back({{0, std::to_string(id++)}, {4, c.first}});
  StartConfigList list(Table(Csv(StartConfigLayout::kFull, rows)));
  ASSERT_EQ(list.GetCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.GetRow(i).GetDownModeUseP2P(), cases[i].second) << i;
}

TEST(StartConfigList, RowsGoByAscendingIdAndTheLaterOfARepeatedIdStays) {
  testing_support::CapturedLogs logs;  // the loader reports the repeated key
  StartConfigList list(Table(Csv(StartConfigLayout::kFull, {{{0, "5"}, {1, "five"}},
                                                            {{0, "3"}, {1, "three"}},
                                                            {{0, "9"}, {1, "nine"}},
                                                            {{0, "3"}, {1, "three again"}}})));
  // Four rows give three because id 3 repeats. They are sorted 3, 5, 9, and id 3 keeps the later
  // row's text.
  ASSERT_EQ(list.GetCount(), 3);
  const std::pair<int, const char*> expected[] = {{3, "three again"}, {5, "five"}, {9, "nine"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.GetRow(i).GetId(), expected[i].first);
    // The row index is the position after sorting, not the position in the table.
    EXPECT_EQ(list.GetRow(i).GetRowIndex(), i);
    EXPECT_STREQ(list.GetRow(i).GetVersion().c_str(), expected[i].second);
  }
  // VerType 3 selects the row of id 3 wherever the table held it; its index is its rank.
  const StartConfigRow* three = list.FindById(3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->GetRowIndex(), 0);
  ASSERT_NE(list.FindById(9), nullptr);
  EXPECT_EQ(list.FindById(9)->GetRowIndex(), 2);
  // Ids not in the table, including negative ones, give null.
  EXPECT_EQ(list.FindById(4), nullptr);
  EXPECT_EQ(list.FindById(-1), nullptr);
}

TEST(StartConfigList, NoTableOrAnEmptyOneGivesNoRows) {
  // A default-constructed handle holds no table, and the list treats it like an empty one.
  EXPECT_EQ(StartConfigList(Auto<tBaseTable>()).GetCount(), 0);
  StartConfigList empty(Table(Csv(StartConfigLayout::kFull, {})));
  EXPECT_EQ(empty.GetCount(), 0);
  EXPECT_EQ(empty.FindById(1), nullptr);
}

}  // namespace
