/*
 * Splits a URL-encoded body at '&' and each piece at its first '=', keeping names raw and decoding
 * only values; FormValue parses the whole body again on each call and returns the first match.
 */
#include "tests/support/FormFields.h"

namespace testing_support {

namespace {

// Letters of either case map alike because OR with 0x20 lowercases an ASCII letter, so 'F' and 'f'
// both give 15.
int Hex(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace

std::string UrlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

FormFields ParseForm(const std::string& body) {
  FormFields fields;
  // The bound includes size, so an empty body yields one pair ("", "") and a trailing '&' adds an
  // empty last pair.
  for (size_t start = 0; start <= body.size();) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    const size_t eq = pair.find('=');
    fields.emplace_back(pair.substr(0, eq),
                        eq == std::string::npos ? std::string() : UrlDecode(pair.substr(eq + 1)));
    start = end + 1;
  }
  return fields;
}

std::string FormValue(const std::string& body, const std::string& name) {
  for (const auto& [key, value] : ParseForm(body)) {
    if (key == name) return value;
  }
  return std::string();
}

}  // namespace testing_support
