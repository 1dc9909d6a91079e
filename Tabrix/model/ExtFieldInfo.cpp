/*
 * Implements the number and text field infos. Each converts between its stored value and int,
 * float, unsigned 64-bit, bool and text, writes and reads its value on a DataStream, and derives
 * key codes. Values are reached through load and store on the value bytes. NumberFieldInfo
 * supplies the stream and key-code parts shared by numeric types; IntegerFieldInfo and
 * RealFieldInfo supply the integer and floating conversions; BOOL, UINT64 and the text types
 * implement their own. The template bodies live in this file, so each type combination in use is
 * instantiated explicitly below.
 */
#include "Tabrix/model/ExtFieldInfo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/TableTool.h"
#include "Tabrix/model/NumberConvert.h"

namespace {

constexpr const char* kSource = "Tabrix/ExtFieldInfo";
// Enough for "%f" and "%.7f" of any float (the largest takes 48 characters) and any integer.
constexpr int kNumberText = 64;

// atof in single precision.
float TextToFloat(const char* text) {
  // A null text reads as 0.
  return text == nullptr ? 0.0f : static_cast<float>(std::atof(text));
}

// Negative values wrap as their signed 64-bit truncation, as integers widen elsewhere.
unsigned long long TruncateToUInt64(double x) {
  // -3.7 truncates to -3 and wraps to 18446744073709551613; non-negative values truncate directly.
  if (x < 0) return static_cast<unsigned long long>(Truncate<long long>(x));
  return Truncate<unsigned long long>(x);
}

// Values within 1e-7 of zero count as zero, so 5e-8 reads as false.
bool IsNonZero(double x) { return x > 1e-7 || x < -1e-7; }

// "%f" of a value in single precision: the text form of FLOAT and DOUBLE values.
const char* RealText(char (&text)[kNumberText], double value) {
  // Narrowing to float first makes DOUBLE print at float precision: 16777217.0 prints as
  // "16777216.000000".
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(static_cast<float>(value)));
  return text;
}

const char* IntText(char (&text)[kNumberText], int value) {
  std::snprintf(text, sizeof(text), "%d", value);
  return text;
}

}  // namespace

template <class Self, class T>
bool NumberFieldInfo<Self, T>::saveData(const void* data, DataStream& stream) const {
  // The raw T is written, in the width of the field's own type.
  return stream.write(load(data));
}

template <class Self, class T>
bool NumberFieldInfo<Self, T>::restoreData(void* data, DataStream& stream) {
  T value;
  if (!stream.read(value)) return false;
  // store runs only after a successful read, so a short stream leaves the old value.
  store(data, value);
  return true;
}

template <class Self, class T>
int NumberFieldInfo<Self, T>::getKeyCode(const char* key) const {
  // Number columns are keyed by the number itself: the key "42" gives 42, which matches
  // getDataKeyCode of a stored 42 in the integer types.
  return TextToInt(key);
}

template <class Self, class T>
bool IntegerFieldInfo<Self, T>::set(void* data, unsigned long long value) {
  // Narrowing keeps the low bits: a SHORT set to 70000 holds 4464, and a BYTE set to 300 holds 44.
  this->store(data, static_cast<T>(value));
  return true;
}

template <class Self, class T>
bool IntegerFieldInfo<Self, T>::set(void* data, const char* value) {
  this->store(data, static_cast<T>(TextToInt(value)));
  return true;
}

template <class Self, class T>
bool IntegerFieldInfo<Self, T>::set(void* data, bool value) {
  this->store(data, value ? 1 : 0);
  return true;
}

template <class Self, class T>
bool IntegerFieldInfo<Self, T>::set(void* data, float value) {
  // Truncated to int before narrowing, so 3.9 stores 3.
  this->store(data, static_cast<T>(Truncate<int>(value)));
  return true;
}

template <class Self, class T>
bool IntegerFieldInfo<Self, T>::set(void* data, int value) {
  this->store(data, static_cast<T>(value));
  return true;
}

template <class Self, class T>
bool IntegerFieldInfo<Self, T>::get(const void* data, AString& out) const {
  char text[kNumberText];
  // load gives T, widened to int, so a BYTE of 200 prints "200".
  out = IntText(text, this->load(data));
  return true;
}

template <class Self, class T>
bool IntegerFieldInfo<Self, T>::get(const void* data, bool& out) const {
  out = this->load(data) != 0;
  return true;
}

