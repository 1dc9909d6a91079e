#include "Tabrix/table/AutoObjFieldInfo.h"

#include <cstring>
#include <new>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/model/FieldIndex.h"
#include "Tabrix/model/RestoreDepth.h"
#include "Tabrix/nicedata/NiceData.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"

namespace {

constexpr const char* kSource = "Tabrix/AutoObjFieldInfo";
constexpr unsigned char kNoValue = 0;
constexpr unsigned char kRecordFollows = 1;

// A handle kept as raw bytes at any offset of a data block. Each operation moves the bytes
// into an aligned slot first, so the handle is never touched at a misaligned address; the
// bytes own one count of their object.
template <class H>
class HandleBytes {
 public:
  static_assert(sizeof(H) == sizeof(void*), "a handle is one pointer");

  static H load(const unsigned char* at) {
    Slot slot;
    std::memcpy(slot.bytes, at, sizeof(H));
    return *slot.handle();  // a copy with a count of its own; the slot gives none back
  }

  // The new count is taken before the old one goes, so storing the held object keeps it.
  static void store(unsigned char* at, const H& value) {
    Slot fresh;
    new (fresh.bytes) H(value);
    Slot old;
    std::memcpy(old.bytes, at, sizeof(H));
    std::memcpy(at, fresh.bytes, sizeof(H));
    old.handle()->~H();
  }

  // The bytes are zero before the object may go, so nothing reached from its release can find
  // the old handle here.
  static void release(unsigned char* at) {
    Slot old;
    std::memcpy(old.bytes, at, sizeof(H));
    std::memset(at, 0, sizeof(H));
    old.handle()->~H();
  }

 private:
  struct Slot {
    H* handle() { return std::launder(reinterpret_cast<H*>(bytes)); }
    alignas(H) unsigned char bytes[sizeof(H)] = {};
  };
};

// The kind byte of a saved NICEDATA or ARRAYDATA value: 0 for an empty handle.
unsigned char KindOf(const Auto<tNiceData>& nice) {
  return nice.valid() ? static_cast<unsigned char>(nice->getType()) : kNoValue;
}

bool SaveNice(const Auto<tNiceData>& nice, DataStream& stream) {
  const unsigned char kind = KindOf(nice);
  if (!stream.write(kind)) return false;
  return kind == kNoValue || nice->serialize(stream);
}

// An array takes the text between its brackets, the cut its object reader makes for an array
// member, so the JSON it answers sets it back; every other text goes to the reader unchanged.
bool FillFromText(tNiceData& target, const char* text) {
  AString rest(text);
  if (target.getType() == tNiceData::kArray && text != nullptr && text[0] == '[')
    return target.FullJSON(rest.SplitBlock('[', ']', false));
  return target.FullJSON(rest);
}

// The held container, or a new one of class Made, filled from the text; an empty handle when
// the text does not read (a held container may then be filled in part).
template <class Made, class Handle>
Handle FilledFromText(Handle held, const char* text) {
  if (!held.valid()) held = new Made();
  if (!held.valid() || !FillFromText(*held.getPtr(), text)) return Handle();
  return held;
}

bool JsonText(const Auto<tNiceData>& nice, AString& out) {
  out = nice.valid() ? nice->ToJSON() : AString();
  return true;
}

}  // namespace

template <class T, int kId, int kFlag>
const std::type_info& AutoObjFieldInfo<T, kId, kFlag>::getTypeinfo() const {
  return typeid(T);
}

template <class T, int kId, int kFlag>
void AutoObjFieldInfo<T, kId, kFlag>::initData(void* data) {
  std::memset(at(data), 0, sizeof(Handle));
}

template <class T, int kId, int kFlag>
void AutoObjFieldInfo<T, kId, kFlag>::freeData(void* data) {
  HandleBytes<Handle>::release(at(data));
}

template <class T, int kId, int kFlag>
bool AutoObjFieldInfo<T, kId, kFlag>::set(void* data, const void* value,
                                          const std::type_info& type) {
  if constexpr (IsAutoHandle<T>::value) {
    if (type != typeid(T)) return false;
    _hold(data, *static_cast<const T*>(value));
    return true;
  } else {
    return false;
  }
}

