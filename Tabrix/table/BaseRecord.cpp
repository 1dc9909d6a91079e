/*
 * Reads and writes a record's values in its pooled data block through the schema's field infos,
 * and serialises them in several forms. Every typed or text set goes through _writableField to the
 * column's field info, which writes into mpRecordData; a record with no block or no field info
 * refuses the set. Blocks come from PoolAllocator, and InitData must run before _freeData so that
 * field-held objects are released while the block still exists. Serialisation covers a full save
 * and restore, column subsets chosen by bits or by name lists, key-plus-field lists, a bracketed
 * text form, per-column database buffers and NiceData copies. Restores of number and string
 * columns tell the owning table when a value changed, passing the old value.
 */
#include "Tabrix/table/BaseRecord.h"

#include <cstring>
#include <string>
#include <utility>

#include "Tabrix/core/ByteBuffer.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/PoolAllocator.h"
#include "Tabrix/model/FieldIndex.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/nicedata/NiceData.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/DBTableFieldInfo.h"

namespace {

constexpr const char* kSource = "Tabrix/BaseRecord";
constexpr const char* kNoFieldInfo = "字段信息不存在 [%d]";
constexpr const char* kNullField = "Field col [%d] is NULL";
// Shared function name for the error lines of every restore path.
constexpr const char* kRestoreData = "BaseRecord::restoreData";

// The table field of a column past the key; null for any other column.
DBTableFieldInfo* TableFieldOf(const BaseRecord& record, int col) {
  // Column 0 and any column whose field is not a DBTableFieldInfo give null, so CreateSubTable and
  // GetSubTable return null for them.
  return col >= 1 ? dynamic_cast<DBTableFieldInfo*>(record.getFieldInfo(col)) : nullptr;
}

// Numbers whose change a table hears of as a 64-bit key.
bool IsIntegerKeyType(int type) {
  // Used by _restoreColumn to compare a column's value before and after a restore as an unsigned
  // 64-bit number.
  return type == FIELD_INT || type == FIELD_UINT64 || type == FIELD_SHORT || type == FIELD_BYTE;
}

// Membership by bisection on byte order.
bool Contains(const FieldNameSet& names, const char* name) {
  // The names must be sorted by strcmp. Looking up "d" in ["a","c","e"]: mid 1 gives "c" < "d", so
  // low becomes 2; mid 2 gives "e" > "d", so high becomes 2; the loop ends and returns false. An
  // empty set returns false at once.
  unsigned int low = 0;
  unsigned int high = names.size();
  while (low < high) {
    const unsigned int mid = low + (high - low) / 2;
    const int order = std::strcmp(names[mid].c_str(), name);
    if (order == 0) return true;
    if (order < 0) low = mid + 1;
    else high = mid;
  }
  return false;
}

// A column with no field info is always left out. A name missing from include is left out, and
// exclude wins when both lists name it. With both lists null, every column is kept.
bool LeftOut(const tFieldInfo* info, const FieldNameSet* include, const FieldNameSet* exclude) {
  if (info == nullptr) return true;
  const char* name = info->getName().c_str();
  return (include != nullptr && !Contains(*include, name)) ||
         (exclude != nullptr && Contains(*exclude, name));
}

}  // namespace

// Only returns the block to the pool, through this class's own _freeData.
BaseRecord::~BaseRecord() { BaseRecord::_freeData(); }

Data BaseRecord::_getData(int col) { return getData(this, col); }

Data BaseRecord::_getData(const char* fieldName) { return getData(this, getFieldCol(fieldName)); }

// On the delete branch the record is gone after the call, so the caller must not touch it again.
void BaseRecord::Release() {
  const Auto<FieldIndex> schema = GetField();
  if (schema.valid()) schema->_releaseRecord(this);
  else delete this;
}

