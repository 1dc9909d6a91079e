#pragma once
// The text of an RTF document as a rich-edit control shows it: paragraphs as line breaks,
// escaped bytes and plain 8-bit bytes in the ANSI code page, Unicode escapes with their
// fallback characters skipped, and destinations (font and colour tables, pictures, document
// information, anything marked ignorable) left out.
#include <string>
#include <string_view>

namespace platform::skin {

// True for text that opens an RTF document ("{\rtf").
bool IsRtf(std::string_view text);
// The document's text, UTF-8.
std::string RtfToUtf8(std::string_view rtf);

}  // namespace platform::skin
