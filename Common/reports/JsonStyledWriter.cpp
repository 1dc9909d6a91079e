/*
 * Renders a jsoncpp value tree as indented JSON text, built up in the single string document_.
 * write resets state and calls writeValue, which dispatches on the value's type. Scalars go out
 * through pushValue, while objects and arrays go through writeObjectValue and writeArrayValue,
 * which place each member or element on its own line with writeWithIndent, indent and unindent.
 * Before an array is written, isMultilineArray sets addChildValues_ so that pushValue diverts each
 * element's text into childValues_ and the line length can be measured; a short array is then
 * joined from those texts onto one line. JsonQuotedString escapes only the quote, the backslash
 * and control bytes.
 */
#include "Common/reports/JsonStyledWriter.h"

#include <cmath>
#include <cstdio>

namespace {

// An array whose one-line form would reach 74 characters is split, and so is any array of 25 or
// more elements, since 25*3 = 75 reaches the margin while 24*3 = 72 does not.
constexpr unsigned kRightMargin = 74;
// indent and unindent add and remove this many blanks per level, so every unindent must match an
// earlier indent.
constexpr size_t kIndentSize = 3;

// Lets the common case append the text in one piece; bytes from 0x80 up are not flagged, so UTF-8
// sequences pass through unchanged.
bool NeedsEscape(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '"' || c < 0x20) return true;
  }
  return false;
}

void AppendHex(std::string& out, unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\u00";
  out += kDigits[c >> 4];
  out += kDigits[c & 0xF];
}

// "%.17g", a '.' for ',' of a foreign locale, ".0" when the text reads as an integer.
std::string RealToString(double value) {
  // NaN becomes null, and an infinity becomes an exponent too large for any double, so the output
  // stays valid JSON.
  if (!std::isfinite(value)) return std::isnan(value) ? "null" : value < 0 ? "-1e+9999" : "1e+9999";
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.17g", value);
  // If snprintf fails and returns a negative n, the text is empty.
  std::string text(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  for (char& c : text)
    if (c == ',') c = '.';
  // For example 3.0 prints as "3" and becomes "3.0", while 1e+20 already contains 'e' and is left
  // as it is.
  if (text.find('.') == std::string::npos && text.find('e') == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string JsonQuotedString(const char* text, size_t length) {
  // A null pointer gives an empty result, not the two-character quoted empty string.
  if (text == nullptr) return "";
  std::string out;
  // Reserves room for the unescaped case: the bytes plus two quotes.
  out.reserve(length + 2);
  out += '"';
  if (!NeedsEscape(text, length)) {
    out.append(text, length);
    out += '"';
    return out;
  }
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) AppendHex(out, static_cast<unsigned char>(c));
        else out += c;
    }
  }
  out += '"';
  return out;
}

std::string JsonStyledWriter::write(const Json::Value& root) {
  // Clearing the state lets one writer be reused; with an empty indentString_ the root starts at
  // column zero.
  document_.clear();
  addChildValues_ = false;
  indentString_.clear();
  writeValue(root);
  document_ += '\n';
  // Moving out leaves document_ in an unspecified state, which the next write clears first.
  return std::move(document_);
}

void JsonStyledWriter::writeValue(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      pushValue("null");
      break;
    case Json::intValue:
      // Integers pass through the largest integer types, so 64-bit values keep all their digits.
      pushValue(std::to_string(value.asLargestInt()));
      break;
    case Json::uintValue:
      pushValue(std::to_string(value.asLargestUInt()));
      break;
    case Json::realValue:
      pushValue(RealToString(value.asDouble()));
      break;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      if (value.getString(&begin, &end))
        pushValue(JsonQuotedString(begin, static_cast<size_t>(end - begin)));
      else pushValue("");
      break;
    }
    case Json::booleanValue:
      pushValue(value.asBool() ? "true" : "false");
      break;
    case Json::arrayValue:
      writeArrayValue(value);
      break;
    case Json::objectValue:
      writeObjectValue(value);
      break;
  }
}

