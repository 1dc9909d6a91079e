/*
 * Holds the shared defaults of record indexes and iterators, the factory that picks an index kind
 * by key field type, and the conversions that turn text, float, 64-bit and Data keys into each
 * kind's key type. Defaults either forward to other virtual overloads (int and AString keys,
 * checked removal, Next and Prev) or refuse (InsertLast, GetRecordPos). Iterators hand records out
 * through Record, which has a record that reports itself null load itself by its key.
 */
#include "Tabrix/table/RecordIndex.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/model/NumberConvert.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/Int64MapIndex.h"
#include "Tabrix/table/IntEasyMapIndex.h"
#include "Tabrix/table/MultipleInt64MapIndex.h"
#include "Tabrix/table/MultipleStringIndex.h"
#include "Tabrix/table/StringEasyHashIndex.h"
#include "Tabrix/table/StringHashIndex.h"
#include "platform/os/system/Random.h"

namespace {

bool IsIntegerKeyType(int fieldType) {
  return fieldType == FIELD_INT || fieldType == FIELD_BYTE || fieldType == FIELD_SHORT;
}

}  // namespace

// Widening keeps every int value, so int keys go through the 64-bit lookup.
Auto<BaseRecord> RecordIndex::GetRecord(int key) { return GetRecord(static_cast<long long>(key)); }

Auto<BaseRecord> RecordIndex::GetRecord(const AString& key) { return GetRecord(key.c_str()); }

bool RecordIndex::InsertLast(Auto<BaseRecord> record) {
  ErrorLine("Tabrix/RecordIndex", 92, "RecordIndex::InsertLast",
            "ERROR: 当前索引[%s]不支持自增创建记录", _typeName());
  return false;
}

bool RecordIndex::RemoveRecord(const char* key, Auto<BaseRecord> expected) {
  // Handles are compared by address, so only the very same record object passes.
  if (GetRecord(key).getPtr() != expected.getPtr()) return false;
  return RemoveRecord(key);
}

bool RecordIndex::RemoveRecord(long long key, Auto<BaseRecord> expected) {
  if (GetRecord(key).getPtr() != expected.getPtr()) return false;
  return RemoveRecord(key);
}

bool RecordIndex::RemoveRecord(const AString& key) { return RemoveRecord(key.c_str()); }

RecordIndex* RecordIndex::InitIndex(const char* fieldName, int col) {
  mIndexFieldName = fieldName != nullptr ? fieldName : "";
  // The column is narrowed to short; -1, the field's initial value, stands for no key column, as
  // _keyData checks.
  mKeyCol = static_cast<short>(col);
  return this;
}

long long RecordIndex::GetRecordPos(Auto<BaseRecord> record) { return -1; }

bool RecordIndex::_insertGrowth(Auto<BaseRecord>& record) {
  if (record.getPtr() == nullptr) return false;
  // A record whose key column refuses the growth key is not filed.
  if (!record->_set(GetKeyCol(), GetNextGrowthKey())) return false;
  return InsertRecord(record);
}

Data RecordIndex::_keyData(BaseRecord* record) const {
  if (record == nullptr || mKeyCol < 0) return Data();
  return record->_getData(mKeyCol);
}

bool RecordIt::Next() { return ++*this; }

bool RecordIt::Prev() { return --*this; }

Auto<BaseRecord> RecordIt::operator*() { return Record(); }

bool RecordIt::GetKey(long long& key) { return false; }

Auto<BaseRecord> RecordIt::Record() {
  Auto<BaseRecord> record = GetRecord();
  long long key = 0;
  if (record.getPtr() != nullptr && record->isNull() && GetKey(key)) {
    // 32 bytes hold any %lld value: at most 20 characters plus the terminator.
    char text[32];
    std::snprintf(text, sizeof(text), "%lld", key);
    record->LoadByKey(text);
  }
  return record;
}

Auto<BaseRecord> RecordIt::CurrentRecord() { return GetRecord(); }

Auto<RecordIndex> NewRecordIndex(int fieldType, bool stl, bool multiple) {
  // Integer kinds ignore stl, and multiple integer keys of any width share MultipleInt64MapIndex.
  if (IsIntegerKeyType(fieldType)) {
    if (multiple) return new MultipleInt64MapIndex();
    return new IntEasyMapIndex();
  }
  if (fieldType == FIELD_STRING) {
    // For text keys, multiple wins over stl.
    if (multiple) return new STL_MultipleStringIndex();
    if (stl) return new StringHashIndex();
    return new StringEasyHashIndex();
  }
  if (fieldType == FIELD_UINT64) {
    if (multiple) return new MultipleInt64MapIndex();
    return new Int64MapIndex();
  }
  return Auto<RecordIndex>();
}

unsigned long long StringToUInt64(const char* text) {
  unsigned long long value = 0;
  TextToUInt64(text, value);
  return value;
}

int StringToInt(const char* text) {
  if (text == nullptr) return 0;
  // Example: "4294967297" parses to 2^32 + 1 and keeps its low 32 bits, 1; text past the 64-bit
  // range saturates in strtoll before narrowing.
  return LowInt32(std::strtoll(text, nullptr, 10));
}

int FloatToInt32(float value) { return Truncate<int>(value); }

long long FloatToInt64(float value) { return Truncate<long long>(value); }

// Going through unsigned int keeps the low 32 bits: 0x100000005 gives 5, and -1 stays -1.
int LowInt32(long long value) { return static_cast<int>(static_cast<unsigned int>(value)); }

unsigned int RandIndex(unsigned int n) {
  unsigned int draw = 0;
  if (rand_s(&draw) != 0) draw = 0;
  // For n = 5 draws land in 0..5; n = 0xFFFFFFFF wraps range to 0, and the raw draw is returned.
  const unsigned int range = n + 1u;
  return range != 0 ? draw % range : draw;
}

void ToIndexKey(const char* text, int& key) {
  // "-1" becomes all ones through the unsigned parse, so its low 32 bits give -1 again.
  key = LowInt32(static_cast<long long>(StringToUInt64(text)));
}
void ToIndexKey(float value, int& key) { key = LowInt32(FloatToInt64(value)); }
void ToIndexKey(long long value, int& key) { key = LowInt32(value); }
void ToIndexKey(const Data& value, int& key) {
  long long wide;
  ToIndexKey(value, wide);
  key = LowInt32(wide);
}

void ToIndexKey(const char* text, long long& key) {
  key = static_cast<long long>(StringToUInt64(text));
}
void ToIndexKey(float value, long long& key) { key = FloatToInt64(value); }
void ToIndexKey(long long value, long long& key) { key = value; }
void ToIndexKey(const Data& value, long long& key) {
  unsigned long long wide = 0;
  // The value is read as unsigned 64 bits and reinterpreted, so one above the signed range comes
  // out negative.
  value.get(wide);
  key = static_cast<long long>(wide);
}

void ToIndexKey(const char* text, AString& key) { key = text != nullptr ? text : ""; }
void ToIndexKey(float value, AString& key) {
  char text[32];
  key = FloatToString(value, text);
}
void ToIndexKey(long long value, AString& key) {
  char text[32];
  std::snprintf(text, sizeof(text), "%lld", value);
  key = text;
}
void ToIndexKey(const Data& value, AString& key) { key = value.string(); }
