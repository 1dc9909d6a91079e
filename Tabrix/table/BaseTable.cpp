/*
 * Implements the shared behaviour of the abstract table and of BaseTable, which keeps its records
 * in one main key index. The table holds a TablePtr that every record it makes also holds. Giving
 * the table a new schema replaces that handle, so earlier records keep the old schema but can no
 * longer reach the table. The int, unsigned and AString overloads convert their keys to the long
 * long and const char* forms, and BaseTable sends those to mMainIndex. A record is created in
 * three steps: NewRecord (a record reused from a pooled schema, or a new IndexDBRecord), then _set
 * of the key column, then AppendRecord into the index. The schema comes first, because setting
 * column 0 rebuilds the main index empty.
 */
#include "Tabrix/table/BaseTable.h"

#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/CSVTableLoader.h"
#include "Tabrix/table/IndexDBRecord.h"
#include "Tabrix/table/MemoryTableFieldIndex.h"
#include "Tabrix/table/RecordIndex.h"

namespace {

constexpr const char* kSource = "Tabrix/BaseTable";

// Log source for the keyed BaseTable operations; the base table code logs under kSource.
constexpr const char* kKeyedSource = "Tabrix/IndexBaseTable";

// Answers through the callback, which the operation owns.
void Unsupported(const char* function, const char* message, RecordDataCallback* callback) {
  ErrorLine(kSource, __LINE__, function, "%s", message);
  // A null callback means nobody waits for an answer, so only the error line is written.
  if (callback == nullptr) return;
  (*callback)(Auto<BaseRecord>(), false);
  // The callback is called once, with an empty record and false, and then deleted. The caller must
  // not use it again.
  delete callback;
}

bool SameRecord(const Auto<BaseRecord>& a, const Auto<BaseRecord>& b) {
  // Records are compared by identity, not by value. An empty a is never the same, even when b is
  // empty too.
  return a.valid() && a.getPtr() == b.getPtr();
}

// Re-files a record whose key column changed, but only when the old key still names this very
// record: anything else filed under the old key stays where it is.
template <class Key>
void Refile(RecordIndex& index, const Auto<BaseRecord>& record, Key oldKey) {
  if (!SameRecord(index.GetRecord(oldKey), record)) return;
  // The record is inserted only after its old entry has left, so a failed removal leaves the index
  // untouched. InsertRecord files it under the key it now holds.
  if (index.RemoveRecord(oldKey)) index.InsertRecord(record);
}

}  // namespace

// The TablePtr exists before any schema; BaseTable's constructor then fills mField according to
// the schema kind.
tBaseTable::tBaseTable() : mTablePtr(new TablePtr()) { mTablePtr->mpTable = this; }

tBaseTable::~tBaseTable() {
  // Clearing mpTable first means records that outlive the table see a null table, not a dead one.
  _LetGoOfTablePtr();
  mTablePtr.setNull();
}

// Records still holding the handle keep the schema; a pooled schema forgets this table.
void tBaseTable::_LetGoOfTablePtr() {
  // All records share this TablePtr, so nulling mpTable cuts every record's way back to the table
  // at once.
  mTablePtr->mpTable = nullptr;
  if (mTablePtr->mField.valid()) mTablePtr->mField->_detachTable(this);
}

void tBaseTable::_RenewTablePtr() {
  _LetGoOfTablePtr();
  // The new handle starts without a schema. Both callers set mField right after this.
  mTablePtr = new TablePtr();
  mTablePtr->mpTable = this;
}

Auto<BaseRecord> tBaseTable::GetRecord(const AString& key) { return GetRecord(key.c_str()); }
Auto<BaseRecord> tBaseTable::GetRecord(unsigned long long key) {
  // Above LLONG_MAX the cast wraps to a negative key; for example, 2^63 becomes -2^63.
  return GetRecord(static_cast<long long>(key));
}
Auto<BaseRecord> tBaseTable::GetRecord(int key) { return GetRecord(static_cast<long long>(key)); }

Auto<BaseRecord> tBaseTable::CreateRecord(int key, bool replace) {
  return CreateRecord(static_cast<long long>(key), replace);
}
Auto<BaseRecord> tBaseTable::CreateRecord(const AString& key, bool replace) {
  return CreateRecord(key.c_str(), replace);
}

