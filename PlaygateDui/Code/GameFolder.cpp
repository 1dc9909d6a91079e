#include "PlaygateDui/Code/GameFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "Tabrix/core/AutoString.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/system/LastError.h"
#include "platform/os/text/CodePage.h"

namespace {

// Longest name of one folder entry, in the file system's bytes (UTF-8).
constexpr size_t kMaxNameBytes = 255;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// The ANSI form of UTF-8 text when every character has one: converting back must give the
// same text, so nothing was replaced (or merged with another character) on the way.
bool StrictAnsi(std::string utf8, std::string* ansi, bool* ascii) {
  // ASCII is the same text in both: the common name needs no conversion either way.
  *ascii = IsAscii(utf8);
  if (*ascii) {
    *ansi = std::move(utf8);
    return ansi->find('\0') == std::string::npos;
  }
  *ansi = AString::getANSI(utf8.c_str()).c_str();
  return AString::getUTF8(ansi->c_str(), 0).c_str() == utf8;
}

// The file system counts a name in UTF-8 bytes: an ASCII part is as long in both.
bool GoodPart(std::string_view part, size_t maxBytes, bool ascii) {
  if (part.empty() || part == "." || part == "..") return false;
  for (const char c : part) {
    if (IsControl(static_cast<unsigned char>(c))) return false;
  }
  return (ascii ? part.size() : platform::AnsiToUtf8(part).size()) <= maxBytes;
}

}  // namespace

bool GameFolder::LocalName(const std::string& utf8, std::string* local) {
  std::string slashed = utf8;
  // A '\' in UTF-8 is always a character of its own.
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  if (slashed.empty() || slashed[0] == '/' || (slashed.size() >= 2 && slashed[1] == ':')) {
    return false;
  }
  bool ascii = false;
  if (!StrictAnsi(std::move(slashed), local, &ascii)) return false;
  // In ANSI text only '/' separates: no '\' is left over from the server's text.
  const std::string_view path = *local;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('/', start);
    if (!GoodPart(path.substr(start, end - start), kMaxNameBytes, ascii)) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool GameFolder::LocalPart(const std::string& utf8, std::string* local, size_t maxBytes) {
  bool ascii = false;
  return utf8.find_first_of("/\\") == std::string::npos && !(utf8.size() >= 2 && utf8[1] == ':') &&
         StrictAnsi(utf8, local, &ascii) && GoodPart(*local, maxBytes, ascii);
}

std::string GameFolder::Describe(const std::string& utf8) {
  const int units = DecodeUTF8(utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(units), u'\0');
  DecodeUTF8(utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t point = wide[i];
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < wide.size()) {
      point = 0x10000 + ((point - 0xD800) << 10) + (wide[++i] - 0xDC00u);
    }
    if (point < 0x10000 && point != 0xFFFD && !(point < 0x80 && IsControl(point))) {
      const char16_t unit[2] = {static_cast<char16_t>(point), u'\0'};
      const AString ansi(unit);
      if (point == '?' || std::string(ansi.c_str()) != "?") {
        out += ansi.c_str();
        continue;
      }
    }
    char code[16];
    std::snprintf(code, sizeof(code), "<U+%04X>", static_cast<unsigned>(point));
    out += code;
  }
  return out;
}

bool GameFolder::MakeFolders(const std::string& relative, std::string* failed) const {
  return platform::fs::MakeDirectoriesBelow(mRoot.c_str(), relative, failed);
}

std::string GameFolder::FindLink(const std::string& relative) const {
  return platform::fs::FindLinkBelow(mRoot.c_str(), relative);
}

bool GameFolder::Place(const std::string& from, const std::string& relative,
                       std::string* failed) const {
  *failed = FindLink(relative);
  if (!failed->empty()) {
    SetLastError(ELOOP);
    return false;
  }
  if (platform::fs::RenameEntry(from.c_str(), Path(relative).c_str())) return true;
  *failed = Path(relative);
  return false;
}
