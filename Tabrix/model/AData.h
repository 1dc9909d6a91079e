#pragma once
// AData, the library's dynamically typed value: a packed 10-byte cell of a type id and the
// value bytes. Every conversion, copy, save and restore goes through the registry's type field
// info of the cell's type, working on the value bytes as on a record column at position 0.
// Containers move cells bitwise, which the layout allows.
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "Tabrix/core/TypeName.h"

class AString;
class Data;
class DataStream;
class tFieldInfo;

#pragma pack(push, 1)
class AData {
 public:
  // Values whose data size is above this live in a pooled block the cell points to.
  static constexpr int kInlineSize = 9;

  AData() = default;
  AData(const AData& other) { *this = other; }
  // Moves relocate the bytes, as the containers do: a copy of a nested container would copy
  // every entry below it again.
  AData(AData&& other) noexcept { _take(other); }
  ~AData() { free(); }

  // Releases the value and leaves the ten zero bytes of an empty cell.
  void free();
  int getType() const { return mType; }
  tFieldInfo* typeFieldInfo() const;
  // Where the value lies: the cell's own bytes or its block; null for an empty cell.
  void* dataPtr() const;
  bool isInline() const;
  // Switches the type, releasing the old value; keeps the value when the type is the same.
  tFieldInfo* setType(int id);

  // Typed store: the value's type must be exactly the value type of the cell's type or of a
  // type the registry maps it to; enumerations are stored as INT.
  template <class T>
  bool set(const T& value) {
    if constexpr (std::is_enum_v<T>) {
      // No field type takes an enumeration; its number is stored as an INT.
      return _setInt(static_cast<int>(value));
    } else {
      return set(&value, typeid(T), ValueTypeText<T>());
    }
  }
  bool set(const void* value, const std::type_info& type, const char* typeText);
  template <class T>
  bool get(T& out) const {
    return get(&out, typeid(T));
  }
  bool get(void* out, const std::type_info& type) const;

  AData& operator=(int value);
  AData& operator=(float value);
  AData& operator=(unsigned long long value);
  AData& operator=(const char* text);
  AData& operator=(const AString& text);
  AData& operator=(const AData& other);
  AData& operator=(AData&& other) noexcept {
    if (&other != this) {
      free();
      _take(other);
    }
    return *this;
  }

  // Takes the type and value an accessor reads; an accessor that reaches no value changes
  // nothing.
  bool setData(const Data& data);
  bool serialize(DataStream& stream) const;
  bool restore(DataStream& stream);

 private:
  template <class T>
  static const char* ValueTypeText() {
    if constexpr (requires { TypeName<T>::text(); }) return TypeName<T>::text();
    else return UnnamedTypeText(typeid(T));
  }
  // The readable name of a type without a declared text (the compiler's, demangled).
  static const char* UnnamedTypeText(const std::type_info& type);

  // Switches to the type unless the cell holds it, then stores through that type's setter.
  template <class V>
  bool _store(int type, V value);
  bool _setInt(int value);
  // Takes the other's bytes and leaves it empty; this cell must be empty.
  void _take(AData& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(AData));
    std::memset(static_cast<void*>(&other), 0, sizeof(AData));
  }
  void* _block() const {
    void* block;
    std::memcpy(&block, mValue, sizeof(block));
    return block;
  }

  unsigned char mType = 0;
  unsigned char mValue[kInlineSize] = {};
};
#pragma pack(pop)
static_assert(sizeof(AData) == 10, "a value cell is one type byte and nine value bytes");

TABRIX_TYPE_NAME(AData, "class AData");
