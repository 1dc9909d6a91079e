#pragma once
// Read accessor of one value: a column of a record or a standalone value cell. It holds no
// count on its target, reads the value current at each call and converts through the field
// info of the value's type: it must not outlive what it reads. It is declared here because the
// core's handle base answers an empty one; its reads need the field infos and are defined with
// them in the model layer (Tabrix/model/Data.cpp).
#include <typeinfo>

#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"

class AData;
class BaseRecord;
class tFieldInfo;

class Data {
 public:
  Data() = default;
  explicit Data(const AData& cell);
  // A column of a record; a negative column gives the empty accessor.
  Data(const BaseRecord* record, int col);
  // A converted text belongs to the accessor that made it: copies start with an empty text.
  Data(const Data& other) : mCol(other.mCol), mpTarget(other.mpTarget) {}
  Data& operator=(const Data& other);

  bool empty() const;
  int getType() const;
  // The text of a STRING value in place; other values converted into the accessor's text.
  const char* c_str() const;
  const AString& string() const;

  // Each answers false and leaves its output alone when the accessor is empty.
  bool get(int& out) const;
  bool get(float& out) const;
  bool get(unsigned long long& out) const;
  bool get(bool& out) const;
  bool get(void* out, const std::type_info& type) const;

  operator int() const;
  operator float() const;
  operator unsigned long long() const;
  operator bool() const;

  // Where the reads go: the field info of the value's type and the start of its data block
  // (the field info adds its own position). Both null without a target.
  tFieldInfo* fieldInfo() const;
  void* valueData() const;
  // True when the accessor reads this very cell.
  bool reads(const AData& cell) const { return mCol == kCellColumn && mpTarget == &cell; }

 private:
  static constexpr int kNoTarget = -1;
  static constexpr int kCellColumn = -2;

  const AData* _cell() const;
  const BaseRecord* _record() const;
  template <class... Out>
  bool _get(Out&&... out) const;
  template <class T>
  T _value() const;

  int mCol = kNoTarget;
  const void* mpTarget = nullptr;
  mutable AString mText;
};

template <class T>
Data Auto<T>::operator[](int col) const {
  if (m_pBase == nullptr) return AutoNullIndex(TypeName<T>::text(), col);
  return m_pBase->_getData(col);
}

template <class T>
Data Auto<T>::operator[](const char* fieldName) const {
  if (m_pBase == nullptr) return AutoNullIndex(TypeName<T>::text(), fieldName);
  return m_pBase->_getData(fieldName);
}
