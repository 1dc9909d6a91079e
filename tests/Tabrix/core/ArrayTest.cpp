/*
 * Pins the growth, bounds and sharing rules of Array and ShortArray through their public
 * behaviour. It checks the capacity after each push, resize and writable index, the shared empty
 * item that reads past the end return, the storage kept on shrink, and the assertion ShortArray
 * raises past its limit. Items are AString blocks wherever a read of released storage would
 * matter, so the sanitizer reports it.
 */
#include "Tabrix/core/Array.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "Tabrix/core/AutoString.h"
#include "tests/support/AssertReport.h"

namespace {

using testing::HasSubstr;
using testing_support::AssertReport;

// Long enough to live in pooled blocks, so a read of freed storage shows under the sanitizer.
AString BlockText(int i) {
  AString s;
  s.Format("item number %d in a block", i);
  return s;
}

TEST(Array, PushBackStartsAt8AndDoubles) {
  Array<int> a;
  EXPECT_EQ(a.capacity(), 0u);
  a.push_back(1);
  EXPECT_EQ(a.capacity(), 8u);
  for (int i = 2; i <= 8; ++i) a.push_back(i);
  EXPECT_EQ(a.capacity(), 8u);
  a.push_back(9);
  EXPECT_EQ(a.capacity(), 16u);
  EXPECT_EQ(a.size(), 9u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], i + 1);
}

// Writable indexing grows to the multiple of 8 just above the index, and the count rises with it.
// Index 8 gives (8/8+1)*8 = 16; index 100 gives 104.
TEST(Array, WritableAccessPastTheCountGrowsToTheNextMultipleOf8) {
  struct Case {
    unsigned index;
    unsigned count;
  } cases[] = {{0, 8}, {3, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 24}, {100, 104}};
  for (const Case& c : cases) {
    Array<AString> a;
    a[c.index] = "set";
    EXPECT_EQ(a.size(), c.count) << c.index;
    EXPECT_EQ(a.capacity(), c.count) << c.index;
    EXPECT_STREQ(a[c.index].c_str(), "set");
  }
}

TEST(Array, ReadOnlyAccessPastTheCountGivesTheSharedConstantEmptyItem) {
  static_assert(std::is_same_v<decltype(Array<AString>::EmptyItem()), const AString&>);
  Array<AString> a;
  a.push_back("x");
  const Array<AString>& view = a;
  EXPECT_STREQ(view[0].c_str(), "x");
  // Any index past the count, however large, returns the same static item without growing the
  // array, as the unchanged size shows.
  EXPECT_EQ(&view[1], &Array<AString>::EmptyItem());
  EXPECT_EQ(&view[1000000], &Array<AString>::EmptyItem());
  Array<AString> another;
  EXPECT_TRUE(Array<AString>::EmptyItem().empty());
  EXPECT_EQ(a.size(), 1u);
}

TEST(Array, ShrinkingKeepsTheStorageAndEmptiesTheDroppedItems) {
  Array<AString> a;
  for (int i = 0; i < 10; ++i) a.push_back(BlockText(i));
  // Shrinking to 3 keeps the 16 rooms reached on the ninth push. Growing back to 10 reuses them
  // and finds items 3 to 9 empty. Growing to 20 then takes exactly 20, not the next doubling.
  a.resize(3);
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(a.capacity(), 16u);
  a.resize(10);
  EXPECT_STREQ(a[2].c_str(), "item number 2 in a block");
  for (unsigned i = 3; i < 10; ++i) EXPECT_TRUE(a[i].empty()) << i;
  a.resize(20);
  EXPECT_EQ(a.capacity(), 20u);
  a.pop();
  EXPECT_EQ(a.size(), 19u);
  Array<AString> none;
  // pop on an empty array leaves it empty.
  none.pop();
  EXPECT_EQ(none.size(), 0u);
}

TEST(Array, ClearEmptiesInPlaceOrFreesTheStorage) {
  Array<AString> a;
  for (int i = 0; i < 5; ++i) a.push_back(BlockText(i));
  // clear(false) keeps the 8 rooms, so a later resize finds emptied items; clear(true) frees them
  // back to capacity 0.
  a.clear(false);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.capacity(), 8u);
  a.resize(5);
  EXPECT_TRUE(a[4].empty());
  a.clear(true);
  EXPECT_EQ(a.capacity(), 0u);
  EXPECT_EQ(a.size(), 0u);
}

TEST(Array, PushingOneOfItsOwnItemsIntoAFullArrayCopiesItFirst) {
  Array<AString> a;
  for (int i = 0; i < 8; ++i) a.push_back(BlockText(i));
  ASSERT_EQ(a.size(), a.capacity());
  // The array is full, so this push reallocates. a[0] must be copied before the old storage goes,
  // and the copy shares its text block, hence a use count of 2.
  a.push_back(a[0]);
  EXPECT_STREQ(a[8].c_str(), "item number 0 in a block");
  EXPECT_EQ(a[0].useCount(), 2);
  for (int i = 9; i < 16; ++i) a.push_back(BlockText(i));
  // The same order of steps for an rvalue: a[15] is moved out while the full array of 16
  // reallocates.
  a.push_back(std::move(a[15]));
  EXPECT_STREQ(a[16].c_str(), "item number 15 in a block");
}

TEST(Array, CopiesAreValuesAndSwapExchangesStorage) {
  Array<AString> a;
  a.push_back(BlockText(1));
  a.push_back("b");
  Array<AString> b(a);
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].c_str(), a[0].c_str());  // the text block is shared
  b[1] = "changed";
  EXPECT_STREQ(a[1].c_str(), "b");
  Array<AString> c;
  c.swap(b);
  EXPECT_EQ(b.size(), 0u);
  EXPECT_STREQ(c[1].c_str(), "changed");
  c = a;
  EXPECT_STREQ(c[1].c_str(), "b");
}

TEST(ShortArray, RefusesToGrowBeyondItsSixteenBitCapacity) {
  ShortArray<int> a;
  // ShortArray's sizes stop at 65535. Doubling ends at 32768, so push_back refuses the next item,
  // while resize may still reach 65535 but not 65536.
  for (int i = 0; i < 32768; ++i) ASSERT_TRUE(a.push_back(i));
  EXPECT_EQ(a.capacity(), 32768);
  EXPECT_FALSE(a.push_back(-1));
  EXPECT_EQ(a.size(), 32768);
  EXPECT_EQ(a.capacity(), 32768);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[32767], 32767);
  EXPECT_TRUE(a.resize(65535));
  EXPECT_FALSE(a.resize(65536));
  EXPECT_EQ(a.size(), 65535);
}

TEST(ShortArray, WritableAccessGrowsLikeArray) {
  ShortArray<int> a;
  // Index 8 grows to 16 as in Array. Index 65530 would round up to 8192*8 = 65536, so the size
  // stops at the 65535 limit.
  a[8] = 1;
  EXPECT_EQ(a.size(), 16);
  a[65530] = 2;
  EXPECT_EQ(a.size(), 65535);
}

using ArrayDeathTest = testing::Test;

TEST_F(ArrayDeathTest, WritableAccessBeyondTheLimitIsAnAssertion) {
  AssertReport report;
  ShortArray<int> a;
  // Index 65535 is past the largest usable index, so the writable access asserts. The child
  // process dies, and the parent then finds the assertion's text in the report.
  EXPECT_DEATH(a[65535] = 1, "");
  EXPECT_THAT(report.text(), HasSubstr("[Tabrix/Array]"));
  EXPECT_THAT(report.text(), HasSubstr("[Array::operator []][index < limit]>index 65535 beyond"));
}

}  // namespace
