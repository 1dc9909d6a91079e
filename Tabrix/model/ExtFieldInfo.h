#pragma once
// The field types whose value sits directly in the data block: the numbers INT, FLOAT, DOUBLE,
// BOOL, BYTE, SHORT and UINT64, and the texts STRING (an AString held in place) and
// CHARSTRING (a fixed character buffer). They differ only in their conversions.
#include <cstring>
#include <typeinfo>

#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"

// What every number type shares: a value of type T stored little-endian at the field's
// place, raw saves, and key codes of texts and ints taken as they are. Self gives the id and
// keyword (kType, kTypeString).
template <class Self, class T>
class NumberFieldInfo : public BaseFieldInfo {
 public:
  int getType() const override { return Self::kType; }
  const char* getTypeString() const override { return Self::kTypeString; }
  const std::type_info& getTypeinfo() const override { return typeid(T); }
  int getDataSize() const override { return sizeof(T); }

  void initData(void* data) override { store(data, T()); }
  void freeData(void* data) override { store(data, T()); }

  bool set(void* data, const void* value, const std::type_info& type) override {
    if (type != getTypeinfo()) return false;
    std::memcpy(at(data), value, sizeof(T));
    return true;
  }
  bool get(const void* data, void* out, const std::type_info& type) const override {
    if (type != getTypeinfo()) return false;
    std::memcpy(out, at(data), sizeof(T));
    return true;
  }
  using BaseFieldInfo::get;
  using BaseFieldInfo::set;
  bool set(void* data, const AString& value) override { return set(data, value.c_str()); }
  const char* getCString(const void* data) const override { return nullptr; }

  bool saveData(const void* data, DataStream& stream) const override;
  bool restoreData(void* data, DataStream& stream) override;

  int getKeyCode(const char* key) const override;
  int getIntKeyCode(int key) const override { return key; }
  bool isSimpleValue() const override { return true; }

 protected:
  T load(const void* data) const {
    T value;
    std::memcpy(&value, at(data), sizeof(T));
    return value;
  }
  void store(void* data, T value) const { std::memcpy(at(data), &value, sizeof(T)); }
};

// INT, SHORT and BYTE: integers that keep the low bits of whatever they are given.
template <class Self, class T>
class IntegerFieldInfo : public NumberFieldInfo<Self, T> {
 public:
  using NumberFieldInfo<Self, T>::set;
  using NumberFieldInfo<Self, T>::get;
  bool set(void* data, unsigned long long value) override;
  bool set(void* data, const char* value) override;
  bool set(void* data, bool value) override;
  bool set(void* data, float value) override;
  bool set(void* data, int value) override;
  bool get(const void* data, AString& out) const override;
  bool get(const void* data, bool& out) const override;
  bool get(const void* data, float& out) const override;
  bool get(const void* data, unsigned long long& out) const override;
  bool get(const void* data, int& out) const override;
  bool setData(void* data, const Data& source) override;
  int getDataKeyCode(const void* data) const override;
};

class IntFieldInfo final : public IntegerFieldInfo<IntFieldInfo, int> {
 public:
  static constexpr int kType = FIELD_INT;
  static constexpr const char* kTypeString = "INT";
};

class ShortFieldInfo final : public IntegerFieldInfo<ShortFieldInfo, short> {
 public:
  static constexpr int kType = FIELD_SHORT;
  static constexpr const char* kTypeString = "SHORT";
};

class ByteFieldInfo final : public IntegerFieldInfo<ByteFieldInfo, unsigned char> {
 public:
  static constexpr int kType = FIELD_BYTE;
  static constexpr const char* kTypeString = "BYTE";
};

// One byte, 0 or 1; the typed set and get take a bool.
class BoolFieldInfo final : public NumberFieldInfo<BoolFieldInfo, unsigned char> {
 public:
  static constexpr int kType = FIELD_BOOL;
  static constexpr const char* kTypeString = "BOOL";

  const std::type_info& getTypeinfo() const override { return typeid(bool); }
  using NumberFieldInfo::get;
  using NumberFieldInfo::set;
  bool set(void* data, const void* value, const std::type_info& type) override;
  bool set(void* data, unsigned long long value) override;
  bool set(void* data, const char* value) override;
  bool set(void* data, bool value) override;
  bool set(void* data, float value) override;
  bool set(void* data, int value) override;
  bool get(const void* data, void* out, const std::type_info& type) const override;
  bool get(const void* data, AString& out) const override;
  bool get(const void* data, bool& out) const override;
  bool get(const void* data, float& out) const override;
  bool get(const void* data, unsigned long long& out) const override;
  bool get(const void* data, int& out) const override;
  bool setData(void* data, const Data& source) override;
  bool saveData(const void* data, DataStream& stream) const override;
  bool restoreData(void* data, DataStream& stream) override;
  int getDataKeyCode(const void* data) const override { return 0; }
};

