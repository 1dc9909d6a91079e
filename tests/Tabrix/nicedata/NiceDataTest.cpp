/*
 * Exercises the three key-value containers through their public calls: text-keyed NiceData,
 * index-keyed ArrayNiceData and IDNiceData, keyed by integer ids. The helpers at the top save a
 * container to bytes, restore one from bytes, and list its entries as "key=text" in iteration
 * order, so each test compares plain vectors and byte strings. CapturedLogs collects the error and
 * normal log lines written during a test so their exact text can be checked. The tests cover index
 * and count limits, the shared null cell, saving and restoring, the append and replace rules,
 * iterator erase and reset, swaps across classes and the dump text.
 */
#include "Tabrix/nicedata/NiceData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing_support::CapturedLogs;
using Bytes = std::vector<unsigned char>;

// Serializes into a fresh DataBuffer and checks serialize's result against expectSaved. It then
// copies out whatever bytes were written; when saving is refused, the tests expect this copy to be
// empty.
Bytes Saved(tNiceData& data, bool expectSaved = true) {
  DataBuffer buffer;
  EXPECT_EQ(data.serialize(buffer), expectSaved);
  const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
  return Bytes(p, p + buffer.dataSize());
}

// Takes the bytes by value so a braced list such as {} can be passed; the stream is given this
// vector's storage for the duration of the restore call.
bool Restore(tNiceData& data, Bytes bytes) {
  TempDataBuffer stream(bytes.data(), static_cast<int>(bytes.size()));
  return data.restore(stream);
}

// Goes through Data to get the cell's text, so an empty cell gives "" and shows as "key=" in
// Entries.
std::string Text(const AData& cell) { return Data(cell).c_str(); }

std::string IdText(IDNiceData& ids, int id) { return ids._getData(id).c_str(); }

AData Cell(int value) {
  AData cell;
  cell = value;
  return cell;
}

// Key and text of every entry, in iteration order.
std::vector<std::string> Entries(tNiceData& data) {
  std::vector<std::string> entries;
  // The iterator already stands on the first entry after begin(), so have() is checked before each
  // read and next() moves on after it.
  for (tNiceData::iterator it = data.begin(); it.have(); it.next())
    entries.push_back(std::string(it.key().c_str()) + "=" + Text(it.get()));
  return entries;
}

void Fill(ArrayNiceData& array, const std::vector<int>& values) {
  // _get grows the array to reach index i, so filling in order from 0 leaves count equal to
  // values.size().
  for (unsigned int i = 0; i < values.size(); ++i) array._get(i) = values[i];
}

// Reading index 5 of an empty array creates cells 0 to 5, so count becomes 6. Index 0x2FFFF is the
// highest one accepted and makes count 0x30000. Indices past it, or negative, hand back a null
// cell and leave count unchanged.
TEST(ArrayNiceData, IndexesUpTo0x2FFFFGrowTheArrayToExactlyThatLength) {
  CapturedLogs logs;
  ArrayNiceData array;
  EXPECT_TRUE(array[5].reads(array.getAData(5)));
  EXPECT_EQ(array.count(), 6);
  EXPECT_EQ(Entries(array), (std::vector<std::string>{"0=", "1=", "2=", "3=", "4=", "5="}));
  EXPECT_TRUE(array[0x2FFFF].reads(array.getAData(0x2FFFF)));
  EXPECT_EQ(array.count(), 0x30000);
  EXPECT_THAT(logs.errors(), IsEmpty());

  // The four accesses below log only three error lines: operator[] logs for 0x30000 but not for
  // -1, while _get logs for both 0x30000 and the unsigned form of -1.
  EXPECT_EQ(array[0x30000].fieldInfo(), nullptr);
  EXPECT_EQ(array[-1].fieldInfo(), nullptr);
  EXPECT_EQ(array._get(0x30000).getType(), 0);
  EXPECT_EQ(array._get(static_cast<unsigned int>(-1)).getType(), 0);
  EXPECT_EQ(array.count(), 0x30000);
  EXPECT_THAT(logs.errors(),
              ElementsAre(HasSubstr("[ArrayNiceData::operator []]\r\n   X: 数组下标超过 0x2FFFF"),
                          HasSubstr("[ArrayNiceData::_get]\r\n   X: 数组下标超过 0x2FFFF"),
                          HasSubstr("[ArrayNiceData::_get]\r\n   X: 数组下标超过 0x2FFFF")));
}

