/*
 * Tests the field-info types that keep an object handle inside a record's data block: DATA
 * streams, NICEDATA containers, ARRAYDATA arrays, RECORD sub-records and DB_NICE id containers.
 * The Value class gives one field a block with the field at offset 3, runs initData and freeData
 * around it, and wraps save, restore, typed get and set, and text access. Each test therefore
 * drives one field through the tFieldInfo interface. The tests pin the saved byte forms, the kind
 * byte that chooses the container class on restore, type parameters and maximum lengths, refused
 * conversions and the lifetime of held objects. The RecordColumn fixture drives two values of one
 * RECORD column that share the field info's sub-table.
 */
#include "Tabrix/table/AutoObjFieldInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/PoolAllocator.h"
#include "Tabrix/model/AData.h"
#include "Tabrix/model/FieldIndex.h"
#include "Tabrix/nicedata/NiceData.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"
#include "tests/Tabrix/table/RecordFixtures.h"
#include "tests/support/Bytes.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;
using testing_support::Bytes;
using testing_support::CapturedLogs;
using testing_support::MakeRecord;
using testing_support::MakeSchema;

// One value of a type, placed at an odd offset of its block as in a packed record, so every
// access to it must cope with a misaligned place.
class Value {
 public:
  static constexpr unsigned short kOffset = 3;

