#pragma once
// Tables: typed in-memory sets of records laid out by one schema and found through one main key
// index. A table and every record it makes share a TablePtr, through which a record reaches
// its schema and, while the table still owns that handle, its table.
// One thread at a time: a table, its indexes and its records are not locked.
#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/TypeName.h"
#include "Tabrix/model/FieldIndex.h"

class BaseRecord;
class DataStream;
class RecordIndex;
class RecordIt;
class TableLoader;
class tBaseTable;
class tFieldInfo;

// The pair a table shares with its records: the schema, and the table itself as long as the
// table keeps this handle. A table that takes a new schema starts a new TablePtr, so records
// made before keep their layout but no longer reach the table.
class TablePtr : public AutoBase {
 public:
  Auto<FieldIndex> mField;
  tBaseTable* mpTable = nullptr;  // not counted
};
TABRIX_TYPE_NAME(TablePtr, "class TablePtr");

// Told the outcome of a record-data request; the operation that receives it deletes it.
class RecordDataCallback {
 public:
  virtual ~RecordDataCallback() = default;
  virtual void operator()(Auto<BaseRecord> record, bool ok) = 0;
};

// The abstract table. Keyed operations, loaders and field set-up all meet here; the
// forwarding overloads are defined once for every table class.
class tBaseTable : public AutoBase {
 public:
  tBaseTable();
  ~tBaseTable() override;

  virtual Auto<BaseRecord> GetRecord(const AString& key);
  virtual Auto<BaseRecord> GetRecord(unsigned long long key);
  virtual Auto<BaseRecord> GetRecord(int key);
  virtual Auto<BaseRecord> GetRecord(const char* key) = 0;
  virtual Auto<BaseRecord> GetRecord(float key) = 0;
  virtual Auto<BaseRecord> GetRecord(long long key) = 0;

  virtual Auto<BaseRecord> CreateRecord(int key, bool replace);
  virtual Auto<BaseRecord> CreateRecord(const AString& key, bool replace);
  virtual Auto<BaseRecord> CreateRecord(const char* key, bool replace) = 0;
  virtual Auto<BaseRecord> CreateRecord(float key, bool replace) = 0;
  virtual Auto<BaseRecord> CreateRecord(long long key, bool replace) = 0;

  virtual bool AppendRecord(Auto<BaseRecord> record, bool replace, bool restore) = 0;

  virtual bool RemoveRecord(Auto<BaseRecord> record) = 0;
  virtual bool RemoveRecord(int key);
  virtual bool RemoveRecord(const char* key) = 0;
  virtual bool RemoveRecord(float key) = 0;
  virtual bool RemoveRecord(long long key) = 0;
  virtual bool DeleteRecord(Auto<BaseRecord> record) = 0;

  virtual Auto<BaseRecord> NewRecord() = 0;
  virtual Auto<BaseRecord> _NewRecordObject() = 0;

  virtual Auto<RecordIt> GetRecordIt(Auto<BaseRecord> record) = 0;
  virtual Auto<RecordIt> GetRecordIt() = 0;
  virtual Auto<RecordIndex> GetMainIndex() = 0;
  virtual const char* GetTableType() = 0;

  virtual bool SaveData(TableLoader* loader, DataStream* stream);
  virtual bool LoadData(TableLoader* loader, DataStream* stream);
  virtual bool SaveCSV(const char* path, bool txt);
  virtual bool LoadCSV(const char* path, bool txt);
  // The binary table image, through a TableDataLoader; SortSaveData orders records by key text.
  virtual bool SaveData(DataStream* stream);
  virtual bool LoadData(DataStream* stream);
  virtual bool SortSaveData(DataStream* stream, bool withName);

  // Only sub-tables remember removed keys.
  virtual bool SaveDeleteInfo(DataStream* stream, bool clear) { return true; }
  virtual bool ApplyDeleteInfo(DataStream* stream) { return true; }
  virtual bool HasDeleteInfo() { return false; }
  virtual void ClearDeleteInfo() {}

  // No table of the library stores record data by key: each answers through the callback.
  virtual void SaveRecordData(int key, Auto<BaseRecord> record, bool flag,
                              RecordDataCallback* callback);
  virtual void SaveRecordData(const char* key, Auto<BaseRecord> record, bool flag,
                              RecordDataCallback* callback);
  virtual void LoadRecordData(int key, const char* text, RecordDataCallback* callback);
  virtual void LoadRecordData(const char* key, const char* text, RecordDataCallback* callback);

  virtual bool NeedCheckRecordChange() { return true; }
  virtual bool CheckRecord(const char* key, Auto<BaseRecord>& out);

  virtual bool InitField(Auto<FieldIndex> schema);
  virtual void ResetField();
  virtual Auto<FieldIndex> GetField() { return mTablePtr->mField; }
  virtual bool UpdateField();
  virtual tFieldInfo* AppendField(const char* name, const char* typeName);
  virtual tFieldInfo* AppendField(const char* name, int typeId);
  virtual tFieldInfo* SetField(const char* name, const char* typeName, int col);
  virtual tFieldInfo* SetField(const char* name, int typeId, int col);

  virtual bool SetMainIndex(const char* fieldName, bool stl, bool multiple) { return false; }
  virtual bool SetMainIndex(int col, bool stl, bool multiple) { return false; }
  virtual int GetMainIndexCol();
  // A table has no index besides its main index.
  virtual Auto<RecordIndex> GetIndex(const char* name);

