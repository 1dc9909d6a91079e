/*
 * Tests the field-info types that the registry builds from a keyword: INT, SHORT, BYTE, BOOL,
 * FLOAT, DOUBLE, UINT64, STRING and CHARSTRING. Most tests place one field inside a Block framed
 * by guard bytes and drive it through set, get, setData, restore and save. They then check the
 * converted value, usually read back as text through TextOf, and that no guard byte changed. Input
 * and Apply choose which set overload runs, while Saved and Stream move value images out of and
 * into a DataBuffer. The remaining tests cover sizes, type parameters, max lengths, key codes and
 * the saved schema entry.
 */
#include "Tabrix/model/ExtFieldInfo.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/TableTool.h"
#include "Tabrix/model/AData.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing_support::CapturedLogs;
using Bytes = std::vector<unsigned char>;

// The registry hands out owning raw pointers, so each test wraps the info to delete it at scope
// end.
struct InfoDeleter {
  void operator()(tFieldInfo* info) const { delete info; }
};
using InfoPtr = std::unique_ptr<tFieldInfo, InfoDeleter>;

InfoPtr NewInfo(const char* keyword) {
  return InfoPtr(FieldTypeRegistry::Instance().NewFieldInfo(keyword));
}

// The fill byte and the width of the guard on each side of the field.
constexpr unsigned char kGuard = 0xA5;
constexpr int kGuardSize = 8;

// A data block holding one field at a position past some guard bytes, with guard bytes after
// it too, so a test sees any write outside the field's own bytes.
class Block {
 public:
  // The field is placed right after the leading guard, so offsets taken from data() (the start of
  // the whole block) land on field(). initData runs after setPosition so the initial value is
  // written inside the field.
  explicit Block(tFieldInfo& info) : info_(info) {
    bytes_.assign(kGuardSize + info.getDataSize() + kGuardSize, kGuard);
    info.setPosition(kGuardSize);
    info.initData(data());
  }
  // freeData releases anything the field still holds, such as a shared string block, before the
  // byte vector itself goes away.
  ~Block() { info_.freeData(data()); }

  void* data() { return bytes_.data(); }
  unsigned char* field() { return bytes_.data() + kGuardSize; }
  // Compares the i-th byte from each end at once, so both guards are checked in one pass.
  bool guardsIntact() const {
    for (int i = 0; i < kGuardSize; ++i)
      if (bytes_[i] != kGuard || bytes_[bytes_.size() - 1 - i] != kGuard) return false;
    return true;
  }
  // Copies the raw stored bytes with memcpy, reading the representation directly instead of going
  // through the info's own conversions.
  template <class T>
  T as() {
    T value;
    std::memcpy(&value, field(), sizeof(T));
    return value;
  }

 private:
  tFieldInfo& info_;
  Bytes bytes_;
};

// One input of a set operation.
struct Input {
  // Only the member matching kind is read: kInt and kBool use i, kFloat uses f, kU64 uses u and
  // kText uses s.
  enum Kind { kInt, kFloat, kBool, kU64, kText } kind;
  long long i = 0;
  float f = 0;
  unsigned long long u = 0;
  const char* s = nullptr;
};
// The aggregate is filled in member order, so Float passes 0 for i before its value and U64 passes
// zeros for i and f; Bool stores its value in i.
Input Int(int v) { return {Input::kInt, v}; }
Input Float(float v) { return {Input::kFloat, 0, v}; }
Input Bool(bool v) { return {Input::kBool, v}; }
Input U64(unsigned long long v) { return {Input::kU64, 0, 0, v}; }
Input Text(const char* v) { return {Input::kText, 0, 0, 0, v}; }

// Selects the set overload for the input's kind: the int is narrowed back from long long, and the
// bool is rebuilt from i. The final false is reached only for a kind outside the enum.
bool Apply(tFieldInfo& info, void* data, const Input& in) {
  switch (in.kind) {
    case Input::kInt:
      return info.set(data, static_cast<int>(in.i));
    case Input::kFloat:
      return info.set(data, in.f);
    case Input::kBool:
      return info.set(data, in.i != 0);
    case Input::kU64:
      return info.set(data, in.u);
    case Input::kText:
      return info.set(data, in.s);
  }
  return false;
}

// Reads the stored value as text through the AString overload of get, which is expected to
// succeed.
std::string TextOf(tFieldInfo& info, void* data) {
  AString text;
  EXPECT_TRUE(info.get(data, text));
  return text.c_str();
}

// Saves the value image into a fresh buffer and returns its bytes.
Bytes Saved(tFieldInfo& info, void* data) {
  DataBuffer buffer;
  EXPECT_TRUE(info.saveData(data, buffer));
  const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
  return Bytes(p, p + buffer.dataSize());
}

// A buffer positioned at the start of the given bytes.
struct Stream {
  // The bytes are written first, then the position is reset to 0 so a restore starts reading at
  // the first byte.
  explicit Stream(const Bytes& bytes) {
    buffer._write(bytes.data(), static_cast<int>(bytes.size()));
    buffer.seek(0);
  }
  DataBuffer buffer;
};

