#pragma once
// The standard output as a terminal shows it: text colour for the red assertion lines, and
// the program's ANSI text (the log echo) in the terminal's own character set.
#include <string_view>

namespace platform {

enum class ConsoleColor { BrightRed, White };

// Writes the colour's escape sequence when standard output is a terminal; nothing otherwise.
void SetConsoleTextColor(ConsoleColor color);

// Writes ANSI text to standard output: converted to the character set of the user's locale
// when standard output is a terminal (a UTF-8 terminal would show the code page's bytes as
// garbage), as it is into a file or a pipe. Unmappable characters become '?'.
void WriteConsoleText(std::string_view ansi);

}  // namespace platform