template <class Self, class T>
bool IntegerFieldInfo<Self, T>::get(const void* data, float& out) const {
  out = static_cast<float>(this->load(data));
  return true;
}

template <class Self, class T>
bool IntegerFieldInfo<Self, T>::get(const void* data, unsigned long long& out) const {
  // Sign-extended through long long: a SHORT of -1 reads as 18446744073709551615.
  out = static_cast<unsigned long long>(static_cast<long long>(this->load(data)));
  return true;
}

template <class Self, class T>
bool IntegerFieldInfo<Self, T>::get(const void* data, int& out) const {
  out = this->load(data);
  return true;
}

template <class Self, class T>
bool IntegerFieldInfo<Self, T>::setData(void* data, const Data& source) {
  int value = 0;
  // A failed read leaves value at 0, which is still stored; the call succeeds either way.
  source.get(value);
  return set(data, value);
}

template <class Self, class T>
int IntegerFieldInfo<Self, T>::getDataKeyCode(const void* data) const {
  return this->load(data);
}

// Every Self/T pair in use must be listed here, since the template bodies are compiled only in
// this file.
template class NumberFieldInfo<IntFieldInfo, int>;
template class NumberFieldInfo<ShortFieldInfo, short>;
template class NumberFieldInfo<ByteFieldInfo, unsigned char>;
template class IntegerFieldInfo<IntFieldInfo, int>;
template class IntegerFieldInfo<ShortFieldInfo, short>;
template class IntegerFieldInfo<ByteFieldInfo, unsigned char>;

template class NumberFieldInfo<BoolFieldInfo, unsigned char>;

bool BoolFieldInfo::set(void* data, const void* value, const std::type_info& type) {
  // Only a genuine bool is accepted through the untyped setter; returning false lets AData::set
  // look up another type.
  if (type != typeid(bool)) return false;
  return set(data, *static_cast<const bool*>(value));
}

bool BoolFieldInfo::set(void* data, unsigned long long value) { return set(data, value != 0); }

// A number other than 0, or exactly "True" or "TRUE".
bool BoolFieldInfo::set(void* data, const char* value) {
  // A null text goes only to TextToInt, never to strcmp.
  const bool truth =
      TextToInt(value) != 0 ||
      (value != nullptr && (std::strcmp(value, "True") == 0 || std::strcmp(value, "TRUE") == 0));
  return set(data, truth);
}

bool BoolFieldInfo::set(void* data, bool value) {
  store(data, value ? 1 : 0);
  return true;
}

bool BoolFieldInfo::set(void* data, float value) { return set(data, IsNonZero(value)); }

bool BoolFieldInfo::set(void* data, int value) { return set(data, value != 0); }

bool BoolFieldInfo::get(const void* data, void* out, const std::type_info& type) const {
  if (type != typeid(bool)) return false;
  *static_cast<bool*>(out) = load(data) != 0;
  return true;
}

bool BoolFieldInfo::get(const void* data, AString& out) const {
  out = load(data) != 0 ? "1" : "0";
  return true;
}

bool BoolFieldInfo::get(const void* data, bool& out) const {
  out = load(data) != 0;
  return true;
}

bool BoolFieldInfo::get(const void* data, float& out) const {
  out = load(data) != 0 ? 1.0f : 0.0f;
  return true;
}

bool BoolFieldInfo::get(const void* data, unsigned long long& out) const {
  out = load(data) != 0 ? 1 : 0;
  return true;
}

bool BoolFieldInfo::get(const void* data, int& out) const {
  out = load(data) != 0 ? 1 : 0;
  return true;
}

bool BoolFieldInfo::setData(void* data, const Data& source) {
  bool value = false;
  source.get(value);
  return set(data, value);
}

bool BoolFieldInfo::saveData(const void* data, DataStream& stream) const {
  // Saved as one byte normalized to 0 or 1, which restoreData's check for exactly 1 reads back.
  return stream.write<unsigned char>(load(data) != 0 ? 1 : 0);
}

// Only a saved 1 reads as true.
bool BoolFieldInfo::restoreData(void* data, DataStream& stream) {
  unsigned char value;
  if (!stream.read(value)) return false;
  store(data, value == 1 ? 1 : 0);
  return true;
}