TEST(ExtFieldInfo, EachSetConvertsItsInput) {
  struct Case {
    const char* type;
    Input in;
    const char* text;  // the value read back as text
  };
  // Worked cases: SHORT from 70000 keeps the low 16 bits (70000 - 65536 = 4464), BYTE from 300
  // keeps 300 - 256 = 44, and U64 0x1FFFF into SHORT gives 0xFFFF, which is -1. INT clamps
  // over-range text and floats to 2147483647. BOOL text is true for "True", "TRUE" or a nonzero
  // number but false for "true" and "yes". FLOAT from 16777217 rounds to 16777216 because 2^24 + 1
  // has no float form.
  const Case cases[] = {
      {"INT", Text("12abc"), "12"},
      {"INT", Text("abc"), "0"},
      {"INT", Text(" -7"), "-7"},
      {"INT", Text("99999999999"), "2147483647"},
      {"INT", Text(nullptr), "0"},
      {"INT", Float(-2.7f), "-2"},
      {"INT", Float(1e20f), "2147483647"},
      {"INT", Bool(true), "1"},
      {"INT", U64(0x100000005ull), "5"},
      {"SHORT", Int(70000), "4464"},
      {"SHORT", Text("70000"), "4464"},
      {"SHORT", Float(70000.5f), "4464"},
      {"SHORT", U64(0x1FFFFull), "-1"},
      {"BYTE", Int(300), "44"},
      {"BYTE", Text("300"), "44"},
      {"BYTE", Float(300.7f), "44"},
      {"BYTE", U64(0x105ull), "5"},
      {"BOOL", Text("True"), "1"},
      {"BOOL", Text("TRUE"), "1"},
      {"BOOL", Text("1"), "1"},
      {"BOOL", Text("-3"), "1"},
      {"BOOL", Text("true"), "0"},
      {"BOOL", Text("yes"), "0"},
      {"BOOL", Text("0"), "0"},
      {"BOOL", Text(""), "0"},
      {"BOOL", Float(0.00000005f), "0"},
      {"BOOL", Float(0.001f), "1"},
      {"BOOL", Float(-0.001f), "1"},
      {"BOOL", Int(2), "1"},
      {"BOOL", U64(0x100000000ull), "1"},
      {"FLOAT", Text("1.5"), "1.500000"},
      {"FLOAT", Int(3), "3.000000"},
      {"FLOAT", U64(16777217ull), "16777216.000000"},
      {"FLOAT", Bool(true), "1.000000"},
      {"DOUBLE", Float(2.5f), "2.500000"},
      {"UINT64", Text("18446744073709551615"), "18446744073709551615"},
      {"UINT64", Int(-1), "18446744073709551615"},
      {"UINT64", Float(-1.5f), "18446744073709551615"},
      {"UINT64", Float(7.9f), "7"},
      {"UINT64", Bool(true), "1"},
      {"STRING", Int(-42), "-42"},
      {"STRING", Float(1.5f), "1.5000000"},
      {"STRING", Bool(false), "0"},
      {"STRING", U64(18446744073709551615ull), "18446744073709551615"},
      {"STRING", Text("a longer text than seven"), "a longer text than seven"},
      {"STRING", Text(nullptr), ""},
      {"CHARSTRING", Int(42), "42"},
      {"CHARSTRING", Float(1.5f), "1.5000000"},
      {"CHARSTRING", Bool(true), "1"},
      {"CHARSTRING", U64(18446744073709551615ull), "18446744073709551615"},
      {"CHARSTRING", Text("abc"), "abc"},
      {"CHARSTRING", Text(nullptr), ""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh info and block, so no case sees the value left by the one before it.
    SCOPED_TRACE(std::string(c.type) + " <- case with text " + c.text);
    InfoPtr info = NewInfo(c.type);
    Block block(*info);
    EXPECT_TRUE(Apply(*info, block.data(), c.in));
    EXPECT_EQ(TextOf(*info, block.data()), c.text);
    EXPECT_TRUE(block.guardsIntact());
  }
}

// Text and 64-bit input reach a DOUBLE at single precision: "0.1" is stored as 0.1f widened
// (0.10000000149011612) and 16777217 as 16777216. An int is stored exactly, yet reading 123456789
// back as text or float gives 123456792, the nearest float.
TEST(ExtFieldInfo, DoubleKeepsSinglePrecisionExceptFromInts) {
  InfoPtr info = NewInfo("DOUBLE");
  Block block(*info);
  info->set(block.data(), "0.1");
  EXPECT_EQ(block.as<double>(), 0.10000000149011612);
  info->set(block.data(), 16777217ull);
  EXPECT_EQ(block.as<double>(), 16777216.0);
  info->set(block.data(), 123456789);
  EXPECT_EQ(block.as<double>(), 123456789.0);
  EXPECT_EQ(TextOf(*info, block.data()), "123456792.000000");
  float f = 0;
  info->get(block.data(), f);
  EXPECT_EQ(f, 123456792.0f);
}

// A UINT64 refuses text with no number and a null pointer, and the earlier 5 stays stored.
TEST(ExtFieldInfo, Uint64TextWithoutANumberIsRefusedAndKeepsTheValue) {
  InfoPtr info = NewInfo("UINT64");
  Block block(*info);
  info->set(block.data(), 5);
  EXPECT_FALSE(info->set(block.data(), "abc"));
  EXPECT_FALSE(info->set(block.data(), static_cast<const char*>(nullptr)));
  EXPECT_EQ(block.as<unsigned long long>(), 5u);
}

TEST(ExtFieldInfo, EachGetConvertsTheStoredValue) {
  struct Case {
    const char* type;
    Input stored;
    int i;
    float f;
    bool b;
    bool u64Read;
    unsigned long long u64;
    const char* text;
  };
  constexpr unsigned long long kNone = 77;  // what the u64 output held before
  // Worked rows: UINT64 0x100000002 read as an int keeps the low 32 bits (2), and read as a float
  // gives 4294967296. FLOAT -2.5 read as a u64 truncates to -2 and wraps to 2^64 - 2. STRING
  // "True" gives 0 and false for the int, float and bool, while the u64 read fails and leaves
  // kNone.
  const Case cases[] = {
      {"INT", Int(-1), -1, -1.0f, true, true, 0xFFFFFFFFFFFFFFFFull, "-1"},
      {"SHORT", Int(-1), -1, -1.0f, true, true, 0xFFFFFFFFFFFFFFFFull, "-1"},
      {"BYTE", Int(200), 200, 200.0f, true, true, 200, "200"},
      {"BOOL", Bool(true), 1, 1.0f, true, true, 1, "1"},
      {"BOOL", Bool(false), 0, 0.0f, false, true, 0, "0"},
      {"FLOAT", Float(-2.5f), -2, -2.5f, true, true, 0xFFFFFFFFFFFFFFFEull, "-2.500000"},
      {"FLOAT", Float(0.00000005f), 0, 0.00000005f, false, true, 0, "0.000000"},
      {"DOUBLE", Float(7.75f), 7, 7.75f, true, true, 7, "7.750000"},
      {"UINT64", U64(0x100000002ull), 2, 4294967296.0f, true, true, 0x100000002ull, "4294967298"},
      {"STRING", Text("42"), 42, 42.0f, true, true, 42, "42"},
      {"STRING", Text("True"), 0, 0.0f, false, false, kNone, "True"},
      {"STRING", Text("2.5x"), 2, 2.5f, true, true, 2, "2.5x"},
      {"CHARSTRING", Text("42"), 42, 42.0f, true, true, 42, "42"},
      {"CHARSTRING", Text("abc"), 0, 0.0f, false, true, 0, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " holding " + c.text);
    InfoPtr info = NewInfo(c.type);
    Block block(*info);
    ASSERT_TRUE(Apply(*info, block.data(), c.stored));
    // The outputs start at values the expected results differ from (99, the opposite bool, kNone),
    // so a get that writes nothing is caught.
    int i = 99;
    float f = 99;
    bool b = !c.b;
    unsigned long long u = kNone;
    EXPECT_TRUE(info->get(block.data(), i));
    EXPECT_TRUE(info->get(block.data(), f));
    EXPECT_TRUE(info->get(block.data(), b));
    EXPECT_EQ(info->get(block.data(), u), c.u64Read);
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(f, c.f);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(u, c.u64);
    EXPECT_EQ(TextOf(*info, block.data()), c.text);
    EXPECT_TRUE(block.guardsIntact());
  }
}

// The AString output is replaced by the number's text; the earlier content is not kept or appended
// to.
TEST(ExtFieldInfo, AnAStringOutputIsReplacedByTheNumber) {
  InfoPtr info = NewInfo("INT");
  Block block(*info);
  info->set(block.data(), 5);
  AString out("some earlier text");
  info->get(block.data(), out);
  EXPECT_STREQ(out.c_str(), "5");
}

// Typed set and get accept exactly the type's own value type.
template <class T, class Other>
void ExpectTypedAccess(const char* keyword, T value) {
  // Other is a type close to T, such as the same width with the other signedness, to show that
  // typeid must match exactly. The second read checks that the refused set left the stored value
  // unchanged.
  SCOPED_TRACE(keyword);
  InfoPtr info = NewInfo(keyword);
  Block block(*info);
  EXPECT_TRUE(info->set(block.data(), &value, typeid(T)));
  T out{};
  EXPECT_TRUE(info->get(block.data(), &out, typeid(T)));
  EXPECT_TRUE(out == value);
  Other other{};
  EXPECT_FALSE(info->set(block.data(), &other, typeid(Other)));
  EXPECT_FALSE(info->get(block.data(), &other, typeid(Other)));
  EXPECT_TRUE(info->get(block.data(), &out, typeid(T)));
  EXPECT_TRUE(out == value);
  EXPECT_TRUE(block.guardsIntact());
}

TEST(ExtFieldInfo, TypedAccessTakesOnlyTheOwnValueType) {
  ExpectTypedAccess<int, unsigned int>("INT", -5);
  ExpectTypedAccess<short, int>("SHORT", -300);
  ExpectTypedAccess<unsigned char, char>("BYTE", 200);
  ExpectTypedAccess<bool, unsigned char>("BOOL", true);
  ExpectTypedAccess<float, double>("FLOAT", 1.25f);
  ExpectTypedAccess<double, float>("DOUBLE", 0.1);
  ExpectTypedAccess<unsigned long long, long long>("UINT64", 0xFFFFFFFFFFFFFFFFull);
  ExpectTypedAccess<AString, const char*>("STRING", AString("typed text value"));
}

// getTypeinfo reports the CharString type, yet typed set and get with that same typeid both fail.
TEST(ExtFieldInfo, CharStringRefusesTypedAccess) {
  InfoPtr info = NewInfo("CHARSTRING");
  Block block(*info);
  CharStringFieldInfo::CharString value{"abc"};
  EXPECT_FALSE(info->set(block.data(), &value, typeid(CharStringFieldInfo::CharString)));
  EXPECT_FALSE(info->get(block.data(), &value, typeid(CharStringFieldInfo::CharString)));
  EXPECT_TRUE(&info->getTypeinfo() == &typeid(CharStringFieldInfo::CharString));
}

// Setting a STRING from an AString shares its block: the use count goes from 1 to 2 and both c_str
// pointers are equal. Setting the field from its own stored string leaves the count at 2. freeData
// drops the share back to 1 and leaves empty text.
TEST(ExtFieldInfo, StringSetFromAnAStringSharesItsBlock) {
  InfoPtr info = NewInfo("STRING");
  Block block(*info);
  AString text("a text long enough for a block");
  EXPECT_EQ(text.useCount(), 1);
  info->set(block.data(), text);
  EXPECT_EQ(text.useCount(), 2);
  EXPECT_EQ(info->getCString(block.data()), text.c_str());
  EXPECT_EQ(info->getAString(block.data())->c_str(), text.c_str());
  info->set(block.data(), *info->getAString(block.data()));  // onto itself
  EXPECT_EQ(text.useCount(), 2);
  info->freeData(block.data());
  EXPECT_EQ(text.useCount(), 1);
  EXPECT_STREQ(info->getCString(block.data()), "");
}

// Numeric fields give null for both in-place text views. CHARSTRING returns a pointer to the field
// bytes themselves, because its text is stored inline, and has no AString.
TEST(ExtFieldInfo, NumbersHaveNoTextInPlace) {
  for (const char* type : {"INT", "FLOAT", "DOUBLE", "BOOL", "BYTE", "SHORT", "UINT64"}) {
    InfoPtr info = NewInfo(type);
    Block block(*info);
    EXPECT_EQ(info->getCString(block.data()), nullptr) << type;
    EXPECT_EQ(info->getAString(block.data()), nullptr) << type;
  }
  InfoPtr chars = NewInfo("CHARSTRING");
  Block block(*chars);
  chars->set(block.data(), "xy");
  EXPECT_EQ(chars->getCString(block.data()), reinterpret_cast<const char*>(block.field()));
  EXPECT_EQ(chars->getAString(block.data()), nullptr);
}

// An empty accessor resets each type to its initial value, whose text is "0" for integers and
// bool, "0.000000" for FLOAT and DOUBLE, and empty for both text types.
TEST(ExtFieldInfo, EmptyAccessorSetsTheInitialValue) {
  for (const char* type :
       {"INT", "FLOAT", "DOUBLE", "BOOL", "BYTE", "SHORT", "UINT64", "STRING", "CHARSTRING"}) {
    InfoPtr info = NewInfo(type);
    Block block(*info);
    info->set(block.data(), 1);
    EXPECT_TRUE(info->setData(block.data(), Data())) << type;
    AString text;
    info->get(block.data(), text);
    EXPECT_TRUE(text == "0" || text == "0.000000" || text == "") << type << " " << text.c_str();
  }
}

TEST(ExtFieldInfo, SetDataConvertsWhatTheAccessorReads) {
  struct Case {
    const char* type;
    Input source;  // held by a value cell
    const char* text;
  };
  // setData converts whatever the accessor reads. From a value cell, BOOL gets 0 for "True",
  // unlike set with the text "True", which gives 1. STRING from 1.5f gets "1.500000", not the
  // "1.5000000" of set(float).
  const Case cases[] = {
      {"INT", Text("12abc"), "12"},
      {"SHORT", Int(70000), "4464"},
      {"BYTE", Text("300"), "44"},
      {"BOOL", Int(2), "1"},
      {"BOOL", Text("True"), "0"},
      {"FLOAT", Int(3), "3.000000"},
      {"UINT64", Int(-1), "18446744073709551615"},
      {"STRING", Float(1.5f), "1.500000"},
      {"CHARSTRING", Int(42), "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " <- " + c.text);
    AData cell;
    switch (c.source.kind) {
      case Input::kInt:
        cell = static_cast<int>(c.source.i);
        break;
      case Input::kFloat:
        cell = c.source.f;
        break;
      default:
        cell = c.source.s;
        break;
    }
    InfoPtr info = NewInfo(c.type);
    Block block(*info);
    EXPECT_TRUE(info->setData(block.data(), Data(cell)));
    EXPECT_EQ(TextOf(*info, block.data()), c.text);
  }
}

// A value of the field's own type is copied bit for bit; any other type converts as before
// (a DOUBLE from a FLOAT or a text keeps single precision, a FLOAT from a DOUBLE takes it).
TEST(ExtFieldInfo, SetDataCopiesItsOwnTypeExactlyAndConvertsOthers) {
  // A NaN with payload bits, together with -0.0 and the smallest subnormal, shows whether the
  // double is copied bit for bit rather than converted.
  const double nan = std::bit_cast<double>(0x7FF8000000000123ull);
  struct Case {
    const char* target;
    std::function<void(AData&)> fill;
    unsigned long long bits;  // of the stored double, or of the float widened in `bits`
  } cases[] = {
      {"DOUBLE", [](AData& c) { c.set(0.1); }, std::bit_cast<unsigned long long>(0.1)},
      {"DOUBLE", [](AData& c) { c.set(123456789.123); },
       std::bit_cast<unsigned long long>(123456789.123)},
      {"DOUBLE", [](AData& c) { c.set(-0.0); }, 0x8000000000000000ull},
      {"DOUBLE", [](AData& c) { c.set(DBL_TRUE_MIN); }, 1ull},
      {"DOUBLE", [nan](AData& c) { c.set(nan); }, 0x7FF8000000000123ull},
      {"DOUBLE", [](AData& c) { c = 0.1f; },
       std::bit_cast<unsigned long long>(0.10000000149011612)},
      {"DOUBLE", [](AData& c) { c = "0.1"; },
       std::bit_cast<unsigned long long>(0.10000000149011612)},
      {"DOUBLE", [](AData& c) { c = 123456789; }, std::bit_cast<unsigned long long>(123456792.0)},
      {"FLOAT", [](AData& c) { c.set(0.1); },
       std::bit_cast<unsigned long long>(static_cast<double>(0.1f))},
  };
  for (const Case& c : cases) {
    AData cell;
    c.fill(cell);
    InfoPtr info = NewInfo(c.target);
    Block block(*info);
    SCOPED_TRACE(std::string(c.target) + " from type " + std::to_string(cell.getType()));
    EXPECT_TRUE(info->setData(block.data(), Data(cell)));
    // A FLOAT result is widened to double so every row compares 64-bit patterns; the FLOAT row's
    // bits are therefore those of 0.1f widened.
    const double stored = info->getType() == FIELD_DOUBLE ? block.as<double>()
                                                          : static_cast<double>(block.as<float>());
    EXPECT_EQ(std::bit_cast<unsigned long long>(stored), c.bits);
    EXPECT_TRUE(block.guardsIntact());
  }
}

TEST(ExtFieldInfo, SetDataOfAStringSharesItsBlock) {
  AData cell;
  cell = AString("a text long enough for a block");
  InfoPtr info = NewInfo("STRING");
  Block block(*info);
  EXPECT_TRUE(info->setData(block.data(), Data(cell)));
  // Data(cell).c_str() of an AString cell is the cell's own string, so equal pointers show that
  // the field shares the cell's block.
  EXPECT_EQ(info->getCString(block.data()), Data(cell).c_str());
}

// The 36-byte text exceeds the CHARSTRING default limit, so setData fails, "old" remains and
// exactly one error is logged.
TEST(ExtFieldInfo, SetDataOfATooLongTextFailsForCharString) {
  CapturedLogs logs;
  AData cell;
  cell = "a text of more than thirty-two bytes";
  InfoPtr info = NewInfo("CHARSTRING");
  Block block(*info);
  info->set(block.data(), "old");
  EXPECT_FALSE(info->setData(block.data(), Data(cell)));
  EXPECT_EQ(TextOf(*info, block.data()), "old");
  EXPECT_EQ(logs.errors().size(), 1u);
}

TEST(ExtFieldInfo, CharStringTakesTextsShorterThanItsMaxLength) {
  CapturedLogs logs;
  InfoPtr info = NewInfo("CHARSTRING");
  info->setName("code");
  Block block(*info);
  // With the default max length of 33, a 32-character text fits and a 33-character one is refused;
  // the log reports 33 > 32, so one byte of the limit is not usable for characters.
  const std::string fits(32, 'a');
  EXPECT_TRUE(info->set(block.data(), fits.c_str()));
  EXPECT_EQ(TextOf(*info, block.data()), fits);
  const std::string too_long(33, 'b');
  EXPECT_FALSE(info->set(block.data(), too_long.c_str()));
  EXPECT_FALSE(info->set(block.data(), AString(too_long.c_str())));
  EXPECT_EQ(TextOf(*info, block.data()), fits);
  EXPECT_TRUE(block.guardsIntact());
  const std::string line =
      "ERROR [Tabrix/ExtFieldInfo]>[204], [CharStringFieldInfo::_setString]\r\n"
      "   X: Field [code] set string " +
      too_long + " length 33 > 32";
  // The char pointer and AString paths each log the same line once, so two identical entries are
  // expected.
  EXPECT_EQ(logs.errors(), std::vector<std::string>(2, line));
}

// A max length of 5 leaves room for 4 characters: 1234 fits, while 12345 is refused as both a u64
// and an int. 1.5f is also refused because its text is longer than 4 characters.
TEST(ExtFieldInfo, CharStringNumberTextsObeyTheMaxLength) {
  CapturedLogs logs;
  InfoPtr info = NewInfo("CHARSTRING");
  info->setMaxLength(5);
  Block block(*info);
  EXPECT_TRUE(info->set(block.data(), 1234ull));
  EXPECT_FALSE(info->set(block.data(), 12345ull));
  EXPECT_FALSE(info->set(block.data(), 12345));
  EXPECT_FALSE(info->set(block.data(), 1.5f));
  EXPECT_EQ(TextOf(*info, block.data()), "1234");
  ASSERT_EQ(logs.errors().size(), 3u);
  EXPECT_EQ(logs.errors()[0],
            "ERROR [Tabrix/ExtFieldInfo]>[154], [CharStringFieldInfo::set]\r\n"
            "   X: Restore string length 5 > 4");
}

TEST(ExtFieldInfo, KeyCodesOfTextIntAndStoredValue) {
  struct Case {
    const char* type;
    Input stored;
    const char* keyText;
    int keyInt;
    int textCode;
    int intCode;
    int dataCode;
  };
  const int id42 = TableTool::GenerateID("42");
  const int id7 = TableTool::GenerateID("7");
  // Numeric types key text by its leading number ("12abc" gives 12) and use an int as it is.
  // STRING keys text by GenerateID and an int by the ID of its decimal text (42 gives id42).
  // CHARSTRING keys the same way (7 gives id7). For stored values, FLOAT and DOUBLE hash their
  // six-decimal text, BOOL true gives 0, SHORT -1 gives -1, and UINT64 0x1FFFFFFFF gives -1, which
  // is its low 32 bits as an int.
  const Case cases[] = {
      {"INT", Int(42), "42", 42, 42, 42, 42},
      {"SHORT", Int(-1), "12abc", 7, 12, 7, -1},
      {"BYTE", Int(200), "3", 7, 3, 7, 200},
      {"BOOL", Bool(true), "5", 7, 5, 7, 0},
      {"FLOAT", Float(1.5f), "42", 7, 42, 7, TableTool::GenerateID("1.500000")},
      {"DOUBLE", Text("0.1"), "42", 7, 42, 7, TableTool::GenerateID("0.100000")},
      {"UINT64", U64(0x1FFFFFFFFull), "42", 7, 42, 7, -1},
      {"STRING", Text("42"), "42", 42, id42, id42, id42},
      {"CHARSTRING", Text("7"), "42", 7, id42, id7, id7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    InfoPtr info = NewInfo(c.type);
    Block block(*info);
    Apply(*info, block.data(), c.stored);
    EXPECT_EQ(info->getKeyCode(c.keyText), c.textCode);
    EXPECT_EQ(info->getIntKeyCode(c.keyInt), c.intCode);
    EXPECT_EQ(info->getDataKeyCode(block.data()), c.dataCode);
  }
}

TEST(ExtFieldInfo, SizesAndTypeParameters) {
  struct Case {
    const char* type;
    int dataSize;
    int maxLength;
    int saveSize;
    bool simple;
    const char* param;
  };
  const Case cases[] = {
      {"INT", 4, 4, 4, true, ""},
      {"FLOAT", 4, 4, 4, true, ""},
      {"DOUBLE", 8, 8, 8, true, ""},
      {"BOOL", 1, 1, 1, true, ""},
      {"BYTE", 1, 1, 1, true, ""},
      {"SHORT", 2, 2, 2, true, ""},
      {"UINT64", 8, 8, 8, false, ""},
      {"STRING", 9, 32, 34, false, "32"},
      {"CHARSTRING", 33, 33, 37, true, "33"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    InfoPtr info = NewInfo(c.type);
    // Every type first receives a max length and a type parameter of 20. Numeric types keep their
    // own sizes and an empty parameter. Text types are then set back to their listed max length,
    // and their type parameter follows that value.
    info->setMaxLength(20);
    info->setTypeParam("20");
    if (c.param[0] != '\0') info->setMaxLength(c.maxLength);
    EXPECT_EQ(info->getDataSize(), c.dataSize);
    EXPECT_EQ(info->getMaxLength(), c.maxLength);
    EXPECT_EQ(info->getSaveSize(), c.saveSize);
    EXPECT_EQ(info->isSimpleValue(), c.simple);
    EXPECT_STREQ(info->getTypeParam().c_str(), c.param);
    EXPECT_TRUE(info->canSave());
  }
}

TEST(ExtFieldInfo, StringTypeParameterTakesOnlyPositiveValues) {
  struct Case {
    const char* param;
    int maxLength;
  };
  // Only a positive leading number is accepted ("64", or " 7abc" with the space skipped); 0, -5
  // and "x" leave the default of 32.
  const Case cases[] = {{"64", 64}, {"0", 32}, {"-5", 32}, {"x", 32}, {" 7abc", 7}};
  for (const Case& c : cases) {
    InfoPtr info = NewInfo("STRING");
    info->setTypeParam(c.param);
    EXPECT_EQ(info->getMaxLength(), c.maxLength) << c.param;
  }
  InfoPtr info = NewInfo("STRING");
  info->setMaxLength(-3);  // descriptive only: any value is kept
  EXPECT_EQ(info->getMaxLength(), -3);
}

TEST(ExtFieldInfo, StringCopiesTheMaxLengthOfAnotherString) {
  InfoPtr string = NewInfo("STRING");
  InfoPtr other = NewInfo("STRING");
  other->setMaxLength(100);
  // A STRING takes the max length only from another STRING: copying from a CHARSTRING leaves 100,
  // and a CHARSTRING copying a STRING keeps its 33.
  string->copyFrom(*other);
  EXPECT_EQ(string->getMaxLength(), 100);
  InfoPtr chars = NewInfo("CHARSTRING");
  string->copyFrom(*chars);
  EXPECT_EQ(string->getMaxLength(), 100);
  chars->copyFrom(*other);
  EXPECT_EQ(chars->getMaxLength(), 33);
}

// The buffer is 33 bytes whatever the max length is set to, so every setter keeps the
// limit within 1..33.
TEST(ExtFieldInfo, CharStringMaxLengthStaysWithinItsBuffer) {
  struct Case {
    int requested;
    int effective;
  };
  // Requests above 33 clamp to 33 and requests below 1 clamp to 1, except through setTypeParam,
  // where a non-positive value is ignored and the default 33 remains.
  const Case cases[] = {{5, 5}, {33, 33}, {64, 33}, {1, 1}, {0, 1}, {-5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    InfoPtr byLength = NewInfo("CHARSTRING");
    byLength->setMaxLength(c.requested);
    EXPECT_EQ(byLength->getMaxLength(), c.effective);

    InfoPtr byParam = NewInfo("CHARSTRING");
    char param[16];
    std::snprintf(param, sizeof(param), "%d", c.requested);
    byParam->setTypeParam(param);
    EXPECT_EQ(byParam->getMaxLength(), c.requested > 0 ? c.effective : 33);

    InfoPtr byEntry = NewInfo("CHARSTRING");
    // An empty name (length 0) and attribute 0 come first, then the requested max length as four
    // bytes, in the same layout as the schema entry in TextSchemaEntriesCarryTheMaxLength.
    Bytes entry = {0, 0, 0, 0};
    entry.resize(8);
    std::memcpy(entry.data() + 4, &c.requested, 4);
    Stream stream(entry);
    EXPECT_TRUE(byEntry->restoreFromData(stream.buffer));
    EXPECT_EQ(byEntry->getMaxLength(), c.effective);
  }
}

// Every operation on a value stays inside the field's bytes, whatever the type and the max
// length of a text type.
TEST(ExtFieldInfo, NoOperationWritesOutsideItsField) {
  CapturedLogs logs;
  const std::string long_text(70, '7');
  // A saved image claiming 70 bytes and a 70-character text are larger than any field here, while
  // the 3-byte image fits.
  Bytes long_saved = {70, 0};
  long_saved.insert(long_saved.end(), 70, 'x');
  Bytes fitting_saved = {3, 0, 'a', 'b', 'c'};
  struct Case {
    const char* type;
    int maxLength;  // 0: the default
  };
  const Case cases[] = {{"INT", 0},        {"FLOAT", 0},       {"DOUBLE", 0},
                        {"BOOL", 0},       {"BYTE", 0},        {"SHORT", 0},
                        {"UINT64", 0},     {"STRING", 0},      {"STRING", 2000},
                        {"CHARSTRING", 5}, {"CHARSTRING", 33}, {"CHARSTRING", 64},
                        {"CHARSTRING", 0}, {"CHARSTRING", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " max " + std::to_string(c.maxLength));
    InfoPtr info = NewInfo(c.type);
    // Both setters are used so that each one applies the same length to the text types, including
    // the out-of-range values 64 and -1.
    if (c.maxLength != 0) {
      info->setMaxLength(c.maxLength);
      info->setTypeParam(std::to_string(c.maxLength).c_str());
    }
    Block block(*info);
    void* d = block.data();
    // The results of these calls are ignored; only the guard bytes are judged after the whole
    // sequence.
    info->set(d, long_text.c_str());
    info->set(d, AString(long_text.c_str()));
    info->set(d, -123456789);
    info->set(d, -1.0e30f);
    info->set(d, 18446744073709551615ull);
    info->set(d, true);
    info->setData(d, Data());
    unsigned long long wide = 1;
    info->set(d, &wide, typeid(wide));
    Stream long_stream(long_saved);
    info->restoreData(d, long_stream.buffer);
    Stream fitting_stream(fitting_saved);
    info->restoreData(d, fitting_stream.buffer);
    DataBuffer out;
    info->saveData(d, out);
    info->freeData(d);
    info->initData(d);
    EXPECT_TRUE(block.guardsIntact());
  }
}

TEST(ExtFieldInfo, SavedValueImagesAndRoundTrips) {
  struct Case {
    const char* type;
    Input stored;
    Bytes saved;
  };
  // Images are little-endian in the field's own width: DOUBLE 1.0 is 0x3FF0000000000000 with its
  // low byte first. Text types save a two-byte length followed by the characters, without a
  // terminator.
  const Case cases[] = {
      {"INT", Int(1), {0x01, 0x00, 0x00, 0x00}},
      {"INT", Int(-2), {0xFE, 0xFF, 0xFF, 0xFF}},
      {"FLOAT", Float(1.0f), {0x00, 0x00, 0x80, 0x3F}},
      {"DOUBLE", Int(1), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"BOOL", Bool(true), {0x01}},
      {"BOOL", Bool(false), {0x00}},
      {"BYTE", Int(200), {0xC8}},
      {"SHORT", Int(-2), {0xFE, 0xFF}},
      {"UINT64", U64(0x0102030405060708ull), {8, 7, 6, 5, 4, 3, 2, 1}},
      {"STRING", Text("hi"), {0x02, 0x00, 'h', 'i'}},
      {"STRING", Text(""), {0x00, 0x00}},
      {"CHARSTRING", Text("hi"), {0x02, 0x00, 'h', 'i'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    InfoPtr info = NewInfo(c.type);
    Block block(*info);
    Apply(*info, block.data(), c.stored);
    EXPECT_EQ(Saved(*info, block.data()), c.saved);

    // Restoring into a second block and comparing the text read back shows that the image
    // reproduces the value.
    Block copy(*info);
    Stream stream(c.saved);
    EXPECT_TRUE(info->restoreData(copy.data(), stream.buffer));
    EXPECT_EQ(TextOf(*info, copy.data()), TextOf(*info, block.data()));
    EXPECT_TRUE(copy.guardsIntact());

    // One byte short: refused.
    Bytes cut(c.saved.begin(), c.saved.end() - 1);
    // Every image is exact, so dropping its last byte must make the restore fail.
    Stream short_stream(cut);
    EXPECT_FALSE(info->restoreData(copy.data(), short_stream.buffer));
  }
}

// A failed number or BOOL restore keeps the old value (9 and 1). A STRING cut short ends up empty
// instead of keeping "old".
TEST(ExtFieldInfo, FailedRestoresLeaveNumbersAndEmptyStrings) {
  InfoPtr number = NewInfo("INT");
  Block n(*number);
  number->set(n.data(), 9);
  Stream cut_number({1, 2, 3});
  EXPECT_FALSE(number->restoreData(n.data(), cut_number.buffer));
  EXPECT_EQ(n.as<int>(), 9);

  InfoPtr flag = NewInfo("BOOL");
  Block b(*flag);
  flag->set(b.data(), true);
  Stream nothing({});
  EXPECT_FALSE(flag->restoreData(b.data(), nothing.buffer));
  EXPECT_EQ(b.as<unsigned char>(), 1);
  Stream two({2});
  EXPECT_TRUE(flag->restoreData(b.data(), two.buffer));  // only a saved 1 is true
  // A restored 2 is not the saved 1, so the flag is stored as 0.
  EXPECT_EQ(b.as<unsigned char>(), 0);

  InfoPtr string = NewInfo("STRING");
  Block s(*string);
  string->set(s.data(), "old");
  Stream cut_string({5, 0, 'a'});
  EXPECT_FALSE(string->restoreData(s.data(), cut_string.buffer));
  EXPECT_EQ(TextOf(*string, s.data()), "");
}

// A CHARSTRING restore of a 40-byte text over the limit returns true and leaves the text empty. It
// still consumes the 40 bytes, so the INT restored next from the same stream reads 42.
TEST(ExtFieldInfo, CharStringRestorePassesOverATooLongText) {
  CapturedLogs logs;
  InfoPtr chars = NewInfo("CHARSTRING");
  InfoPtr next = NewInfo("INT");
  Block block(*chars);
  chars->set(block.data(), "old");
  Bytes saved = {40, 0};
  saved.insert(saved.end(), 40, 'z');
  saved.insert(saved.end(), {0x2A, 0, 0, 0});  // the next field of the record
  Stream stream(saved);
  EXPECT_TRUE(chars->restoreData(block.data(), stream.buffer));
  EXPECT_EQ(TextOf(*chars, block.data()), "");
  int following = 0;
  next->setPosition(0);
  EXPECT_TRUE(next->restoreData(&following, stream.buffer));
  EXPECT_EQ(following, 42);
  EXPECT_EQ(logs.errors(),
            std::vector<std::string>{
                "ERROR [Tabrix/ExtFieldInfo]>[178], [CharStringFieldInfo::restoreData]\r\n"
                "   X: Restore string length 40 > 32"});

  // Too long and cut short: nothing to pass over.
  Bytes cut = {40, 0, 'z'};
  // The declared 40 bytes are not in the stream, so they cannot be skipped and the restore returns
  // false.
  Stream cut_stream(cut);
  EXPECT_FALSE(chars->restoreData(block.data(), cut_stream.buffer));
}

TEST(ExtFieldInfo, TextSchemaEntriesCarryTheMaxLength) {
  InfoPtr info = NewInfo("STRING");
  info->setName("v");
  info->setAttributeValue(1);
  info->setMaxLength(20);
  DataBuffer out;
  EXPECT_TRUE(info->saveToData(out));
  const auto* p = reinterpret_cast<const unsigned char*>(out.data());
  const Bytes entry(p, p + out.dataSize());
  // The entry holds the name length as two bytes, the name, the attribute as two bytes, then the
  // max length as four bytes.
  EXPECT_EQ(entry, (Bytes{1, 0, 'v', 1, 0, 20, 0, 0, 0}));

  InfoPtr read = NewInfo("STRING");
  Stream stream(entry);
  EXPECT_TRUE(read->restoreFromData(stream.buffer));
  EXPECT_STREQ(read->getName().c_str(), "v");
  EXPECT_EQ(read->getAttributeValue(), 1);
  EXPECT_EQ(read->getMaxLength(), 20);

  // Without the max length the entry fails and the default comes back.
  InfoPtr cut = NewInfo("STRING");
  cut->setMaxLength(64);
  // Dropping two bytes cuts the max length short, so the restore fails and the max length falls
  // back to the default 32 instead of keeping the 64 set before.
  Stream cut_stream(Bytes(entry.begin(), entry.end() - 2));
  EXPECT_FALSE(cut->restoreFromData(cut_stream.buffer));
  EXPECT_EQ(cut->getMaxLength(), 32);
}

}  // namespace
