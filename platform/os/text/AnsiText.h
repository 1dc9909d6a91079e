#pragma once
// Byte-level helpers for ANSI (GBK) text: names compare without case only in their ASCII
// letters, and a cut never splits a double-byte character (its trail byte may look like a
// letter or a separator).
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

bool AnsiEqualNoCase(std::string_view a, std::string_view b);
// The text with its ASCII letters in lower case, double-byte characters kept: two names are
// AnsiEqualNoCase exactly when their lower-case forms are equal.
std::string AnsiLowerCase(std::string_view text);
// The longest prefix of at most max bytes that ends on a character boundary.
std::size_t AnsiCutLength(std::string_view text, std::size_t max);
// The first c that is a character of its own, not the trail byte of a double-byte one;
// npos when there is none.
std::size_t AnsiFind(std::string_view text, char c);
// The last c that is a character of its own; npos when there is none.
std::size_t AnsiFindLast(std::string_view text, char c);
// Turns every '\' that is a character of its own into '/'.
void AnsiSlashes(std::string* text);
// Without blanks and tabs at both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace platform