// The table fixes which key spellings name an index. Leading zeros and a plus sign are accepted,
// and trailing text after the digits is ignored. A key that names no index leaves the array empty,
// reads as a null cell and is refused by setAData even with replace.
TEST(ArrayNiceData, TextKeysNameAnIndexOnlyAsDecimalsFromZero) {
  struct Case {
    const char* key;
    int index;  // -1: no index
  };
  const Case cases[] = {{"7", 7}, {"0", 0},   {"07", 7},  {"+3", 3},  {"abc", -1},
                        {"", -1}, {"-3", -1}, {" 0", -1}, {"x1", -1}, {" 12abc", 12}};
  for (const Case& c : cases) {
    ArrayNiceData array;
    // findAData with a key that names an index grows the array up to that index, as count == index
    // + 1 shows.
    AData& cell = array.findAData(c.key);
    if (c.index < 0) {
      EXPECT_EQ(array.count(), 0) << c.key;
      EXPECT_EQ(array._getData(c.key).fieldInfo(), nullptr) << c.key;
      EXPECT_FALSE(array.setAData(c.key, AData(), true)) << c.key;
    } else {
      EXPECT_EQ(array.count(), c.index + 1) << c.key;
      EXPECT_EQ(&cell, &array.getAData(c.index)) << c.key;
    }
  }
}

// Lookups that reach no cell all hand out the same null cell: a caller that writes into it
// must not leave a value for the next lookup to find.
TEST(ArrayNiceData, TheNullCellReadsEmptyAfterAWriteIntoIt) {
  CapturedLogs logs;
  ArrayNiceData array;
  // Every write in this test lands in the shared null cell. Each following lookup must still read
  // type 0, and the container must stay empty.
  array.findAData("none") = 5;
  EXPECT_EQ(array.findAData("other").getType(), 0);
  array._get(0x30000) = "lost";
  EXPECT_EQ(array.findADataByIndex(-1).getType(), 0);
  EXPECT_FALSE(array.set("none", 7));
  // FullFromString reports success although "none" names no index; its value goes nowhere.
  EXPECT_TRUE(array.FullFromString("\"none\" \"text\""));
  EXPECT_EQ(array.findAData("x").getType(), 0);
  EXPECT_EQ(array.count(), 0);

  NiceData text;
  // NiceData behaves the same way: findAData of a missing key neither creates the key nor keeps
  // the write.
  text.findAData("missing") = 5;
  EXPECT_EQ(text.findAData("missing").getType(), 0);
  EXPECT_EQ(text.count(), 0);
}

TEST(ArrayNiceData, RemoveEmptiesTheCellWhileIteratorEraseShortensTheArray) {
  ArrayNiceData array;
  Fill(array, {10, 11, 12, 13});
  // remove with a text key empties that cell but keeps the array's length. Keys past the end, and
  // keys that are not numeric, return false.
  EXPECT_TRUE(array.remove("1"));
  EXPECT_FALSE(array.remove("4"));
  EXPECT_FALSE(array.remove("x"));
  EXPECT_EQ(Entries(array), (std::vector<std::string>{"0=10", "1=", "2=12", "3=13"}));

  tNiceData::iterator it = array.begin();
  it.next();
  it.next();
  // erase drops cell 2 and shifts the later cells down, so the iterator now stands on the former
  // cell 3 under key "2".
  EXPECT_TRUE(it.erase());
  EXPECT_EQ(std::string(it.key().c_str()), "2");
  EXPECT_EQ(Text(it.get()), "13");
  EXPECT_EQ(Entries(array), (std::vector<std::string>{"0=10", "1=", "2=13"}));
  EXPECT_FALSE(it.next());
  // Past the end the key text reads "-1", and erase refuses.
  EXPECT_EQ(std::string(it.key().c_str()), "-1");
  EXPECT_FALSE(it.erase());
  it.reset();
  EXPECT_EQ(std::string(it.key().c_str()), "0");
}

