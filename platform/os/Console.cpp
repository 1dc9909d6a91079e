#include "platform/os/Console.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/AsciiCase.h"
#include "platform/os/CodePage.h"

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

// The character set of the user's locale, as setlocale(LC_CTYPE, "") would make it, without
// changing the process's own locale. A locale that is not installed (a remote shell passes
// its own) still names its character set.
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

// Empty while the ANSI bytes may go out as they are: standard output is a file or a pipe
// (whoever reads it expects the code page of the log files), or a terminal using that code
// page already.
const std::string& TerminalCharset() {
  static const std::string charset = [] {
    if (!isatty(STDOUT_FILENO)) return std::string();
    std::string found = UserCharset();
    if (EqualNoCase(found, "GBK") || EqualNoCase(found, "CP936")) return std::string();
    return found.empty() ? std::string("ANSI_X3.4-1968") : found;
  }();
  return charset;
}

}  // namespace

void SetConsoleTextColor(ConsoleColor color) {
  if (!isatty(STDOUT_FILENO)) return;
  // "White" is red, green and blue without intensity: the terminal's normal grey-white.
  const char* seq = color == ConsoleColor::BrightRed ? "\033[1;31m" : "\033[0;37m";
  std::fputs(seq, stdout);
  std::fflush(stdout);
}

void WriteConsoleText(std::string_view ansi) {
  const std::string& charset = TerminalCharset();
  std::string converted;
  if (!charset.empty() && AnsiToCharset(ansi, charset, &converted)) ansi = converted;
  std::fwrite(ansi.data(), 1, ansi.size(), stdout);
}

}  // namespace platform