template <class Self, class T>
bool RealFieldInfo<Self, T>::set(void* data, unsigned long long value) {
  // The value goes through float even for DOUBLE, so 16777217 is stored as 16777216.
  this->store(data, static_cast<float>(value));
  return true;
}

template <class Self, class T>
bool RealFieldInfo<Self, T>::set(void* data, const char* value) {
  // Parsed in single precision, so a DOUBLE set from "0.1" holds the float nearest 0.1, not the
  // double.
  this->store(data, TextToFloat(value));
  return true;
}

template <class Self, class T>
bool RealFieldInfo<Self, T>::set(void* data, bool value) {
  this->store(data, value ? 1.0f : 0.0f);
  return true;
}

template <class Self, class T>
bool RealFieldInfo<Self, T>::set(void* data, float value) {
  this->store(data, value);
  return true;
}

template <class Self, class T>
bool RealFieldInfo<Self, T>::set(void* data, int value) {
  // Converted straight to T, so a DOUBLE keeps every int exactly.
  this->store(data, static_cast<T>(value));
  return true;
}

template <class Self, class T>
bool RealFieldInfo<Self, T>::get(const void* data, AString& out) const {
  char text[kNumberText];
  out = RealText(text, this->load(data));
  return true;
}

template <class Self, class T>
bool RealFieldInfo<Self, T>::get(const void* data, bool& out) const {
  out = IsNonZero(this->load(data));
  return true;
}

template <class Self, class T>
bool RealFieldInfo<Self, T>::get(const void* data, float& out) const {
  out = static_cast<float>(this->load(data));
  return true;
}

template <class Self, class T>
bool RealFieldInfo<Self, T>::get(const void* data, unsigned long long& out) const {
  out = TruncateToUInt64(this->load(data));
  return true;
}

template <class Self, class T>
bool RealFieldInfo<Self, T>::get(const void* data, int& out) const {
  out = Truncate<int>(this->load(data));
  return true;
}

// A value of this very type is copied as it is; any other passes through the accessor's float.
template <class Self, class T>
bool RealFieldInfo<Self, T>::setData(void* data, const Data& source) {
  T same;
  // A DOUBLE copied from a DOUBLE keeps full precision; from an INT of 7 the value comes in as
  // 7.0f.
  if (source.getType() == Self::kType && source.get(&same, typeid(T))) {
    this->store(data, same);
    return true;
  }
  float value = 0.0f;
  // A failed read leaves 0.0f, which is stored.
  source.get(value);
  return set(data, value);
}

template <class Self, class T>
int RealFieldInfo<Self, T>::getDataKeyCode(const void* data) const {
  char text[kNumberText];
  // Keyed by the hash of the "%f" text: 2.5 hashes "2.500000".
  return TableTool::GenerateID(RealText(text, this->load(data)));
}

template class NumberFieldInfo<FloatFieldInfo, float>;
template class NumberFieldInfo<DoubleFieldInfo, double>;
template class RealFieldInfo<FloatFieldInfo, float>;
template class RealFieldInfo<DoubleFieldInfo, double>;

template class NumberFieldInfo<UINT64FieldInfo, unsigned long long>;

bool UINT64FieldInfo::set(void* data, unsigned long long value) {
  store(data, value);
  return true;
}

bool UINT64FieldInfo::set(void* data, const char* value) {
  unsigned long long number;
  // Unparsable text leaves the stored value untouched and reports failure.
  if (!TextToUInt64(value, number)) return false;
  store(data, number);
  return true;
}

bool UINT64FieldInfo::set(void* data, bool value) { return set(data, value ? 1ull : 0ull); }

// Truncated to int and then sign-extended, so -1.5 stores 18446744073709551615.
bool UINT64FieldInfo::set(void* data, float value) { return set(data, Truncate<int>(value)); }

bool UINT64FieldInfo::set(void* data, int value) {
  return set(data, static_cast<unsigned long long>(static_cast<long long>(value)));
}

bool UINT64FieldInfo::get(const void* data, AString& out) const {
  out.Format("%llu", load(data));
  return true;
}

bool UINT64FieldInfo::get(const void* data, bool& out) const {
  out = load(data) != 0;
  return true;
}

bool UINT64FieldInfo::get(const void* data, float& out) const {
  out = static_cast<float>(load(data));
  return true;
}