template <class T, int kId, int kFlag>
bool AutoObjFieldInfo<T, kId, kFlag>::get(const void* data, void* out,
                                          const std::type_info& type) const {
  if constexpr (IsAutoHandle<T>::value) {
    if (type != typeid(T)) return false;
    *static_cast<T*>(out) = _held(data);
    return true;
  } else {
    return false;
  }
}

template <class T, int kId, int kFlag>
bool AutoObjFieldInfo<T, kId, kFlag>::setData(void* data, const Data& source) {
  if constexpr (IsAutoHandle<T>::value) {
    T value;
    return source.get(&value, typeid(T)) && set(data, &value, typeid(T));
  } else {
    return false;
  }
}

template <class T, int kId, int kFlag>
typename AutoObjFieldInfo<T, kId, kFlag>::Handle AutoObjFieldInfo<T, kId, kFlag>::_held(
    const void* data) const {
  return HandleBytes<Handle>::load(at(data));
}

template <class T, int kId, int kFlag>
void AutoObjFieldInfo<T, kId, kFlag>::_hold(void* data, const Handle& value) const {
  HandleBytes<Handle>::store(at(data), value);
}

template class AutoObjFieldInfo<Auto<DataStream>, FIELD_DATA, 1>;
template class AutoObjFieldInfo<Auto<tBaseTable>, FIELD_TABLE, 1>;
template class AutoObjFieldInfo<Auto<BaseRecord>, FIELD_RECORD, 1>;
template class AutoObjFieldInfo<Auto<tNiceData>, FIELD_NICEDATA, 1>;
template class AutoObjFieldInfo<Auto<ArrayNiceData>, FIELD_ARRAYDATA, 1>;
template class AutoObjFieldInfo<IDNiceData, FIELD_DB_NICE, 1>;

bool AutoDataFieldInfo::setData(void* data, const Data& source) {
  const int type = source.getType();
  if (type == FIELD_NULL) return true;
  if (type != FIELD_DATA && type != FIELD_SQLDATA) {
    ErrorLine(kSource, __LINE__, "AutoDataFieldInfo::setData",
              "AutoDataFieldInfo 设置Data类型 %d 不是FIELD_DATA or FIELD_SQLDATA", type);
    return false;
  }
  return AutoObjFieldInfo::setData(data, source);
}

bool AutoDataFieldInfo::saveData(const void* data, DataStream& stream) const {
  const Auto<DataStream> held = _held(data);
  return stream.writeData(held.getPtr(), held.valid() ? held->dataSize() : 0);
}

bool AutoDataFieldInfo::restoreData(void* data, DataStream& stream) {
  const Auto<DataStream> buffer = new DataBuffer();
  if (!buffer.valid() || !stream.readData(buffer.getPtr())) return false;
  _hold(data, buffer);
  return true;
}

bool AutoDataFieldInfo::saveToData(DataStream& stream) const {
  return BaseFieldInfo::saveToData(stream) && stream.write(mMaxLength);
}

bool AutoDataFieldInfo::restoreFromData(DataStream& stream) {
  if (!BaseFieldInfo::restoreFromData(stream)) return false;
  if (stream.read(mMaxLength)) return true;
  mMaxLength = kDefaultMaxLength;
  return false;
}

AString AutoDataFieldInfo::getTypeParam() const {
  AString text;
  text.Format("%u", mMaxLength);
  return text;
}

void AutoDataFieldInfo::setTypeParam(const AString& param) {
  const int length = TextToInt(param.c_str());
  if (length > 0) mMaxLength = static_cast<unsigned int>(length);
}

AutoRecordFieldInfo::AutoRecordFieldInfo() { mName = kTypeString; }

AutoRecordFieldInfo::~AutoRecordFieldInfo() = default;

// The record's own schema is written: it is what lays out its values, and it stays with the
// record when the sub-table it was made in has moved on to another schema.
bool AutoRecordFieldInfo::saveData(const void* data, DataStream& stream) const {
  const Auto<BaseRecord> record = _held(data);
  if (!record.valid()) return stream.write(kNoValue);
  if (!stream.write(kRecordFollows)) return false;
  const Auto<FieldIndex> schema = record->GetField();
  return schema.valid() && schema->saveToData(stream) && record->saveData(&stream);
}