bool BaseRecord::set(int col, const void* value, const std::type_info& type) {
  return _set(col, value, type);
}
bool BaseRecord::set(int col, const AString& value) { return _set(col, value); }
bool BaseRecord::set(int col, const char* value) { return _set(col, value); }
bool BaseRecord::set(int col, float value) { return _set(col, value); }
bool BaseRecord::set(int col, long long value) { return _set(col, value); }
// The int is widened and then reaches the field as an unsigned 64-bit value, so -1 arrives as
// 2^64-1.
bool BaseRecord::set(int col, int value) { return set(col, static_cast<long long>(value)); }

// A missing field info is logged. A record with no data block gives null without a log, so every
// set on it fails quietly.
tFieldInfo* BaseRecord::_writableField(int col, int line) const {
  tFieldInfo* info = getFieldInfo(col);
  if (info == nullptr) {
    ErrorLine(kSource, line, "BaseRecord::_set", kNoFieldInfo, col);
    return nullptr;
  }
  return mpRecordData != nullptr ? info : nullptr;
}

bool BaseRecord::_set(int col, const void* value, const std::type_info& type) {
  tFieldInfo* info = _writableField(col, 176);
  if (info == nullptr) return false;
  if (info->set(mpRecordData, value, type)) return true;
  // A field that refuses an EnumValue gets its first int-sized bytes as a plain int. memcpy reads
  // them without relying on alignment.
  if (type != typeid(EnumValue)) return false;
  int number;
  std::memcpy(&number, value, sizeof(number));
  return info->set(mpRecordData, number);
}

bool BaseRecord::_set(int col, const AString& value) {
  tFieldInfo* info = _writableField(col, 156);
  return info != nullptr && info->set(mpRecordData, value);
}

bool BaseRecord::_set(int col, const char* value) {
  tFieldInfo* info = _writableField(col, 144);
  return info != nullptr && info->set(mpRecordData, value);
}

bool BaseRecord::_set(int col, float value) {
  tFieldInfo* info = _writableField(col, 132);
  return info != nullptr && info->set(mpRecordData, value);
}

bool BaseRecord::_set(int col, long long value) {
  tFieldInfo* info = _writableField(col, 120);
  // Negative values arrive as large unsigned values: -2 becomes 2^64-2.
  return info != nullptr && info->set(mpRecordData, static_cast<unsigned long long>(value));
}

// Releases what each field holds in the block through freeData; the block itself stays allocated.
void BaseRecord::InitData() {
  const Auto<FieldIndex> schema = GetField();
  if (!schema.valid() || mpRecordData == nullptr) return;
  for (int col = 0; col < schema->getCount(); ++col) {
    if (tFieldInfo* info = schema->getFieldInfoByCol(col)) info->freeData(mpRecordData);
    else
      ErrorLine(kSource, 51, "BaseRecord::InitData",
                "严重警告: 在记录释放时,没有找到对应的字段信息, 有可能会造成内存泄漏!");
  }
}

void BaseRecord::InitNewData() {
  const Auto<FieldIndex> schema = GetField();
  if (!schema.valid() || mpRecordData == nullptr) return;
  // Only the schema's data size is zeroed, and nothing held is released first, so objects held by
  // fields must already have been freed through InitData.
  std::memset(mpRecordData, 0, schema->getDataSize());
  for (int col = 0; col < schema->getCount(); ++col) {
    if (tFieldInfo* info = schema->getFieldInfoByCol(col)) info->initData(mpRecordData);
    else ErrorLine(kSource, 86, "BaseRecord::InitNewData", kNullField, col);
  }
}

// Order matters: InitData releases held objects while the old block still exists, then the block
// is returned. Schema size 40 with extra 8 gives a zeroed 48-byte block, and only the first 40
// bytes are initialised by fields. If allocation fails the record is left with no block.
void BaseRecord::_alloctData(int extra) {
  const Auto<FieldIndex> schema = GetField();
  if (!schema.valid()) return;
  InitData();
  _freeData();
  const auto size = static_cast<unsigned int>(schema->getDataSize() + extra);
  mpRecordData = static_cast<unsigned char*>(_allotData(size));
  if (mpRecordData == nullptr) return;
  std::memset(mpRecordData, 0, size);
  for (int col = 0; col < schema->getCount(); ++col) {
    if (tFieldInfo* info = schema->getFieldInfoByCol(col)) info->initData(mpRecordData);
    else ErrorLine(kSource, 107, "BaseRecord::_alloctData", kNullField, col);
  }
}

