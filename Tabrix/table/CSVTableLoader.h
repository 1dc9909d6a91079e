#pragma once
// Readers and writers of the two text forms of a table: comma-separated (CSV) and
// tab-separated (TXT). Line 1 holds the column types, line 2 the field names, every further
// line one record whose first cell is its key. Text forms are in the ANSI code page; text
// inside a table is UTF-8, except the key, which keeps the bytes it was read with.
#include <cstddef>

#include "Tabrix/core/Array.h"
#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/TypeName.h"

class DataStream;
class tBaseTable;

// A strategy that fills a table from a stream or writes one to it; loaders keep no state.
class TableLoader : public AutoBase {
 public:
  virtual bool LoadTable(tBaseTable* table, DataStream* stream) = 0;
  // indexName null: the records in main-index order.
  virtual bool SaveTable(tBaseTable* table, DataStream* stream, const char* indexName) = 0;
};
TABRIX_TYPE_NAME(TableLoader, "class TableLoader");

// Comma-separated text: cells that hold a comma are quoted, nothing is escaped.
class CSVTableLoader : public TableLoader {
 public:
  bool LoadTable(tBaseTable* table, DataStream* stream) override {
    return LoadFromData(table, stream, true);
  }
  bool SaveTable(tBaseTable* table, DataStream* stream, const char* indexName) override;
  // toUtf8 false stores the cell bytes unchanged.
  virtual bool LoadFromData(tBaseTable* table, DataStream* stream, bool toUtf8);
};
TABRIX_TYPE_NAME(CSVTableLoader, "class CSVTableLoader");

// Tab-separated text: no quoting; the last cell of a row takes the rest of the line.
class TxtTableLoader : public CSVTableLoader {
 public:
  using CSVTableLoader::LoadFromData;

  bool LoadTable(tBaseTable* table, DataStream* stream) override {
    return LoadFromData(table, stream);
  }
  bool SaveTable(tBaseTable* table, DataStream* stream, const char* indexName) override;
  // Cells are always converted from ANSI to UTF-8.
  virtual bool LoadFromData(tBaseTable* table, DataStream* stream);
};
TABRIX_TYPE_NAME(TxtTableLoader, "class TxtTableLoader");

// A new table loaded from CSV text in memory (only read); null when the text does not load or
// is too long for a buffer.
Auto<tBaseTable> LoadCsvTable(const void* bytes, size_t size);

// Reads one CSV data line and splits it into exactly cells.size() cells; false at the end of
// the text or for a line that does not split (logged unless the line is empty).
bool fgetcsvline(Array<AString>& cells, DataStream* stream);
// A cell starting with a double quote runs to the next double quote and may hold commas; there
// is no escape. Surplus cells are dropped, a missing one fails the line.
bool splitcsvline(const AString& line, Array<AString>& cells);
