/*
 * Checks FieldTypeRegistry, the process-wide table that maps type ids and keywords to factories,
 * holds one shared field info per type and maps C++ typeids to those shared infos. The tests cover
 * a single instance under concurrent first calls, use from an exit handler after static
 * destruction, every id with its keyword or null, case-sensitive keyword lookup, value types
 * mapped to types, and how addFactory and clear change a registry. The tests that change a
 * registry build a local FieldTypeRegistry, so the singleton stays intact for the other tests.
 */
#include "Tabrix/model/FieldTypeRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tabrix/core/Auto.h"
#include "Tabrix/core/DataStream.h"
#include "Tabrix/model/ExtFieldInfo.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/nicedata/NiceData.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"
#include "tests/support/AtOnce.h"

namespace {

FieldTypeRegistry& Registry() { return FieldTypeRegistry::Instance(); }

// Every id the registry may be asked for, with the keyword of the type it holds (null where
// no type is registered).
struct IdCase {
  int id;
  const char* keyword;
};
// The holes (8, 9, 14–16, 19, 24) and the ids -1, 0 and 1000 must all give null from every lookup.
const IdCase kIds[] = {
    {-1, nullptr}, {0, nullptr},     {1, "INT"},        {2, "FLOAT"},    {3, "DOUBLE"},
    {4, "STRING"}, {5, "BOOL"},      {6, "BYTE"},       {7, "SHORT"},    {8, nullptr},
    {9, nullptr},  {10, "DATA"},     {11, "TABLE"},     {12, "RECORD"},  {13, "NICEDATA"},
    {14, nullptr}, {15, nullptr},    {16, nullptr},     {17, "UINT64"},  {18, "CHARSTRING"},
    {19, nullptr}, {20, "DB_TABLE"}, {21, "ARRAYDATA"}, {22, "DB_NICE"}, {23, "SQL_DATA"},
    {24, nullptr}, {1000, nullptr},
};

// New field infos carry no name, but a RECORD one is named after its type.
const char* InitialName(int id) { return id == FIELD_RECORD ? "RECORD" : ""; }

// Each test runs in a process of its own, so these are the first calls.
TEST(FieldTypeRegistry, FirstCallsOnSeveralThreadsMakeOneRegistry) {
  // OnThreadsAtOnce runs the lambda on 8 threads together and returns each result; every pointer
  // must equal the first.
  auto made = testing_support::OnThreadsAtOnce(8, [] { return &FieldTypeRegistry::Instance(); });
  for (FieldTypeRegistry* registry : made) EXPECT_EQ(registry, made[0]);
  EXPECT_NE(made[0]->getTypeFieldInfo(FIELD_INT), nullptr);
}

// An exit handler registered before the registry is built runs after static destructors,
// like a detached thread still converting values while the process exits.
void UseRegistryAtExit() {
  tFieldInfo* info = FieldTypeRegistry::Instance().getTypeFieldInfo(FIELD_INT);
  // std::_Exit ends the process at once, without further handlers or destructors, so the exit code
  // reports only this check.
  std::_Exit(info != nullptr && info->getType() == FIELD_INT ? 7 : 1);
}

TEST(FieldTypeRegistryDeathTest, StaysUsableWhileTheProcessExits) {
  EXPECT_EXIT(
      {
        std::atexit(UseRegistryAtExit);
        FieldTypeRegistry::Instance();
        std::exit(0);
      },
      testing::ExitedWithCode(7), "");
}

TEST(FieldTypeRegistry, EveryIdGivesItsTypeOrNull) {
  for (const IdCase& c : kIds) {
    SCOPED_TRACE(c.id);
    // The factory and the shared info belong to the registry; the result of NewFieldInfo belongs
    // to the caller and is deleted at the end of the loop.
    tFieldInfoFactory* factory = Registry().getFactory(c.id);
    tFieldInfo* info = Registry().NewFieldInfo(c.id);
    tFieldInfo* shared = Registry().getTypeFieldInfo(c.id);
    if (c.keyword == nullptr) {
      EXPECT_EQ(factory, nullptr);
      EXPECT_EQ(info, nullptr);
      EXPECT_EQ(shared, nullptr);
      continue;
    }
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getType(), c.id);
    EXPECT_STREQ(factory->getTypeString(), c.keyword);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getType(), c.id);
    EXPECT_STREQ(info->getTypeString(), c.keyword);
    EXPECT_FALSE(info->hasPosition());
    EXPECT_STREQ(info->getName().c_str(), InitialName(c.id));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getType(), c.id);
    // The shared instance reports position 0, while a new one has no position.
    EXPECT_EQ(shared->getPosition(), 0);
    EXPECT_STREQ(shared->getName().c_str(), InitialName(c.id));
    // Each keyword maps back to its id.
    EXPECT_EQ(Registry().getTypeId(c.keyword), c.id);
    delete info;
  }
}