void BaseRecord::_freeData() {
  PoolAllocator::Free(mpRecordData);
  // Reset so later calls see that there is no block, not a freed pointer.
  mpRecordData = nullptr;
}

void* BaseRecord::_allotData(unsigned int size) { return PoolAllocator::Alloc(size); }

// Both methods dereference GetField() unchecked, so the record must have a schema.
tFieldInfo* BaseRecord::getFieldInfo(int col) const { return GetField()->getFieldInfoByCol(col); }

int BaseRecord::getFieldCount() const { return GetField()->getCount(); }

bool BaseRecord::get(int col, void* out, const std::type_info& type) const {
  const tFieldInfo* info = getFieldInfo(col);
  if (info == nullptr) {
    ErrorLine(kSource, 232, "BaseRecord::get", kNoFieldInfo, col);
    return false;
  }
  // A record without a block returns false without a log.
  return mpRecordData != nullptr && info->get(mpRecordData, out, type);
}

int BaseRecord::getFieldCol(const char* fieldName) const {
  const int col = GetField()->getFieldCol(fieldName);
  // The negative column is still returned, and _getData(name) and NotifyChanged(name) pass it on
  // unchanged.
  if (col < 0)
    ErrorLine(kSource, 642, "BaseRecord::getFieldCol", "No exist field [%s], at table>[%s]",
              fieldName != nullptr ? fieldName : "", _tableName());
  return col;
}

const char* BaseRecord::_tableName() const {
  tBaseTable* table = GetTable();
  return table != nullptr ? table->GetTableName() : "Unknow";
}

Data BaseRecord::getData(const BaseRecord* record, int col) { return Data(record, col); }

Data BaseRecord::getKeyData() const {
  tBaseTable* table = GetTable();
  // The key is the column of the table's main index; a record with no table gets an empty Data.
  return table != nullptr ? getData(this, table->GetMainIndexCol()) : Data();
}

tBaseTable* BaseRecord::getFieldTable(int col) const {
  Auto<tBaseTable> table;
  get(col, table);
  // The raw pointer stays valid only while the field's own counted handle keeps the table.
  return table.getPtr();
}

bool BaseRecord::NotifyChanged(const char* fieldName) {
  return NotifyChanged(getFieldCol(fieldName));
}

// Appends, never replaces. With check code 7, withKey false and values a and b, it appends
// "7:[a][b]".
bool BaseRecord::ToString(AString& out, bool withKey, bool withCode) {
  const Auto<FieldIndex> schema = GetField();
  std::string text;
  if (withCode) text = std::to_string(schema->getCheckCode()) + ":";
  for (int col = withKey ? 0 : 1; col < schema->getCount(); ++col) {
    const Data value = getData(this, col);
    text += '[';
    text += value.string().c_str();
    text += ']';
  }
  out += text.c_str();
  return true;
}

// Never writes column 0, and writes without flagging changes.
bool BaseRecord::FullFromString(const char* text, bool skipKeyBlock, bool checkCode) {
  const Auto<FieldIndex> schema = GetField();
  AString rest(text);
  if (checkCode) {
    // The leading code is split off at ':' and must pass the schema's check before any column is
    // written.
    const AString code = rest.SplitLeft(":");
    if (!schema->checkCode(TextToInt(code.c_str()))) {
      ErrorLine(kSource, 459, "BaseRecord::FullFromString", "字段校验失败> data [%s] != now [%d]",
                code.c_str(), schema->getCheckCode());
      return false;
    }
  }
  const char* cursor = rest.c_str();
  AString block;
  // Drops the key block, so text written by ToString with withKey true can be read back.
  if (skipKeyBlock) AString::NextBlock(cursor, '[', ']', block);
  for (int col = 1; col < schema->getCount(); ++col) {
    // Fewer blocks than columns, or an empty block such as "[]", stops with false and leaves the
    // columns already set changed.
    if (!AString::NextBlock(cursor, '[', ']', block) || block.empty()) return false;
    // The result is ignored, so a value a field refuses leaves that column unchanged and parsing
    // goes on. The qualified call avoids any override.
    BaseRecord::_set(col, block.c_str());
  }
  return true;
}

