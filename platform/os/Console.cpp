#include "platform/os/Console.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

void SetConsoleTextColor(ConsoleColor color) {
  if (!isatty(STDOUT_FILENO)) return;
  // "White" is red, green and blue without intensity: the terminal's normal grey-white.
  const char* seq = color == ConsoleColor::BrightRed ? "\033[1;31m" : "\033[0;37m";
  std::fputs(seq, stdout);
  std::fflush(stdout);
}

}  // namespace platform