  // The block is filled with 0xAB rather than zeros, so the field depends on initData to set its
  // place. setPosition must come before initData because it tells the field where that place is.
  explicit Value(int type)
      : info_(FieldTypeRegistry::Instance().NewFieldInfo(type)),
        block_(kOffset + static_cast<std::size_t>(info_->getDataSize()), 0xAB) {
    info_->setPosition(kOffset);
    info_->initData(block_.data());
  }
  // freeData lets go of whatever the field holds. Copying is deleted so that this runs once per
  // block.
  ~Value() { info_->freeData(block_.data()); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  tFieldInfo& info() { return *info_; }
  void* data() { return block_.data(); }

  std::string saved() {
    DataBuffer out;
    EXPECT_TRUE(info_->saveData(data(), out));
    return Bytes(out);
  }
  // Answers the read's result; read tells how many bytes it took.
  bool restore(std::string bytes, int* read = nullptr) {
    TempDataBuffer in(bytes.data(), static_cast<int>(bytes.size()));
    const bool done = info_->restoreData(data(), in);
    // tell() on the input stream is the number of bytes restoreData consumed.
    if (read != nullptr) *read = in.tell();
    return done;
  }
  template <class H>
  H held() {
    H handle;
    // The handle's typeid is passed with it; the field accepts only its exact value type.
    EXPECT_TRUE(info_->get(data(), &handle, typeid(H)));
    return handle;
  }
  template <class H>
  bool hold(const H& handle) {
    return info_->set(data(), &handle, typeid(H));
  }
  std::string text() {
    AString out;
    // A refused conversion shows as "<refused>", so it is told apart from empty text.
    return info_->get(data(), out) ? out.c_str() : "<refused>";
  }

 private:
  std::unique_ptr<tFieldInfo> info_;
  std::vector<unsigned char> block_;
};

// Gives a DataBuffer filled with the bytes, used as a DATA value.
Auto<DataStream> Stream(const std::string& bytes) {
  auto* buffer = new DataBuffer();
  buffer->set(bytes.data(), static_cast<int>(bytes.size()));
  return buffer;
}

Auto<tNiceData> Text1() {
  Auto<tNiceData> nice = new NiceData();
  nice->set("a", 1);
  return nice;
}

// Returned as Auto<ArrayNiceData> for ARRAYDATA; the NICEDATA cases convert it to Auto<tNiceData>.
Auto<ArrayNiceData> Array1() {
  Auto<ArrayNiceData> array = new ArrayNiceData();
  array->_get(0) = 1;
  return array;
}

Auto<tNiceData> Id1() {
  Auto<tNiceData> ids = new IDNiceData();
  AData one;
  one = 1;
  ids->append(5, one, true);
  return ids;
}

// The saved forms, little-endian: a NiceData {a: INT 1}, an array [INT 1], an id container
// {5: INT 1}.
const std::string kText1(
    "\x01\x01\x00"
    "a\x01\x01\x00\x00\x00",
    9);
const std::string kArray1("\x01\x00\x01\x01\x00\x00\x00", 7);
const std::string kId1("\x01\x05\x00\x00\x00\x01\x01\x00\x00\x00", 10);

// Each case saves a filled value, restores it into a fresh one, checks that every byte was read,
// and saves again to get the same bytes. An empty DATA is a zero length, an empty container is one
// kind byte, and a held container follows its kind byte. DB_NICE writes the id container's own
// form with no kind byte.
TEST(AutoObjFieldInfo, ValuesSaveInTheirByteFormsAndReadBack) {
  struct Case {
    const char* name;
    int type;
    std::function<void(Value&)> fill;
    std::string bytes;
  };
  const auto none = [](Value&) {};
  const Case cases[] = {
      {"empty DATA", FIELD_DATA, none, std::string(4, '\0')},
      {"DATA of 5 bytes", FIELD_DATA, [](Value& v) { v.hold(Stream("hello")); },
       std::string("\x05\x00\x00\x00hello", 9)},
      {"empty NICEDATA", FIELD_NICEDATA, none, std::string(1, '\0')},
      {"NICEDATA text kind", FIELD_NICEDATA, [](Value& v) { v.hold(Text1()); }, "\x01" + kText1},
      {"NICEDATA array kind", FIELD_NICEDATA, [](Value& v) { v.hold(Auto<tNiceData>(Array1())); },
       "\x02" + kArray1},
      {"NICEDATA id kind", FIELD_NICEDATA, [](Value& v) { v.hold(Id1()); }, "\x03" + kId1},
      {"empty ARRAYDATA", FIELD_ARRAYDATA, none, std::string(1, '\0')},
      {"ARRAYDATA", FIELD_ARRAYDATA, [](Value& v) { v.hold(Array1()); }, "\x02" + kArray1},
      {"empty RECORD", FIELD_RECORD, none, std::string(1, '\0')},
      {"empty DB_NICE", FIELD_DB_NICE, none, std::string(1, '\0')},
      {"DB_NICE", FIELD_DB_NICE,
       [](Value& v) { v.info().getNiceData(v.data())->append(*Id1().getPtr(), true); }, kId1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value value(c.type);
    c.fill(value);
    EXPECT_EQ(value.saved(), c.bytes);
    Value back(c.type);
    int read = 0;
    EXPECT_TRUE(back.restore(c.bytes, &read));
    EXPECT_EQ(read, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(back.saved(), c.bytes);
  }
}

// Four zero bytes read back as a new empty buffer, not as an empty handle.
TEST(AutoObjFieldInfo, EmptyDataReadsBackAsAnEmptyBuffer) {
  Value value(FIELD_DATA);
  // A fresh DATA value holds no stream.
  EXPECT_FALSE(value.held<Auto<DataStream>>().valid());
  EXPECT_TRUE(value.restore(std::string(4, '\0')));
  const Auto<DataStream> buffer = value.held<Auto<DataStream>>();
  ASSERT_TRUE(buffer.valid());
  EXPECT_EQ(buffer->dataSize(), 0);
}

// Each case checks the class of the container held after the restore and how many bytes were read.
// An unknown kind reads as a text container. ARRAYDATA reads an array only for the array kind, and
// otherwise stops after one byte and holds nothing.
TEST(AutoObjFieldInfo, KindByteChoosesTheContainerThatIsRead) {
  struct Case {
    int type;
    std::string bytes;
    int kind;  // of the container held afterwards; 0: none
    int read;
  };
  const Case cases[] = {
      {FIELD_NICEDATA, "\x01" + kText1, tNiceData::kText, 10},
      {FIELD_NICEDATA, "\x02" + kArray1, tNiceData::kArray, 8},
      {FIELD_NICEDATA, "\x03" + kId1, tNiceData::kId, 11},
      {FIELD_NICEDATA, "\x07" + kText1, tNiceData::kText, 10},
      // Anything but kind 2 ends an ARRAYDATA value after its kind byte.
      {FIELD_ARRAYDATA, "\x01" + kText1, 0, 1},
      {FIELD_ARRAYDATA, "\x02" + kArray1, tNiceData::kArray, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Value value(c.type);
    int read = 0;
    EXPECT_TRUE(value.restore(c.bytes, &read));
    EXPECT_EQ(read, c.read);
    const tNiceData* nice = nullptr;
    if (c.type == FIELD_NICEDATA) nice = value.held<Auto<tNiceData>>().getPtr();
    else nice = value.held<Auto<ArrayNiceData>>().getPtr();
    EXPECT_EQ(nice != nullptr ? nice->getType() : 0, c.kind);
  }
}

// A value that is absent in the stream, or cut short, leaves the one held in place.
TEST(AutoObjFieldInfo, EmptyAndFailedReadsKeepTheHeldValue) {
  struct Case {
    const char* name;
    int type;
    std::string bytes;
    bool result;
  };
  const Case cases[] = {
      {"NICEDATA 00", FIELD_NICEDATA, std::string(1, '\0'), true},
      {"ARRAYDATA 00", FIELD_ARRAYDATA, std::string(1, '\0'), true},
      {"ARRAYDATA 01", FIELD_ARRAYDATA, "\x01", true},
      {"RECORD 00", FIELD_RECORD, std::string(1, '\0'), true},
      {"DATA cut short", FIELD_DATA, std::string("\x05\x00\x00\x00hi", 6), false},
      {"NICEDATA cut short", FIELD_NICEDATA, "\x02" + kArray1.substr(0, 4), false},
      {"ARRAYDATA cut short", FIELD_ARRAYDATA, "\x02" + kArray1.substr(0, 4), false},
      {"no kind byte", FIELD_NICEDATA, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value value(c.type);
    // Each type is first given a value of its own, and its saved form is recorded to compare
    // against after the restore.
    const std::string before = [&] {
      switch (c.type) {
        case FIELD_DATA:
          value.hold(Stream("kept"));
          break;
        case FIELD_NICEDATA:
          value.hold(Text1());
          break;
        case FIELD_ARRAYDATA:
          value.hold(Array1());
          break;
        case FIELD_RECORD:
          value.hold(MakeRecord(MakeSchema({{"id", FIELD_INT}})));
          break;
      }
      return value.saved();
    }();
    CapturedLogs logs;
    // Empty forms, and ARRAYDATA with another kind, return true; cut forms return false. In every
    // case the saved form stays unchanged.
    EXPECT_EQ(value.restore(c.bytes), c.result);
    EXPECT_EQ(value.saved(), before);
  }
}

// A positive type parameter sets DATA's maximum length; otherwise the maximum is 65535. NICEDATA
// and DB_NICE keep the parameter as text, with a maximum of 0x4000. ARRAYDATA keeps the text but
// stays at 65535, and RECORD drops it. In every case getSaveSize is the maximum plus 4.
TEST(AutoObjFieldInfo, TypeParametersAndSizes) {
  struct Case {
    int type;
    const char* param;
    int maxLength;
    std::string typeParam;
  };
  const Case cases[] = {
      {FIELD_DATA, nullptr, 0xFFFF, "65535"}, {FIELD_DATA, "0", 0xFFFF, "65535"},
      {FIELD_DATA, "-5", 0xFFFF, "65535"},    {FIELD_DATA, "100", 100, "100"},
      {FIELD_NICEDATA, nullptr, 0x4000, ""},  {FIELD_NICEDATA, "p {x}", 0x4000, "p {x}"},
      {FIELD_DB_NICE, "100", 0x4000, "100"},  {FIELD_ARRAYDATA, "100", 0xFFFF, "100"},
      {FIELD_RECORD, "100", 0xFFFF, ""},
  };
  for (const Case& c : cases) {
    std::unique_ptr<tFieldInfo> info(FieldTypeRegistry::Instance().NewFieldInfo(c.type));
    SCOPED_TRACE(std::string(info->getTypeString()) + " " + (c.param ? c.param : "-"));
    if (c.param != nullptr) info->setTypeParam(c.param);
    EXPECT_EQ(info->getMaxLength(), c.maxLength);
    EXPECT_EQ(info->getSaveSize(), c.maxLength + 4);
    EXPECT_EQ(std::string(info->getTypeParam().c_str()), c.typeParam);
  }
  // setMaxLength reaches the types that keep a maximum of their own.
  for (int type : {FIELD_DATA, FIELD_NICEDATA, FIELD_DB_NICE, FIELD_ARRAYDATA, FIELD_RECORD}) {
    std::unique_ptr<tFieldInfo> info(FieldTypeRegistry::Instance().NewFieldInfo(type));
    info->setMaxLength(300);
    // ARRAYDATA and RECORD ignore setMaxLength and stay at 0xFFFF.
    const bool own = type != FIELD_ARRAYDATA && type != FIELD_RECORD;
    EXPECT_EQ(info->getMaxLength(), own ? 300 : 0xFFFF) << type;
    EXPECT_EQ(info->getSaveSize(), own ? 304 : 0xFFFF + 4) << type;
  }
}

// Every schema entry starts with the name and the flags. DATA, NICEDATA and DB_NICE then write the
// maximum length that was set. NICEDATA, DB_NICE and ARRAYDATA write the parameter text, and
// RECORD writes nothing more. Restoring the entry gives back the name, flags, maximum and
// parameter.
TEST(AutoObjFieldInfo, SchemaEntriesCarryTheTypeParameters) {
  struct Case {
    int type;
    std::string extra;  // after the name "f" and the flags 0x0102
  };
  const Case cases[] = {
      {FIELD_DATA, std::string("\x2C\x01\x00\x00", 4)},
      {FIELD_RECORD, ""},
      {FIELD_NICEDATA, std::string("\x2C\x01\x00\x00\x01\x00p", 7)},
      {FIELD_DB_NICE, std::string("\x2C\x01\x00\x00\x01\x00p", 7)},
      {FIELD_ARRAYDATA, std::string("\x01\x00p", 3)},
  };
  for (const Case& c : cases) {
    FieldTypeRegistry& registry = FieldTypeRegistry::Instance();
    std::unique_ptr<tFieldInfo> info(registry.NewFieldInfo(c.type));
    SCOPED_TRACE(info->getTypeString());
    info->setName("f");
    info->setAttributeValue(0x0102);
    info->setMaxLength(300);
    info->setTypeParam("p");
    DataBuffer entry;
    ASSERT_TRUE(info->saveToData(entry));
    EXPECT_EQ(Bytes(entry), std::string("\x01\x00"
                                        "f\x02\x01",
                                        5) +
                                c.extra);

    std::unique_ptr<tFieldInfo> back(registry.NewFieldInfo(c.type));
    entry.seek(0);
    ASSERT_TRUE(back->restoreFromData(entry));
    EXPECT_STREQ(back->getName().c_str(), "f");
    EXPECT_EQ(back->getAttributeValue(), 0x0102);
    EXPECT_EQ(back->getMaxLength(), info->getMaxLength());
    EXPECT_STREQ(back->getTypeParam().c_str(), info->getTypeParam().c_str());
  }
}

// The entry ends partway through the maximum, so restoring fails. The 7 set beforehand is not
// kept; the maximum falls back to 65535.
TEST(AutoObjFieldInfo, DataEntryWithoutMaximumFallsBackTo65535) {
  AutoDataFieldInfo info;
  info.setMaxLength(7);
  std::string entry(
      "\x01\x00"
      "f\x00\x00\x2C",
      6);
  TempDataBuffer in(entry.data(), static_cast<int>(entry.size()));
  EXPECT_FALSE(info.restoreFromData(in));
  EXPECT_EQ(info.getMaxLength(), 0xFFFF);
}

// A bare AutoObjFieldInfo reports the default type name. Every object type refuses int, float,
// bool, 64-bit and AString values in set and get. Each one gives no C string and zero key codes,
// is not a simple value but can save, and logs no error for any of this.
TEST(AutoObjFieldInfo, TypeNamesAndConversionsThatEveryObjectTypeRefuses) {
  AutoObjFieldInfo<Auto<tNiceData>, FIELD_NICEDATA, 1> bare;
  EXPECT_STREQ(bare.getTypeString(), "AUTO_DEFAULT");
  for (int type : {FIELD_DATA, FIELD_RECORD, FIELD_NICEDATA, FIELD_ARRAYDATA, FIELD_DB_NICE}) {
    Value value(type);
    tFieldInfo& info = value.info();
    SCOPED_TRACE(info.getTypeString());
    EXPECT_EQ(info.getType(), type);
    EXPECT_EQ(FieldTypeRegistry::Instance().getTypeId(info.getTypeString()), type);
    CapturedLogs logs;
    EXPECT_FALSE(info.set(value.data(), 1));
    EXPECT_FALSE(info.set(value.data(), 1.5f));
    EXPECT_FALSE(info.set(value.data(), true));
    EXPECT_FALSE(info.set(value.data(), 1ull));
    EXPECT_FALSE(info.set(value.data(), AString("{}")));
    int i = 0;
    float f = 0;
    bool b = false;
    unsigned long long u = 0;
    EXPECT_FALSE(info.get(value.data(), i));
    EXPECT_FALSE(info.get(value.data(), f));
    EXPECT_FALSE(info.get(value.data(), b));
    EXPECT_FALSE(info.get(value.data(), u));
    EXPECT_EQ(info.getCString(value.data()), nullptr);
    EXPECT_EQ(info.getKeyCode("1"), 0);
    EXPECT_EQ(info.getIntKeyCode(1), 0);
    EXPECT_EQ(info.getDataKeyCode(value.data()), 0);
    EXPECT_FALSE(info.isSimpleValue());
    EXPECT_TRUE(info.canSave());
    EXPECT_THAT(logs.errors(), IsEmpty());
  }
}

// A nice data that counts its live objects.
class CountedNice : public NiceData {
 public:
  CountedNice() { ++live; }
  ~CountedNice() override { --live; }
  static int live;
};
int CountedNice::live = 0;

// Typed access takes exactly the value type: a handle of a subclass type does not match.
TEST(AutoObjFieldInfo, TypedAccessSharesTheObjectOfTheExactValueType) {
  Value value(FIELD_NICEDATA);
  const Auto<NiceData> subclass = new NiceData();
  // Auto<NiceData> is refused, although NiceData derives from tNiceData.
  EXPECT_FALSE(value.hold(subclass));
  const Auto<tNiceData> nice = Text1();
  EXPECT_TRUE(value.hold(nice));
  // get hands back the very object that was set, as the pointer compare shows.
  EXPECT_EQ(value.held<Auto<tNiceData>>().getPtr(), nice.getPtr());
  Auto<NiceData> out;
  EXPECT_FALSE(value.info().get(value.data(), &out, typeid(Auto<NiceData>)));
  // Holding the object already held keeps it alive.
  EXPECT_TRUE(value.hold(value.held<Auto<tNiceData>>()));
  EXPECT_EQ(value.held<Auto<tNiceData>>()->count(), 1);
}

// A field lets go of the object it held when it takes another and when it is freed.
TEST(AutoObjFieldInfo, HeldObjectsAreReleased) {
  {
    Value value(FIELD_NICEDATA);
    value.hold(Auto<tNiceData>(new CountedNice()));
    value.hold(Auto<tNiceData>(new CountedNice()));
    // The first object was released when the second one was set.
    EXPECT_EQ(CountedNice::live, 1);
  }
  EXPECT_EQ(CountedNice::live, 0);
}

// An empty NICEDATA reads as empty text, and a held one reads as its JSON. DATA and RECORD refuse
// text in both directions.
TEST(AutoObjFieldInfo, NiceDataTextIsItsJson) {
  Value value(FIELD_NICEDATA);
  EXPECT_EQ(value.text(), "");
  value.hold(Text1());
  EXPECT_EQ(value.text(), "{\"a\":1}");
  for (int type : {FIELD_DATA, FIELD_RECORD}) {
    Value other(type);
    EXPECT_EQ(other.text(), "<refused>");
    EXPECT_FALSE(other.info().set(other.data(), "{}"));
  }
}

// Setting text on an empty field makes a container for it. Text that is not JSON fails and makes
// none. ARRAYDATA takes a bracketed or a bare comma list and keeps non-numbers such as x as text.
// An unclosed bracket still returns true but gives an empty array.
TEST(AutoObjFieldInfo, TextFillsTheHeldContainerOrANewOne) {
  struct Case {
    const char* name;
    int type;
    const char* text;
    bool result;
    std::string json;  // of the container held afterwards; "-" for none
  };
  const Case cases[] = {
      {"object", FIELD_NICEDATA, "{\"a\":1}", true, "{\"a\":1}"},
      {"no JSON", FIELD_NICEDATA, "not json", false, "-"},
      {"array in brackets", FIELD_ARRAYDATA, "[1,2,x]", true, "[1,2,x]"},
      {"array without brackets", FIELD_ARRAYDATA, "1,2", true, "[1,2]"},
      {"empty brackets", FIELD_ARRAYDATA, "[]", true, "[]"},
      {"unclosed bracket", FIELD_ARRAYDATA, "[1,2", true, "[]"},
      {"array of objects", FIELD_ARRAYDATA, "[{\"a\":1},{\"b\":\"x\"}]", true,
       "[{\"a\":1},{\"b\":\"x\"}]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value value(c.type);
    CapturedLogs logs;
    EXPECT_EQ(value.info().set(value.data(), c.text), c.result);
    const bool held = c.type == FIELD_NICEDATA ? value.held<Auto<tNiceData>>().valid()
                                               : value.held<Auto<ArrayNiceData>>().valid();
    EXPECT_EQ(held ? value.text() : "-", c.json);
  }
}

// JSON objects become nested containers. A second set refills the same array, which then has three
// cells, all of type STRING, numbers included.
TEST(AutoObjFieldInfo, ArrayTextKeepsItsCellTypes) {
  Value value(FIELD_ARRAYDATA);
  ASSERT_TRUE(value.info().set(value.data(), "[{\"a\":1},{\"b\":2}]"));
  Auto<ArrayNiceData> array = value.held<Auto<ArrayNiceData>>();
  ASSERT_EQ(array->count(), 2);
  EXPECT_EQ(array->getAData(0).getType(), FIELD_NICEDATA);
  EXPECT_EQ(array->getAData(1).getType(), FIELD_NICEDATA);

  ASSERT_TRUE(value.info().set(value.data(), "[1,2,x]"));
  EXPECT_EQ(value.held<Auto<ArrayNiceData>>().getPtr(), array.getPtr());
  ASSERT_EQ(array->count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(array->getAData(i).getType(), FIELD_STRING);
}

// A NICEDATA field that holds an array reads the array's own JSON back.
TEST(AutoObjFieldInfo, NiceDataHoldingAnArrayTakesItsTextBack) {
  Value value(FIELD_NICEDATA);
  value.hold(Auto<tNiceData>(Array1()));
  EXPECT_EQ(value.text(), "[1]");
  // Array text goes into the held array rather than into a new text container.
  EXPECT_TRUE(value.info().set(value.data(), "[4,5]"));
  EXPECT_EQ(value.text(), "[4,5]");
}

// getNiceData makes a text container on the first call and returns the same one afterwards, also
// through typed get. DATA, RECORD and ARRAYDATA return null.
TEST(AutoObjFieldInfo, NiceDataIsMadeOnFirstAsk) {
  Value value(FIELD_NICEDATA);
  tNiceData* made = value.info().getNiceData(value.data());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getType(), tNiceData::kText);
  EXPECT_EQ(value.info().getNiceData(value.data()), made);
  EXPECT_EQ(value.held<Auto<tNiceData>>().getPtr(), made);
  for (int type : {FIELD_DATA, FIELD_RECORD, FIELD_ARRAYDATA}) {
    Value other(type);
    EXPECT_EQ(other.info().getNiceData(other.data()), nullptr) << type;
  }
}

// An empty Data clears the field and succeeds. An INT cell is refused with one error line. A
// stream cell is shared rather than copied, as the pointer compare shows.
TEST(AutoObjFieldInfo, DataTakesOnlyStreamsFromAnotherField) {
  Value value(FIELD_DATA);
  AData stream;
  stream.set(Stream("abc"));
  AData number;
  number = 5;
  CapturedLogs logs;
  EXPECT_TRUE(value.info().setData(value.data(), Data()));
  EXPECT_FALSE(value.held<Auto<DataStream>>().valid());
  EXPECT_FALSE(value.info().setData(value.data(), Data(number)));
  EXPECT_THAT(logs.errors(),
              ElementsAre(AllOf(StartsWith("ERROR [Tabrix/AutoObjFieldInfo]>["),
                                HasSubstr("[AutoDataFieldInfo::setData]\r\n   X: AutoDataFieldInfo "
                                          "设置Data类型 1 不是FIELD_DATA or FIELD_SQLDATA"))));
  EXPECT_TRUE(value.info().setData(value.data(), Data(stream)));
  Auto<DataStream> shared;
  stream.get(shared);
  EXPECT_EQ(value.held<Auto<DataStream>>().getPtr(), shared.getPtr());
}

// DB_NICE refuses typed and text get and set, and each call logs one error line. The two typed
// lines name the field.
TEST(AutoObjFieldInfo, DBNiceRefusesTypedAndTextAccessWithErrorLines) {
  Value value(FIELD_DB_NICE);
  value.info().setName("bag");
  CapturedLogs logs;
  IDNiceData other;
  EXPECT_FALSE(value.info().set(value.data(), &other, typeid(IDNiceData)));
  EXPECT_FALSE(value.info().get(value.data(), &other, typeid(IDNiceData)));
  EXPECT_FALSE(value.info().set(value.data(), "{}"));
  EXPECT_EQ(value.text(), "<refused>");
  EXPECT_THAT(
      logs.errors(),
      ElementsAre(HasSubstr("[DBNiceFieldInfo::set]\r\n   X: *[bag] field type DB_NICE can not use "
                            "set(void *data, void* obj, const type_info &info)"),
                  HasSubstr("[DBNiceFieldInfo::get]\r\n   X: [bag] field type DB_NICE can not use "
                            "get(void *data, void* obj, const type_info &info)"),
                  HasSubstr("[DBNiceFieldInfo::set]\r\n   X: DBNice can not use set ( string )"),
                  HasSubstr("[DBNiceFieldInfo::get]\r\n   X: DBNice can not use get ( string )")));
}

// The container lives as long as the value: freed with it, and a new one with every init.
TEST(AutoObjFieldInfo, DBNiceContainerIsMadeAndFreedWithTheValue) {
  DBNiceFieldInfo info;
  info.setPosition(1);
  std::vector<unsigned char> block(1 + static_cast<std::size_t>(info.getDataSize()));
  // The field's place in the block is at least pointer-sized.
  EXPECT_GE(info.getDataSize(), static_cast<int>(sizeof(void*)));
  info.initData(block.data());
  tNiceData* first = info.getNiceData(block.data());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getType(), tNiceData::kId);
  // After freeData the place reads null, so freeing twice, as done at the end, is expected to do
  // nothing.
  info.freeData(block.data());
  EXPECT_EQ(info.getNiceData(block.data()), nullptr);
  // Freed blocks are reused last-in, first-out: the next container takes the freed one's place.
  info.initData(block.data());
  EXPECT_EQ(info.getNiceData(block.data()), first);
  info.freeData(block.data());
  info.freeData(block.data());
}

// setData from another record's DB_NICE value replaces the target's entries with the source's: the
// target's id 3 is dropped, and the nested object stays shared, so one is live. Leaving the scope
// frees both records, and that releases the nested object.
TEST(AutoObjFieldInfo, DBNiceCopiesReplaceTheEntriesAndReleaseThem) {
  const Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"bag", FIELD_DB_NICE}});
  {
    Auto<BaseRecord> source = MakeRecord(schema);
    Auto<BaseRecord> target = MakeRecord(schema);
    tNiceData* from = schema->getFieldInfoByCol(1)->getNiceData(source->getRecordData());
    tNiceData* to = schema->getFieldInfoByCol(1)->getNiceData(target->getRecordData());
    AData nested;
    nested.set(Auto<tNiceData>(new CountedNice()));
    from->append(1, nested, true);
    AData two;
    two = 2;
    from->append(2, two, true);
    to->append(3, two, true);

    EXPECT_TRUE(schema->getFieldInfoByCol(1)->setData(target->getRecordData(), source[1]));
    std::vector<std::string> keys;
    for (tNiceData::iterator it = to->begin(); it.have(); it.next())
      keys.push_back(it.key().c_str());
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(CountedNice::live, 1);

    // Copying a value onto itself keeps it.
    EXPECT_TRUE(schema->getFieldInfoByCol(1)->setData(target->getRecordData(), target[1]));
    EXPECT_EQ(to->count(), 2);
  }
  EXPECT_EQ(CountedNice::live, 0);
}

// Records of a RECORD column: saved with their schema, read back into the field info's sub-table.
class RecordColumn : public testing::Test {
 protected:
  // Two values of one column, as in two records of a table.
  static constexpr int kFields = 2;

  // Places the field at 0 in each 8-byte block and initialises both blocks; the destructor frees
  // them.
  RecordColumn() {
    info.setPosition(0);
    for (auto& block : blocks) info.initData(block);
  }
  ~RecordColumn() override {
    for (auto& block : blocks) info.freeData(block);
  }

  // Saves a record through a separate field info, so the image does not depend on the fixture's
  // sub-table.
  static std::string Image(const Auto<BaseRecord>& record) {
    AutoRecordFieldInfo writer;
    writer.setPosition(0);
    unsigned char block[8] = {};
    writer.initData(block);
    writer.set(block, &record, typeid(Auto<BaseRecord>));
    DataBuffer out;
    EXPECT_TRUE(writer.saveData(block, out));
    writer.freeData(block);
    return Bytes(out);
  }
  bool restore(int field, std::string bytes) {
    TempDataBuffer in(bytes.data(), static_cast<int>(bytes.size()));
    return info.restoreData(blocks[field], in);
  }
  std::string saved(int field) {
    DataBuffer out;
    EXPECT_TRUE(info.saveData(blocks[field], out));
    return Bytes(out);
  }
  Auto<BaseRecord> held(int field) {
    Auto<BaseRecord> record;
    info.get(blocks[field], &record, typeid(Auto<BaseRecord>));
    return record;
  }
  static std::string Row(const Auto<BaseRecord>& record) {
    std::string row;
    for (int col = 0; col < record->getFieldCount(); ++col)
      row += std::string("[") + record[col].c_str() + "]";
    return row;
  }

  AutoRecordFieldInfo info;
  unsigned char blocks[kFields][8] = {};
};

Auto<BaseRecord> Row2(int id, const char* name) {
  Auto<BaseRecord> record = MakeRecord(MakeSchema({{"id", FIELD_INT}, {"name", FIELD_STRING}}));
  record->set(0, id);
  record->set(1, name);
  return record;
}

// The image is one leading byte, then the schema entry, then the record's values. Restoring builds
// a record in the field info's sub-table with the stored column names, and saving that record
// gives the same image.
TEST_F(RecordColumn, ValueCarriesTheSchemaAndTheValues) {
  const Auto<BaseRecord> source = Row2(7, "seven");
  DataBuffer schema;
  source->GetField()->saveToData(schema);
  DataBuffer values;
  source->saveData(&values);
  const std::string image = Image(source);
  EXPECT_EQ(image, "\x01" + Bytes(schema) + Bytes(values));

  EXPECT_TRUE(restore(0, image));
  const Auto<BaseRecord> record = held(0);
  ASSERT_TRUE(record.valid());
  EXPECT_EQ(Row(record), "[7][seven]");
  EXPECT_EQ(record->GetTable(), info.recordTable().getPtr());
  EXPECT_STREQ(record->GetField()->getFieldInfoByCol(1)->getName().c_str(), "name");
  EXPECT_EQ(saved(0), image);
}

// The second read clears the shared sub-table; the first record lives on in its own field and
// still saves, although its table has moved on to the second record's schema.
TEST_F(RecordColumn, EachFieldKeepsItsOwnRecord) {
  ASSERT_TRUE(restore(0, Image(Row2(1, "one"))));
  const Auto<BaseRecord> ratedRow = [] {
    Auto<BaseRecord> record = MakeRecord(MakeSchema({{"id", FIELD_INT}, {"rate", FIELD_FLOAT}}));
    record->set(0, 2);
    record->set(1, 0.5f);
    return record;
  }();
  ASSERT_TRUE(restore(1, Image(ratedRow)));
  EXPECT_EQ(info.recordTable()->GetRecordCount(), 1);
  EXPECT_EQ(held(1)->GetTable(), info.recordTable().getPtr());
  // The first record no longer belongs to a table, yet it still saves the same bytes.
  EXPECT_EQ(held(0)->GetTable(), nullptr);
  EXPECT_EQ(Row(held(0)), "[1][one]");
  EXPECT_EQ(saved(0), Image(Row2(1, "one")));
  EXPECT_EQ(Row(held(1)), "[2][0.500000]");
}

// A held record of another schema would read the stored values with the wrong types.
TEST_F(RecordColumn, HeldRecordOfAnotherSchemaIsReplaced) {
  const Auto<BaseRecord> mine = Row2(1, "mine");
  info.set(blocks[0], &mine, typeid(Auto<BaseRecord>));
  Auto<BaseRecord> stored =
      MakeRecord(MakeSchema({{"id", FIELD_INT}, {"rate", FIELD_FLOAT}, {"name", FIELD_STRING}}));
  stored->set(0, 9);
  stored->set(1, 0.25f);
  stored->set(2, "stored");
  CapturedLogs logs;
  ASSERT_TRUE(restore(0, Image(stored)));
  // The held record is swapped for a new one; the old record keeps its values, and no error is
  // logged.
  EXPECT_NE(held(0).getPtr(), mine.getPtr());
  EXPECT_EQ(Row(held(0)), "[9][0.250000][stored]");
  EXPECT_EQ(Row(mine), "[1][mine]");
  EXPECT_THAT(logs.errors(), IsEmpty());
}

// Same column types, other names: the held record keeps its schema and reads the values.
TEST_F(RecordColumn, HeldRecordOfTheStoredSchemaReadsTheValues) {
  const Auto<BaseRecord> mine =
      MakeRecord(MakeSchema({{"key", FIELD_INT}, {"text", FIELD_STRING}}));
  info.set(blocks[0], &mine, typeid(Auto<BaseRecord>));
  ASSERT_TRUE(restore(0, Image(Row2(3, "three"))));
  EXPECT_EQ(held(0).getPtr(), mine.getPtr());
  EXPECT_EQ(Row(mine), "[3][three]");
  // No sub-table is made when the held record is reused.
  EXPECT_FALSE(info.recordTable().valid());
}

// A schema with only a DATA column, and a short entry the registry cannot read, both fail and
// leave the field holding nothing.
TEST_F(RecordColumn, UnreadableOrUnkeyedSchemaStoresNothing) {
  const std::string unkeyed = Image(MakeRecord(MakeSchema({{"blob", FIELD_DATA}})));
  const std::string unknownType("\x01\x01\x00\x09", 4);
  for (const std::string& image : {unkeyed, unknownType}) {
    CapturedLogs logs;
    EXPECT_FALSE(restore(0, image));
    EXPECT_FALSE(held(0).valid());
  }
}

}  // namespace
