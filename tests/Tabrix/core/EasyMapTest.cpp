/*
 * Tests EasyMap, which keeps entries sorted by key in one array and works in positions: insert
 * returns where the entry went, find returns the position of the last entry with that key or -1,
 * and at and remove take a position. FitMap and DoublingMap differ in two template arguments. The
 * tests show that the first keeps its capacity in step with the count, while the second doubles
 * from 8 and keeps its slots, and that both stop at a sixteen-bit limit.
 */
#include "Tabrix/core/EasyMap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tabrix/core/AutoString.h"
#include "tests/support/AssertReport.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing::HasSubstr;
using testing_support::AssertReport;
using testing_support::CapturedLogs;

using FitMap = EasyMap<int, int, 1, 1, 1, unsigned short>;
using DoublingMap = EasyMap<int, int, 8, 0, 1, unsigned short>;
using TextMap = EasyMap<AString, int, 8, 0, 1, unsigned short>;

template <class Map>
std::vector<int> Values(Map& map) {
  std::vector<int> values;
  for (typename Map::Iterator it = map.begin(); it.have(); it.next()) values.push_back(it.get());
  return values;
}

TEST(EasyMap, KeepsKeysInOrderAndAnEqualKeyGoesBeforeTheLastOfItsKind) {
  DoublingMap map;
  struct Step {
    int key;
    int value;
    int position;
  } steps[] = {{5, 1, 0}, {5, 2, 0}, {5, 3, 1}, {9, 4, 3}, {-2, 5, 0}, {7, 6, 4}};
  // An equal key goes just before the last entry of that key: after 5:1 and then 5:2 the order is
  // 5:2, 5:1, so 5:3 lands at 1 between them, and the values end as 5, 2, 3, 1, 6, 4.
  for (const Step& s : steps) EXPECT_EQ(map.insert(s.key, s.value), s.position) << s.value;
  EXPECT_EQ(Values(map), (std::vector<int>{5, 2, 3, 1, 6, 4}));
  EXPECT_EQ(map.find(5), 3);  // the last entry of the key: the first inserted
  EXPECT_EQ(map.at(3)->mVal, 1);
  EXPECT_EQ(map.find(-2), 0);
  EXPECT_EQ(map.find(9), 5);
  // 6 falls between stored keys and 100 after all of them, and both answer -1; at rejects position
  // 6, one past the six entries, and -1.
  EXPECT_EQ(map.find(6), -1);
  EXPECT_EQ(map.find(100), -1);
  EXPECT_EQ(map.at(6), nullptr);
  EXPECT_EQ(map.at(-1), nullptr);
}

TEST(EasyMap, TextKeysFollowTheUnsignedByteOrder) {
  TextMap map;
  int value = 0;
  for (const char* key : {"b", "\xD6\xD0", "ab", "a", "a long key in a block"})
    map.insert(key, value++);
  std::vector<std::string> keys;
  for (TextMap::Iterator it = map.begin(); it.have(); it.next()) keys.push_back(it.key().c_str());
  // A shorter prefix sorts first and a space sorts before 'b'; the two high bytes sort after every
  // ASCII key, which only an unsigned byte comparison gives.
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "a long key in a block", "ab", "b", "\xD6\xD0"}));
  EXPECT_EQ(map.find("ab"), 2);
}

TEST(EasyMap, FindOnAnEmptyMapAnswersMinusOne) {
  FitMap fit;
  DoublingMap doubling;
  EXPECT_EQ(fit.find(0), -1);
  EXPECT_EQ(doubling.find(0), -1);
}

TEST(EasyMap, FitStorageFollowsTheCount) {
  FitMap map;
  struct Step {
    bool insert;
    int arg;
    unsigned capacity;
  } steps[] = {{true, 1, 1},  {true, 2, 2},  {true, 3, 3}, {false, 0, 2},
               {false, 5, 2}, {false, 1, 1}, {false, 0, 0}};
  // remove takes a position: with two entries, position 5 fails and the capacity stays 2, while
  // each removal that succeeds shrinks the capacity with the count.
  for (const Step& s : steps) {
    if (s.insert) map.insert(s.arg, s.arg);
    else map.remove(s.arg);
    EXPECT_EQ(map.capacity(), s.capacity) << (s.insert ? "insert " : "remove ") << s.arg;
  }
  EXPECT_EQ(map.size(), 0u);
}

