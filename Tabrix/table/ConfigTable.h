#pragma once
// The table kind for configuration data: its main index is always a unique hash index, so
// lookups by key take constant time and the records have no key order.
#include "Tabrix/table/BaseTable.h"

class ConfigTable : public SkipBaseTable {
 public:
  ConfigTable() : SkipBaseTable(kPlainSchema) {}

  // INT, BYTE and SHORT keys get an IntEasyHashIndex, STRING a StringEasyHashIndex, UINT64 an
  // Int64HashIndex; a request for several records per key is refused with an error line.
  Auto<RecordIndex> NewRecordIndex(int fieldType, bool stl, bool multiple) override;
};
TABRIX_TYPE_NAME(ConfigTable, "class ConfigTable");