// A held record whose schema differs from the stored one (check codes) would misread every
// column after the first difference: it is replaced by a new record of the stored schema.
bool AutoRecordFieldInfo::restoreData(void* data, DataStream& stream) {
  unsigned char present = kNoValue;
  if (!stream.read(present)) return false;
  if (present == kNoValue) return true;
  const RestoreDepth depth(kSource, __LINE__, "AutoRecordFieldInfo::restoreData");
  if (depth.refused()) return false;
  Auto<BaseRecord> record = _held(data);
  const Auto<FieldIndex> stored = new BaseFieldIndex();
  if (!stored.valid() || !stored->restoreFromData(stream)) return false;
  const Auto<FieldIndex> own = record.valid() ? record->GetField() : Auto<FieldIndex>();
  if (!own.valid() || !own->hasCheckCode() || own->getCheckCode() != stored->getCheckCode()) {
    record = _newRecord(data, stored);
    if (!record.valid()) return false;
  }
  return record->restoreData(&stream);
}

Auto<BaseRecord> AutoRecordFieldInfo::_newRecord(void* data, const Auto<FieldIndex>& schema) {
  if (!mRecordTable.valid()) mRecordTable = NewFieldSubTable(false);
  if (!mRecordTable.valid()) return Auto<BaseRecord>();
  mRecordTable->ClearAll();
  mRecordTable->InitField(schema);
  Auto<BaseRecord> record = mRecordTable->CreateRecord(0, true);
  if (!record.valid() || !set(data, &record, typeid(Auto<BaseRecord>))) return Auto<BaseRecord>();
  return record;
}

template <class Base, bool kHasMaxSize>
bool NiceParamFieldInfo<Base, kHasMaxSize>::saveToData(DataStream& stream) const {
  return BaseFieldInfo::saveToData(stream) && (!kHasMaxSize || stream.write(mMaxSize)) &&
         stream.writeString(mParam);
}

template <class Base, bool kHasMaxSize>
bool NiceParamFieldInfo<Base, kHasMaxSize>::restoreFromData(DataStream& stream) {
  return BaseFieldInfo::restoreFromData(stream) && (!kHasMaxSize || stream.read(mMaxSize)) &&
         stream.readString(mParam);
}

template class NiceParamFieldInfo<AutoObjFieldInfo<Auto<tNiceData>, FIELD_NICEDATA, 1>, true>;
template class NiceParamFieldInfo<AutoObjFieldInfo<Auto<ArrayNiceData>, FIELD_ARRAYDATA, 1>, false>;
template class NiceParamFieldInfo<AutoObjFieldInfo<IDNiceData, FIELD_DB_NICE, 1>, true>;

bool AutoNiceFieldInfo::set(void* data, const char* value) {
  const Auto<tNiceData> nice = FilledFromText<NiceData>(_held(data), value);
  if (!nice.valid()) return false;
  _hold(data, nice);
  return true;
}

bool AutoNiceFieldInfo::get(const void* data, AString& out) const {
  return JsonText(_held(data), out);
}

bool AutoNiceFieldInfo::saveData(const void* data, DataStream& stream) const {
  return SaveNice(_held(data), stream);
}

// Kind 2 reads an array, 3 an id container, any other kind a NiceData; 0 keeps the value.
bool AutoNiceFieldInfo::restoreData(void* data, DataStream& stream) {
  unsigned char kind = kNoValue;
  if (!stream.read(kind)) return false;
  if (kind == kNoValue) return true;
  const RestoreDepth depth(kSource, __LINE__, "AutoNiceFieldInfo::restoreData");
  if (depth.refused()) return false;
  Auto<tNiceData> nice;
  if (kind == tNiceData::kArray) nice = new ArrayNiceData();
  else if (kind == tNiceData::kId) nice = new IDNiceData();
  else nice = new NiceData();
  if (!nice.valid() || !nice->restore(stream)) return false;
  _hold(data, nice);
  return true;
}