bool UINT64FieldInfo::get(const void* data, unsigned long long& out) const {
  out = load(data);
  return true;
}

bool UINT64FieldInfo::get(const void* data, int& out) const {
  // Only the low 32 bits are kept: 4294967301 reads as 5.
  out = static_cast<int>(static_cast<unsigned int>(load(data)));
  return true;
}

bool UINT64FieldInfo::setData(void* data, const Data& source) {
  unsigned long long value = 0;
  source.get(value);
  return set(data, value);
}

int UINT64FieldInfo::getDataKeyCode(const void* data) const {
  // Uses the same low 32 bits as get(int), so values that differ only above bit 31 share a key
  // code.
  return static_cast<int>(static_cast<unsigned int>(load(data)));
}

void TextFieldInfo::setTypeParam(const AString& param) {
  const int length = TextToInt(param.c_str());
  // A parameter that parses to 0 or less leaves the length as it is.
  if (length > 0) setMaxLength(length);
}

AString TextFieldInfo::getTypeParam() const {
  char text[kNumberText];
  return AString(IntText(text, getMaxLength()));
}

bool TextFieldInfo::saveToData(DataStream& stream) const {
  // The length follows the base field's data, in the order restoreFromData reads it back.
  return BaseFieldInfo::saveToData(stream) && stream.write(mMaxLength);
}

bool TextFieldInfo::restoreFromData(DataStream& stream) {
  if (!BaseFieldInfo::restoreFromData(stream)) return false;
  int length;
  if (!stream.read(length)) {
    // A stream that ends before the length resets the length to the default and reports failure.
    mMaxLength = mDefaultMaxLength;
    return false;
  }
  setMaxLength(length);
  return true;
}

int TextFieldInfo::getKeyCode(const char* key) const { return TableTool::GenerateID(key); }

int TextFieldInfo::getIntKeyCode(int key) const {
  char text[kNumberText];
  // Hashes the decimal text, so the int key 42 and the text key "42" give the same code.
  return TableTool::GenerateID(IntText(text, key));
}

int TextFieldInfo::getDataKeyCode(const void* data) const {
  return TableTool::GenerateID(getCString(data));
}

// Constructed in place at the field's position in the value bytes; freeData releases its text.
void StringFieldInfo::initData(void* data) { new (at(data)) AString(); }

void StringFieldInfo::freeData(void* data) { text(data)->release(); }

bool StringFieldInfo::set(void* data, const void* value, const std::type_info& type) {
  if (type != typeid(AString)) return false;
  return set(data, *static_cast<const AString*>(value));
}

bool StringFieldInfo::set(void* data, unsigned long long value) {
  text(data)->Format("%llu", value);
  return true;
}

bool StringFieldInfo::set(void* data, const AString& value) {
  *text(data) = value;
  return true;
}

bool StringFieldInfo::set(void* data, const char* value) {
  *text(data) = value;
  return true;
}

bool StringFieldInfo::set(void* data, bool value) { return set(data, value ? "1" : "0"); }

bool StringFieldInfo::set(void* data, float value) {
  // Seven decimals: 1.5 becomes "1.5000000".
  text(data)->Format("%.7f", static_cast<double>(value));
  return true;
}

bool StringFieldInfo::set(void* data, int value) {
  char number[kNumberText];
  return set(data, IntText(number, value));
}

bool StringFieldInfo::get(const void* data, void* out, const std::type_info& type) const {
  if (type != typeid(AString)) return false;
  *static_cast<AString*>(out) = *text(data);
  return true;
}

bool StringFieldInfo::get(const void* data, AString& out) const {
  out = *text(data);
  return true;
}

bool StringFieldInfo::get(const void* data, bool& out) const {
  out = TextToInt(text(data)->c_str()) != 0;
  return true;
}

bool StringFieldInfo::get(const void* data, float& out) const {
  out = TextToFloat(text(data)->c_str());
  return true;
}

bool StringFieldInfo::get(const void* data, unsigned long long& out) const {
  // Unlike the other getters, this one reports a parse failure.
  return TextToUInt64(text(data)->c_str(), out);
}

bool StringFieldInfo::get(const void* data, int& out) const {
  out = TextToInt(text(data)->c_str());
  return true;
}

// Any source type passes through the accessor's string conversion.
bool StringFieldInfo::setData(void* data, const Data& source) { return set(data, source.string()); }

