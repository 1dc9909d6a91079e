#pragma once
// Text colour of the standard output, for the red assertion lines.

namespace platform {

enum class ConsoleColor { BrightRed, White };

// Writes the colour's escape sequence when standard output is a terminal; nothing otherwise.
void SetConsoleTextColor(ConsoleColor color);

}  // namespace platform
