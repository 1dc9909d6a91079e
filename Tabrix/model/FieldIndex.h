#pragma once
// Schemas: the typed columns of a table, a map from field name to column and the layout of one
// record's data block, with one update bit per column and a text and a binary form. Tables and
// their records share a schema through Auto<FieldIndex> handles; the schema owns its field
// infos.
#include "Tabrix/core/Array.h"
#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/EasyHash.h"
#include "Tabrix/core/TypeName.h"

class BaseRecord;
class DataStream;
class tBaseTable;
class tFieldInfo;

class FieldIndex : public AutoBase {
 public:
  // Positions are 16-bit; name-to-column entries are shorts.
  static constexpr unsigned long long kMaxFieldStart = 0xFFFF;
  static constexpr int kMaxColumnCount = 0x7FFF;

  FieldIndex() = default;
  ~FieldIndex() override;

  virtual int getIndexType() const { return 0; }
  virtual void* _allotRecordData(unsigned int size);
  virtual void _freeRecordData(void* data);
  // A kept record to reuse; plain schemas keep none.
  virtual BaseRecord* _allotRecord() { return nullptr; }
  virtual bool hasCheckCode() const { return false; }
  virtual bool checkCode(int) { return true; }
  virtual int getCheckCode() { return 0; }
  // The layout pass: positions, record data size and update bits. False, after an error line,
  // when a field would start past the 16-bit positions (nothing changes then), or when the
  // update bits cannot be allocated.
  virtual bool _updateInfo();
  virtual bool setFieldBit(int col, bool clear);
  virtual bool isFieldBitClear(int col) const;
  // Reached when a record's last handle goes: plain schemas delete it.
  virtual void _releaseRecord(BaseRecord* record);
  // The table stops using this schema (it dies or takes another): forget it.
  virtual void _detachTable(const tBaseTable* table) {}

  int getCount() const { return mFieldVec.size(); }
  unsigned long long getDataSize() const { return mDataSize; }
  int getFieldCol(const char* name) const;
  tFieldInfo* getFieldInfoByCol(int col) const;
  tFieldInfo* getFieldInfo(const char* name) const;
  bool existField(const char* name) const { return getFieldCol(name) >= 0; }

  // Place a new field of a registered type at a column, replacing what the column held, and
  // lay the schema out. Null for an unregistered type, a column outside 0..32766 or a field
  // that would not fit the 16-bit positions; the schema is then unchanged.
  tFieldInfo* setField(const char* name, const char* typeName, int col);
  tFieldInfo* setFieldByType(const char* name, int typeId, int col);
  void _appendField(const char* name, int col);

  // Text form "2:[id INT 4 0][name STRING 32 0]": name, type, max length, attribute flags.
  bool FullFromString(const char* text);
  AString ToString() const;
  bool restoreFromData(DataStream& stream);
  bool saveToData(DataStream& stream) const;
  bool check();

  // Update bits as stored: one bit per column, least significant first.
  const unsigned char* updateBits() const { return mpUpdateBits; }
  int updateBitsLength() const { return mUpdateBitsLength; }

 protected:
  // The assertion when a form is read into a schema that already has columns.
  void _checkNewSchema(const char* function) const;
  tFieldInfo* _setField(const char* function, const char* name, tFieldInfo* info, int col);
  // Stores the field at the column (deleting what it held) and enters its name; no layout.
  void _placeField(const char* name, tFieldInfo* info, int col);
  bool _columnFits(const char* function, int col) const;
  bool _fitsPositions(const char* function, int col, int size) const;
  bool _resizeUpdateBits(int length);
  bool _fieldFromString(const char*& rest, int col, const char* text);
  bool _fieldFromData(DataStream& stream, int col);

  ShortArray<tFieldInfo*> mFieldVec;
  EasyHash<AString, short, 4> mFieldMap;
  unsigned long long mDataSize = 0;
  unsigned char* mpUpdateBits = nullptr;
  int mUpdateBitsLength = 0;
};

// The schema every table uses: adds a cached check code of the column types, which binary
// table images and record updates carry to tell compatible schemas apart.
class BaseFieldIndex : public FieldIndex {
 public:
  bool hasCheckCode() const override { return true; }
  bool checkCode(int code) override { return code == getCheckCode(); }
  int getCheckCode() override;
  bool _updateInfo() override;
  int _generateCode() const;

 protected:
  int mCheckCode = 0;
  unsigned char mDirty = 0;
};

TABRIX_TYPE_NAME(FieldIndex, "class FieldIndex");
TABRIX_TYPE_NAME(BaseFieldIndex, "class BaseFieldIndex");