// FLOAT and DOUBLE. DOUBLE passes texts, 64-bit numbers and values of other types through
// single precision, so both keep the same precision wherever they meet; a DOUBLE copied from a
// DOUBLE keeps every bit.
template <class Self, class T>
class RealFieldInfo : public NumberFieldInfo<Self, T> {
 public:
  using NumberFieldInfo<Self, T>::set;
  using NumberFieldInfo<Self, T>::get;
  bool set(void* data, unsigned long long value) override;
  bool set(void* data, const char* value) override;
  bool set(void* data, bool value) override;
  bool set(void* data, float value) override;
  bool set(void* data, int value) override;
  bool get(const void* data, AString& out) const override;
  bool get(const void* data, bool& out) const override;
  bool get(const void* data, float& out) const override;
  bool get(const void* data, unsigned long long& out) const override;
  bool get(const void* data, int& out) const override;
  bool setData(void* data, const Data& source) override;
  int getDataKeyCode(const void* data) const override;
};

class FloatFieldInfo final : public RealFieldInfo<FloatFieldInfo, float> {
 public:
  static constexpr int kType = FIELD_FLOAT;
  static constexpr const char* kTypeString = "FLOAT";
};

class DoubleFieldInfo final : public RealFieldInfo<DoubleFieldInfo, double> {
 public:
  static constexpr int kType = FIELD_DOUBLE;
  static constexpr const char* kTypeString = "DOUBLE";
};

class UINT64FieldInfo final : public NumberFieldInfo<UINT64FieldInfo, unsigned long long> {
 public:
  static constexpr int kType = FIELD_UINT64;
  static constexpr const char* kTypeString = "UINT64";

  using NumberFieldInfo::get;
  using NumberFieldInfo::set;
  bool set(void* data, unsigned long long value) override;
  bool set(void* data, const char* value) override;
  bool set(void* data, bool value) override;
  bool set(void* data, float value) override;
  bool set(void* data, int value) override;
  bool get(const void* data, AString& out) const override;
  bool get(const void* data, bool& out) const override;
  bool get(const void* data, float& out) const override;
  bool get(const void* data, unsigned long long& out) const override;
  bool get(const void* data, int& out) const override;
  bool setData(void* data, const Data& source) override;
  int getDataKeyCode(const void* data) const override;
  bool isSimpleValue() const override { return false; }
};

// What both text types share: a max length carried in the schema entry and the type
// parameter, and key codes that hash the text (so the text 42, the int 42 and a stored 42
// give one code).
class TextFieldInfo : public BaseFieldInfo {
 public:
  int getMaxLength() const override { return mMaxLength; }
  void setMaxLength(int length) override { mMaxLength = length; }
  // Only a positive value is taken.
  void setTypeParam(const AString& param) override;
  AString getTypeParam() const override;

  bool saveToData(DataStream& stream) const override;
  // A missing max length sets the default back and fails the entry.
  bool restoreFromData(DataStream& stream) override;

  int getKeyCode(const char* key) const override;
  int getIntKeyCode(int key) const override;
  int getDataKeyCode(const void* data) const override;

 protected:
  explicit TextFieldInfo(int defaultMaxLength)
      : mDefaultMaxLength(defaultMaxLength), mMaxLength(defaultMaxLength) {}

  int mDefaultMaxLength;
  int mMaxLength;
};

// An AString held in place; sets from an AString share its block.
class StringFieldInfo final : public TextFieldInfo {
 public:
  static constexpr int kType = FIELD_STRING;
  static constexpr const char* kTypeString = "STRING";

  StringFieldInfo() : TextFieldInfo(32) {}

  int getType() const override { return kType; }
  const char* getTypeString() const override { return kTypeString; }
  const std::type_info& getTypeinfo() const override { return typeid(AString); }
  int getDataSize() const override { return sizeof(AString); }

  void initData(void* data) override;
  void freeData(void* data) override;
  bool set(void* data, const void* value, const std::type_info& type) override;
  bool set(void* data, unsigned long long value) override;
  bool set(void* data, const AString& value) override;
  bool set(void* data, const char* value) override;
  bool set(void* data, bool value) override;
  bool set(void* data, float value) override;
  bool set(void* data, int value) override;
  bool get(const void* data, void* out, const std::type_info& type) const override;
  bool get(const void* data, AString& out) const override;
  bool get(const void* data, bool& out) const override;
  bool get(const void* data, float& out) const override;
  bool get(const void* data, unsigned long long& out) const override;
  bool get(const void* data, int& out) const override;
  const char* getCString(const void* data) const override { return text(data)->c_str(); }
  const AString* getAString(const void* data) const override { return text(data); }
  bool setData(void* data, const Data& source) override;

