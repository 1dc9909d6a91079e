/*
 * Exercises EasyHash and its bucket type through their public calls, turning bucket order and
 * iteration order into vectors with KeysOf and Walk. A bucket keeps its first entry inline and
 * later ones in an array, and a removal moves the last entry into the gap. For int keys the bucket
 * is the sign-extended key modulo the bucket count. The table doubles its buckets before an insert
 * made when one more entry would reach twice the bucket count, and a rebuild keeps each bucket's
 * order. Iterators walk buckets by index and each bucket by position, and the death tests read
 * assertion text through AssertReport.
 */
#include "Tabrix/core/EasyHash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/AssertReport.h"

namespace {

using testing::HasSubstr;
using testing_support::AssertReport;

using TextHash = EasyHash<AString, int>;
using Bucket = TextHash::Bucket;
using IntHash = EasyHash<int, int>;

// Gives each number its own text, longer than the short literals, so longer AString keys and
// values are covered too.
AString BlockText(int i) {
  AString s;
  s.Format("value number %d in a block", i);
  return s;
}

std::vector<std::string> KeysOf(const Bucket& bucket) {
  std::vector<std::string> keys;
  for (unsigned pos = 0; pos < bucket.size(); ++pos) keys.push_back(bucket[pos].mKey.c_str());
  return keys;
}

std::vector<int> Walk(IntHash& hash) {
  std::vector<int> keys;
  for (IntHash::iterator it = hash.begin(); it.have(); it.next()) keys.push_back(it.key());
  return keys;
}

// ---- Buckets ----

TEST(ArrayListForHash, KeepsTheFirstEntryInlineAndTheRestInOrder) {
  Bucket bucket;
  EXPECT_EQ(bucket.size(), 0u);
  for (const char* key : {"e0", "e1", "e2", "e3"}) EXPECT_TRUE(bucket.add({key, 0}));
  EXPECT_EQ(KeysOf(bucket), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
  // The copy is taken before the clear, and it still holds all four keys afterwards, so it does
  // not share entries with the cleared bucket.
  Bucket copy(bucket);
  bucket.clear(false);
  EXPECT_EQ(bucket.size(), 0u);
  EXPECT_EQ(KeysOf(copy), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
}

TEST(ArrayListForHash, RemovalFillsTheGapWithTheLastEntry) {
  Bucket bucket;
  for (const char* key : {"e0", "e1", "e2", "e3"}) bucket.add({key, 0});
  struct Step {
    unsigned pos;
    bool removed;
    std::vector<std::string> keys;
  } steps[] = {
      {0, true, {"e3", "e1", "e2"}},  // the inline entry takes the last one
      {1, true, {"e3", "e2"}},
      {2, false, {"e3", "e2"}},
      {1, true, {"e3"}},
      {0, true, {}},
      {0, false, {}},
  };
  // The steps run in order on one bucket, each from the previous keys: removing position 0 of
  // e0..e3 moves e3 into it, and a position at or past the size answers false and changes nothing.
  for (const Step& s : steps) {
    EXPECT_EQ(bucket.remove(s.pos), s.removed) << s.pos;
    EXPECT_EQ(KeysOf(bucket), s.keys);
  }
}

// 32769 entries fit, the inline one plus 32768 in the array part; the next add answers false and
// leaves the size and keys untouched.
TEST(ArrayListForHash, RefusesAnEntryBeyond32768InTheArrayPart) {
  EasyHash<int, int>::Bucket bucket;
  for (int i = 0; i <= 32768; ++i) ASSERT_TRUE(bucket.add({i, i}));
  EXPECT_FALSE(bucket.add({-1, -1}));
  EXPECT_EQ(bucket.size(), 32769u);
  EXPECT_EQ(bucket[0].mKey, 0);
  EXPECT_EQ(bucket[32768].mKey, 32768);
}

using ArrayListForHashDeathTest = testing::Test;

TEST_F(ArrayListForHashDeathTest, APositionPastTheEntriesIsAnAssertion) {
  AssertReport report;
  Bucket bucket;
  bucket.add({"only", 1});
  // The const reference sends the second access through the const operator[], so both overloads
  // are shown to assert; the two reports differ only in their bracketed number.
  const Bucket& view = bucket;
  EXPECT_DEATH(bucket[1].mVal = 2, "");
  EXPECT_DEATH((void)view[2].mVal, "");
  const std::string function =
      "[ArrayListForHash<struct EasyHash<class AString,int,8,1>::Value,1>::operator []]"
      "[pos - 1 < parent::mCount]>Code error\n";
  EXPECT_THAT(report.text(), HasSubstr("[Tabrix/EasyHash][39]" + function));
  EXPECT_THAT(report.text(), HasSubstr("[Tabrix/EasyHash][49]" + function));
}

// ---- Table ----

TEST(EasyHash, InsertsFindsAndRemovesByKey) {
  TextHash hash;
  EXPECT_TRUE(hash.empty());
  EXPECT_TRUE(hash.insert("short", 1));
  EXPECT_TRUE(hash.insert(BlockText(2), 2));
  // Inserting an existing key still answers true, replaces the value and leaves the size at 2.
  EXPECT_TRUE(hash.insert("short", 3));
  EXPECT_EQ(hash.size(), 2u);
  EXPECT_EQ(*hash.find("short"), 3);
  EXPECT_EQ(*hash.find(BlockText(2)), 2);
  EXPECT_EQ(hash.find("absent"), nullptr);
  EXPECT_EQ(hash.lookup("short").mVal, 3);
  // A missing key gives the one shared null entry itself, as the address comparison shows.
  EXPECT_EQ(&hash.lookup(AString("absent")), &TextHash::NullEntry());
  EXPECT_TRUE(hash.remove("short"));
  EXPECT_FALSE(hash.remove("short"));
  EXPECT_EQ(hash.size(), 1u);
}

TEST(EasyHash, DoublesBeforeAnInsertWouldReachTwoEntriesPerBucket) {
  struct Case {
    int entries;
    int key;
    unsigned buckets;
    unsigned long long count;
  } cases[] = {
      {14, 100, 8, 15},  // count 15 stays below 16
      {15, 100, 16, 16},
      {15, 3, 16, 15},  // a key already present also doubles the table
  };
  // Each case starts from a new 8-bucket table: with 14 entries the insert brings the count to 15
  // and nothing grows, while with 15 entries it doubles to 16 buckets, even for key 3, which is
  // already there and leaves the count at 15.
  for (const Case& c : cases) {
    IntHash hash;
    for (int i = 0; i < c.entries; ++i) hash.insert(i, i);
    EXPECT_EQ(hash.bucketCount(), 8u);
    hash.insert(c.key, -1);
    EXPECT_EQ(hash.bucketCount(), c.buckets) << c.entries << " " << c.key;
    EXPECT_EQ(hash.size(), c.count);
    EXPECT_EQ(*hash.find(c.key), -1);
    for (int i = 0; i < c.entries; ++i) {
      if (i == c.key) continue;
      EXPECT_EQ(*hash.find(i), i);
    }
  }
}

TEST(EasyHash, ResizeKeepsTheOldOrderWithinEachBucket) {
  IntHash hash;
  for (int key : {1, 17, 9, 25}) hash.insert(key, key);  // one bucket of 8
  // With 16 buckets, 1 and 17 stay in bucket 1 while 9 and 25 move to bucket 9; the walk 1, 17, 9,
  // 25 shows each pair keeps its old relative order.
  hash._resize(2.0f);
  EXPECT_EQ(hash.bucketCount(), 16u);
  EXPECT_EQ(Walk(hash), (std::vector<int>{1, 17, 9, 25}));
  EasyHash<int, int, 2> tiny;
  tiny._resize(1.0f);
  EXPECT_EQ(tiny.bucketCount(), 2u);  // two buckets or fewer never change
}

TEST(EasyHash, IntKeysHashByTheirSignExtendedValue) {
  // With 7 buckets 2^64 - 1 and 2^32 - 1 fall in different buckets (1 and 3).
  EasyHash<int, int, 7> ints;
  ints.insert(-1, 0);
  // removeAt names a bucket and a position inside it, so these calls find the entry by bucket, not
  // by key.
  EXPECT_FALSE(ints.removeAt(3, 0));
  EXPECT_TRUE(ints.removeAt(1, 0));
  EasyHash<long long, int, 7> wide;
  wide.insert(-1, 0);
  wide.insert(5, 0);
  EXPECT_TRUE(wide.removeAt(1, 0));
  EXPECT_TRUE(wide.removeAt(5, 0));
  // 5 lands in bucket 5, and a 7-bucket table has no bucket 7, so that call answers false after
  // the two removals have emptied the table.
  EXPECT_FALSE(wide.removeAt(7, 0));
  EXPECT_TRUE(wide.empty());
}

TEST(EasyHash, InsertCopiesAValueFromTheTableBeforeItResizes) {
  EasyHash<int, AString> hash;
  for (int i = 0; i < 15; ++i) hash.insert(i, BlockText(i));
  // The value passed refers to entry 3, and this 16th insert doubles the table, so the intact
  // stored copy shows the value is taken before the buckets are rebuilt.
  hash.insert(15, *hash.find(3));
  EXPECT_EQ(hash.bucketCount(), 16u);
  EXPECT_STREQ(hash.find(15)->c_str(), "value number 3 in a block");
}

TEST(EasyHash, ClearEmptiesTheBucketsOrStartsAgainFromN) {
  IntHash hash;
  for (int i = 0; i < 40; ++i) hash.insert(i, i);
  // 40 inserts double twice, from 8 to 16 at the 16th insert and from 16 to 32 at the 32nd, and
  // stop well short of 64.
  EXPECT_EQ(hash.bucketCount(), 32u);
  hash.clear(false);
  EXPECT_EQ(hash.bucketCount(), 32u);
  EXPECT_TRUE(hash.empty());
  EXPECT_FALSE(hash.begin().have());
  hash.insert(1, 1);
  hash.clear(true);
  EXPECT_EQ(hash.bucketCount(), 8u);
  EXPECT_EQ(hash.size(), 0u);
}

// ---- Iteration ----

TEST(EasyHashIterator, WalksBucketsInOrderAndEachByPosition) {
  IntHash hash;
  for (int key : {2, 9, 1, 7}) hash.insert(key, key * 10);
  // In 8 buckets, 9 and 1 share bucket 1 with 9 first, and 2 and 7 sit alone, so the walk is 9, 1,
  // 2, 7.
  EXPECT_EQ(Walk(hash), (std::vector<int>{9, 1, 2, 7}));
  IntHash::iterator it = hash.begin();
  EXPECT_EQ(it.get(), 90);
  EXPECT_EQ(it.Value().mKey, 9);
}

TEST(EasyHashIterator, OneFilledBucketLeavesNothingBeforeTheFirstEntry) {
  IntHash hash;
  hash.insert(5, 50);
  hash.insert(13, 130);
  IntHash::iterator it = hash.begin();
  ASSERT_TRUE(it.have());
  EXPECT_EQ(it.key(), 5);
  // 5 and 13 share bucket 5, so 5 is the first entry; prev from it leaves the iterator on no
  // entry, and next does not bring it back.
  EXPECT_FALSE(it.prev());
  EXPECT_FALSE(it.have());
  EXPECT_FALSE(it.next());
  EXPECT_FALSE(it.have());
  EXPECT_EQ(hash.bucketCount(), 8u);
  EXPECT_EQ(it.key(), 0);  // the null entry
}

TEST(EasyHashIterator, PrevFromTheEndAndResetAfterAWalk) {
  IntHash hash;
  for (int key : {3, 11, 6}) hash.insert(key, key);
  IntHash::iterator it = hash.begin();
  while (it.next()) {
  }
  EXPECT_FALSE(it.have());
  // From past the end, prev gives 6 in bucket 6 and then walks bucket 3 backwards by position: 11
  // before 3.
  ASSERT_TRUE(it.prev());
  EXPECT_EQ(it.key(), 6);
  ASSERT_TRUE(it.prev());
  EXPECT_EQ(it.key(), 11);
  EXPECT_TRUE(it.prev());
  EXPECT_EQ(it.key(), 3);
  EXPECT_FALSE(it.prev());
  EXPECT_TRUE(it.reset());
  EXPECT_EQ(it.key(), hash.begin().key());
  EXPECT_EQ(it.key(), 3);
}

TEST(EasyHashIterator, EraseStaysOnTheEntryThatTookThePlaceOrMovesOn) {
  IntHash hash;
  for (int key : {1, 9, 17, 4}) hash.insert(key, key);  // bucket 1: 1, 9, 17; bucket 4: 4
  IntHash::iterator it = hash.begin();
  ASSERT_TRUE(it.erase());  // removes 1; 17 takes position 0
  EXPECT_EQ(it.key(), 17);
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.key(), 9);
  ASSERT_TRUE(it.erase());  // 9 was the bucket's last: on to bucket 4
  EXPECT_EQ(it.key(), 4);
  // 4 was the only entry after bucket 1, so erasing it leaves the iterator on no entry, and a
  // further erase answers false.
  ASSERT_TRUE(it.erase());
  EXPECT_FALSE(it.have());
  EXPECT_FALSE(it.erase());
  EXPECT_EQ(Walk(hash), (std::vector<int>{17}));
  EXPECT_EQ(hash.size(), 1u);
}

TEST(EasyHashIterator, LastOfAnEmptyTableIsNothingAndChangesNothing) {
  IntHash hash;
  EXPECT_EQ(hash.last(), nullptr);
  EXPECT_FALSE(hash.lastIterator().have());
  EXPECT_EQ(hash.bucketCount(), 8u);
  for (int key : {2, 10, 3}) hash.insert(key, key * 10);
  // 2 and 10 share bucket 2, and 3 sits in bucket 3, the highest filled one, so the last entry is
  // 3 with value 30.
  EXPECT_EQ(*hash.last(), 30);
  IntHash::iterator last = hash.lastIterator();
  EXPECT_EQ(last.key(), 3);
  EXPECT_FALSE(last.next());
}

TEST(EasyHashIterator, WithoutATableItAnswersFalse) {
  IntHash::iterator it;
  EXPECT_FALSE(it.have());
  EXPECT_FALSE(it.next());
  EXPECT_FALSE(it.prev());
  EXPECT_FALSE(it.reset());
  EXPECT_FALSE(it.erase());
}

using EasyHashIteratorDeathTest = testing::Test;

TEST_F(EasyHashIteratorDeathTest, ReadingWithoutATableIsAnAssertion) {
  AssertReport report;
  TextHash::iterator it;
  EXPECT_DEATH((void)it.key(), "");
  EXPECT_DEATH((void)it.get(), "");
  EXPECT_DEATH((void)it.Value(), "");
  const std::string text = report.text();
  for (const char* access : {"[611][EasyHash<class AString,int,8,1>::iterator::key]",
                             "[623][EasyHash<class AString,int,8,1>::iterator::get]",
                             "[635][EasyHash<class AString,int,8,1>::iterator::Value]"})
    EXPECT_THAT(text, HasSubstr(std::string("[Tabrix/EasyHash]") + access +
                                "[mpHash != NULL]>HASH is NULL\n"));
}

}  // namespace
