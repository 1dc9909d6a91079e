#pragma once
// The field types whose value is an object rather than a number or a text: DATA (a byte
// stream), RECORD (a record of another schema), NICEDATA and ARRAYDATA (nice data containers)
// and DB_NICE (an IDNiceData that belongs to the data block alone). The table types are two
// more instances of the same template.
#include <type_traits>
#include <typeinfo>

#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"

class ArrayNiceData;
class BaseRecord;
class DataStream;
class FieldIndex;
class IDNiceData;
class tBaseTable;
class tNiceData;

template <class T>
struct IsAutoHandle : std::false_type {};
template <class T>
struct IsAutoHandle<Auto<T>> : std::true_type {};

// What every object type shares. The data block holds one counted handle (8 bytes, at any
// offset, so it is only ever moved through memcpy); value is the handle type, or for DB_NICE
// the container itself, which the block then reaches through a handle of its own. Every
// conversion to and from numbers and texts is refused unless a type says otherwise.
template <class T, int kId, int kFlag>
class AutoObjFieldInfo : public BaseFieldInfo {
 public:
  static constexpr int kType = kId;
  // The handle the data block holds.
  using Handle = std::conditional_t<IsAutoHandle<T>::value, T, Auto<T>>;

  using BaseFieldInfo::get;
  using BaseFieldInfo::set;

  int getType() const override { return kId; }
  const char* getTypeString() const override { return "AUTO_DEFAULT"; }
  // Out of line: the value type may be incomplete where this header is read.
  const std::type_info& getTypeinfo() const override;
  int getDataSize() const override { return static_cast<int>(sizeof(Handle)); }

  // An empty handle.
  void initData(void* data) override;
  // Releases the handle and leaves it empty.
  void freeData(void* data) override;
  // Only the exact value type: the field shares the given object.
  bool set(void* data, const void* value, const std::type_info& type) override;
  bool get(const void* data, void* out, const std::type_info& type) const override;
  // Takes the source's value as this field's handle type, sharing the object.
  bool setData(void* data, const Data& source) override;

  bool set(void* data, unsigned long long value) override { return false; }
  bool set(void* data, const AString& value) override { return false; }
  bool set(void* data, const char* value) override { return false; }
  bool set(void* data, bool value) override { return false; }
  bool set(void* data, float value) override { return false; }
  bool set(void* data, int value) override { return false; }
  bool get(const void* data, AString& out) const override { return false; }
  bool get(const void* data, bool& out) const override { return false; }
  bool get(const void* data, float& out) const override { return false; }
  bool get(const void* data, unsigned long long& out) const override { return false; }
  bool get(const void* data, int& out) const override { return false; }
  const char* getCString(const void* data) const override { return nullptr; }

  bool saveData(const void* data, DataStream& stream) const override { return false; }
  bool restoreData(void* data, DataStream& stream) override { return false; }

  int getKeyCode(const char* key) const override { return 0; }
  int getIntKeyCode(int key) const override { return 0; }
  int getDataKeyCode(const void* data) const override { return 0; }

 protected:
  // A counted copy of the handle at the field's place.
  Handle _held(const void* data) const;
  // The field's place takes a count of value's object and lets go of what it held.
  void _hold(void* data, const Handle& value) const;
};

// DATA: a shared byte stream, saved as an i32 length and the stream's data.
class AutoDataFieldInfo final : public AutoObjFieldInfo<Auto<DataStream>, FIELD_DATA, 1> {
 public:
  static constexpr const char* kTypeString = "DATA";
  static constexpr unsigned int kDefaultMaxLength = 0xFFFF;

  const char* getTypeString() const override { return kTypeString; }
  // Takes a DATA or SQL_DATA value (sharing the stream); an empty source changes nothing.
  bool setData(void* data, const Data& source) override;
  bool saveData(const void* data, DataStream& stream) const override;
  // Always a new buffer, also for length 0; the field keeps its value when the read fails.
  bool restoreData(void* data, DataStream& stream) override;
  bool saveToData(DataStream& stream) const override;
  bool restoreFromData(DataStream& stream) override;

  // The maximum length travels in the schema; nothing enforces it.
  int getMaxLength() const override { return static_cast<int>(mMaxLength); }
  void setMaxLength(int length) override { mMaxLength = static_cast<unsigned int>(length); }
  int getSaveSize() const override { return static_cast<int>(mMaxLength + 4); }
  AString getTypeParam() const override;
  // Only a positive value is taken.
  void setTypeParam(const AString& param) override;

 private:
  unsigned int mMaxLength = kDefaultMaxLength;
};

// RECORD: a record of another schema, saved with that schema. Records read back are made in
// one sub-table that every field of the column shares.
class AutoRecordFieldInfo final : public AutoObjFieldInfo<Auto<BaseRecord>, FIELD_RECORD, 1> {
 public:
  static constexpr const char* kTypeString = "RECORD";

  AutoRecordFieldInfo();
  ~AutoRecordFieldInfo() override;

  const char* getTypeString() const override { return kTypeString; }
  bool saveData(const void* data, DataStream& stream) const override;
  // A held record of the stored schema reads the values; otherwise a new record of the stored
  // schema is made in the sub-table and stored before it reads them.
  bool restoreData(void* data, DataStream& stream) override;

  int getMaxLength() const override { return 0xFFFF; }
  int getSaveSize() const override { return 0xFFFF + 4; }

  // The sub-table of the column's records; empty until the first restore needs one.
  const Auto<tBaseTable>& recordTable() const { return mRecordTable; }

 private:
  Auto<BaseRecord> _newRecord(void* data, const Auto<FieldIndex>& schema);

  Auto<tBaseTable> mRecordTable;
};