bool tBaseTable::RemoveRecord(int key) { return RemoveRecord(static_cast<long long>(key)); }

bool tBaseTable::SaveData(TableLoader* loader, DataStream* stream) {
  // A null loader gives false without touching the stream.
  return loader != nullptr && loader->SaveTable(this, stream, nullptr);
}

bool tBaseTable::LoadData(TableLoader* loader, DataStream* stream) {
  return loader != nullptr && loader->LoadTable(this, stream);
}

// The close is part of the save: the last buffered bytes reach the disk only there.
bool tBaseTable::SaveCSV(const char* path, bool txt) {
  FileDataStream file;
  if (!file.open(path, 2)) {
    ErrorLine(kSource, __LINE__, "tBaseTable::SaveCSV", "ERROR: 打开CSV文件失败 [%s]",
              path != nullptr ? path : "");
    return false;
  }
  TxtTableLoader txtLoader;
  CSVTableLoader csvLoader;
  // Both loaders live on the stack for this call only; txt picks the text loader over the CSV one.
  const bool saved = SaveData(txt ? &txtLoader : &csvLoader, &file);
  // close runs even when saving failed, and a failure of either makes the result false.
  return file.close() && saved;
}

bool tBaseTable::LoadCSV(const char* path, bool txt) {
  FileDataStream file;
  if (!file.open(path, 0)) {
    ErrorLine(kSource, __LINE__, "tBaseTable::LoadCSV", "ERROR: 打开CSV文件失败 [%s], 文件不存在",
              path != nullptr ? path : "");
    return false;
  }
  // The path becomes the table's name before loading, and stays even if loading fails. BaseTable
  // only warns about it, while SkipBaseTable keeps it.
  SetTableName(path);
  if (txt) {
    TxtTableLoader loader;
    return LoadData(&loader, &file);
  }
  CSVTableLoader loader;
  return LoadData(&loader, &file);
}

void tBaseTable::SaveRecordData(int key, Auto<BaseRecord> record, bool flag,
                                RecordDataCallback* callback) {
  // 32 bytes easily hold any int in decimal, which is at most 11 characters with the sign.
  char text[32];
  SaveRecordData(IntToString(key, text), record, flag, callback);
}

void tBaseTable::SaveRecordData(const char* key, Auto<BaseRecord> record, bool flag,
                                RecordDataCallback* callback) {
  Unsupported("tBaseTable::SaveRecordData", "未实现[SaveRecordData]", callback);
}

void tBaseTable::LoadRecordData(int key, const char* text, RecordDataCallback* callback) {
  char keyText[32];
  LoadRecordData(IntToString(key, keyText), text, callback);
}

void tBaseTable::LoadRecordData(const char* key, const char* text, RecordDataCallback* callback) {
  Unsupported("tBaseTable::LoadRecordData", "未实现[LoadRecordData]", callback);
}

bool tBaseTable::CheckRecord(const char* key, Auto<BaseRecord>& out) {
  WarnLine(kSource, __LINE__, "tBaseTable::CheckRecord", "一般表格不需要执行CheckRecord");
  // This is only a lookup. out is overwritten and is empty when the key is absent.
  out = GetRecord(key);
  return out.valid();
}

// A table that already had a schema starts a new TablePtr: records made before keep the old
// schema and no longer reach this table. The main index is set again on column 0.
bool tBaseTable::InitField(Auto<FieldIndex> schema) {
  if (!schema.valid()) return false;
  if (mTablePtr->mField.valid()) _RenewTablePtr();
  mTablePtr->mField = schema;
  tFieldInfo* key = schema->getFieldInfoByCol(0);
  // A schema without column 0 is still installed; only the main index stays unset, and the result
  // is false.
  if (key == nullptr) return false;
  return SetMainIndex(key->getName().c_str(), false, false);
}

// Every table has a schema after a reset; an empty one is kept whatever its class.
void tBaseTable::ResetField() {
  ClearAll();
  Auto<FieldIndex>& schema = mTablePtr->mField;
  // Keeping the empty schema also keeps the current TablePtr; only a non-empty schema forces a new
  // one.
  if (schema.valid() && schema->getCount() == 0) return;
  if (schema.valid()) _RenewTablePtr();
  mTablePtr->mField = new BaseFieldIndex();
}

bool tBaseTable::UpdateField() {
  Auto<FieldIndex> schema = GetField();
  return schema.valid() && schema->_updateInfo();
}

