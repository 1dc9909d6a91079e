/*
 * Implements Data, a read accessor that points at one AData cell (mCol == kCellColumn), at a
 * column of a BaseRecord (mCol >= 0), or at nothing. fieldInfo and valueData resolve the target.
 * Every read asks that field info to convert the value bytes, and text conversions are cached in
 * mText.
 */
#include "Tabrix/core/Data.h"

#include <cstdio>
#include <utility>

#include "Tabrix/core/Log.h"
#include "Tabrix/model/AData.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/table/BaseRecord.h"

namespace {

constexpr const char* kSource = "Tabrix/Data";

}  // namespace

Data::Data(const AData& cell) : mCol(kCellColumn), mpTarget(&cell) {}

// A negative column leaves the accessor with no target, so every read fails or yields empty.
Data::Data(const BaseRecord* record, int col)
    : mCol(col >= 0 ? col : kNoTarget), mpTarget(col >= 0 ? record : nullptr) {}

Data& Data::operator=(const Data& other) {
  mCol = other.mCol;
  mpTarget = other.mpTarget;
  // The cached text belongs to the old target, so it is dropped; only the target pointer and
  // column are taken over.
  mText.release();
  return *this;
}

const AData* Data::_cell() const {
  // kCellColumn must stay negative, because _record takes any mCol of 0 or more as a record
  // column.
  return mCol == kCellColumn ? static_cast<const AData*>(mpTarget) : nullptr;
}

const BaseRecord* Data::_record() const {
  return mCol >= 0 ? static_cast<const BaseRecord*>(mpTarget) : nullptr;
}

// Every target without a field info is empty: a cell of type 0 has none either.
bool Data::empty() const { return fieldInfo() == nullptr; }

tFieldInfo* Data::fieldInfo() const {
  if (const BaseRecord* record = _record()) return record->getFieldInfo(mCol);
  const AData* cell = _cell();
  return cell != nullptr ? cell->typeFieldInfo() : nullptr;
}

void* Data::valueData() const {
  // The whole record's data is handed over, and the column's field info finds its own place in it;
  // a cell's value sits at position 0.
  if (const BaseRecord* record = _record()) return record->getRecordData();
  const AData* cell = _cell();
  return cell != nullptr ? cell->dataPtr() : nullptr;
}

int Data::getType() const {
  const tFieldInfo* info = fieldInfo();
  return info != nullptr ? info->getType() : 0;
}

const char* Data::c_str() const {
  const tFieldInfo* info = fieldInfo();
  const void* value = valueData();
  if (info == nullptr || value == nullptr) return mText.c_str();
  // Text types hand back their own characters. Other types are converted into mText, whose pointer
  // stays valid until the next conversion or assignment.
  if (const char* chars = info->getCString(value)) return chars;
  if (!info->get(value, mText)) ErrorLine(kSource, 169, "Data::c_str", "获取字符失败");
  return mText.c_str();
}

const AString& Data::string() const {
  const tFieldInfo* info = fieldInfo();
  const void* value = valueData();
  if (info == nullptr || value == nullptr) return mText;
  if (const AString* stored = info->getAString(value)) return *stored;
  if (!info->get(value, mText)) ErrorLine(kSource, 142, "Data::string", "Get string fail");
  return mText;
}

template <class... Out>
bool Data::_get(Out&&... out) const {
  const tFieldInfo* info = fieldInfo();
  const void* value = valueData();
  return info != nullptr && value != nullptr && info->get(value, std::forward<Out>(out)...);
}

bool Data::get(int& out) const { return _get(out); }
bool Data::get(float& out) const { return _get(out); }
bool Data::get(unsigned long long& out) const { return _get(out); }
bool Data::get(bool& out) const { return _get(out); }
bool Data::get(void* out, const std::type_info& type) const { return _get(out, type); }

template <class T>
T Data::_value() const {
  T value{};
  // A failed read gives T{}, so an accessor with no target reads as 0 or false.
  return _get(value) ? value : T{};
}

Data::operator int() const { return _value<int>(); }
Data::operator float() const { return _value<float>(); }
Data::operator unsigned long long() const { return _value<unsigned long long>(); }
Data::operator bool() const { return _value<bool>(); }