// The saved form counts every cell, empty ones included, so cell 1 is written as a NULL entry.
// Restoring over a longer array overwrites cells 0 to 2 and leaves cells 3 and 4 as they were.
TEST(ArrayNiceData, SavedFormCountsEveryCellAndRestoresOverALongerArray) {
  ArrayNiceData array;
  array._get(0) = 1;
  array._get(2) = "hi";
  const Bytes saved = Saved(array);
  EXPECT_EQ(saved, (Bytes{0x03, 0x00, 0x01, 0x01, 0, 0, 0, 0x00, 0x04, 0x02, 0x00, 'h', 'i'}));

  ArrayNiceData longer;
  Fill(longer, {7, 7, 7, 7, 7});
  EXPECT_TRUE(Restore(longer, saved));
  EXPECT_EQ(Entries(longer), (std::vector<std::string>{"0=1", "1=", "2=hi", "3=7", "4=7"}));
}

// A stream too short to hold the count fails without a log line. A stream cut inside a cell fails
// with one error line that names the cell's index and the type read for it, or NULL when no type
// could be read.
TEST(ArrayNiceData, ACellThatFailsToRestoreNamesItsIndexAndType) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* line;  // null: no line
  };
  const Case cases[] = {
      {"no count", {0x01}, nullptr},
      {"cut value", {0x02, 0x00, 0x01, 0x05, 0, 0, 0, 0x01, 0x01}, "数据 [1] type >[INT] 恢复失败"},
      {"cut before the type", {0x01, 0x00}, "数据 [0] type >[NULL] 恢复失败"},
  };
  for (const Case& c : cases) {
    CapturedLogs logs;
    ArrayNiceData array;
    EXPECT_FALSE(Restore(array, c.bytes)) << c.name;
    if (c.line == nullptr) {
      EXPECT_THAT(logs.errors(), IsEmpty()) << c.name;
    } else {
      EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr(c.line))) << c.name;
    }
  }
}

TEST(ArrayNiceData, MoreThan65535CellsAreNotSaved) {
  CapturedLogs logs;
  ArrayNiceData array;
  // _get(65535) makes 65536 cells, one more than the saved form allows. serialize then returns
  // false, writes nothing and logs one error.
  array._get(65535) = 1;
  EXPECT_EQ(Saved(array, false), Bytes{});
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("[ArrayNiceData::serialize]")));
}

// Integer append writes only into an empty cell unless replace is set, and it may grow the array
// up to index 0x2FFFF. For example, append(3) on an empty array gives count 4, and a second
// append(3) without replace fails because cell 3 already holds 1.
TEST(ArrayNiceData, IntegerAppendFillsEmptyOrReplacedCellsWithinTheIndexRange) {
  CapturedLogs logs;
  ArrayNiceData array;
  const AData one = Cell(1);
  const AData two = Cell(2);
  EXPECT_TRUE(array.append(3, one, false));
  EXPECT_EQ(array.count(), 4);
  EXPECT_TRUE(array.append(0, two, false));
  EXPECT_FALSE(array.append(3, two, false));
  EXPECT_TRUE(array.setAData("3", two, true));
  // A negative index fails without a log line; 0x30000 fails with the one error line checked
  // below.
  EXPECT_FALSE(array.append(-1, two, true));
  EXPECT_FALSE(array.append(0x30000, two, true));
  // A cell of this very array survives the growth it causes.
  EXPECT_TRUE(array.append(9, array.getAData(0), false));
  EXPECT_EQ(Text(array.getAData(9)), "2");
  EXPECT_EQ(Text(array.getAData(3)), "2");
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("数据下标过大, 超过 0x2FFFF，[2] 追加失败")));
  EXPECT_TRUE(array.setString("0", "text"));
  EXPECT_TRUE(array.setUInt64("0", 5));
  EXPECT_EQ(Text(array.getAData(0)), "2");
}

