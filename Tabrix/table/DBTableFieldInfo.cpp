/*
 * Stores a record field whose value is a nested table. DBTableFieldInfo keeps the sub-table's
 * schema (mSubField) and a count (mMaxCount). saveData and restoreData carry one record's table as
 * a presence byte, the schema check code and the table image. saveToData, restoreFromData,
 * getTypeParam and setTypeParam carry the field description itself. ExDBTableFieldInfo points at a
 * backing table instead: its database form is a count followed by keys, and each key found in the
 * backing table is listed in the sub-table's main index.
 */
#include "Tabrix/table/DBTableFieldInfo.h"

#include <cstring>
#include <new>
#include <string>

#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/model/RestoreDepth.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/FieldSubTable.h"
#include "Tabrix/table/Int64MapIndex.h"
#include "Tabrix/table/IntEasyMapIndex.h"
#include "Tabrix/table/MemoryTableFieldIndex.h"
#include "Tabrix/table/RecordIndex.h"
#include "Tabrix/table/TableDataLoader.h"

namespace {

constexpr const char* kSource = "Tabrix/DBTableFieldInfo";
// The presence byte in front of each stored sub-table and sub-schema: 0 when nothing follows, 1
// when one does. restoreData fails on any other byte.
constexpr unsigned char kEmptyValue = 0;
constexpr unsigned char kTableValue = 1;

}  // namespace

Auto<tBaseTable> DBTableFieldInfo::NewSubTable() {
  Auto<tBaseTable> table = NewFieldSubTable(false);
  if (mSubField.valid()) table->InitField(mSubField);
  return table;
}

bool DBTableFieldInfo::CheckField() {
  constexpr const char* kFunction = "DBTableFieldInfo::CheckField";
  if (!mSubField.valid()) {
    ErrorLine(kSource, __LINE__, kFunction, "子表格字段%s为空", mName.c_str());
    return false;
  }
  if (mSubField->check()) return true;
  ErrorLine(kSource, __LINE__, kFunction, "子表格字段检查失败 [%s]", mName.c_str());
  return false;
}

// A table without schema cannot be written: false after the presence byte.
bool DBTableFieldInfo::saveData(const void* data, DataStream& stream) const {
  tBaseTable* table = _table(data);
  // A record without a table writes only the 0 byte, and the call succeeds.
  if (table == nullptr) return stream.write(kEmptyValue);
  if (!stream.write(kTableValue)) return false;
  const Auto<FieldIndex> schema = table->GetField();
  // After the 1 byte comes the schema check code, then the image that TableDataLoader writes.
  if (!schema.valid() || !stream.write(schema->getCheckCode())) return false;
  TableDataLoader loader;
  return table->SaveData(&loader, &stream);
}

// The stored code decides nothing: the image carries its own schema, which the loader installs
// when it differs from the table's.
bool DBTableFieldInfo::restoreData(void* data, DataStream& stream) {
  constexpr const char* kFunction = "DBTableFieldInfo::restoreData";
  unsigned char kind = 0;
  if (!stream.read(kind)) return false;
  // An empty value leaves any table already held in data untouched; nothing is cleared.
  if (kind == kEmptyValue) return true;
  if (kind != kTableValue) {
    ErrorLine(kSource, __LINE__, kFunction, "Restore type error >%d", kind);
    return false;
  }
  int code = 0;
  if (!stream.read(code)) {
    ErrorLine(kSource, __LINE__, kFunction, "读取字段验证失败");
    return false;
  }
  // The depth guard runs before a sub-table is created, so a refused nesting level allocates
  // nothing.
  const RestoreDepth depth(kSource, __LINE__, kFunction);
  if (depth.refused()) return false;
  // An existing table is reused and loaded into. A new one is attached with _hold before loading,
  // so it stays attached even when the load fails.
  Auto<tBaseTable> table = _table(data);
  if (!table.valid()) {
    table = NewSubTable();
    if (!table.valid()) return false;
    _hold(data, table);
  }
  TableDataLoader loader;
  return table->LoadData(&loader, &stream);
}

