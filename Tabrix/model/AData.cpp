/*
 * Implements the AData cell: a type byte plus nine value bytes. Those bytes hold the value itself
 * or, for types whose data size is above nine, a pointer to a pooled block. setType is the only
 * place that changes the type; free, the assignments, setData, set and restore go through it and
 * then hand the value bytes to the type's field info. Serialization writes the type byte and then
 * the field info's own encoding, with a lone 0 for an empty cell.
 */
#include "Tabrix/model/AData.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/PoolAllocator.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"

namespace {

constexpr const char* kSource = "Tabrix/AData";

// A cell keeps none of the types that only make sense inside a table; it takes their nearest
// value type instead.
int CellTypeOf(int id) {
  switch (id) {
    case FIELD_CHAR_STRING:
      return FIELD_STRING;
    case FIELD_DB_TABLE:
      Log(0, "WARN: AData 保存 DB_TABLE类型");
      return FIELD_TABLE;
    case FIELD_SQLDATA:
      return FIELD_DATA;
    default:
      return id;
  }
}

}  // namespace

void AData::free() {
  if (mType == 0) return;
  tFieldInfo* info = typeFieldInfo();
  info->freeData(dataPtr());
  // A block was allocated only for types above kInlineSize, so only those give one back.
  if (!isInline()) PoolAllocator::Free(_block());
  // Zeroing the whole cell is what setType relies on as the initial value of inline types.
  std::memset(static_cast<void*>(this), 0, sizeof(AData));
}

tFieldInfo* AData::typeFieldInfo() const {
  return mType != 0 ? FieldTypeRegistry::Instance().getTypeFieldInfo(mType) : nullptr;
}

bool AData::isInline() const {
  const tFieldInfo* info = typeFieldInfo();
  return info == nullptr || info->getDataSize() <= kInlineSize;
}

void* AData::dataPtr() const {
  if (mType == 0) return nullptr;
  // The first pointer-sized bytes of mValue hold the block's address.
  if (!isInline()) return _block();
  return const_cast<unsigned char*>(mValue);
}

tFieldInfo* AData::setType(int id) {
  if (id == 0) return nullptr;
  id = CellTypeOf(id);
  if (id == mType) return typeFieldInfo();
  // Freed before the lookup, so an unsupported id leaves the cell empty rather than holding the
  // old value.
  free();
  tFieldInfo* info = FieldTypeRegistry::Instance().getTypeFieldInfo(id);
  if (info == nullptr) {
    ErrorLine(kSource, 140, "AData::setType", "AData 不支持类型 %d", id);
    return nullptr;
  }
  // Zero bytes are the initial value of every type that fits the cell; a larger one gets a
  // block of its own.
  const int size = info->getDataSize();
  if (size > kInlineSize) {
    void* block = PoolAllocator::Alloc(static_cast<std::size_t>(size));
    // mType is still 0 here, so a failed allocation leaves an empty cell.
    if (block == nullptr) return nullptr;
    std::memcpy(mValue, &block, sizeof(block));
    info->initData(block);
  }
  mType = static_cast<unsigned char>(id);
  return info;
}

bool AData::set(const void* value, const std::type_info& type, const char* typeText) {
  tFieldInfo* info = typeFieldInfo();
  // The cell's current type gets the first try. Only when its setter refuses the C++ type does the
  // cell switch to the type the registry maps that C++ type to, and try once more.
  if (info != nullptr && info->set(dataPtr(), value, type)) return true;
  const tFieldInfo* typeInfo = FieldTypeRegistry::Instance().getTypeFieldInfoByTypeinfo(type);
  if (typeInfo == nullptr) {
    ErrorLine(kSource, 40, "AData::set", "Error: set data fail: type>[%s]", typeText);
    return false;
  }
  info = setType(typeInfo->getType());
  if (info != nullptr && info->set(dataPtr(), value, type)) return true;
  ErrorLine(kSource, 31, "AData::set", "Error: set data fail: TYPE>[%s], Name>[%s]",
            typeInfo->getTypeString(), typeInfo->getName().c_str());
  return false;
}

bool AData::get(void* out, const std::type_info& type) const {
  const tFieldInfo* info = typeFieldInfo();
  return info != nullptr && info->get(dataPtr(), out, type);
}

template <class V>
bool AData::_store(int type, V value) {
  tFieldInfo* info = setType(type);
  return info != nullptr && info->set(dataPtr(), value);
}

bool AData::_setInt(int value) { return _store(FIELD_INT, value); }

AData& AData::operator=(int value) {
  _setInt(value);
  return *this;
}

AData& AData::operator=(float value) {
  _store(FIELD_FLOAT, value);
  return *this;
}

AData& AData::operator=(unsigned long long value) {
  _store(FIELD_UINT64, value);
  return *this;
}

AData& AData::operator=(const char* text) {
  _store(FIELD_STRING, text);
  return *this;
}

AData& AData::operator=(const AString& text) {
  _store<const AString&>(FIELD_STRING, text);
  return *this;
}

// A cell copied onto itself stays as it is: a container type would be emptied before its own
// entries are appended.
AData& AData::operator=(const AData& other) {
  if (&other == this) return *this;
  if (other.mType == 0) {
    free();
    return *this;
  }
  tFieldInfo* info = setType(other.mType);
  // setType keeps the old value when both cells have the same type; setData then overwrites it
  // through an accessor over the other cell.
  if (info != nullptr) info->setData(dataPtr(), Data(other));
  return *this;
}

bool AData::setData(const Data& data) {
  if (data.reads(*this)) return true;
  // An accessor with no field info reaches no value: the cell keeps what it has and the call still
  // succeeds.
  if (data.fieldInfo() == nullptr) return true;
  tFieldInfo* info = setType(data.getType());
  return info != nullptr && info->setData(dataPtr(), data);
}

bool AData::serialize(DataStream& stream) const {
  if (mType == 0) return stream.write<unsigned char>(0);
  const tFieldInfo* info = typeFieldInfo();
  if (info == nullptr) return false;
  return stream.write<unsigned char>(mType) && info->saveData(dataPtr(), stream);
}

bool AData::restore(DataStream& stream) {
  unsigned char type = 0;
  if (!stream.read<unsigned char>(type)) {
    free();
    return false;
  }
  // A restored type passes through the same mapping as any setType. Type 0 gives no field info, so
  // an empty cell restores as success and an unknown type as failure.
  tFieldInfo* info = setType(type);
  if (info != nullptr) return info->restoreData(dataPtr(), stream);
  free();
  return type == 0;
}

const char* AData::UnnamedTypeText(const std::type_info& type) {
  // Because the string is thread_local, the returned pointer stays valid until the next call on
  // the same thread.
  thread_local std::string text;
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  text = status == 0 && name != nullptr ? name : "unknown type";
  // __cxa_demangle allocates with malloc, and std::free on null does nothing.
  std::free(name);
  return text.c_str();
}
