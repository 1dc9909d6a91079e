#include "Common/reports/JsonStyledWriter.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

// Fails the current test instead of throwing when the text isn't valid JSON, then answers whatever
// was read.
Json::Value Parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

// jsoncpp's own writer is the reference for everything that is ASCII.
std::string Reference(const Json::Value& value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // Deprecated, so the warning is silenced only around this use.
  Json::StyledWriter writer;
  return writer.write(value);
#pragma GCC diagnostic pop
}

TEST(JsonStyledWriterTest, WritesAsciiShapesLikeJsoncpp) {
  const char* const shapes[] = {
      "null",
      "true",
      "0",
      "-7",
      "\"\"",
      "{}",
      "[]",
      R"({"b":1,"a":"x","B":[],"_":{},"a b":null})",
      R"({"outer":{"inner":{"deep":[1,2,3]},"list":[{"k":1},{"k":2}]}})",
      R"([1,"two",true,null,[],{}])",
      R"([[1,2],[3]])",
      R"({"long":["aaaaaaaaaaaaaaaa","bbbbbbbbbbbbbbbb","cccccccccccccccc","dddddddddddddddd"]})",
      R"([0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24])",
      R"([0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23])",
      R"({"esc":"q\" b\\ s/ \b\f\n\r\t \u0001\u001f \u007f","k\"ey":"v"})",
      R"({"reals":[1.5,0.1,-0.0,3.0,1e300,-2.5e-7,123456789012.0]})",
      R"({"ints":[9223372036854775807,-9223372036854775808,18446744073709551615]})",
      R"({"status":0,"Rate":42,"Version":"1.0.2"})",
  };
  for (const char* shape : shapes) {
    SCOPED_TRACE(shape);
    const Json::Value value = Parse(shape);
    EXPECT_EQ(JsonStyledWriter().write(value), Reference(value));
  }
}

TEST(JsonStyledWriterTest, NonFiniteRealsTakeJsoncppsForms) {
  Json::Value value(Json::arrayValue);
  value.append(std::numeric_limits<double>::quiet_NaN());
  value.append(std::numeric_limits<double>::infinity());
  value.append(-std::numeric_limits<double>::infinity());
  EXPECT_EQ(JsonStyledWriter().write(value), Reference(value));
}

TEST(JsonStyledWriterTest, KeepsUtf8BytesWhereJsoncppEscapes) {
  Json::Value value(Json::objectValue);
  // A u8 literal keeps the bytes UTF-8 whatever the narrow encoding of the source.
  const std::string text = reinterpret_cast<const char*>(u8"中文 é 😀");
  value["name"] = text;
  // Five bytes with a zero inside, built with an explicit length so the zero isn't taken as the
  // end.
  value["ctl"] = std::string(
      "a\x01"
      "b\0c",
      5);
  // Members come out sorted by name, so "ctl" comes before "name".
  EXPECT_EQ(JsonStyledWriter().write(value),
            "{\n   \"ctl\" : \"a\\u0001b\\u0000c\",\n   \"name\" : \"" + text + "\"\n}\n");
}

TEST(JsonStyledWriterTest, OneWriterServesSeveralDocuments) {
  JsonStyledWriter writer;
  EXPECT_EQ(writer.write(Parse("[1,[2,3]]")), Reference(Parse("[1,[2,3]]")));
  // A short array stays on one line, with spaces inside the brackets.
  EXPECT_EQ(writer.write(Parse(R"({"a":[1]})")), "{\n   \"a\" : [ 1 ]\n}\n");
}

}  // namespace