tFieldInfo* tBaseTable::AppendField(const char* name, const char* typeName) {
  // Requires a schema, because mField is used directly. The current count puts the field after the
  // last one; for example, a three-field schema gets column 3.
  return SetField(name, typeName, mTablePtr->mField->getCount());
}

tFieldInfo* tBaseTable::AppendField(const char* name, int typeId) {
  return SetField(name, typeId, mTablePtr->mField->getCount());
}

tFieldInfo* tBaseTable::SetField(const char* name, const char* typeName, int col) {
  // The global FieldTypeRegistry turns the type name into a type id, and the id form does the
  // rest.
  return SetField(name, FieldTypeRegistry::Instance().getTypeId(typeName), col);
}

// Setting column 0 gives the table a new main index on that field.
tFieldInfo* tBaseTable::SetField(const char* name, int typeId, int col) {
  // This hook runs even when setFieldByType then fails; the after-hook runs only on success.
  _OnBeforeSetField(name, typeId, col);
  tFieldInfo* info = mTablePtr->mField->setFieldByType(name, typeId, col);
  if (info == nullptr) return nullptr;
  // The result is ignored: the field stays set even when no index kind exists for its type.
  if (col == 0) SetMainIndex(name, false, false);
  _OnAfterSetField();
  return info;
}

int tBaseTable::GetMainIndexCol() {
  Auto<RecordIndex> index = GetMainIndex();
  return index.valid() ? index->GetKeyCol() : -1;
}

Auto<RecordIndex> tBaseTable::GetIndex(const char* name) { return Auto<RecordIndex>(); }

bool tBaseTable::SetUpdateField(const char* fieldName, bool clear) {
  Auto<FieldIndex> schema = GetField();
  if (!schema.valid()) return false;
  const int col = schema->getFieldCol(fieldName);
  // A negative column gives false before the column form is ever called.
  return col >= 0 && SetUpdateField(col, clear);
}

bool tBaseTable::IsEmpty() {
  Auto<RecordIndex> index = GetMainIndex();
  return !index.valid() || index->GetCount() == 0;
}

int tBaseTable::GetRecordCount() {
  Auto<RecordIndex> index = GetMainIndex();
  return index.valid() ? static_cast<int>(index->GetCount()) : 0;
}

Auto<BaseRecord> tBaseTable::GrowthNewRecord(DataStream* stream) { return Auto<BaseRecord>(); }

long long tBaseTable::GetLastGrowthKey() {
  Auto<RecordIndex> index = GetMainIndex();
  // The last key handed out is one below the next growth key; for example, a next key of 8 gives
  // 7. Without an index the result is 0.
  return index.valid() ? index->GetNextGrowthKey() - 1 : 0;
}

BaseTable::BaseTable(int schemaKind) {
  // kNoSchema, or any other value, leaves mField empty until InitField.
  if (schemaKind == kPooledSchema) mTablePtr->mField = new MemoryTableFieldIndex(this);
  else if (schemaKind == kPlainSchema) mTablePtr->mField = new BaseFieldIndex();
}

BaseTable::~BaseTable() {
  // Records are cleared here because virtual calls made from ~tBaseTable would no longer reach
  // this override.
  ClearAll();
  mMainIndex.setNull();
}

void BaseTable::SetTableName(const char* name) {
  WarnLine(kSource, __LINE__, "tBaseTable::SetTableName", "不能保存表格索引名称,可能为了节省空间");
}

bool NormalBaseTable::SetUpdateField(int col, bool clear) {
  Auto<FieldIndex> schema = GetField();
  if (!schema.valid()) return false;
  // Always true once a schema exists; checking the column's range is left to setFieldBit.
  schema->setFieldBit(col, clear);
  return true;
}

Auto<tBaseTable> NewSkipTable(bool pooled) {
  return new SkipBaseTable(pooled ? BaseTable::kPooledSchema : BaseTable::kPlainSchema);
}

Auto<RecordIndex> BaseTable::GetMainIndex() { return mMainIndex; }

Auto<BaseRecord> BaseTable::GetRecord(const char* key) {
  return mMainIndex.valid() ? mMainIndex->GetRecord(key) : Auto<BaseRecord>();
}
Auto<BaseRecord> BaseTable::GetRecord(float key) {
  return mMainIndex.valid() ? mMainIndex->GetRecord(key) : Auto<BaseRecord>();
}
Auto<BaseRecord> BaseTable::GetRecord(long long key) {
  return mMainIndex.valid() ? mMainIndex->GetRecord(key) : Auto<BaseRecord>();
}