bool DBTableFieldInfo::saveToData(DataStream& stream) const {
  // The layout is the base info, then mMaxCount as an int, then the presence byte and, for 1, the
  // sub-schema.
  if (!BaseFieldInfo::saveToData(stream) || !stream.write(static_cast<int>(mMaxCount)))
    return false;
  if (!mSubField.valid()) return stream.write(kEmptyValue);
  return stream.write(kTableValue) && mSubField->saveToData(stream);
}

bool DBTableFieldInfo::restoreFromData(DataStream& stream) {
  if (!BaseFieldInfo::restoreFromData(stream)) return false;
  int count = 0;
  if (!stream.read(count)) {
    // A missing count resets mMaxCount to kDefaultMaxCount. Any later failure keeps the count just
    // read.
    mMaxCount = kDefaultMaxCount;
    return false;
  }
  mMaxCount = static_cast<unsigned int>(count);
  unsigned char present = 0;
  if (!stream.read(present)) return false;
  if (present == kEmptyValue) return true;
  const RestoreDepth depth(kSource, __LINE__, "DBTableFieldInfo::restoreFromData");
  if (depth.refused()) return false;
  // The schema is read into a fresh index and installed only on success, so a failed read keeps
  // the previous mSubField.
  Auto<FieldIndex> schema = new BaseFieldIndex();
  if (!schema->restoreFromData(stream)) {
    ErrorLine(kSource, __LINE__, "DBTableFieldInfo::restoreFromData",
              "ERROR: restore sub field fail");
    return false;
  }
  mSubField = schema;
  mSubField->_updateInfo();
  return true;
}

void DBTableFieldInfo::copyFrom(const tFieldInfo& other) {
  // Only the sub-schema is taken, and only from another DBTableFieldInfo. mMaxCount stays as it
  // is.
  if (const auto* table = dynamic_cast<const DBTableFieldInfo*>(&other))
    mSubField = table->mSubField;
}

// "{[key][value]...}" for each record, in main-index order.
bool DBTableFieldInfo::get(const void* data, AString& out) const {
  tBaseTable* table = _table(data);
  if (table == nullptr) return true;
  // The text is appended to out, which is never cleared. A record whose ToString fails is skipped.
  std::string text;
  AString recordText;
  for (Auto<RecordIt> it = table->GetRecordIt(); it.valid() && it->Have(); it->Next()) {
    const Auto<BaseRecord> record = it->Record();
    recordText = "";
    if (!record.valid() || !record->ToString(recordText, true, false)) continue;
    text += '{';
    text += recordText.c_str();
    text += '}';
  }
  out += text.c_str();
  return true;
}

// Records named in the text are created or replaced; the others stay.
bool DBTableFieldInfo::set(void* data, const char* value) {
  Auto<tBaseTable> table = _table(data);
  if (!table.valid()) {
    // With no table and no sub-schema there is nothing to build, so the call gives false. The
    // table built here is a skip table, not NewSubTable's kind.
    if (!mSubField.valid()) return false;
    table = NewSkipTable(false);
    table->InitField(mSubField);
    _hold(data, table);
  }
  const char* cursor = value != nullptr ? value : "";
  AString block;
  AString key;
  while (AString::NextBlock(cursor, '{', '}', block) && !block.empty()) {
    const char* rest = block.c_str();
    // Each {block} must start with a [key], and the rest of the block fills that record. For
    // example, "{[7][5]}{[][6]}" sets record 7, then stops at the empty key.
    if (!AString::NextBlock(rest, '[', ']', key) || key.empty()) break;
    const Auto<BaseRecord> record = table->CreateRecord(key.c_str(), true);
    if (record.valid()) record->FullFromString(rest, false, false);
  }
  return true;
}

