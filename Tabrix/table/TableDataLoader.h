#pragma once
// The binary table image: a mode byte, then (full image) the table name and schema, an i32
// record count and the records. Full images are written; full, record and update images are
// read. TABLE fields carry their sub-tables in this form.
#include "Tabrix/core/TypeName.h"
#include "Tabrix/table/CSVTableLoader.h"

class DataStream;
class tBaseTable;

class TableDataLoader : public TableLoader {
 public:
  // Image modes, the first byte.
  static constexpr unsigned char kFullImage = 0;
  static constexpr unsigned char kRecordImage = 1;
  static constexpr unsigned char kUpdateImage = 2;

  // Reads one image from the stream's position. A full image clears the table first and keeps
  // its schema object when the stored schema has the same check code.
  bool LoadTable(tBaseTable* table, DataStream* stream) override;
  // Appends a full image, records in main-index order; the index name is not looked at.
  bool SaveTable(tBaseTable* table, DataStream* stream, const char* indexName) override;
};
TABRIX_TYPE_NAME(TableDataLoader, "class TableDataLoader");