// Layout: a u16 column count, then for each column a type byte, 0 when the column is left out,
// followed by the field's data only when it is kept. With 3 columns and column 1 excluded, the
// stream holds 3, t0, d0, 0, t2, d2. The type is cut to one byte.
bool BaseRecord::SaveToArrayData(DataStream* stream, const FieldNameSet* include,
                                 const FieldNameSet* exclude) {
  const Auto<FieldIndex> schema = GetField();
  const int count = schema->getCount();
  if (!stream->write(static_cast<unsigned short>(count))) return false;
  for (int col = 0; col < count; ++col) {
    const tFieldInfo* info = schema->getFieldInfoByCol(col);
    const bool leftOut = LeftOut(info, include, exclude);
    if (!stream->write(static_cast<unsigned char>(leftOut ? 0 : info->getType()))) return false;
    if (leftOut || info->saveData(mpRecordData, *stream)) continue;
    ErrorLine(kSource, 577, "BaseRecord::SaveToArrayData", "序列保存数据失败 [%s]",
              info->getTypeString());
    return false;
  }
  return true;
}

// A set bit skips its column, and nothing marks the gap, so the reader must use the same bits and
// schema.
bool BaseRecord::SaveSelectData(DataStream* stream, const ByteBuffer& skipBits) {
  const Auto<FieldIndex> schema = GetField();
  if (!schema.valid()) return false;
  for (int col = 0; col < schema->getCount(); ++col) {
    const tFieldInfo* info = schema->getFieldInfoByCol(col);
    if (info == nullptr || skipBits.testBit(col)) continue;
    if (!info->saveData(mpRecordData, *stream)) {
      ErrorLine(kSource, 613, "BaseRecord::SaveSelectData", "Field %s save fail",
                info->getName().c_str());
      return false;
    }
  }
  return true;
}

// Writes the key column, then each listed field in list order; restoreFieldData must get the same
// list in the same order. On a failure the stream is left partly written.
bool BaseRecord::saveFieldData(DataStream* stream, FieldInfoList& fields) {
  const tFieldInfo* key = getFieldInfo(0);
  if (key == nullptr || !key->saveData(mpRecordData, *stream)) return false;
  for (int pos = 0; pos < static_cast<int>(fields.size()); ++pos)
    if (!fields.at(pos)->mVal->saveData(mpRecordData, *stream)) return false;
  return true;
}

bool BaseRecord::restoreFieldData(DataStream* stream, FieldInfoList& fields) {
  tFieldInfo* key = getFieldInfo(0);
  if (key == nullptr || !key->restoreData(mpRecordData, *stream)) return false;
  for (int pos = 0; pos < static_cast<int>(fields.size()); ++pos)
    if (!fields.at(pos)->mVal->restoreData(mpRecordData, *stream)) return false;
  return true;
}

bool BaseRecord::saveData(DataStream* stream) {
  const Auto<FieldIndex> schema = GetField();
  // Columns with no field info write nothing; restoreData reads in the same column order and skips
  // the same columns.
  for (int col = 0; col < schema->getCount(); ++col) {
    const tFieldInfo* info = schema->getFieldInfoByCol(col);
    if (info != nullptr && !info->saveData(mpRecordData, *stream)) {
      ErrorLine(kSource, 253, "BaseRecord::saveData", "记录数据序列化失败");
      return false;
    }
  }
  return true;
}