  bool saveData(const void* data, DataStream& stream) const override;
  bool restoreData(void* data, DataStream& stream) override;

  void copyFrom(const tFieldInfo& other) override;
  int getSaveSize() const override { return mMaxLength + 2; }

 private:
  // AString is packed (alignment 1), so it may live at any offset of a data block.
  AString* text(void* data) const { return reinterpret_cast<AString*>(at(data)); }
  const AString* text(const void* data) const { return reinterpret_cast<const AString*>(at(data)); }
};

// A zero-terminated text in a fixed buffer of kBufferSize bytes inside the data block. The
// max length (terminator included) is kept within 1..kBufferSize by every setter, so no
// clear or copy can reach past the buffer.
class CharStringFieldInfo final : public TextFieldInfo {
 public:
  static constexpr int kType = FIELD_CHAR_STRING;
  static constexpr const char* kTypeString = "CHARSTRING";
  static constexpr int kBufferSize = 33;

  struct CharString {
    char text[kBufferSize];
  };

  CharStringFieldInfo() : TextFieldInfo(kBufferSize) {}

  int getType() const override { return kType; }
  const char* getTypeString() const override { return kTypeString; }
  const std::type_info& getTypeinfo() const override { return typeid(CharString); }
  int getDataSize() const override { return kBufferSize; }

  void initData(void* data) override { std::memset(at(data), 0, mMaxLength); }
  void freeData(void* data) override { initData(data); }
  // No value type of the program is a CHARSTRING: typed set and get refuse.
  bool set(void* data, const void* value, const std::type_info& type) override { return false; }
  bool set(void* data, unsigned long long value) override;
  bool set(void* data, const AString& value) override { return _setString(data, value.c_str()); }
  bool set(void* data, const char* value) override { return _setString(data, value); }
  bool set(void* data, bool value) override { return _setString(data, value ? "1" : "0"); }
  bool set(void* data, float value) override;
  bool set(void* data, int value) override;
  bool get(const void* data, void* out, const std::type_info& type) const override { return false; }
  bool get(const void* data, AString& out) const override;
  bool get(const void* data, bool& out) const override;
  bool get(const void* data, float& out) const override;
  bool get(const void* data, unsigned long long& out) const override;
  bool get(const void* data, int& out) const override;
  const char* getCString(const void* data) const override {
    return reinterpret_cast<const char*>(at(data));
  }
  bool setData(void* data, const Data& source) override;

  bool saveData(const void* data, DataStream& stream) const override;
  bool restoreData(void* data, DataStream& stream) override;

  void setMaxLength(int length) override;
  int getSaveSize() const override { return mMaxLength + 4; }
  bool isSimpleValue() const override { return true; }

  // Copies a text that fits (at most max length - 1 bytes); a null text counts as empty.
  bool _setString(void* data, const char* text);

 private:
  char* buffer(void* data) const { return reinterpret_cast<char*>(at(data)); }
};

using IntFieldInfoFactory = FieldInfoFactoryOf<IntFieldInfo>;
using FloatFieldInfoFactory = FieldInfoFactoryOf<FloatFieldInfo>;
using DoubleFieldInfoFactory = FieldInfoFactoryOf<DoubleFieldInfo>;
using StringFieldInfoFactory = FieldInfoFactoryOf<StringFieldInfo>;
using BoolFieldInfoFactory = FieldInfoFactoryOf<BoolFieldInfo>;
using ByteFieldInfoFactory = FieldInfoFactoryOf<ByteFieldInfo>;
using ShortFieldInfoFactory = FieldInfoFactoryOf<ShortFieldInfo>;
using CharStringFieldInfoFactory = FieldInfoFactoryOf<CharStringFieldInfo>;
using UINT64FieldInfoFactory = FieldInfoFactoryOf<UINT64FieldInfo>;

// Members are defined once, in ExtFieldInfo.cpp.
extern template class NumberFieldInfo<IntFieldInfo, int>;
extern template class NumberFieldInfo<ShortFieldInfo, short>;
extern template class NumberFieldInfo<ByteFieldInfo, unsigned char>;
extern template class NumberFieldInfo<BoolFieldInfo, unsigned char>;
extern template class NumberFieldInfo<FloatFieldInfo, float>;
extern template class NumberFieldInfo<DoubleFieldInfo, double>;
extern template class NumberFieldInfo<UINT64FieldInfo, unsigned long long>;
extern template class IntegerFieldInfo<IntFieldInfo, int>;
extern template class IntegerFieldInfo<ShortFieldInfo, short>;
extern template class IntegerFieldInfo<ByteFieldInfo, unsigned char>;
extern template class RealFieldInfo<FloatFieldInfo, float>;
extern template class RealFieldInfo<DoubleFieldInfo, double>;
