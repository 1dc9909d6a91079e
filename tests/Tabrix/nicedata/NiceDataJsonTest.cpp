/*
 * Checks the text forms of nice data: ToJSON writes objects and arrays, FullJSON reads them back,
 * and FullFromString reads quoted key/value pairs. The cases pin down the cell type the reader
 * picks (by digit count, sign and decimal point), how it treats spacing, nesting and surrounding
 * text, and the nesting limit it shares with the binary readers. Typed turns each cell into
 * "TYPE:text" so that type and content compare as one string.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/nicedata/NiceData.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing_support::CapturedLogs;

using NiceDataJson = testing::Test;

std::string Text(const AData& cell) { return Data(cell).c_str(); }

// "TYPE:text" of a cell, "-" for an empty one.
std::string Typed(const AData& cell) {
  const tFieldInfo* info = cell.typeFieldInfo();
  return info == nullptr ? "-" : std::string(info->getTypeString()) + ":" + Text(cell);
}

Auto<tNiceData> Nested(tNiceData& data, const char* key) {
  Auto<tNiceData> nested;
  data.findAData(key).get(nested);
  return nested;
}

std::vector<std::string> Cells(tNiceData& data) {
  std::vector<std::string> cells;
  // Cells are listed in the container's own iteration order.
  for (tNiceData::iterator it = data.begin(); it.have(); it.next())
    cells.push_back(Typed(it.get()));
  return cells;
}

TEST_F(NiceDataJson, WriterGivesEmptyContainersAndEmptyHandlesAsBraces) {
  NiceData text;
  ArrayNiceData array;
  EXPECT_STREQ(text.ToJSON().c_str(), "{}");
  EXPECT_STREQ(array.ToJSON().c_str(), "[]");
  text.set("k", Auto<tNiceData>());
  text.getOrCreateAData("empty");
  // An empty handle is written as {}, and a cell that holds no value is left out.
  EXPECT_STREQ(text.ToJSON().c_str(), "{\"k\":{}}");
  array._get(0) = "a\"b";
  array._get(2) = 3;
  // Array strings are written without quotes or escapes, and the unset index 1 gives an empty item
  // between commas.
  EXPECT_STREQ(array.ToJSON().c_str(), "[a\"b,,3]");
}

// What the object reader gives back for each cell type the object writer wrote.
TEST_F(NiceDataJson, WriterThenReaderRoundTrip) {
  struct Case {
    const char* name;
    std::function<void(AData&)> fill;
    std::string back;
  };
  const Case cases[] = {
      {"string", [](AData& c) { c = "text"; }, "STRING:text"},
      {"double", [](AData& c) { c.set(2.5); }, "STRING:2.500000"},
      {"bool", [](AData& c) { c.set(true); }, "STRING:1"},
      {"byte", [](AData& c) { c.set(static_cast<unsigned char>(7)); }, "STRING:7"},
      {"float", [](AData& c) { c = 1.5f; }, "FLOAT:1.500000"},
      {"int of 8 characters", [](AData& c) { c = -1234567; }, "INT:-1234567"},
      {"int of 9 characters", [](AData& c) { c = 123456789; }, "UINT64:123456789"},
      {"short", [](AData& c) { c.set(static_cast<short>(-5)); }, "INT:-5"},
      {"small uint64", [](AData& c) { c = 42ull; }, "INT:42"},
      {"uint64 at 2^63", [](AData& c) { c = 9223372036854775808ull; },
       "UINT64:9223372036854775808"},
      {"largest uint64", [](AData& c) { c = 18446744073709551615ull; },
       "UINT64:18446744073709551615"},
  };
  for (const Case& c : cases) {
    NiceData written;
    c.fill(written.getOrCreateAData("v"));
    NiceData read;
    ASSERT_TRUE(read.FullJSON(written.ToJSON())) << c.name << ": " << written.ToJSON().c_str();
    EXPECT_EQ(Typed(read.findAData("v")), c.back) << c.name;
  }
}

TEST_F(NiceDataJson, NestedObjectsAndArraysRoundTrip) {
  NiceData written;
  Auto<tNiceData> inner(new NiceData());
  inner->set("p", "q");
  inner->set("n", 3);
  written.set("o", inner);
  NiceData read;
  ASSERT_TRUE(read.FullJSON(written.ToJSON()));
  EXPECT_EQ(read.findAData("o").getType(), FIELD_NICEDATA);
  EXPECT_STREQ(Nested(read, "o")->ToJSON().c_str(), inner->ToJSON().c_str());

  ASSERT_TRUE(read.FullJSON("{\"l\":[1,2,x],\"t\":\"u\"}"));
  Auto<tNiceData> list = Nested(read, "l");
  ASSERT_TRUE(list.valid());
  // An array inside an object reads as a kArray container whose items are strings.
  EXPECT_EQ(list->getType(), tNiceData::kArray);
  EXPECT_STREQ(list->ToJSON().c_str(), "[1,2,x]");
  EXPECT_EQ(Typed(list->findADataByIndex(2)), "STRING:x");
  EXPECT_EQ(Typed(read.findAData("t")), "STRING:u");
}

TEST_F(NiceDataJson, ObjectReaderQuirks) {
  struct Case {
    const char* json;
    bool ok;
    std::vector<std::string> cells;  // "key=TYPE:text" in iteration order
  };
  // Numbers over 8 characters become UINT64, so -5000000000 becomes 2^64 - 5000000000; -1.0e300
  // overflows the float to -inf. A space after the colon or a bare true gives INT 0, a space
  // before a colon or before a closing brace fails, a lone "{" may be preceded by text, and "{}"
  // passes while "{ }" fails.
  const Case cases[] = {
      {R"({"a":12345678})", true, {"a=INT:12345678"}},
      {R"({"a":123456789})", true, {"a=UINT64:123456789"}},
      {R"({"a":-5000000000})", true, {"a=UINT64:18446744068709551616"}},
      {R"({"a":1.5})", true, {"a=FLOAT:1.500000"}},
      {R"({"a":-1.0e300})", true, {"a=FLOAT:-inf"}},
      {R"({"a":true})", true, {"a=INT:0"}},
      {R"({"a": "x"})", true, {"a=INT:0"}},
      {R"({"a" :1})", false, {}},
      {R"({ "a":1, "b":2})", true, {"b=INT:2", "a=INT:1"}},
      {R"({"a":{"b":1} })", false, {}},
      {R"({"a":[1] })", false, {}},
      {R"({"a":"x,"b":2})", true, {"b=INT:2", "a=STRING:"}},
      {R"({"a":"x"})", true, {"a=STRING:x"}},
      {R"(text {"a":1} more)", true, {"a=INT:1"}},
      {"{}", true, {}},
      {"{ }", false, {}},
      {"", false, {}},
      {R"({"":1})", false, {}},
      {R"({"a":1)", false, {}},
  };
  for (const Case& c : cases) {
    NiceData data;
    // A successful read replaces the contents: "stale" never appears among the expected cells.
    data.set("stale", 1);
    EXPECT_EQ(data.FullJSON(c.json), c.ok) << c.json;
    if (!c.ok) continue;
    std::vector<std::string> cells;
    for (tNiceData::iterator it = data.begin(); it.have(); it.next())
      cells.push_back(std::string(it.key().c_str()) + "=" + Typed(it.get()));
    EXPECT_EQ(cells, c.cells) << c.json;
  }
}

// Each level of nesting is a recursion of the reader: a text nested without end is refused.
TEST_F(NiceDataJson, DeeplyNestedTextIsRefusedWithoutExhaustingTheStack) {
  std::string deep;
  // 20000 levels must be refused by the depth check before the recursion runs out of stack.
  for (int i = 0; i < 20000; ++i) deep += "{\"a\":";
  deep += "1" + std::string(20000, '}');
  NiceData data;
  EXPECT_FALSE(data.FullJSON(deep.c_str()));
}

// The text reader stops where the binary readers stop, so what it reads saves and reads back.
TEST_F(NiceDataJson, NestingReadFromTextIsBoundLikeTheBinaryImage) {
  auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "{\"a\":";
    return text + "1" + std::string(levels, '}');
  };
  NiceData deepest;
  // 65 opening braces are the top object plus 64 nested ones, which the binary reader still
  // restores; 66 are refused.
  ASSERT_TRUE(deepest.FullJSON(nested(65).c_str()));
  DataBuffer image;
  ASSERT_TRUE(deepest.serialize(image));
  image.seek(0);
  NiceData back;
  EXPECT_TRUE(back.restore(image));

  NiceData tooDeep;
  EXPECT_FALSE(tooDeep.FullJSON(nested(66).c_str()));
}

TEST_F(NiceDataJson, ArrayReader) {
  struct Case {
    const char* text;
    std::vector<std::string> cells;
    int warnings;
    int errors;
  };
  const Case cases[] = {
      {"1,2,x", {"STRING:1", "STRING:2", "STRING:x"}, 0, 0},
      {"", {}, 0, 0},
      {"a,,\"b\" ", {"STRING:a", "STRING:", "STRING:\"b\" "}, 0, 0},
      {R"({"a":1},{"b":2})", {"NICEDATA:{\"a\":1}", "NICEDATA:{\"b\":2}"}, 0, 0},
      {R"({"a":1}, {"b":2})", {"NICEDATA:{\"a\":1}"}, 0, 0},
      {R"({"a" :1})", {"NICEDATA:{}"}, 0, 1},
      {R"({"a":1},{)", {"NICEDATA:{\"a\":1}"}, 1, 0},
  };
  for (const Case& c : cases) {
    CapturedLogs logs;
    ArrayNiceData array;
    // Index 5 never shows up in the results, so each read replaces the earlier items.
    array._get(5) = 1;
    EXPECT_TRUE(array.FullJSON(c.text)) << c.text;
    EXPECT_EQ(Cells(array), c.cells) << c.text;
    EXPECT_EQ(logs.normal().size(), static_cast<size_t>(c.warnings)) << c.text;
    EXPECT_EQ(logs.errors().size(), static_cast<size_t>(c.errors)) << c.text;
  }
}

TEST_F(NiceDataJson, QuotedPairs) {
  NiceData data;
  // Separators between pairs are ignored and a trailing lone "" adds nothing; the two cells
  // iterate b first.
  EXPECT_TRUE(data.FullFromString("\"a\" \"1\" , \"b\":\"two words\"; \"\""));
  EXPECT_THAT(Cells(data), ElementsAre("STRING:two words", "STRING:1"));
  // Text with no quotes succeeds and leaves the two cells in place.
  EXPECT_TRUE(data.FullFromString("no quotes at all"));
  EXPECT_EQ(data.count(), 2);
  EXPECT_FALSE(data.FullFromString("\"key\""));
  EXPECT_FALSE(data.FullFromString("\"key\" \"\""));

  ArrayNiceData array;
  EXPECT_TRUE(array.FullFromString("\"1\" \"x\""));
  // The key "1" sets index 1, so index 0 stays empty and shows as "-".
  EXPECT_THAT(Cells(array), ElementsAre("-", "STRING:x"));
}

}  // namespace