// Appending another ArrayNiceData copies cell i to index i, empty cells included, and returns the
// number of cells taken. With a 3-cell source this returns 3: target cell 1 becomes empty and cell
// 3 keeps its 4.
TEST(ArrayNiceData, AppendOfAnArrayCopiesEveryCellToItsIndex) {
  CapturedLogs logs;
  ArrayNiceData target;
  Fill(target, {1, 2, 3, 4});
  ArrayNiceData source;
  source._get(0) = 9;
  source._get(2) = 8;
  EXPECT_EQ(target.append(source, false), 3);
  EXPECT_EQ(Entries(target), (std::vector<std::string>{"0=9", "1=", "2=8", "3=4"}));

  NiceData text;
  // A source of another class is refused with a line in the normal log. A source of 65536 cells is
  // refused with an error line.
  EXPECT_EQ(target.append(text, true), 0);
  EXPECT_THAT(logs.normal(),
              ElementsAre("ERROR: XXX ArrayNiceData append only ArrayNiceData param type"));
  ArrayNiceData huge;
  huge._get(65535);
  EXPECT_EQ(target.append(huge, true), 0);
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("原数据下标超过 65535")));
}

// The text of array and id keys is kept per thread: another thread's walk leaves it alone.
TEST(ArrayNiceData, IteratorKeyTextBelongsToItsThread) {
  ArrayNiceData mine;
  Fill(mine, {1, 2, 3, 4});
  tNiceData::iterator it = mine.begin();
  it.next();
  it.next();
  // key refers to this thread's key text; the other thread walks a longer array, and that walk
  // must not overwrite it.
  const AString& key = it.key();
  std::thread other([] {
    ArrayNiceData theirs;
    Fill(theirs, {1, 2, 3, 4, 5, 6, 7, 8});
    for (tNiceData::iterator walk = theirs.begin(); walk.have(); walk.next()) walk.key();
  });
  other.join();
  EXPECT_EQ(std::string(key.c_str()), "2");
}

// Each cell gives one line of the form "index>[TYPE] = text". A nested container is dumped
// indented between braces and followed by its index, and a null container handle reads NULL. A
// rule of 73 dashes ends the dump. With the arguments (1, 2), each key is written as "2_" plus its
// index, behind deeper indentation.
TEST(ArrayNiceData, DumpText) {
  ArrayNiceData array;
  array._get(0) = 1;
  array._get(2) = "hi";
  Auto<tNiceData> nested(new NiceData());
  nested->set("a", 7);
  array._get(3).set(nested);
  array._get(4).set(Auto<tNiceData>());
  const std::string expected = std::string("\r\n0>[INT] = 1") + "\r\n1>[NULL]" +
                               "\r\n2>[STRING] = hi" + "\r\n3>[NICEDATA] = SUB Nice\r\n   {" +
                               "\r\n        [INT]:[a] = 7\r\n        \r\n" + "   }3" +
                               "\r\n4>[NICEDATA] = NULL" + std::string(73, '-') + "\r\n";
  EXPECT_EQ(std::string(array.dump(0, 0).c_str()), expected);
  EXPECT_EQ(std::string(array.dump(1, 2).c_str()).substr(0, 23), "\r\n        2_0>[INT] = 1");
}