TEST(FieldTypeRegistry, KeywordsAreCaseSensitiveAndOnlyRegisteredOnesCount) {
  for (const IdCase& c : kIds) {
    if (c.keyword == nullptr) continue;
    tFieldInfo* info = Registry().NewFieldInfo(c.keyword);
    ASSERT_NE(info, nullptr) << c.keyword;
    EXPECT_EQ(info->getType(), c.id);
    delete info;
  }
  // Lower case, mixed case, near misses and the empty string are all unknown; getTypeId answers 0
  // for any unknown keyword.
  for (const char* keyword : {"int", "CharString", "AUTO_DEFAULT", "CHAR_STRING", "SQLDATA", ""}) {
    EXPECT_EQ(Registry().NewFieldInfo(keyword), nullptr) << keyword;
    EXPECT_EQ(Registry().getTypeId(keyword), 0) << keyword;
  }
  EXPECT_EQ(Registry().NewFieldInfo(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(Registry().getTypeId(nullptr), 0);
}

TEST(FieldTypeRegistry, EachCallMakesANewFieldInfo) {
  tFieldInfo* first = Registry().NewFieldInfo(1);
  tFieldInfo* second = Registry().NewFieldInfo("INT");
  EXPECT_NE(first, second);
  // NewFieldInfo always allocates; it never hands out the shared instance.
  EXPECT_NE(first, Registry().getTypeFieldInfo(1));
  delete first;
  delete second;
}

enum class Colour { kRed };

TEST(FieldTypeRegistry, ValueTypesOfTheProgramMapToTypes) {
  struct Case {
    const std::type_info& type;
    int id;  // 0: no type field info
  };
  // unsigned int shares INT and long long shares UINT64; char, long, unsigned short, enums,
  // CharString and IDNiceData map to no type.
  const Case cases[] = {
      {typeid(AString), FIELD_STRING},
      {typeid(int), FIELD_INT},
      {typeid(unsigned int), FIELD_INT},
      {typeid(float), FIELD_FLOAT},
      {typeid(bool), FIELD_BOOL},
      {typeid(unsigned char), FIELD_BYTE},
      {typeid(short), FIELD_SHORT},
      {typeid(unsigned long long), FIELD_UINT64},
      {typeid(long long), FIELD_UINT64},
      {typeid(double), FIELD_DOUBLE},
      {typeid(char), 0},
      {typeid(long), 0},
      {typeid(unsigned short), 0},
      {typeid(Colour), 0},
      {typeid(CharStringFieldInfo::CharString), 0},
      {typeid(Auto<DataStream>), FIELD_DATA},
      {typeid(Auto<tBaseTable>), FIELD_TABLE},
      {typeid(Auto<BaseRecord>), FIELD_RECORD},
      {typeid(Auto<tNiceData>), FIELD_NICEDATA},
      {typeid(Auto<ArrayNiceData>), FIELD_ARRAYDATA},
      {typeid(IDNiceData), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.name());
    tFieldInfo* info = Registry().getTypeFieldInfoByTypeinfo(c.type);
    if (c.id == 0) {
      EXPECT_EQ(info, nullptr);
    } else {
      ASSERT_NE(info, nullptr);
      // A mapped type gives the same shared object as a lookup by id.
      EXPECT_EQ(info, Registry().getTypeFieldInfo(c.id));
    }
  }
}

// Makes INT field infos under another keyword.
class RenamedIntFactory : public tFieldInfoFactory {
 public:
  int getType() const override { return FIELD_INT; }
  const char* getTypeString() const override { return "INT32"; }
  // The caller owns the result, as with the built-in factories.
  tFieldInfo* NewFieldInfo() const override { return new IntFieldInfo(); }
};

TEST(FieldTypeRegistry, AFactoryReplacesTheOneOfItsIdAndItsKeyword) {
  FieldTypeRegistry registry;
  tFieldInfo* shared = registry.getTypeFieldInfo(FIELD_INT);
  auto* factory = new RenamedIntFactory();
  // The registry takes the factory; the test never deletes it.
  registry.addFactory(factory);
  EXPECT_EQ(registry.getFactory(FIELD_INT), factory);
  EXPECT_EQ(registry.getTypeId("INT32"), FIELD_INT);
  // The replaced factory is gone, and so is its keyword.
  EXPECT_EQ(registry.getTypeId("INT"), 0);
  EXPECT_EQ(registry.NewFieldInfo("INT"), nullptr);
  // The shared info for the id is kept, not rebuilt from the new factory.
  EXPECT_EQ(registry.getTypeFieldInfo(FIELD_INT), shared);
}

TEST(FieldTypeRegistry, ClearEmptiesTablesAndKeywords) {
  FieldTypeRegistry registry;
  registry.clear();
  EXPECT_EQ(registry.getFactory(FIELD_INT), nullptr);
  EXPECT_EQ(registry.NewFieldInfo(FIELD_INT), nullptr);
  EXPECT_EQ(registry.NewFieldInfo("INT"), nullptr);
  EXPECT_EQ(registry.getTypeId("INT"), 0);
  EXPECT_EQ(registry.getTypeFieldInfo(FIELD_INT), nullptr);
  EXPECT_EQ(registry.getTypeFieldInfoByTypeinfo(typeid(int)), nullptr);
  // After clear, adding a factory fills in its keyword again.
  registry.addFactory(new IntFieldInfoFactory());
  EXPECT_EQ(registry.getTypeId("INT"), FIELD_INT);
}

}  // namespace