bool BaseRecord::restoreData(DataStream* stream) {
  const Auto<FieldIndex> schema = GetField();
  // The table is fetched once so that every column's key-change notice reaches the same table.
  tBaseTable* table = GetTable();
  for (int col = 0; col < schema->getCount(); ++col) {
    tFieldInfo* info = schema->getFieldInfoByCol(col);
    if (info != nullptr && !_restoreColumn(*stream, col, info, table)) {
      ErrorLine(kSource, 305, kRestoreData, "记录数据恢复失败");
      return false;
    }
  }
  return true;
}

// The old value is read before the restore and compared after it. An int column holding 5 restored
// to 9 calls OnRecordKeyChanged(record, col, 5); an unchanged value, a failed restore or a missing
// table sends nothing.
bool BaseRecord::_restoreColumn(DataStream& stream, int col, tFieldInfo* info, tBaseTable* table) {
  const int type = info->getType();
  if (IsIntegerKeyType(type)) {
    const unsigned long long old = getData(this, col);
    if (!info->restoreData(mpRecordData, stream)) return false;
    const unsigned long long now = getData(this, col);
    if (now != old && table != nullptr)
      table->OnRecordKeyChanged(Auto<BaseRecord>(this), col, static_cast<long long>(old));
    return true;
  }
  if (type == FIELD_STRING) {
    const AString old = getData(this, col).string();
    if (!info->restoreData(mpRecordData, stream)) return false;
    if (getData(this, col).string() != old && table != nullptr)
      table->OnRecordKeyChanged(Auto<BaseRecord>(this), col, old.c_str());
    return true;
  }
  return info->restoreData(mpRecordData, stream);
}

bool BaseRecord::restoreData(Array<Auto<DataBuffer>>& columns) {
  const Auto<FieldIndex> schema = GetField();
  const int count = schema->getCount();
  // Every buffer is checked before anything is written: too few buffers or any empty handle
  // returns false with the record untouched.
  if (static_cast<int>(columns.size()) < count) return false;
  for (int col = 0; col < count; ++col)
    if (!std::as_const(columns)[static_cast<unsigned int>(col)].valid()) return false;
  if (mpRecordData == nullptr) _alloctData(0);
  for (int col = 0; col < count; ++col) {
    tFieldInfo* info = schema->getFieldInfoByCol(col);
    DataBuffer& buffer = *std::as_const(columns)[static_cast<unsigned int>(col)].getPtr();
    // Each buffer is rewound before its field reads it, so one already read can be passed again.
    buffer.seek(0);
    // A failing column returns false with the earlier columns already written.
    if (info != nullptr && !_restoreFromBuffer(col, *info, buffer)) return false;
  }
  return true;
}

// A buffer is taken for its bytes only: a text is built from exactly its data size, so a
// buffer without a terminator is never read past its end.
bool BaseRecord::_restoreFromBuffer(int col, tFieldInfo& info, DataBuffer& buffer) {
  const char* name = info.getName().c_str();
  switch (info.getType()) {
    // SQLDATA columns are skipped and keep their value.
    case FIELD_SQLDATA:
      return true;
    case FIELD_DATA: {
      // The bytes are copied into a new buffer, so the field never shares the row's buffer; the
      // typed set takes a count of the copy.
      auto* copy = new DataBuffer();
      Auto<DataStream> bytes = copy;
      copy->set(buffer.data(), buffer.dataSize());
      if (_set(col, &bytes, typeid(Auto<DataStream>))) return true;
      ErrorLine(kSource, 367, kRestoreData, "结果记录设置 二进制数据 AutoData 失败, 字段[%s]",
                name);
      return false;
    }
    case FIELD_NICEDATA:
      return _restoreNice(col, buffer);
    case FIELD_TABLE:
    case FIELD_DB_TABLE:
      // Table columns restore into the column's sub-table, which GetSubTable makes when the field
      // holds none.
      if (info.RestoreFromDB(buffer, GetSubTable(col))) return true;
      ErrorLine(kSource, 337, kRestoreData, "Sub table %s restore DB fail, table %s", name,
                _tableName());
      return false;
    default: {
      AString text;
      // An empty buffer gives an empty text, and that is still set.
      if (buffer.dataSize() > 0) text.assign(buffer.data(), buffer.dataSize());
      if (_set(col, text.c_str())) return true;
      ErrorLine(kSource, 375, kRestoreData, "设置字符串失败 %s", name);
      return false;
    }
  }
}