// Only cells that hold a value are saved, and the count is of the entries actually written, so "b"
// is left out and restoring gives two entries. Restore also drops what the target held before, so
// "stale" is gone.
TEST(NiceData, SavedFormSkipsEmptyCellsAndCountsWhatItWrote) {
  NiceData data;
  data.set("a", 1);
  data.getOrCreateAData("b");
  data.set("c", "x");
  const Bytes saved = Saved(data);
  EXPECT_EQ(saved, (Bytes{0x02, 0x01, 0x00, 'a', 0x01, 0x01, 0, 0, 0, 0x01, 0x00, 'c', 0x04, 0x01,
                          0x00, 'x'}));
  NiceData back;
  back.set("stale", 1);
  EXPECT_TRUE(Restore(back, saved));
  EXPECT_EQ(Entries(back), (std::vector<std::string>{"a=1", "c=x"}));
}

TEST(NiceData, SavedFormHoldsAtMost255Entries) {
  CapturedLogs logs;
  NiceData data;
  // 255 entries save with 255 as the first byte. The 256th entry makes serialize fail and log the
  // count.
  for (int i = 0; i < 255; ++i) data.set(std::to_string(i).c_str(), i);
  EXPECT_EQ(Saved(data).front(), 255);
  data.set("one more", 1);
  EXPECT_EQ(Saved(data, false), Bytes{});
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr(
                                 "[NiceData::serialize]\r\n   X: NiceData 数量[256]超过了 255")));
}

TEST(NiceData, AKeyOf65535BytesRoundTrips) {
  const std::string key(65535, 'k');
  NiceData data;
  data.set(key.c_str(), 5);
  NiceData back;
  ASSERT_TRUE(Restore(back, Saved(data)));
  EXPECT_EQ(Entries(back), (std::vector<std::string>{key + "=5"}));
}

// An empty stream restores as an empty container and returns true, unlike IDNiceData, which fails
// on it.
TEST(NiceData, RestoreOfAnExhaustedStreamGivesAnEmptyContainer) {
  NiceData data;
  data.set("a", 1);
  EXPECT_TRUE(Restore(data, {}));
  EXPECT_EQ(data.count(), 0);
  // A cut entry keeps the entries read before it.
  EXPECT_FALSE(Restore(data, {0x02, 0x01, 0x00, 'a', 0x01, 0x05, 0, 0, 0, 0x01, 0x00}));
  EXPECT_EQ(Entries(data), (std::vector<std::string>{"a=5"}));
}

// Without replace, only keys that are absent or empty in the target are taken: "b" was empty and
// "d" absent, so the result is 2. With replace, "a" is overwritten too, giving 3. Entries are
// listed in the container's iteration order, not in insertion order.
TEST(NiceData, AppendKeepsPresentValuesUnlessReplacing) {
  struct Case {
    bool replace;
    int taken;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {false, 2, {"b=20", "a=1", "d=40", "c=3"}},
      {true, 3, {"b=20", "a=10", "d=40", "c=3"}},
  };
  for (const Case& c : cases) {
    NiceData target;
    target.set("a", 1);
    target.getOrCreateAData("b");
    target.set("c", 3);
    NiceData source;
    source.set("a", 10);
    source.set("b", 20);
    source.set("d", 40);
    EXPECT_EQ(target.append(source, c.replace), c.taken) << c.replace;
    EXPECT_EQ(Entries(target), c.entries) << c.replace;
  }
}

// NiceData takes text keys only. Integer append fails with an error line, and the empty key is
// refused by setString and setUInt64 without a log line.
TEST(NiceData, RefusesIntegerKeysAndPresentKeysWithoutReplace) {
  CapturedLogs logs;
  NiceData data;
  const AData cell = Cell(4);
  EXPECT_TRUE(data.setAData("k", cell, false));
  EXPECT_FALSE(data.setAData("k", cell, false));
  EXPECT_TRUE(data.setAData("k", cell, true));
  EXPECT_FALSE(data.append(1, cell, true));
  EXPECT_FALSE(data.setString("", "v"));
  EXPECT_FALSE(data.setUInt64("", 1));
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("XXX ERROR: NiceData Can not use append int")));
}