bool BaseTable::HasRecord(const char* key) {
  return mMainIndex.valid() && mMainIndex->HasRecord(key);
}
bool BaseTable::HasRecord(float key) { return mMainIndex.valid() && mMainIndex->HasRecord(key); }
bool BaseTable::HasRecord(long long key) {
  return mMainIndex.valid() && mMainIndex->HasRecord(key);
}

// A record kept by the schema for reuse is bound to this table again; anything else makes way
// for a new change-tracked record.
Auto<BaseRecord> BaseTable::NewRecord() {
  Auto<FieldIndex> schema = GetField();
  Auto<BaseRecord> kept = schema.valid() ? schema->_allotRecord() : nullptr;
  // dynamic_cast handles both cases: an empty handle and a record of another class both give null.
  if (auto* record = dynamic_cast<IndexDBRecord*>(kept.getPtr())) {
    // Rebinding gives the reused record this table's current TablePtr, and with it this table and
    // its schema.
    record->SetTablePtr(mTablePtr);
    // A reused record may come without a data block; one that has a block keeps it as it is.
    if (record->getRecordData() == nullptr) record->_alloctData(0);
    return kept;
  }
  // A kept record of another class is dropped here by releasing its handle.
  kept.setNull();
  Auto<BaseRecord> record = _NewRecordObject();
  record->_alloctData(0);
  return record;
}

Auto<BaseRecord> BaseTable::_NewRecordObject() { return new IndexDBRecord(mTablePtr); }

Auto<BaseRecord> BaseTable::CreateRecord(const char* key, bool replace) {
  Auto<BaseRecord> record = NewRecord();
  // Without a main index the key is not written and AppendRecord fails, so the result is empty and
  // the new record goes away with its handle.
  if (mMainIndex.valid()) record->_set(mMainIndex->GetKeyCol(), key);
  if (AppendRecord(record, replace, false)) return record;
  ErrorLine(kKeyedSource, 111, "BaseTable::CreateRecord", "ERROR: %s 加入到主索引失败 >%s",
            GetTableName(), key != nullptr ? key : "");
  return Auto<BaseRecord>();
}

Auto<BaseRecord> BaseTable::CreateRecord(float key, bool replace) {
  Auto<BaseRecord> record = NewRecord();
  if (mMainIndex.valid()) record->_set(mMainIndex->GetKeyCol(), key);
  if (AppendRecord(record, replace, false)) return record;
  ErrorLine(kKeyedSource, 99, "BaseTable::CreateRecord", "ERROR: %s 加入到主索引失败 >%f",
            GetTableName(), static_cast<double>(key));
  return Auto<BaseRecord>();
}

Auto<BaseRecord> BaseTable::CreateRecord(long long key, bool replace) {
  Auto<BaseRecord> record = NewRecord();
  if (mMainIndex.valid()) record->_set(mMainIndex->GetKeyCol(), key);
  if (AppendRecord(record, replace, false)) return record;
  ErrorLine(kKeyedSource, 122, "BaseTable::CreateRecord", "ERROR: %s 加入到主索引失败 >%llu",
            GetTableName(), static_cast<unsigned long long>(key));
  return Auto<BaseRecord>();
}

// With replace the later record wins whole: the earlier one leaves the index before the new
// one goes in, so a unique index never holds two records of one key through here.
bool BaseTable::AppendRecord(Auto<BaseRecord> record, bool replace, bool restore) {
  if (!record.valid() || !mMainIndex.valid()) return false;
  Data key = record->getKeyData();
  // An empty key is refused, so a record whose key was never set never enters the index.
  if (key.empty()) return false;
  if (replace) {
    Auto<BaseRecord> found = mMainIndex->GetRecord(key);
    if (found.valid()) {
      OnReplaceRecord(found, record);
      // Removal goes through the virtual RemoveRecord(record), so an override also sees the
      // replaced record leave.
      RemoveRecord(found);
    }
  } else if (!mMainIndex->IsMultiple() && mMainIndex->GetRecord(key).valid()) {
    return false;
  }
  record->SetInTable(1);
  return mMainIndex->InsertRecord(record);
}

