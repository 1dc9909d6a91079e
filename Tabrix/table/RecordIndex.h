#pragma once
// RecordIndex: a table's main key index, one entry {key, record} per filed record, the key
// read from the record's key column when it is filed. RecordIt walks the entries of one index.
// Each index kind converts every key form to its own key type; the kinds are made by
// NewRecordIndex from the key field's type.
#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/TypeName.h"

class BaseRecord;
class Data;
class tBaseTable;
class RecordIt;

class RecordIndex : public AutoBase {
 public:
  virtual Auto<BaseRecord> GetRecord(int key);
  virtual Auto<BaseRecord> GetRecord(const Data& key) = 0;
  virtual Auto<BaseRecord> GetRecord(const AString& key);
  virtual Auto<BaseRecord> GetRecord(const char* key) = 0;
  virtual Auto<BaseRecord> GetRecord(float key) = 0;
  virtual Auto<BaseRecord> GetRecord(long long key) = 0;
  virtual bool HasRecord(const char* key) = 0;
  virtual bool HasRecord(float key) = 0;
  virtual bool HasRecord(long long key) = 0;
  // Files the record under the value of its key column; an empty key value is refused.
  virtual bool InsertRecord(Auto<BaseRecord> record) = 0;
  // Files the record under the next growth key; refused by kinds without growth keys.
  virtual bool InsertLast(Auto<BaseRecord> record);
  // Remove the key's entry only when it holds the expected record.
  virtual bool RemoveRecord(const char* key, Auto<BaseRecord> expected);
  virtual bool RemoveRecord(long long key, Auto<BaseRecord> expected);
  virtual bool RemoveRecord(const AString& key);
  virtual bool RemoveRecord(Auto<BaseRecord> record) = 0;
  virtual bool RemoveRecord(long long key) = 0;
  virtual bool RemoveRecord(const char* key) = 0;
  virtual bool RemoveRecord(float key) = 0;
  virtual Auto<RecordIt> GetRecordIt(Auto<BaseRecord> record) = 0;
  virtual Auto<RecordIt> GetRecordIt() = 0;
  virtual Auto<RecordIt> GetLastRecordIt() = 0;
  virtual bool IsMultipleIntIndex() { return false; }
  virtual int GetKeyCol() { return mKeyCol; }
  virtual RecordIndex* InitIndex(const char* fieldName, int col);
  virtual long long GetCount() = 0;
  virtual long long GetRecordPos(Auto<BaseRecord> record);
  virtual bool IsStringHashIndex() { return false; }
  virtual bool IsMultiple() { return false; }
  virtual long long GetNextGrowthKey() { return 0; }
  virtual Auto<BaseRecord> GetLastRecord() = 0;
  virtual Auto<BaseRecord> GetRandRecord() = 0;
  // Lets go of every entry; the owner is the table holding the index.
  virtual void ClearAll(tBaseTable* owner) = 0;

  // The run-time class name that messages print ("class StringEasyHashIndex").
  virtual const char* _typeName() const = 0;

 protected:
  // The growth insert of the integer kinds: the next growth key written into the key column
  // (unflagged), then filed.
  bool _insertGrowth(Auto<BaseRecord>& record);
  // The record's key-column accessor; empty for an empty handle or without key column.
  Data _keyData(BaseRecord* record) const;

 private:
  AString mIndexFieldName;
  short mKeyCol = -1;
};
TABRIX_TYPE_NAME(RecordIndex, "class RecordIndex");

// A position in one index: on an entry or at the end. Walk: GetRecordIt (); while Have ():
// Record (), then Next (). After Erase the iterator already stands on the next entry.
class RecordIt : public AutoBase {
 public:
  virtual Auto<BaseRecord> GetRecord() = 0;
  // Rewinds to the first entry and answers its record.
  virtual Auto<BaseRecord> Begin() = 0;
  virtual bool Next();
  virtual bool operator++() = 0;
  virtual bool Prev();
  virtual bool operator--() = 0;
  virtual bool Have() = 0;
  virtual Auto<BaseRecord> operator*();
  virtual bool Erase() = 0;
  virtual Auto<RecordIt> Copy() = 0;
  virtual bool GetKey(long long& key);
  // The current record; one that reports itself null is asked to load itself by its key.
  virtual Auto<BaseRecord> Record();
  virtual Auto<BaseRecord> CurrentRecord();
};
TABRIX_TYPE_NAME(RecordIt, "class RecordIt");

// The index kind for a key field of the given type id, or an empty handle for a type
// without one. `stl` picks the standard hash for unique text keys; `multiple` allows several
// records per key.
Auto<RecordIndex> NewRecordIndex(int fieldType, bool stl, bool multiple);

// Key conversions shared by the kinds. Texts are decimal; out-of-range values get a defined
// result: texts saturate at 64 bits (then narrow by their low bits), floats clamp and NaN is 0.
// As sscanf "%llu": blanks, a sign (a minus gives the two's complement), digits; else 0.
unsigned long long StringToUInt64(const char* text);
// Signed decimal through 64 bits, then the low 32 bits; no number gives 0.
int StringToInt(const char* text);
int FloatToInt32(float value);
long long FloatToInt64(float value);
int LowInt32(long long value);

// A draw from the system's secure generator modulo n + 1 (unsigned 32-bit); a failed draw
// gives 0.
unsigned int RandIndex(unsigned int n);