// After walking to the end, reset returns to the same first entry. In the erase loop, next() is
// never called because erase itself moves on, and each of the 40 entries is erased once.
TEST(NiceData, IteratorResetStandsOnTheFirstEntryAndEraseVisitsEachEntryOnce) {
  NiceData data;
  for (int i = 0; i < 40; ++i) data.set(("key" + std::to_string(i * 7)).c_str(), i);
  tNiceData::iterator it = data.begin();
  const std::string first = it.key().c_str();
  while (it.next()) {
  }
  it.reset();
  EXPECT_EQ(std::string(it.key().c_str()), first);

  int erased = 0;
  for (tNiceData::iterator e = data.begin(); e.have();) {
    if (e.erase()) ++erased;
  }
  EXPECT_EQ(erased, 40);
  EXPECT_EQ(data.count(), 0);
}

// freeAllData empties every value but keeps every key.
TEST(NiceData, FreeAllDataKeepsTheKeys) {
  NiceData data;
  data.set("a", 1);
  data.set("b", "x");
  data.freeAllData();
  EXPECT_EQ(Entries(data), (std::vector<std::string>{"b=", "a="}));
}

// Each doubling of the buckets moves every entry to its new bucket: a DOUBLE keeps its bits.
TEST(NiceData, DoublesKeepEveryBitWhileTheBucketsDouble) {
  NiceData data;
  std::vector<double> values;
  for (int i = 0; i < 100; ++i) {
    // The values differ only in their lowest bits, so any loss while entries move between buckets
    // shows up in the bit compare.
    values.push_back(1.0 / 3.0 + i * 1e-12);
    AData cell;
    cell.set(values.back());
    ASSERT_TRUE(data.setAData(("k" + std::to_string(i)).c_str(), cell, false));
  }
  for (int i = 0; i < 100; ++i) {
    double out = 0;
    ASSERT_TRUE(data.get(("k" + std::to_string(i)).c_str(), out));
    EXPECT_EQ(std::bit_cast<unsigned long long>(out), std::bit_cast<unsigned long long>(values[i]))
        << i;
  }
}

// An empty string element survives the round trip. A missing key, or a cell of another type, makes
// getStringArray fail.
TEST(NiceData, StringArrayRoundTripsThroughADataCell) {
  NiceData data;
  Array<AString> items;
  items.push_back("one");
  items.push_back(AString());
  items.push_back("three");
  EXPECT_TRUE(data.setStringArray("list", items));
  Array<AString> back;
  EXPECT_TRUE(data.getStringArray("list", back));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_STREQ(back[2].c_str(), "three");
  EXPECT_FALSE(data.getStringArray("missing", back));
  data.set("text", "x");
  EXPECT_FALSE(data.getStringArray("text", back));
}

// An empty cell is listed with a blank type and NULL(WARN). UTF-8 text is dumped as it is, between
// rules of 45 and 53 underscores.
TEST(NiceData, DumpText) {
  NiceData data;
  data.set("a", 1);
  data.getOrCreateAData("b");
  data.set("c", reinterpret_cast<const char*>(u8"中文"));
  const std::string expected = "\r\n" + std::string(45, '_') + "\r\n" + "[]:[b] = NULL(WARN)\r\n" +
                               "[INT]:[a] = 1\r\n" + "[STRING]:[c] = 中文\r\n" +
                               std::string(53, '_') + "\r\n";
  EXPECT_EQ(std::string(data.dump(0, 0).c_str()), expected);
}