tBaseTable* BaseRecord::CreateSubTable(int col) {
  DBTableFieldInfo* info = TableFieldOf(*this, col);
  if (info == nullptr) return nullptr;
  const Auto<tBaseTable> table = info->NewSubTable();
  // Any table the field held is replaced. The returned pointer stays alive through the field's
  // handle after the local one goes.
  if (!table.valid() || !_set(col, &table, typeid(Auto<tBaseTable>))) return nullptr;
  return table.getPtr();
}

tBaseTable* BaseRecord::GetSubTable(int col) {
  // Returns the held sub-table, or makes one when the field holds none.
  if (TableFieldOf(*this, col) == nullptr) return nullptr;
  if (tBaseTable* table = getFieldTable(col)) return table;
  return CreateSubTable(col);
}

bool BaseRecord::RemoveFromTable() {
  tBaseTable* table = GetTable();
  // A record with no table returns false.
  return table != nullptr && table->RemoveRecord(Auto<BaseRecord>(this));
}

// Empty when the column holds no container or the read is refused.
Auto<tNiceData> BaseRecord::getNice(int col) const {
  Auto<tNiceData> nice;
  get(col, nice);
  return nice;
}

bool BaseRecord::ToNiceData(Auto<tNiceData>& target) {
  // Fills the given container in place; keys not named by a column stay as they were. An empty
  // target returns false.
  return target.valid() && _copyToNice(*target.getPtr(), 547);
}

Auto<tNiceData> BaseRecord::ToNiceData() {
  Auto<tNiceData> nice = new NiceData();
  // On a failure the partly filled container is dropped and an empty handle comes back.
  return _copyToNice(*nice.getPtr(), 529) ? nice : Auto<tNiceData>();
}

bool BaseRecord::_copyToNice(tNiceData& target, int line) {
  const Auto<FieldIndex> schema = GetField();
  for (int col = 0; col < schema->getCount(); ++col) {
    const tFieldInfo* info = schema->getFieldInfoByCol(col);
    // Columns are keyed by field name; SQLDATA columns are left out.
    if (info == nullptr || info->getType() == FIELD_SQLDATA) continue;
    AData& cell = target.getOrCreateAData(info->getName().c_str());
    // The first failure stops the copy, leaving the cells already written in the target.
    if (!cell.setData(getData(this, col))) {
      ErrorLine(kSource, line, "BaseRecord::ToNiceData",
                "未能将字段数据保存到目标 NiceData中>[%s], type [%s]", info->getName().c_str(),
                info->getTypeString());
      return false;
    }
  }
  return true;
}

bool BaseRecord::_restoreNice(int col, DataBuffer& buffer) {
  Auto<tNiceData> nice = getNice(col);
  // A missing container is created and stored in the field before the restore, so the restore
  // fills the field's own container.
  if (!nice.valid()) {
    nice = new NiceData();
    _set(col, &nice, typeid(Auto<tNiceData>));
  }
  // An empty buffer leaves the container as it is. A failed restore clears it and returns false.
  if (buffer.dataSize() == 0 || nice->restore(buffer)) return true;
  ErrorLine(kSource, 353, kRestoreData, "记录子表恢复还原> 字段[%s] table [%s]",
            getFieldInfo(col)->getName().c_str(), _tableName());
  nice->clear(true);
  return false;
}
