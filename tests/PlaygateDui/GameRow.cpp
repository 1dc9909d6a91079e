/*
 * Builds a one-row StartConfigList for the game-start tests. It first gives every one of the 42
 * configuration columns a default cell, then lets the given cells override those defaults. The
 * result is turned into CSV text with a type line, a name line and one data line, and loaded
 * through LoadCsvTable. The row then outlives the constructor inside list_, and row() hands it
 * out.
 */
#include "tests/PlaygateDui/GameRow.h"

#include <gtest/gtest.h>

#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/CSVTableLoader.h"
#include "tests/support/ConfigColumns.h"

namespace game_test {
namespace {

using testing_support::IsIntConfigColumn;
using testing_support::kConfigColumns;

}  // namespace

GameRow::GameRow(const Cells& cells) {
  Cells all;
  // Appended rather than prefixed: GCC 12 -O2 warns (-Wrestrict) on const char* + string.
  for (int c = 0; c < 42; ++c)
    all[c] = IsIntConfigColumn(c) ? std::to_string(c) : std::string("c").append(std::to_string(c));
  // Column 0 is set to "1", and columns 4, 31 and 38 are set to "1" on the next line, before the
  // caller's cells override any of them.
  all[0] = "1";
  all[4] = all[31] = all[38] = "1";
  for (const auto& [column, cell] : cells) all[column] = cell;
  std::string types, names, line;
  for (int c = 0; c < 42; ++c) {
    if (c > 0) {
      types += ',';
      names += ',';
      line += ',';
    }
    types += IsIntConfigColumn(c) ? "INT {}" : "STRING {32}";
    names += kConfigColumns[c];
    line += all[c];
  }
  // Each line ends in CRLF; the loader reads the column types first, then the column names, then
  // the single data line.
  std::string csv = types + "\r\n" + names + "\r\n" + line + "\r\n";
  Auto<tBaseTable> table = LoadCsvTable(csv.data(), csv.size());
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a constructor; a failed load is
  // reported and construction carries on.
  EXPECT_TRUE(table.valid());
  list_ = std::make_unique<StartConfigList>(table);
  EXPECT_EQ(list_->GetCount(), 1);
}

GameRow::~GameRow() = default;

}  // namespace game_test