  // A record reports a changed column with its old value; only the key column matters.
  virtual void OnRecordKeyChanged(Auto<BaseRecord> record, int col, const char* oldKey) = 0;
  virtual void OnRecordKeyChanged(Auto<BaseRecord> record, int col, long long oldKey) = 0;

  virtual bool SetUpdateField(int col, bool clear) { return false; }
  virtual bool SetUpdateField(const char* fieldName, bool clear);

  virtual bool IsEmpty();
  virtual int GetRecordCount();
  virtual void ClearAll() {}
  virtual const char* GetTableName() = 0;
  virtual void SetTableName(const char* name) = 0;

  virtual Auto<BaseRecord> GrowthNewRecord(DataStream* stream);
  virtual long long GetLastGrowthKey();

  // The handle every record of this table holds.
  const Auto<TablePtr>& GetTablePtr() const { return mTablePtr; }

 protected:
  // Around a column change of the schema; nothing here.
  virtual void _OnBeforeSetField(const char* name, int typeId, int col) {}
  virtual void _OnAfterSetField() {}

  // Lets the current TablePtr go (its records keep it) and starts a new one for this table.
  void _RenewTablePtr();
  void _LetGoOfTablePtr();

  Auto<TablePtr> mTablePtr;
};
TABRIX_TYPE_NAME(tBaseTable, "class tBaseTable");

// The table over one main key index: every keyed operation goes through that index, and a
// table without one answers empty handles, false and 0.
class BaseTable : public tBaseTable {
 public:
  // Schema kinds of the constructor.
  static constexpr int kPlainSchema = 0;
  static constexpr int kPooledSchema = 1;
  static constexpr int kNoSchema = 2;

  explicit BaseTable(int schemaKind);
  ~BaseTable() override;

  using tBaseTable::CreateRecord;
  using tBaseTable::GetRecord;
  using tBaseTable::RemoveRecord;
  using tBaseTable::SetMainIndex;

  Auto<BaseRecord> GetRecord(const char* key) override;
  Auto<BaseRecord> GetRecord(float key) override;
  Auto<BaseRecord> GetRecord(long long key) override;

  Auto<BaseRecord> CreateRecord(const char* key, bool replace) override;
  Auto<BaseRecord> CreateRecord(float key, bool replace) override;
  Auto<BaseRecord> CreateRecord(long long key, bool replace) override;

  bool AppendRecord(Auto<BaseRecord> record, bool replace, bool restore) override;

  bool RemoveRecord(Auto<BaseRecord> record) override;
  bool RemoveRecord(const char* key) override;
  bool RemoveRecord(float key) override;
  bool RemoveRecord(long long key) override;
  bool DeleteRecord(Auto<BaseRecord> record) override;

  Auto<BaseRecord> NewRecord() override;
  Auto<BaseRecord> _NewRecordObject() override;

  Auto<RecordIt> GetRecordIt(Auto<BaseRecord> record) override;
  Auto<RecordIt> GetRecordIt() override;
  Auto<RecordIndex> GetMainIndex() override;
  const char* GetTableType() override { return "Table"; }

  void ResetField() override;
  bool SetMainIndex(const char* fieldName, bool stl, bool multiple) override;
  bool SetMainIndex(int col, bool stl, bool multiple) override;

  void OnRecordKeyChanged(Auto<BaseRecord> record, int col, const char* oldKey) override;
  void OnRecordKeyChanged(Auto<BaseRecord> record, int col, long long oldKey) override;

  void ClearAll() override;
  const char* GetTableName() override { return "None"; }
  // Keeps nothing, after a warning.
  void SetTableName(const char* name) override;

  Auto<BaseRecord> GrowthNewRecord(DataStream* stream) override;

  // The index kind for a key field of the given type; empty for a type without one.
  virtual Auto<RecordIndex> NewRecordIndex(int fieldType, bool stl, bool multiple);
  virtual bool HasRecord(const char* key);
  virtual bool HasRecord(float key);
  virtual bool HasRecord(long long key);
  // Called just before the record filed under a key makes room for one appended with replace.
  virtual void OnReplaceRecord(Auto<BaseRecord> oldRecord, Auto<BaseRecord> newRecord) {}

 protected:
  Auto<RecordIndex> mMainIndex;
};
TABRIX_TYPE_NAME(BaseTable, "class BaseTable");

// A table whose update bits can be switched per column.
class NormalBaseTable : public BaseTable {
 public:
  explicit NormalBaseTable(int schemaKind) : BaseTable(schemaKind) {}

  using BaseTable::SetUpdateField;

  const char* GetTableType() override { return "SkipTable"; }
  bool SetUpdateField(int col, bool clear) override;
};
TABRIX_TYPE_NAME(NormalBaseTable, "class NormalBaseTable");

// The table kind the programs load their configuration into: a normal table that keeps a name.
class SkipBaseTable : public NormalBaseTable {
 public:
  explicit SkipBaseTable(int schemaKind) : NormalBaseTable(schemaKind), mTableName("DEFAULT") {}

  const char* GetTableName() override { return mTableName.c_str(); }
  void SetTableName(const char* name) override { mTableName = name; }

 protected:
  AString mTableName;
};
TABRIX_TYPE_NAME(SkipBaseTable, "class SkipBaseTable");

// A new SkipBaseTable with pooled record memory or a plain schema.
Auto<tBaseTable> NewSkipTable(bool pooled);
// A new FieldSubTable (Tabrix/FieldSubTable.h) with pooled record memory, or without a schema
// of its own.
Auto<tBaseTable> NewFieldSubTable(bool pooled);
