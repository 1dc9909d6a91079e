#pragma once
// Schemas and change-tracked records for the record tests, made without a table: the records
// hold a TablePtr whose table pointer is null.
#include <initializer_list>
#include <utility>

#include "Tabrix/model/FieldIndex.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/IndexDBRecord.h"

namespace testing_support {

using Columns = std::initializer_list<std::pair<const char*, int>>;

// Places the columns in order on the schema and answers it.
inline Auto<FieldIndex> WithColumns(FieldIndex* schema, Columns columns) {
  int col = 0;
  for (const auto& [name, type] : columns) schema->setFieldByType(name, type, col++);
  return schema;
}

inline Auto<FieldIndex> MakeSchema(Columns columns) {
  return WithColumns(new BaseFieldIndex(), columns);
}

// id INT, then a table column t of the given type whose type parameter is param (by default:
// sub-tables of k INT, v STRING).
inline Auto<FieldIndex> TableHolder(const char* param = "10 2:[k INT 4 0][v STRING 32 0]",
                                    int type = FIELD_TABLE) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"t", type}});
  schema->getFieldInfoByCol(1)->setTypeParam(AString(param));
  return schema;
}

inline Auto<TablePtr> LinkTo(const Auto<FieldIndex>& schema) {
  Auto<TablePtr> link = new TablePtr();
  link->mField = schema;
  return link;
}

// A record with its block, bound to the schema through a link of its own.
template <class Record = IndexDBRecord>
Auto<BaseRecord> MakeRecord(const Auto<FieldIndex>& schema) {
  Auto<BaseRecord> record = new Record(LinkTo(schema));
  record->_alloctData(0);
  return record;
}

}  // namespace testing_support