tNiceData* AutoNiceFieldInfo::getNiceData(void* data) {
  Auto<tNiceData> nice = _held(data);
  if (!nice.valid()) {
    nice = new NiceData();
    if (!nice.valid()) return nullptr;
    _hold(data, nice);
  }
  return nice.getPtr();
}

bool AutoArrayDataFieldInfo::set(void* data, const char* value) {
  const Auto<ArrayNiceData> array = FilledFromText<ArrayNiceData>(_held(data), value);
  if (!array.valid()) return false;
  _hold(data, array);
  return true;
}

bool AutoArrayDataFieldInfo::get(const void* data, AString& out) const {
  return JsonText(_held(data), out);
}

bool AutoArrayDataFieldInfo::saveData(const void* data, DataStream& stream) const {
  return SaveNice(_held(data), stream);
}

// Any kind but 2 reads nothing more and keeps the value.
bool AutoArrayDataFieldInfo::restoreData(void* data, DataStream& stream) {
  unsigned char kind = kNoValue;
  if (!stream.read(kind)) return false;
  if (kind != tNiceData::kArray) return true;
  const RestoreDepth depth(kSource, __LINE__, "AutoArrayDataFieldInfo::restoreData");
  if (depth.refused()) return false;
  const Auto<ArrayNiceData> array = new ArrayNiceData();
  if (!array.valid() || !array->restore(stream)) return false;
  _hold(data, array);
  return true;
}

// The block keeps the room of the container itself, so layouts stay as they are where it
// lives in place; only the first bytes hold the handle.
int DBNiceFieldInfo::getDataSize() const { return static_cast<int>(sizeof(IDNiceData)); }

void DBNiceFieldInfo::initData(void* data) {
  std::memset(at(data), 0, sizeof(IDNiceData));
  HandleBytes<Handle>::store(at(data), Handle(new IDNiceData()));
}

void DBNiceFieldInfo::freeData(void* data) { HandleBytes<Handle>::release(at(data)); }

bool DBNiceFieldInfo::set(void* data, const void* value, const std::type_info& type) {
  ErrorLine(kSource, __LINE__, "DBNiceFieldInfo::set",
            "*[%s] field type %s can not use set(void *data, void* obj, const type_info &info)",
            mName.c_str(), kTypeString);
  return false;
}

bool DBNiceFieldInfo::get(const void* data, void* out, const std::type_info& type) const {
  ErrorLine(kSource, __LINE__, "DBNiceFieldInfo::get",
            "[%s] field type %s can not use get(void *data, void* obj, const type_info &info)",
            mName.c_str(), kTypeString);
  return false;
}

bool DBNiceFieldInfo::set(void* data, const char* value) {
  ErrorLine(kSource, __LINE__, "DBNiceFieldInfo::set", "DBNice can not use set ( string )");
  return false;
}

bool DBNiceFieldInfo::get(const void* data, AString& out) const {
  ErrorLine(kSource, __LINE__, "DBNiceFieldInfo::get", "DBNice can not use get ( string )");
  return false;
}

// A source that is this very container is already what it would become.
bool DBNiceFieldInfo::setData(void* data, const Data& source) {
  tFieldInfo* info = source.fieldInfo();
  void* sourceData = source.valueData();
  tNiceData* from =
      info != nullptr && sourceData != nullptr ? info->getNiceData(sourceData) : nullptr;
  tNiceData* own = getNiceData(data);
  if (from == nullptr || own == nullptr) return false;
  if (from == own) return true;
  own->clear(false);
  own->append(*from, true);
  return true;
}

bool DBNiceFieldInfo::saveData(const void* data, DataStream& stream) const {
  const Handle nice = _held(data);
  return nice.valid() && nice->serialize(stream);
}

bool DBNiceFieldInfo::restoreData(void* data, DataStream& stream) {
  const RestoreDepth depth(kSource, __LINE__, "DBNiceFieldInfo::restoreData");
  if (depth.refused()) return false;
  const Handle nice = _held(data);
  return nice.valid() && nice->restore(stream);
}

tNiceData* DBNiceFieldInfo::getNiceData(void* data) { return _held(data).getPtr(); }
