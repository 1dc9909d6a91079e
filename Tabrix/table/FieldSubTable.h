#pragma once
// The tables that live in TABLE and DB_TABLE fields of records. FieldSubTable is an ordinary
// table that remembers the keys removed from it, so that the record holding it sees the field
// changed and an update image can carry the removals. DBFieldTable is a view on the backing
// table of its DB_TABLE field: its records are the backing table's, listed in its own index.
#include <set>

#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/TypeName.h"
#include "Tabrix/table/BaseTable.h"

class ExDBTableFieldInfo;

class FieldSubTable : public NormalBaseTable {
 public:
  explicit FieldSubTable(int schemaKind) : NormalBaseTable(schemaKind) {}

  using NormalBaseTable::RemoveRecord;

  // Keep the key of every record actually removed.
  bool RemoveRecord(Auto<BaseRecord> record) override;
  bool RemoveRecord(const char* key) override;
  bool RemoveRecord(float key) override;
  bool RemoveRecord(long long key) override;
  // A record appended again is no longer removed, and counts as changed whole.
  bool AppendRecord(Auto<BaseRecord> record, bool replace, bool restore) override;
  // Every record's key counts as removed.
  void ClearAll() override;

  // i32 count, then the removed keys as texts in byte order; false when the stream refuses.
  bool SaveDeleteInfo(DataStream* stream, bool clear) override;
  // Removes the listed keys.
  bool ApplyDeleteInfo(DataStream* stream) override;
  bool HasDeleteInfo() override { return !mRemovedKeys.empty(); }
  void ClearDeleteInfo() override { mRemovedKeys.clear(); }

  const char* GetTableType() override { return "FieldTable"; }
  const char* GetTableName() override { return ""; }
  void SetTableName(const char* name) override {}

 private:
  void _rememberKeyOf(const Auto<BaseRecord>& record);

  // Byte order of unsigned characters, a prefix before the longer text.
  std::set<AString> mRemovedKeys;
};
TABRIX_TYPE_NAME(FieldSubTable, "class FieldSubTable");

// The records of a DB_TABLE field: made, appended and deleted through the field's backing
// table, listed in this table's own main index. The owning field is not counted: it belongs
// to the schema of the records that hold such tables.
class DBFieldTable : public NormalBaseTable {
 public:
  explicit DBFieldTable(ExDBTableFieldInfo* owner);

  using NormalBaseTable::CreateRecord;
  using NormalBaseTable::RemoveRecord;

  Auto<BaseRecord> NewRecord() override;
  Auto<BaseRecord> CreateRecord(const char* key, bool replace) override;
  Auto<BaseRecord> CreateRecord(float key, bool replace) override;
  Auto<BaseRecord> CreateRecord(long long key, bool replace) override;
  Auto<BaseRecord> GrowthNewRecord(DataStream* stream) override;
  // With restore the record also enters the backing table, replacing one of its key there.
  bool AppendRecord(Auto<BaseRecord> record, bool replace, bool restore) override;
  // Deletes from the backing table first, unless the field carries attribute bit 0x20.
  bool DeleteRecord(Auto<BaseRecord> record) override;

  // Deletes the listed keys that this table holds.
  bool ApplyDeleteInfo(DataStream* stream) override;
  bool HasDeleteInfo() override { return mChanged != 0; }
  void ClearDeleteInfo() override { mChanged = 0; }
  bool NeedCheckRecordChange() override { return false; }

  const char* GetTableType() override { return "DBFieldTable"; }
  const char* GetTableName() override { return ""; }
  void SetTableName(const char* name) override {}

  // Deleting through the sub-table leaves the backing record alone.
  static constexpr unsigned short kKeepBackingRecord = 0x20;

 private:
  // The owner's backing table; an empty handle after the error line of the function.
  Auto<tBaseTable> _backingTable(const char* function) const;
  // Lists a record the backing table gave out in this table's own index.
  Auto<BaseRecord> _listed(Auto<BaseRecord> record);

  ExDBTableFieldInfo* mpOwner;
  unsigned char mChanged = 0;
};
TABRIX_TYPE_NAME(DBFieldTable, "class DBFieldTable");
