#pragma once
// jsoncpp's styled layout (sorted members, three-blank indent, " : ", short arrays on one
// line, a final line feed), byte for byte, except that texts keep their UTF-8 bytes instead
// of \uXXXX escapes: every JSON text the programs write or sign is in this form.
#include <string>
#include <vector>

#include <json/value.h>

class JsonStyledWriter {
 public:
  std::string write(const Json::Value& root);

 private:
  void writeValue(const Json::Value& value);
  void writeObjectValue(const Json::Value& value);
  void writeArrayValue(const Json::Value& value);
  // Fills childValues_ with the one-line forms of the elements when the array fits a line.
  bool isMultilineArray(const Json::Value& value);
  void pushValue(const std::string& value);
  void writeIndent();
  void writeWithIndent(const std::string& value);
  void indent();
  void unindent();

  std::vector<std::string> childValues_;
  std::string document_;
  std::string indentString_;
  bool addChildValues_ = false;
};

// The quoted form of a text: '"' and '\' and control characters escaped, other bytes kept.
std::string JsonQuotedString(const char* text, size_t length);