TEST(EasyMap, DoublingStorageGrowsFrom8AndKeepsItsSlots) {
  DoublingMap map;
  for (int i = 0; i < 8; ++i) map.insert(i, i);
  EXPECT_EQ(map.capacity(), 8u);
  EXPECT_TRUE(map.remove(0));
  EXPECT_EQ(map.capacity(), 8u);
  map.insert(100, 0);
  map.insert(101, 0);
  // The ninth entry doubles the capacity from 8 to 16; the earlier removal did not shrink it.
  EXPECT_EQ(map.capacity(), 16u);
  EXPECT_FALSE(map.remove(9));
  EXPECT_EQ(map.size(), 9u);
  map.clear(false);
  EXPECT_EQ(map.capacity(), 16u);
  EXPECT_EQ(map.size(), 0u);
  map.clear(true);
  EXPECT_EQ(map.capacity(), 0u);
}

TEST(EasyMap, RemoveMovesLaterEntriesDown) {
  EasyMap<int, AString, 8, 0> map;
  for (int i = 0; i < 4; ++i) map.insert(i, AString("value in a block, number") += i);
  EXPECT_TRUE(map.remove(1));
  EXPECT_STREQ(map.at(1)->mVal.c_str(), "value in a block, number2");
  EXPECT_EQ(map.at(3), nullptr);
  // Key 3 is still stored, so this false shows that remove takes a position, and 3 is past the
  // last of three entries.
  EXPECT_FALSE(map.remove(3));
}

TEST(EasyMap, ClearOfAFitMapFreesTheStorage) {
  FitMap map;
  map.insert(1, 1);
  map.insert(2, 2);
  map.clear(false);
  EXPECT_EQ(map.capacity(), 0u);
}

TEST(EasyMap, ShrinkingBelowTheCountDropsEntriesWithAWarning) {
  CapturedLogs logs;
  FitMap map;
  for (int i = 0; i < 3; ++i) map.insert(i, i);
  // Shrinking to 1 keeps only the first entry, key 0, and reports the dropped count through the
  // normal log.
  map._resize(1);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.capacity(), 1u);
  EXPECT_EQ(Values(map), (std::vector<int>{0}));
  EXPECT_EQ(logs.normal(),
            (std::vector<std::string>{
                "WARN [Tabrix/EasyMap]>[283], [EasyMap<int,int,1,1,1,unsigned short>"
                "::_resize]\r\n   WARN: EasyMap _resize() changed count, because now "
                "resize count 1 < now count 3"}));
}

TEST(EasyMap, InsertCopiesAnEntryOfTheMapBeforeTheStorageMoves) {
  EasyMap<int, AString, 8, 0> map;
  for (int i = 0; i < 8; ++i) map.insert(i, AString("value in a block, number") += i);
  // The argument refers to storage that the ninth insert moves when it grows to 16, so the intact
  // copy shows the value is taken first.
  map.insert(8, map.at(2)->mVal);
  EXPECT_EQ(map.capacity(), 16u);
  EXPECT_STREQ(map.at(8)->mVal.c_str(), "value in a block, number2");
}

TEST(EasyMap, RefusesToGrowBeyondItsSixteenBitLimit) {
  DoublingMap doubling;
  for (int i = 0; i < 32768; ++i) ASSERT_EQ(doubling.insert(i, i), i);
  // The doubling map stops at 32768 entries, while the fit map, sized once to 65535 (the largest
  // unsigned short), takes that many; past either limit insert answers -1 and the contents stay as
  // they were.
  EXPECT_EQ(doubling.insert(-1, -1), -1);
  EXPECT_EQ(doubling.size(), 32768u);
  EXPECT_EQ(doubling.find(0), 0);
  EXPECT_EQ(doubling.find(32767), 32767);

  FitMap fit;
  fit._resize(65535);
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(fit.insert(i, i), i);
  EXPECT_EQ(fit.insert(-1, -1), -1);
  EXPECT_EQ(fit.size(), 65535u);
  EXPECT_EQ(fit.find(65534), 65534);
}

using EasyMapDeathTest = testing::Test;

TEST_F(EasyMapDeathTest, ReadingThroughAnIteratorWithoutAMapIsAnAssertion) {
  AssertReport report;
  DoublingMap::Iterator it;
  EXPECT_FALSE(it.have());
  EXPECT_DEATH((void)it.get(), "");
  EXPECT_THAT(report.text(),
              HasSubstr("[EasyMap<int,int,8,0,1,unsigned short>::Iterator::get][mpMap != NULL]>"
                        "逻辑上不会出现这种情况\n"));
}

}  // namespace