// A swap between different classes leaves both sides as they were; the only error line comes from
// ArrayNiceData's swap. Copying an array into a NiceData leaves the target empty and logs one
// error. IDNiceData's append accepts only IDNiceData or NiceData sources.
TEST(NiceDataClasses, SwapAndCopyAcrossClassesExchangeNothing) {
  CapturedLogs logs;
  NiceData text;
  text.set("a", 1);
  ArrayNiceData array;
  array._get(0) = 2;
  IDNiceData ids;
  ids.append(5, array.getAData(0), false);

  text.swap(array);
  array.swap(text);
  ids.swap(text);
  EXPECT_EQ(Entries(text), (std::vector<std::string>{"a=1"}));
  EXPECT_EQ(Entries(array), (std::vector<std::string>{"0=2"}));
  EXPECT_EQ(ids.count(), 1);
  EXPECT_THAT(logs.errors(),
              ElementsAre(HasSubstr("ArrayNiceData 交换对象必须是相同类型 [class NiceData]")));

  logs.clear();
  text.copy(array);
  EXPECT_EQ(text.count(), 0);
  EXPECT_THAT(logs.errors(),
              ElementsAre(HasSubstr("NiceData append必须追加的源数据为 NiceData, now [2]")));
  logs.clear();
  EXPECT_EQ(ids.append(array, true), 0);
  EXPECT_THAT(logs.errors(),
              ElementsAre(HasSubstr(
                  "IDNiceData append 追加的源数据必须为 IDNiceData 或者 NiceData, now type [2]")));
}

// A swap between two containers of the same class exchanges their whole contents, counts included.
TEST(NiceDataClasses, SwapExchangesTheContainersOfTwoOfTheSameClass) {
  NiceData a;
  a.set("a", 1);
  NiceData b;
  b.set("b", 2);
  b.set("c", 3);
  a.swap(b);
  EXPECT_EQ(Entries(a), (std::vector<std::string>{"b=2", "c=3"}));
  EXPECT_EQ(Entries(b), (std::vector<std::string>{"a=1"}));
  ArrayNiceData x;
  Fill(x, {1});
  ArrayNiceData y;
  Fill(y, {2, 3});
  x.swap(y);
  EXPECT_EQ(x.count(), 2);
  EXPECT_EQ(y.count(), 1);
}

// A second append of id 7 without replace fails, keeps the value 1 and writes a warning to the
// normal log. With replace, the value is overwritten and there is still one entry.
TEST(IDNiceData, IntegerAppendOfAPresentIdWarnsUnlessReplacing) {
  CapturedLogs logs;
  IDNiceData ids;
  const AData one = Cell(1);
  const AData two = Cell(2);
  EXPECT_TRUE(ids.append(7, one, false));
  EXPECT_FALSE(ids.append(7, two, false));
  EXPECT_THAT(logs.normal(),
              ElementsAre(HasSubstr("[IDNiceData::append]\r\n   WARN: Already exist >[7]")));
  EXPECT_EQ(IdText(ids, 7), "1");
  EXPECT_TRUE(ids.append(7, two, true));
  EXPECT_EQ(IdText(ids, 7), "2");
  EXPECT_EQ(ids.count(), 1);
}

// KeyID turns a text key into its id, so set("hp") and _getData(KeyID("hp")) reach the same cell,
// and iteration shows "hp" again. When appending from a NiceData without replace, "a" is skipped
// because it is already held and "b" is taken, so the result is 1.
TEST(IDNiceData, TextKeysStandForTheirIds) {
  IDNiceData ids;
  EXPECT_TRUE(ids.set("hp", 5));
  const int id = IDNiceData::KeyID("hp");
  EXPECT_EQ(static_cast<int>(ids._getData(id)), 5);
  EXPECT_EQ(Entries(ids), (std::vector<std::string>{"hp=5"}));
  EXPECT_EQ(ids.findAData("mp").getType(), 0);
  EXPECT_EQ(ids.count(), 1);
  EXPECT_TRUE(ids.remove("hp"));
  EXPECT_FALSE(ids.remove("hp"));

  NiceData text;
  text.set("a", 1);
  text.set("b", 2);
  ids.set("a", 9);
  EXPECT_EQ(ids.append(text, false), 1);
  EXPECT_EQ(Text(ids.findAData("a")), "9");
  EXPECT_EQ(Text(ids.findAData("b")), "2");
}