bool BaseTable::RemoveRecord(Auto<BaseRecord> record) {
  return record.valid() && mMainIndex.valid() && mMainIndex->RemoveRecord(record);
}
bool BaseTable::RemoveRecord(const char* key) {
  return mMainIndex.valid() && mMainIndex->RemoveRecord(key);
}
bool BaseTable::RemoveRecord(float key) {
  return mMainIndex.valid() && mMainIndex->RemoveRecord(key);
}
bool BaseTable::RemoveRecord(long long key) {
  return mMainIndex.valid() && mMainIndex->RemoveRecord(key);
}

// Here deleting is the same as removing from the index; the record itself lives on while handles
// to it remain.
bool BaseTable::DeleteRecord(Auto<BaseRecord> record) { return RemoveRecord(record); }

Auto<RecordIt> BaseTable::GetRecordIt(Auto<BaseRecord> record) {
  if (!record.valid() || !mMainIndex.valid()) return Auto<RecordIt>();
  return mMainIndex->GetRecordIt(record);
}

Auto<RecordIt> BaseTable::GetRecordIt() {
  return mMainIndex.valid() ? mMainIndex->GetRecordIt() : Auto<RecordIt>();
}

void BaseTable::OnRecordKeyChanged(Auto<BaseRecord> record, int col, const char* oldKey) {
  // A change to any other column is ignored, because the index holds records only by its key
  // column.
  if (mMainIndex.valid() && col == mMainIndex->GetKeyCol())
    Refile(*mMainIndex.getPtr(), record, oldKey);
}

void BaseTable::OnRecordKeyChanged(Auto<BaseRecord> record, int col, long long oldKey) {
  if (mMainIndex.valid() && col == mMainIndex->GetKeyCol())
    Refile(*mMainIndex.getPtr(), record, oldKey);
}

// Integer kinds write the next growth key into the key column, over any key the stream held.
Auto<BaseRecord> BaseTable::GrowthNewRecord(DataStream* stream) {
  if (!mMainIndex.valid()) return Auto<BaseRecord>();
  Auto<BaseRecord> record = NewRecord();
  if (stream != nullptr) {
    // The stream is rewound so the record reads it from the start, whatever was read from it
    // before.
    stream->seek(0);
    // A failed restore is only logged; the record still goes in with whatever values it has.
    if (!record->restoreData(stream))
      ErrorLine(kKeyedSource, 241, "BaseTable::GrowthNewRecord", "恢复记录数据失败");
  }
  if (!mMainIndex->InsertLast(record)) return Auto<BaseRecord>();
  record->SetAllChanged(true);
  return record;
}

bool BaseTable::SetMainIndex(const char* fieldName, bool stl, bool multiple) {
  Auto<FieldIndex> schema = GetField();
  // Without a schema the column form gets -1.
  return SetMainIndex(schema.valid() ? schema->getFieldCol(fieldName) : -1, stl, multiple);
}

// The new index starts empty: records already in the table are not carried over.
bool BaseTable::SetMainIndex(int col, bool stl, bool multiple) {
  Auto<FieldIndex> schema = GetField();
  tFieldInfo* info = schema.valid() ? schema->getFieldInfoByCol(col) : nullptr;
  if (info == nullptr) return false;
  // The key field's type picks the index kind; stl and multiple are passed on unchanged.
  Auto<RecordIndex> index = NewRecordIndex(info->getType(), stl, multiple);
  if (!index.valid()) return false;
  index->InitIndex(info->getName().c_str(), col);
  // The old index is replaced only after the new one is ready, so any earlier failure leaves the
  // table as it was.
  mMainIndex = index;
  return true;
}

void BaseTable::ResetField() {
  tBaseTable::ResetField();
  // The index is dropped after the base reset, because that reset's ClearAll still needs it to
  // remove the records.
  mMainIndex.setNull();
}

void BaseTable::ClearAll() {
  if (mMainIndex.valid() && mMainIndex->GetCount() > 0) mMainIndex->ClearAll(this);
}

Auto<RecordIndex> BaseTable::NewRecordIndex(int fieldType, bool stl, bool multiple) {
  // The global function is named with :: because otherwise this member of the same name would be
  // found first and would call itself.
  return ::NewRecordIndex(fieldType, stl, multiple);
}
