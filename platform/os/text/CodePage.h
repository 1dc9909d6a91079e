#pragma once
// Code-page conversion in the manner of the Windows functions: the ANSI code page is CP936
// (GBK), 65001 is UTF-8, wide text is UTF-16LE in char16_t. An invalid or unmappable
// sequence becomes '?' and the conversion goes on.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/system/WinTypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_GBK = 936;
constexpr UINT CP_UTF8 = 65001;

// src_len -1: the text up to and including its terminator. dst_units 0: only measure.
// Answers the units written (or needed), or 0 for an unknown code page, an empty source or a
// destination that is too small.
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* src, int src_len, char16_t* dst,
                        int dst_units);
int WideCharToMultiByte(UINT code_page, DWORD flags, const char16_t* src, int src_len, char* dst,
                        int dst_bytes, const char* default_char, BOOL* used_default);

namespace platform {

enum class Encoding { Ansi, Utf8, Utf16 };

// Converts bytes between two encodings with '?' replacement. Unknown code pages give false.
bool ConvertEncoding(Encoding from, Encoding to, std::string_view src, std::string* out);
bool EncodingOfCodePage(UINT code_page, Encoding* out);

// Into a character set iconv knows by name (a terminal's, say); false when it knows none such.
bool AnsiToCharset(std::string_view ansi, const std::string& charset, std::string* out);

std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
// The ANSI form of UTF-8 text only when it converts back to the same text: nothing for a
// character outside the code page or an ill-formed sequence, where Utf8ToAnsi puts '?'.
std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8);

// Characters above ASCII in the Basic Multilingual Plane that the ANSI code page carries
// unchanged, as ranges of UTF-16 units in ascending order, with the bytes each one takes there.
struct AnsiRange {
  char16_t first;
  char16_t last;
  int bytes;
};
const std::vector<AnsiRange>& AnsiRepertoire();
// Whole texts between an eight-bit encoding (Ansi or Utf8) and UTF-16.
std::u16string ToUtf16(Encoding from, std::string_view text);
std::string FromUtf16(Encoding to, std::u16string_view text);

}  // namespace platform