// _getData creates an entry for an id that has no key text. Its key then reads as the number, and
// a notice goes to the normal log.
TEST(IDNiceData, AnIdWithoutKeyTextShowsItsNumber) {
  CapturedLogs logs;
  IDNiceData ids;
  ids._getData(123454321);
  EXPECT_EQ(Entries(ids), (std::vector<std::string>{"123454321="}));
  EXPECT_THAT(logs.normal(),
              Contains(HasSubstr("IDNiceData unkwon key string, now return temp key ID string")));
}

// Entries are saved in id order, and the empty one is skipped, so two entries are written. The ids
// 0 to 255 plus -1 then make 257 entries, which is over the limit of 255.
TEST(IDNiceData, SavedFormListsIdsInOrderAndHoldsAtMost255Entries) {
  CapturedLogs logs;
  IDNiceData ids;
  ids.append(5, Cell(1), false);
  ids.append(-1, Cell(2), false);
  ids._getData(3);  // empty: skipped
  const Bytes saved = Saved(ids);
  EXPECT_EQ(saved, (Bytes{0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0, 0, 0, 0x05, 0, 0, 0, 0x01,
                          0x01, 0, 0, 0}));
  IDNiceData back;
  EXPECT_TRUE(Restore(back, saved));
  EXPECT_EQ(back.count(), 2);
  EXPECT_EQ(IdText(back, -1), "2");
  EXPECT_FALSE(Restore(back, {}));

  for (int id = 0; id < 256; ++id) ids._getData(id);
  EXPECT_EQ(Saved(ids, false), Bytes{});
  EXPECT_THAT(
      logs.errors(),
      Contains(HasSubstr("[IDNiceData::serialize]\r\n   X: IDNiceData 数量[257]超过了 255")));
}

// A map that already holds the most entries its 16-bit count allows.
class FullIDNiceData : public IDNiceData {
 public:
  // Works on the protected map directly: it sizes the map once, then inserts ids 0 to kMaxCount-1
  // with empty cells so the container starts full.
  FullIDNiceData() {
    mMap._resize(kMaxCount);
    for (int id = 0; id < kMaxCount; ++id) mMap.insert(id, AData());
  }
};

// A full map refuses new ids whether they come through append, _getData (which gives a null cell)
// or a new text key, and it logs an error. Replacing id 100, which is already present, still
// works.
TEST(IDNiceData, AFullMapRefusesNewIds) {
  CapturedLogs logs;
  FullIDNiceData ids;
  const AData cell = Cell(1);
  EXPECT_FALSE(ids.append(70000, cell, false));
  EXPECT_EQ(ids._getData(70001).fieldInfo(), nullptr);
  EXPECT_FALSE(ids.set("new key", 1));
  EXPECT_EQ(ids.count(), IDNiceData::kMaxCount);
  EXPECT_THAT(logs.errors(), Contains(HasSubstr("IDNiceData 已满 65535 项")));
  EXPECT_TRUE(ids.append(100, cell, true));
  EXPECT_EQ(IdText(ids, 100), "1");
}

// dump shows the key text. ToJSON returns an error string instead of JSON and logs the same
// reason.
TEST(IDNiceData, DumpTextAndJSONRefusal) {
  CapturedLogs logs;
  IDNiceData ids;
  ids.set("hp", 5);
  const std::string expected =
      "\r\n" + std::string(45, '_') + "\r\n" + "[INT]:[hp] = 5\r\n" + std::string(53, '_') + "\r\n";
  EXPECT_EQ(std::string(ids.dump(0, 0).c_str()), expected);
  EXPECT_STREQ(ids.ToJSON().c_str(),
               "ERROR IDNiceData:  not can to json, because unkwon key string");
  EXPECT_THAT(
      logs.errors(),
      ElementsAre(HasSubstr(
          "[IDNiceData::ToJSON]\r\n   X: IDNiceData not can to json, because unkwon key string")));
}

}  // namespace
