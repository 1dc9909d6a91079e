#include "platform/os/text/Console.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/os/text/AsciiCase.h"
#include "platform/os/text/CodePage.h"
#include "platform/os/text/Locale.h"

namespace platform {
namespace {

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
