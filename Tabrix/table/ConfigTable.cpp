#include "Tabrix/table/ConfigTable.h"

#include "Tabrix/core/Log.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/IntEasyHashIndex.h"
#include "Tabrix/table/StringEasyHashIndex.h"

// Always a unique hash index: a request for several records per key is refused, and a second
// record of a key then replaces the first.
Auto<RecordIndex> ConfigTable::NewRecordIndex(int fieldType, bool stl, bool multiple) {
  if (multiple)
    ErrorLine("Tabrix/ConfigTable", __LINE__, "ConfigTable::NewRecordIndex",
              "[%s] 配置表格不支持多键值, 当前使用唯一键值索引", GetTableName());
  switch (fieldType) {
    case FIELD_INT:
    case FIELD_BYTE:
    case FIELD_SHORT:
      return new IntEasyHashIndex();
    case FIELD_STRING:
      return new StringEasyHashIndex();
    case FIELD_UINT64:
      return new Int64HashIndex();
    default:
      return Auto<RecordIndex>();
  }
}