void JsonStyledWriter::writeObjectValue(const Json::Value& value) {
  // Member names come sorted in byte order, as jsoncpp keeps them.
  const Json::Value::Members members = value.getMemberNames();
  if (members.empty()) {
    pushValue("{}");
    return;
  }
  // After " : " the document ends in a blank, so writeIndent adds nothing and a nested brace stays
  // on its name's line.
  writeWithIndent("{");
  indent();
  for (size_t i = 0; i < members.size(); ++i) {
    const std::string& name = members[i];
    // jsoncpp writes a name as a C text: it ends at an embedded zero.
    writeWithIndent(JsonQuotedString(name.c_str(), std::char_traits<char>::length(name.c_str())));
    document_ += " : ";
    // The lookup uses the whole name, so a member whose written name was cut at a zero byte is
    // still found.
    writeValue(*value.find(name.data(), name.data() + name.size()));
    if (i + 1 < members.size()) document_ += ',';
  }
  unindent();
  writeWithIndent("}");
}

void JsonStyledWriter::writeArrayValue(const Json::Value& value) {
  const unsigned size = value.size();
  if (size == 0) {
    pushValue("[]");
    return;
  }
  // The one-line branch reads childValues_, which isMultilineArray fills only when it returns
  // false.
  if (!isMultilineArray(value)) {
    document_ += "[ ";
    for (unsigned i = 0; i < size; ++i) {
      if (i > 0) document_ += ", ";
      document_ += childValues_[i];
    }
    document_ += " ]";
    return;
  }
  writeWithIndent("[");
  indent();
  // When size or a nested container settled the question early, childValues_ is empty and each
  // element is written in place. When the measured line was too long, the texts already rendered
  // are reused.
  const bool hasChildValues = !childValues_.empty();
  for (unsigned i = 0; i < size; ++i) {
    if (hasChildValues) {
      writeWithIndent(childValues_[i]);
    } else {
      // The indent ends in a blank, so a nested container's own writeWithIndent adds no second
      // indent.
      writeIndent();
      writeValue(value[i]);
    }
    if (i + 1 < size) document_ += ',';
  }
  unindent();
  writeWithIndent("]");
}

bool JsonStyledWriter::isMultilineArray(const Json::Value& value) {
  const unsigned size = value.size();
  bool multiLine = size * 3 >= kRightMargin;
  childValues_.clear();
  // Any non-empty array or object among the elements forces multi-line; an empty [] or {} may stay
  // on the line.
  for (unsigned i = 0; i < size && !multiLine; ++i) {
    const Json::Value& child = value[i];
    multiLine = (child.isArray() || child.isObject()) && !child.empty();
  }
  if (!multiLine) {
    childValues_.reserve(size);
    // From here on, only scalars and empty containers are written, and each of them goes through
    // pushValue into childValues_.
    addChildValues_ = true;
    // size is at least 1 here, because writeArrayValue returns early for empty arrays. For example
    // [1,2,3] gives 4 + 2*2 = 8, plus 3 for the digits, which is 11, the length of "[ 1, 2, 3 ]".
    unsigned lineLength = 4 + (size - 1) * 2;  // "[ " + ", " between + " ]"
    for (unsigned i = 0; i < size; ++i) {
      writeValue(value[i]);
      lineLength += static_cast<unsigned>(childValues_[i].length());
    }
    addChildValues_ = false;
    // A line that reaches the margin exactly also counts as too long.
    multiLine = lineLength >= kRightMargin;
  }
  return multiLine;
}

void JsonStyledWriter::pushValue(const std::string& value) {
  if (addChildValues_) childValues_.push_back(value);
  else document_ += value;
}

void JsonStyledWriter::writeIndent() {
  // A trailing blank means the position is already indented, as after " : " or an earlier
  // writeIndent. Otherwise a line feed is added unless one is already last, and an empty document
  // gets no line feed.
  if (!document_.empty()) {
    const char last = document_.back();
    if (last == ' ') return;  // already indented
    if (last != '\n') document_ += '\n';
  }
  document_ += indentString_;
}

void JsonStyledWriter::writeWithIndent(const std::string& value) {
  writeIndent();
  document_ += value;
}

void JsonStyledWriter::indent() { indentString_.append(kIndentSize, ' '); }

void JsonStyledWriter::unindent() { indentString_.resize(indentString_.size() - kIndentSize); }
