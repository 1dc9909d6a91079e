#pragma once
// One row of a table: a single data block laid out by the table's schema, every value read,
// written, saved and released by its column's field info. The schema and the owning table
// come from the subclass (IndexDBRecord); records live in Auto<BaseRecord> handles.
#include <type_traits>
#include <typeinfo>

#include "Tabrix/core/Array.h"
#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/Data.h"
#include "Tabrix/core/EasyMap.h"
#include "Tabrix/core/TypeName.h"

class ByteBuffer;
class DataBuffer;
class DataStream;
class FieldIndex;
class MemoryTableFieldIndex;
class tBaseTable;
class tFieldInfo;
class tNiceData;

// The columns that saveFieldData and restoreFieldData carry after the key, in entry order.
using FieldInfoList = EasyMap<int, tFieldInfo*, 1, 1>;
// Field names for SaveToArrayData, sorted by byte order.
using FieldNameSet = Array<AString>;

class BaseRecord : public AutoBase {
 public:
  BaseRecord() = default;
  ~BaseRecord() override;

  Data _getData(int col) override;
  // The empty accessor for a name the schema lacks.
  Data _getData(const char* fieldName) override;
  // The last handle hands the record to its schema, which deletes it or keeps it for reuse.
  void Release() override;

  virtual void* getRecordData() const { return mpRecordData; }

  // Typed writes by column; a change-tracked record also flags the column.
  virtual bool set(int col, const void* value, const std::type_info& type);
  virtual bool set(int col, const AString& value);
  virtual bool set(int col, const char* value);
  virtual bool set(int col, float value);
  virtual bool set(int col, long long value);
  // Widened with its sign to the 64-bit form.
  virtual bool set(int col, int value);
  bool set(int col, unsigned long long value) { return set(col, static_cast<long long>(value)); }
  // No field takes an enumeration: the generic write stores its number through the int setter.
  template <class T>
  requires std::is_enum_v<T>
  bool set(int col, T value) {
    const EnumValue number{static_cast<int>(value)};
    return set(col, &number, typeid(EnumValue));
  }

  // The writes themselves, without change tracking.
  virtual bool _set(int col, const void* value, const std::type_info& type);
  virtual bool _set(int col, const AString& value);
  virtual bool _set(int col, const char* value);
  virtual bool _set(int col, float value);
  virtual bool _set(int col, long long value);

  // Releases every value; the block stays.
  virtual void InitData();
  // Zero-fills the value area and gives every column its initial value.
  virtual void InitNewData();
  virtual Auto<FieldIndex> GetField() const = 0;

  // Text form "[key][value]...", optionally led by "code:".
  virtual bool FullFromString(const char* text, bool skipKeyBlock, bool checkCode);
  virtual bool ToString(AString& out, bool withKey, bool withCode);
  virtual bool ToNiceData(Auto<tNiceData>& target);
  virtual Auto<tNiceData> ToNiceData();

  // Array image: u16 count, one type byte per column (0: left out), the written values.
  virtual bool SaveToArrayData(DataStream* stream, const FieldNameSet* include,
                               const FieldNameSet* exclude);
  // The values of the columns whose bit is clear.
  virtual bool SaveSelectData(DataStream* stream, const ByteBuffer& skipBits);
  virtual bool saveFieldData(DataStream* stream, FieldInfoList& fields);
  virtual bool restoreFieldData(DataStream* stream, FieldInfoList& fields);
  // Every value in column order, no header.
  virtual bool saveData(DataStream* stream);
  // One buffer per column, as result rows of an outside database come.
  virtual bool restoreData(Array<Auto<DataBuffer>>& columns);
  virtual bool restoreData(DataStream* stream);
  virtual bool saveUpdateData(DataStream* stream) { return false; }
  virtual bool updateFromData(DataStream* stream) { return false; }

  virtual bool NeedUpdate() { return false; }
  virtual bool IsInTable() const { return true; }
  virtual void SetInTable(unsigned char inTable) {}
  virtual void SetAllChanged(bool on) {}
  virtual bool NotifyChanged(int col) { return false; }
  virtual bool NotifyChanged(const char* fieldName);
  virtual bool HadChanged(int col) const { return false; }
  virtual void SetCheckSubTable() {}
  virtual void SetNewInBackingTable(bool isNew) {}

  // Column 0, the key, never holds a sub-table.
  virtual tBaseTable* CreateSubTable(int col);
  virtual tBaseTable* GetSubTable(int col);
  virtual tBaseTable* GetTable() const = 0;
  virtual bool RemoveFromTable();

  // Allots a zeroed block of the schema's data size + extra and initialises every value.
  virtual void _alloctData(int extra);
  virtual bool LoadByKey(const char* key) { return true; }
  virtual void _freeData();
  virtual void* _allotData(unsigned int size);

  // Null for a column outside the schema or an empty one.
  tFieldInfo* getFieldInfo(int col) const;
  int getFieldCount() const;
  bool get(int col, void* out, const std::type_info& type) const;
  template <class T>
  bool get(int col, T& out) const {
    return get(col, &out, typeid(T));
  }
  // -1, with an error line, for a name the schema lacks.
  int getFieldCol(const char* fieldName) const;
  static Data getData(const BaseRecord* record, int col);
  Data getKeyData() const;
  // What a NICEDATA or TABLE column holds; nothing is created.
  Auto<tNiceData> getNice(int col) const;
  tBaseTable* getFieldTable(int col) const;

  // The generic write's stand-in type for an enumeration's number.
  struct EnumValue {
    int value;
  };

 protected:
  // The owning table's name for messages; "Unknow" without one.
  const char* _tableName() const;
  // Reads one column's value; a changed number or text of it is reported to the table, which
  // re-files the record when the column is its key.
  bool _restoreColumn(DataStream& stream, int col, tFieldInfo* info, tBaseTable* table);
  bool _restoreFromBuffer(int col, tFieldInfo& info, DataBuffer& buffer);
  bool _restoreNice(int col, DataBuffer& buffer);
  // Copies every value but SQL_DATA into the nice data; line: of the failure report.
  bool _copyToNice(tNiceData& target, int line);
  // The column's field info when the record has a block to write into.
  tFieldInfo* _writableField(int col, int line) const;

  unsigned char* mpRecordData = nullptr;

  // A pooled schema takes the blocks of the records it drops.
  friend class MemoryTableFieldIndex;
};

TABRIX_TYPE_NAME(BaseRecord, "class BaseRecord");
