#include "platform/os/text/Locale.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "platform/os/text/AsciiCase.h"

namespace platform {
namespace {

// The character set a locale name asks for ("zh_CN.UTF-8@x" gives "UTF-8"); empty when it
// names none.
std::string CharsetOfName(const char* name) {
  const std::string text = name != nullptr ? name : "";
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return std::string();
  return text.substr(dot + 1, text.find('@', dot) - dot - 1);
}

// Converts the whole text or nothing: no character is replaced or left out.
bool ConvertExactly(iconv_t cd, std::string_view text, std::string* out) {
  std::string converted(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* dst = converted.data();
  std::size_t dstLeft = converted.size();
  // Every character of the input takes at most four bytes of UTF-8 and no state is pending.
  if (iconv(cd, &in, &inLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
    return false;
  converted.resize(converted.size() - dstLeft);
  *out = std::move(converted);
  return true;
}

}  // namespace

std::string UserCharset() {
  if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    std::string charset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return charset;
  }
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return CharsetOfName(value);
  }
  return std::string();
}

bool UserTextToUtf8(std::string_view text, std::string* utf8) {
  std::string charset = UserCharset();
  if (charset.empty() || EqualNoCase(charset, "ANSI_X3.4-1968")) charset = "UTF-8";
  const iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const bool converted = ConvertExactly(cd, text, utf8);
  iconv_close(cd);
  return converted;
}

}  // namespace platform
