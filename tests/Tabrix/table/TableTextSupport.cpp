/*
 * Test helpers that put text into tables and read tables back as strings. Load and Save both go
 * through either a CSV or a TXT loader, chosen by Form. Fields and Rows flatten a table's schema
 * and records so tests can compare them as strings. Mismatch compares captured lines against
 * expected pieces and describes every line that differs.
 */
#include "tests/Tabrix/table/TableTextSupport.h"

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/CSVTableLoader.h"
#include "Tabrix/table/RecordIndex.h"

namespace table_text {

bool Load(tBaseTable* table, const std::string& text, Form form) {
  // The text is copied so the buffer gets a writable pointer; the copy lives until LoadData
  // returns.
  std::string bytes = text;
  TempDataBuffer buffer(bytes.data(), static_cast<int>(bytes.size()));
  CSVTableLoader csv;
  TxtTableLoader txt;
  // Both loaders are built and one is picked. The cast gives the conditional one pointer type.
  return table->LoadData(form == Form::kCsv ? static_cast<TableLoader*>(&csv) : &txt, &buffer);
}

std::string Save(tBaseTable* table, Form form, bool* ok) {
  DataBuffer buffer;
  CSVTableLoader csv;
  TxtTableLoader txt;
  const bool saved =
      table->SaveData(form == Form::kCsv ? static_cast<TableLoader*>(&csv) : &txt, &buffer);
  if (ok != nullptr) *ok = saved;
  // When the loader wrote nothing, data() may be null, so the empty literal stands in. The length
  // always comes from dataSize.
  return std::string(buffer.data() != nullptr ? buffer.data() : "",
                     static_cast<std::size_t>(buffer.dataSize()));
}

std::string Fields(tBaseTable* table) {
  Auto<FieldIndex> schema = table->GetField();
  std::string out;
  // A table with no valid schema gives "". Each column reads as "TYPE {param} name",
  // comma-separated.
  for (int c = 0; schema.valid() && c < schema->getCount(); ++c) {
    tFieldInfo* info = schema->getFieldInfoByCol(c);
    if (c > 0) out += ",";
    out += std::string(info->getTypeString()) + " {" + info->getTypeParam().c_str() + "} " +
           info->getName().c_str();
  }
  return out;
}

std::vector<std::string> Rows(tBaseTable* table) {
  std::vector<std::string> rows;
  // Without a schema the count is 0, so each record still adds a row, but an empty one.
  const int count = table->GetField().valid() ? table->GetField()->getCount() : 0;
  for (Auto<RecordIt> it = table->GetRecordIt(); it.valid() && it->Have(); it->Next()) {
    Auto<BaseRecord> record = it->Record();
    std::string row;
    for (int c = 0; c < count; ++c) {
      // Each cell is read by column index and shown through its string form, joined with "|".
      Data cell = record[c];
      row += (c > 0 ? "|" : "") + std::string(cell.string().c_str());
    }
    rows.push_back(row);
  }
  return rows;
}

std::string Mismatch(const std::vector<std::string>& lines,
                     const std::vector<std::string>& pieces) {
  std::string out;
  // A size difference is reported first, then every line that does not hold its piece. For
  // example, lines {"a x","b"} with pieces {"x"} give "2 lines for 1; [1] b; ". Pieces beyond the
  // last line are only counted.
  if (lines.size() != pieces.size())
    out = std::to_string(lines.size()) + " lines for " + std::to_string(pieces.size()) + "; ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The check is a substring search, so a line passes when its piece appears anywhere in it.
    if (i < pieces.size() && lines[i].find(pieces[i]) != std::string::npos) continue;
    out += "[" + std::to_string(i) + "] " + lines[i] + "; ";
  }
  return out;
}

}  // namespace table_text