bool StringFieldInfo::saveData(const void* data, DataStream& stream) const {
  return stream.writeString(*text(data));
}

// The old text is given up first, so a failed read leaves the value empty.
bool StringFieldInfo::restoreData(void* data, DataStream& stream) {
  text(data)->release();
  return stream.readString(*text(data));
}

void StringFieldInfo::copyFrom(const tFieldInfo& other) {
  if (other.getType() == FIELD_STRING) mMaxLength = other.getMaxLength();
}

void CharStringFieldInfo::setMaxLength(int length) {
  // Clamped to 1..kBufferSize. The length counts the terminator, so 8 holds at most 7 characters.
  mMaxLength = length < 1 ? 1 : length > kBufferSize ? kBufferSize : length;
}

bool CharStringFieldInfo::_setString(void* data, const char* text) {
  if (text == nullptr) text = "";
  const std::size_t n = std::strlen(text);
  // On an over-long text the buffer keeps its old contents.
  if (n > static_cast<std::size_t>(mMaxLength - 1)) {
    ErrorLine(kSource, 204, "CharStringFieldInfo::_setString",
              "Field [%s] set string %s length %d > %d", mName.c_str(), text, static_cast<int>(n),
              mMaxLength - 1);
    return false;
  }
  std::memcpy(buffer(data), text, n + 1);
  return true;
}

bool CharStringFieldInfo::set(void* data, unsigned long long value) {
  char text[kNumberText];
  const int n = std::snprintf(text, sizeof(text), "%llu", value);
  // Same bound as _setString: n characters need an mMaxLength of at least n + 1.
  if (n >= mMaxLength) {
    ErrorLine(kSource, 154, "CharStringFieldInfo::set", "Restore string length %d > %d", n,
              mMaxLength - 1);
    return false;
  }
  std::memcpy(buffer(data), text, static_cast<std::size_t>(n) + 1);
  return true;
}

bool CharStringFieldInfo::set(void* data, float value) {
  char text[kNumberText];
  // "%.7f" output is long: 1.5 gives 9 characters and needs a maximum length of 10.
  std::snprintf(text, sizeof(text), "%.7f", static_cast<double>(value));
  return _setString(data, text);
}

bool CharStringFieldInfo::set(void* data, int value) {
  char text[kNumberText];
  return _setString(data, IntText(text, value));
}

bool CharStringFieldInfo::get(const void* data, AString& out) const {
  out = getCString(data);
  return true;
}

bool CharStringFieldInfo::get(const void* data, bool& out) const {
  out = TextToInt(getCString(data)) != 0;
  return true;
}

bool CharStringFieldInfo::get(const void* data, float& out) const {
  out = TextToFloat(getCString(data));
  return true;
}

bool CharStringFieldInfo::get(const void* data, unsigned long long& out) const {
  unsigned long long value = 0;
  // The parse result is ignored, so this getter always answers true.
  TextToUInt64(getCString(data), value);
  out = value;
  return true;
}

bool CharStringFieldInfo::get(const void* data, int& out) const {
  out = TextToInt(getCString(data));
  return true;
}

bool CharStringFieldInfo::setData(void* data, const Data& source) {
  return _setString(data, source.c_str());
}

bool CharStringFieldInfo::saveData(const void* data, DataStream& stream) const {
  const char* text = getCString(data);
  // A 16-bit length is written, then the characters without their terminator.
  const auto n = static_cast<unsigned short>(strnlen(text, kBufferSize));
  return stream.write(n) && stream._write(text, n);
}

// A text too long for the buffer is passed over with an error line, so the rest of a record
// still reads; the value is then empty.
bool CharStringFieldInfo::restoreData(void* data, DataStream& stream) {
  // Initialized first, so every early return leaves the initial value rather than the old text.
  initData(data);
  unsigned short n;
  if (!stream.read(n)) return false;
  if (n <= mMaxLength - 1) {
    if (!stream._read(buffer(data), n)) return false;
    buffer(data)[n] = '\0';
    return true;
  }
  // Skipped only when the stream still holds n bytes; otherwise the read fails.
  if (stream.lastDataSize() < n || !stream.skip(n)) return false;
  ErrorLine(kSource, 178, "CharStringFieldInfo::restoreData", "Restore string length %d > %d", n,
            mMaxLength - 1);
  return true;
}
