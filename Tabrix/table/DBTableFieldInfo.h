#pragma once
// TABLE and DB_TABLE fields: each record holds a whole sub-table as one Auto<tBaseTable>
// handle. The field description carries the sub-schema every sub-table of its column shares,
// makes those sub-tables, and converts them to and from text, value images and column forms.
#include <typeinfo>

#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/TypeName.h"
#include "Tabrix/model/FieldIndex.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/AutoObjFieldInfo.h"
#include "Tabrix/table/BaseTable.h"

class DBTableFieldInfo : public AutoObjFieldInfo<Auto<tBaseTable>, FIELD_TABLE, 1> {
 public:
  static constexpr int kType = FIELD_TABLE;
  static constexpr const char* kTypeString = "TABLE";
  static constexpr unsigned int kDefaultMaxCount = 0xFFFF;

  int getType() const override { return kType; }
  const char* getTypeString() const override { return kTypeString; }

  using tFieldInfo::get;
  using tFieldInfo::set;
  // The sub-table from and to text: "{[key][value]...}" per record.
  bool set(void* data, const AString& value) override { return set(data, value.c_str()); }
  bool set(void* data, const char* value) override;
  bool get(const void* data, AString& out) const override;

  // 0, or 1 with the schema check code and the table's binary image.
  bool saveData(const void* data, DataStream& stream) const override;
  bool restoreData(void* data, DataStream& stream) override;
  // The common entry, i32 maximum record count, then 0 or 1 and the sub-schema.
  bool saveToData(DataStream& stream) const override;
  bool restoreFromData(DataStream& stream) override;

  // Shares the other table field's sub-schema.
  void copyFrom(const tFieldInfo& other) override;
  // A sub-table as its own column: schema check code and the table's binary image.
  bool SaveDataToDB(tBaseTable* table, DataStream& stream) override;
  bool RestoreFromDB(DataStream& stream, tBaseTable* table) override;

  // "count" or "count schema-text".
  AString getTypeParam() const override;
  void setTypeParam(const AString& param) override;
  void setMaxLength(int length) override { mMaxCount = static_cast<unsigned int>(length); }
  int getMaxLength() const override { return static_cast<int>(mMaxCount); }
  int getSaveSize() const override { return static_cast<int>(mMaxCount + 4); }

  // An empty sub-table of the column, with the sub-schema installed when there is one.
  virtual Auto<tBaseTable> NewSubTable();
  // The sub-schema's consistency.
  virtual bool CheckField();

  const Auto<FieldIndex>& getSubField() const { return mSubField; }
  void setSubField(const Auto<FieldIndex>& schema) { mSubField = schema; }

 protected:
  // The held table; null when the field holds none.
  tBaseTable* _table(const void* data) const { return _held(data).getPtr(); }

  unsigned int mMaxCount = kDefaultMaxCount;
  Auto<FieldIndex> mSubField;
};
TABRIX_TYPE_NAME(DBTableFieldInfo, "class DBTableFieldInfo");

// A DB_TABLE field: its sub-tables (DBFieldTable) list records of one backing table shared by
// the whole column, and its column form is the list of their keys.
class ExDBTableFieldInfo : public DBTableFieldInfo {
 public:
  static constexpr int kType = FIELD_DB_TABLE;
  static constexpr const char* kTypeString = "DB_TABLE";

  // The application connects the field to its backing table; with int64Keys the key list
  // carries 64-bit keys, else 32-bit ones.
  void setBackingTable(const Auto<tBaseTable>& table, const char* name, bool int64Keys);
  const Auto<tBaseTable>& getBackingTable() const { return mBackingTable; }
  const AString& getBackingTableName() const { return mBackingTableName; }
  bool hasInt64Keys() const { return mInt64Keys != 0; }

  int getType() const override { return kType; }
  const char* getTypeString() const override { return kTypeString; }

  using DBTableFieldInfo::get;
  using DBTableFieldInfo::set;
  // No text form.
  bool set(void* data, const char* value) override { return false; }
  bool get(const void* data, AString& out) const override { return false; }

  // Refuses an image of another schema than the backing table's: its records are made by
  // the backing table and would be read with the wrong layout.
  bool restoreData(void* data, DataStream& stream) override;
  // The sub-schema, then the backing table and its name of another DB_TABLE field.
  void copyFrom(const tFieldInfo& other) override;
  // The key list: i32 count, then the keys in main-index order.
  bool SaveDataToDB(tBaseTable* table, DataStream& stream) override;
  bool RestoreFromDB(DataStream& stream, tBaseTable* table) override;
  void setTypeParam(const AString& param) override {}

  // A DBFieldTable on the backing table's schema; empty without a backing table.
  Auto<tBaseTable> NewSubTable() override;
  bool CheckField() override { return mBackingTable.valid(); }

 private:
  // Files a backing record under its key in the sub-table's main index, whose class must fit
  // the key width.
  bool _listUnder(tBaseTable& table, long long key, const Auto<BaseRecord>& record) const;

  Auto<tBaseTable> mBackingTable;
  AString mBackingTableName;
  unsigned char mInt64Keys = 0;
};
TABRIX_TYPE_NAME(ExDBTableFieldInfo, "class ExDBTableFieldInfo");

using DB_TableFieldInfoFactory = FieldInfoFactoryOf<DBTableFieldInfo>;
using ExDBTableFieldInfoFactory = FieldInfoFactoryOf<ExDBTableFieldInfo>;