bool DBTableFieldInfo::SaveDataToDB(tBaseTable* table, DataStream& stream) {
  const Auto<FieldIndex> schema = table != nullptr ? table->GetField() : Auto<FieldIndex>();
  // A null table, a missing schema or a failed write all give false with an error line.
  if (schema.valid() && stream.write(schema->getCheckCode()) && table->SaveData(&stream))
    return true;
  ErrorLine(kSource, __LINE__, "DBTableFieldInfo::SaveDataToDB", "记录中的表格保存到数据失败");
  return false;
}

// A stored code that differs loads nothing; a failed load leaves the table empty.
bool DBTableFieldInfo::RestoreFromDB(DataStream& stream, tBaseTable* table) {
  constexpr const char* kFunction = "DBTableFieldInfo::RestoreFromDB";
  const Auto<FieldIndex> schema = table != nullptr ? table->GetField() : Auto<FieldIndex>();
  if (!schema.valid()) return false;
  // Reading starts at the beginning of the stream whatever its position. The stored code must
  // equal the current schema's check code.
  stream.seek(0);
  int code = 0;
  if (!stream.read(code)) {
    WarnLine(kSource, __LINE__, kFunction, "Read data fail");
    return false;
  }
  if (code != schema->getCheckCode()) {
    ErrorLine(kSource, __LINE__, kFunction, "记录子表的字段检验失败> 字段[%s] record code %d != %d",
              mName.c_str(), code, schema->getCheckCode());
    return false;
  }
  if (table->LoadData(&stream)) return true;
  ErrorLine(kSource, __LINE__, kFunction, "记录子表恢复还原> 字段[%s] table [UNKNOW]",
            mName.c_str());
  // Records loaded before the failure are dropped as well.
  table->ClearAll();
  return false;
}

AString DBTableFieldInfo::getTypeParam() const {
  AString param;
  param.Format("%u", mMaxCount);
  if (mSubField.valid()) {
    param += " ";
    param += mSubField->ToString();
  }
  return param;
}

// "count" or "count schema-text"; a schema text that fails to read stays installed in part.
void DBTableFieldInfo::setTypeParam(const AString& param) {
  const char* text = param.c_str();
  if (*text == '\0') return;
  const char* blank = std::strchr(text, ' ');
  AString countText;
  if (blank != nullptr) countText.assign(text, static_cast<int>(blank - text));
  // For "20 schema-text", the count is 20 and the rest is parsed as the schema. A count of 0 or
  // less keeps the old mMaxCount.
  const int count = TextToInt(blank != nullptr ? countText.c_str() : text);
  if (count > 0) mMaxCount = static_cast<unsigned int>(count);
  // Without a blank, or with nothing after it, the sub-schema stays as it was.
  if (blank == nullptr || blank[1] == '\0') return;
  // The old sub-schema is replaced before parsing begins.
  mSubField = new MemoryTableFieldIndex(nullptr);
  if (!mSubField->FullFromString(blank + 1))
    ErrorLine(kSource, __LINE__, "DBTableFieldInfo::setTypeParam",
              "ERROR: [%s] Restore field from string fail", mName.c_str());
}

void ExDBTableFieldInfo::setBackingTable(const Auto<tBaseTable>& table, const char* name,
                                         bool int64Keys) {
  mBackingTable = table;
  mBackingTableName = name;
  mInt64Keys = int64Keys ? 1 : 0;
}

Auto<tBaseTable> ExDBTableFieldInfo::NewSubTable() {
  // Without a backing table there is no sub-table, so restoreData then fails when it must create
  // one.
  if (!mBackingTable.valid()) return Auto<tBaseTable>();
  Auto<tBaseTable> table = new DBFieldTable(this);
  table->InitField(mBackingTable->GetField());
  return table;
}

bool ExDBTableFieldInfo::restoreData(void* data, DataStream& stream) {
  const Auto<FieldIndex> schema =
      mBackingTable.valid() ? mBackingTable->GetField() : Auto<FieldIndex>();
  // The presence byte and code are only peeked, to compare against the backing schema. The stream
  // is then rewound, so the base restore reads them again. A failed peek is no error here; the
  // base restore meets it.
  const int start = stream.tell();
  unsigned char kind = 0;
  int code = 0;
  if (schema.valid() && stream.read(kind) && kind == kTableValue && stream.read(code) &&
      code != schema->getCheckCode()) {
    ErrorLine(kSource, __LINE__, "ExDBTableFieldInfo::restoreData",
              "记录子表的字段检验失败> 字段[%s] record code %d != %d", mName.c_str(), code,
              schema->getCheckCode());
    return false;
  }
  stream.seek(start);
  return DBTableFieldInfo::restoreData(data, stream);
}