// What NICEDATA, ARRAYDATA and DB_NICE add to their object type: a parameter text, and for all
// but ARRAYDATA a maximum size. Both travel in the schema entry; neither changes how a value
// behaves.
template <class Base, bool kHasMaxSize>
class NiceParamFieldInfo : public Base {
 public:
  static constexpr unsigned int kDefaultMaxSize = 0x4000;

  // i32 maximum size where the type has one, then the text as a u16-length string.
  bool saveToData(DataStream& stream) const override;
  bool restoreFromData(DataStream& stream) override;

  int getMaxLength() const override { return kHasMaxSize ? static_cast<int>(mMaxSize) : 0xFFFF; }
  void setMaxLength(int length) override {
    if constexpr (kHasMaxSize) mMaxSize = static_cast<unsigned int>(length);
  }
  int getSaveSize() const override { return getMaxLength() + 4; }
  AString getTypeParam() const override { return mParam; }
  void setTypeParam(const AString& param) override { mParam = param; }

 protected:
  unsigned int mMaxSize = kDefaultMaxSize;
  AString mParam;
};

// NICEDATA: any nice data container, saved behind a byte of its kind; its text is the
// container's JSON.
class AutoNiceFieldInfo final
    : public NiceParamFieldInfo<AutoObjFieldInfo<Auto<tNiceData>, FIELD_NICEDATA, 1>, true> {
 public:
  static constexpr const char* kTypeString = "NICEDATA";

  using AutoObjFieldInfo::get;
  using AutoObjFieldInfo::set;

  const char* getTypeString() const override { return kTypeString; }
  // Fills the held container, or a new NiceData, from JSON.
  bool set(void* data, const char* value) override;
  bool get(const void* data, AString& out) const override;
  bool saveData(const void* data, DataStream& stream) const override;
  bool restoreData(void* data, DataStream& stream) override;
  // The held container; an empty field first gets a new NiceData.
  tNiceData* getNiceData(void* data) override;
};

// ARRAYDATA: an ArrayNiceData only, saved behind the kind byte 2.
class AutoArrayDataFieldInfo final
    : public NiceParamFieldInfo<AutoObjFieldInfo<Auto<ArrayNiceData>, FIELD_ARRAYDATA, 1>, false> {
 public:
  static constexpr const char* kTypeString = "ARRAYDATA";

  using AutoObjFieldInfo::get;
  using AutoObjFieldInfo::set;

  const char* getTypeString() const override { return kTypeString; }
  // Fills the held array, or a new one, from its JSON (brackets included or not).
  bool set(void* data, const char* value) override;
  bool get(const void* data, AString& out) const override;
  bool saveData(const void* data, DataStream& stream) const override;
  bool restoreData(void* data, DataStream& stream) override;
};

// DB_NICE: an IDNiceData that belongs to the data block alone. The block reserves the size of
// the container; the container itself lives in pooled memory behind a handle in the block's
// first bytes, so it is never reached through a misaligned address. Copies copy its entries.
class DBNiceFieldInfo final
    : public NiceParamFieldInfo<AutoObjFieldInfo<IDNiceData, FIELD_DB_NICE, 1>, true> {
 public:
  static constexpr const char* kTypeString = "DB_NICE";

  using AutoObjFieldInfo::get;
  using AutoObjFieldInfo::set;

  const char* getTypeString() const override { return kTypeString; }
  int getDataSize() const override;

  // A new empty container.
  void initData(void* data) override;
  // The container goes; initData makes a new one.
  void freeData(void* data) override;
  // The typed and text forms are refused with an error line.
  bool set(void* data, const void* value, const std::type_info& type) override;
  bool get(const void* data, void* out, const std::type_info& type) const override;
  bool set(void* data, const char* value) override;
  bool get(const void* data, AString& out) const override;
  // Replaces the entries by those of the source's container.
  bool setData(void* data, const Data& source) override;
  // The container's own form, no kind byte.
  bool saveData(const void* data, DataStream& stream) const override;
  bool restoreData(void* data, DataStream& stream) override;
  tNiceData* getNiceData(void* data) override;
};

using AutoDataFieldInfoFactory = FieldInfoFactoryOf<AutoDataFieldInfo>;
using AutoRecordFieldInfoFactory = FieldInfoFactoryOf<AutoRecordFieldInfo>;
using AutoNiceFieldInfoFactory = FieldInfoFactoryOf<AutoNiceFieldInfo>;
using AutoArrayFieldInfoFactory = FieldInfoFactoryOf<AutoArrayDataFieldInfo>;
using DBNiceFieldInfoFactory = FieldInfoFactoryOf<DBNiceFieldInfo>;

// Members are defined once, in AutoObjFieldInfo.cpp, for every instance the library uses.
extern template class AutoObjFieldInfo<Auto<DataStream>, FIELD_DATA, 1>;
extern template class AutoObjFieldInfo<Auto<tBaseTable>, FIELD_TABLE, 1>;
extern template class AutoObjFieldInfo<Auto<BaseRecord>, FIELD_RECORD, 1>;
extern template class AutoObjFieldInfo<Auto<tNiceData>, FIELD_NICEDATA, 1>;
extern template class AutoObjFieldInfo<Auto<ArrayNiceData>, FIELD_ARRAYDATA, 1>;
extern template class AutoObjFieldInfo<IDNiceData, FIELD_DB_NICE, 1>;
extern template class NiceParamFieldInfo<AutoObjFieldInfo<Auto<tNiceData>, FIELD_NICEDATA, 1>,
                                         true>;
extern template class NiceParamFieldInfo<AutoObjFieldInfo<Auto<ArrayNiceData>, FIELD_ARRAYDATA, 1>,
                                         false>;
extern template class NiceParamFieldInfo<AutoObjFieldInfo<IDNiceData, FIELD_DB_NICE, 1>, true>;
