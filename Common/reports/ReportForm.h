#pragma once
// One signed report message: its fields in form order, giving the URL-encoded form body, the
// JSON copy and the "sign" over the values of a chosen list of fields. Texts come in ANSI and
// travel as UTF-8; the signing key never enters the form or the copy.
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

class ReportForm {
 public:
  // ANSI text, converted to UTF-8 once.
  void AddText(const char* name, const char* ansiValue);
  // Already UTF-8 (a JSON text the client built itself).
  void AddUtf8(const char* name, std::string utf8Value);
  void AddInt(const char* name, int value);
  // Seconds since 1970: the form and the copy carry the low 32 bits as a signed number, the
  // signature the whole 64-bit value.
  void AddTime(const char* name, long long seconds);

  // MD5 (32 lower-case hex digits) of the named fields' values, in the given order, followed
  // by the key; the result is added as the last field "sign".
  void Sign(const char* const* signingOrder, size_t count, const std::string& key);

  // "name=value" joined by "&"; fields with an empty name are skipped.
  std::string Body() const;
  // Every field as a member: texts as strings, integers as numbers.
  Json::Value Copy() const;

  // The low 32 bits of a time, as the form and the copy carry it.
  static int32_t TimeLow32(long long seconds);

 private:
  struct Field {
    const char* name;
    std::string text;  // UTF-8 text, or the decimal form of a number as signed
    bool isText;
    int number;  // form and copy value of a number
  };
  const Field* find(const char* name) const;

  std::vector<Field> fields_;
};

// ANSI text to UTF-8; an empty or missing text stays empty.
std::string AnsiToUtf8(const char* ansi);