void ExDBTableFieldInfo::copyFrom(const tFieldInfo& other) {
  DBTableFieldInfo::copyFrom(other);
  if (const auto* db = dynamic_cast<const ExDBTableFieldInfo*>(&other)) {
    mBackingTable = db->mBackingTable;
    mBackingTableName = db->mBackingTableName;
  }
}

// The count goes in front once the keys are written.
bool ExDBTableFieldInfo::SaveDataToDB(tBaseTable* table, DataStream& stream) {
  if (table == nullptr) return false;
  const int start = stream.tell();
  // An int slot is written as 0 first, followed by each key as 64 bits or as its low 32 bits, per
  // mInt64Keys. The slot is then patched with the real count by seeking back. A record whose key
  // cannot be read is logged and neither written nor counted.
  if (!stream.write(0)) return false;
  int count = 0;
  for (Auto<RecordIt> it = table->GetRecordIt(); it.valid() && it->Have(); it->Next()) {
    long long key = 0;
    if (!it->GetKey(key)) {
      const Auto<BaseRecord> record = it->Record();
      ErrorLine(kSource, __LINE__, "ExDBTableFieldInfo::SaveDataToDB",
                "[%s] record get key [%s] error", mName.c_str(),
                record.valid() ? BaseRecord::getData(record.getPtr(), 0).string().c_str() : "");
      continue;
    }
    if (!(mInt64Keys != 0 ? stream.write(key) : stream.write(LowInt32(key)))) return false;
    ++count;
  }
  const int end = stream.tell();
  return stream.seek(start) && stream.write(count) && stream.seek(end);
}

// The records found are the backing table's own objects, listed in the sub-table.
bool ExDBTableFieldInfo::RestoreFromDB(DataStream& stream, tBaseTable* table) {
  if (!mBackingTable.valid()) {
    ErrorLine(kSource, __LINE__, "ExDBTableFieldInfo::RestoreFromDB", "Sub DB %s no exit",
              mBackingTableName.c_str());
    return false;
  }
  if (table == nullptr) return false;
  stream.seek(0);
  int count = 0;
  if (!stream.read(count)) return false;
  // A count below 1 returns before ClearAll, so the sub-table keeps what it held.
  if (count < 1) return true;
  table->ClearAll();
  for (int i = 0; i < count; ++i) {
    long long key = 0;
    if (mInt64Keys != 0) {
      if (!stream.read(key)) return false;
    } else {
      int narrow = 0;
      if (!stream.read(narrow)) return false;
      key = narrow;
    }
    // Keys missing from the backing table are skipped. A read failure partway returns false, with
    // the earlier keys already listed.
    const Auto<BaseRecord> record = mBackingTable->GetRecord(key);
    if (record.valid() && !_listUnder(*table, key, record)) return false;
  }
  return true;
}

bool ExDBTableFieldInfo::_listUnder(tBaseTable& table, long long key,
                                    const Auto<BaseRecord>& record) const {
  // Records go straight into the main index's container. That index must be an Int64MapIndex for
  // 64-bit keys, or an IntEasyMapIndex otherwise; any other index gives false.
  const Auto<RecordIndex> index = table.GetMainIndex();
  if (mInt64Keys != 0) {
    auto* map = dynamic_cast<Int64MapIndex*>(index.getPtr());
    if (map == nullptr) return false;
    try {
      // A failed allocation is caught and reported as false.
      map->_container().emplace(key, record);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  auto* map = dynamic_cast<IntEasyMapIndex*>(index.getPtr());
  return map != nullptr && map->_container().insert(LowInt32(key), record) >= 0;
}
