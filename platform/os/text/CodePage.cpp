/*
 * Converts text between the ANSI code page, UTF-8 and UTF-16LE through iconv, with Windows-style
 * MultiByteToWideChar and WideCharToMultiByte on top. ConvertEncoding is the core: it copies equal
 * encodings and pure ASCII directly, and otherwise takes a per-thread cached descriptor and runs
 * ConvertWith, which writes one '?' for each bad source character and goes on. Cached descriptors
 * are reset before each reuse, so no shift state carries over between calls. AnsiRepertoire
 * builds, once, the ranges of BMP characters that survive a round trip through ANSI.
 */
#include "platform/os/text/CodePage.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>

namespace platform {
namespace {

const char* IconvName(Encoding e) {
  switch (e) {
    case Encoding::Ansi:
      return "CP936";
    case Encoding::Utf8:
      return "UTF-8";
    case Encoding::Utf16:
      return "UTF-16LE";
  }
  return "";
}

// iconv descriptors are costly to open and not shareable between threads: keep one per
// direction per thread.
class IconvCache {
 public:
  ~IconvCache() {
    for (auto& row : cd_)
      for (iconv_t& cd : row)
        if (cd != kNone) iconv_close(cd);
  }

  iconv_t get(Encoding from, Encoding to) {
    // The table is indexed by the enumerators' values as ints.
    iconv_t& cd = cd_[static_cast<int>(from)][static_cast<int>(to)];
    // A failed open leaves kNone, which the caller reports as failure and the next call tries to
    // open again.
    if (cd == kNone) cd = iconv_open(IconvName(to), IconvName(from));
    else iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    return cd;
  }

 private:
  // iconv_open's failure value also marks an empty slot.
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_[3][3] = {{kNone, kNone, kNone}, {kNone, kNone, kNone}, {kNone, kNone, kNone}};
};

thread_local IconvCache t_iconv;

// One descriptor per thread from the ANSI code page to a character set named at run time (a
// terminal's); programs use one such set.
class NamedIconv {
 public:
  ~NamedIconv() {
    if (cd_ != kNone) iconv_close(cd_);
  }

  iconv_t get(const std::string& charset) {
    // Another charset replaces the descriptor. A failed open is kept with its name, so the same
    // charset is not tried again on this thread.
    if (charset != charset_) {
      if (cd_ != kNone) iconv_close(cd_);
      cd_ = iconv_open(charset.c_str(), IconvName(Encoding::Ansi));
      charset_ = charset;
    } else if (cd_ != kNone) {
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return cd_;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  std::string charset_;
  iconv_t cd_ = kNone;
};

thread_local NamedIconv t_named;

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Length of a well-formed UTF-8 sequence at p, or 1.
size_t Utf8SequenceSize(const unsigned char* p, size_t left) {
  // 0xF0–0xF4 start four bytes, other bytes from 0xE0 three, and bytes from 0xC2 two; anything
  // lower, 0x80–0xC1 included, counts as one.
  size_t n = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 ? 2 : 1;
  if (n == 1 || n > left) return 1;
  // Every following byte must have the form 10xxxxxx, else only the first byte is skipped.
  for (size_t i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 1;
  return n;
}

// Bytes of one invalid or unmappable source character to skip, so that it yields a single
// '?' (a valid surrogate pair or UTF-8 sequence is one character, as on Windows).
size_t InvalidUnitSize(Encoding from, const char* p, size_t left) {
  if (from == Encoding::Utf8)
    return Utf8SequenceSize(reinterpret_cast<const unsigned char*>(p), left);
  if (from == Encoding::Ansi) {
    // A well-formed double-byte character the target cannot hold (a narrower character set)
    // is one character too.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    const bool pair =
        left >= 2 && b[0] >= 0x81 && b[0] <= 0xFE && b[1] >= 0x40 && b[1] <= 0xFE && b[1] != 0x7F;
    return pair ? 2 : 1;
  }
  if (from != Encoding::Utf16) return 1;
  // An odd byte at the end is skipped whole.
  if (left < 2) return left;
  unsigned hi = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8;
  // A high surrogate followed by a low one is skipped as one four-byte pair; any other unit is two
  // bytes.
  if (hi >= 0xD800 && hi < 0xDC00 && left >= 4) {
    unsigned lo = static_cast<unsigned char>(p[2]) | static_cast<unsigned char>(p[3]) << 8;
    if (lo >= 0xDC00 && lo < 0xE000) return 4;
  }
  return 2;
}

bool AsciiFastPath(Encoding from, Encoding to, std::string_view src, std::string* out) {
  // A UTF-16 source never takes this path; ASCII bytes read the same in ANSI and UTF-8.
  if (from == Encoding::Utf16 || !IsAscii(src)) return false;
  if (to != Encoding::Utf16) {
    out->assign(src.data(), src.size());
    return true;
  }
  // Each byte becomes its little-endian UTF-16 unit: "A" gives the bytes 'A' and 0.
  out->resize(src.size() * 2);
  for (size_t i = 0; i < src.size(); ++i) {
    (*out)[2 * i] = src[i];
    (*out)[2 * i + 1] = '\0';
  }
  return true;
}

// Converts src through cd into out; an invalid or unmappable character of the source
// becomes the replacement.
void ConvertWith(iconv_t cd, Encoding from, std::string_view replacement, std::string_view src,
                 std::string* out) {
  // Four output bytes per input byte plus slack usually suffices at once; on E2BIG the buffer
  // doubles and iconv resumes where it stopped.
  out->resize(src.size() * 4 + 16);
  char* in = const_cast<char*>(src.data());
  size_t in_left = src.size();
  size_t used = 0;
  while (in_left > 0) {
    char* dst = out->data() + used;
    size_t dst_left = out->size() - used;
    size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
    // iconv has advanced in, in_left, dst and dst_left even when it fails, so used is recomputed
    // from the space left before the error is handled.
    used = out->size() - dst_left;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out->resize(out->size() * 2);
      continue;
    }
    int error = errno;
    out->resize(used);
    out->append(replacement);
    used = out->size();
    if (error == EINVAL) break;  // incomplete sequence at the end
    // On EILSEQ, one source character is stepped over, so it yields exactly one replacement: a
    // stray 0x80 in UTF-8 input skips one byte and writes one '?'.
    size_t skip = InvalidUnitSize(from, in, in_left);
    in += skip;
    in_left -= skip;
    // The buffer is regrown for what remains, since the replacement may have used up the slack.
    out->resize(used + in_left * 4 + 16);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out->resize(used);
}

}  // namespace

bool EncodingOfCodePage(UINT code_page, Encoding* out) {
  switch (code_page) {
    // CP_ACP and the GBK page both map to ANSI; any other page is refused, and the wrappers below
    // then answer 0.
    case CP_ACP:
    case CP_GBK:
      *out = Encoding::Ansi;
      return true;
    case CP_UTF8:
      *out = Encoding::Utf8;
      return true;
    default:
      return false;
  }
}

bool ConvertEncoding(Encoding from, Encoding to, std::string_view src, std::string* out) {
  out->clear();
  // Empty input succeeds with empty output and opens no descriptor.
  if (src.empty()) return true;
  if (from == to) {
    out->assign(src.data(), src.size());
    return true;
  }
  if (AsciiFastPath(from, to, src, out)) return true;

  iconv_t cd = t_iconv.get(from, to);
  // Only a failed iconv_open fails the call; bad characters just become replacements.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  using namespace std::string_view_literals;
  // For UTF-16 the replacement is the two bytes of one '?' unit, so it forms one whole unit.
  ConvertWith(cd, from, to == Encoding::Utf16 ? "?\0"sv : "?"sv, src, out);
  return true;
}

bool AnsiToCharset(std::string_view ansi, const std::string& charset, std::string* out) {
  out->clear();
  iconv_t cd = t_named.get(charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // ASCII is copied only after the descriptor has opened, so an unknown charset still fails.
  if (IsAscii(ansi)) {
    out->assign(ansi.data(), ansi.size());
    return true;
  }
  ConvertWith(cd, Encoding::Ansi, "?", ansi, out);
  return true;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  ConvertEncoding(Encoding::Ansi, Encoding::Utf8, ansi, &out);
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  ConvertEncoding(Encoding::Utf8, Encoding::Ansi, utf8, &out);
  return out;
}

std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8) {
  std::string ansi = Utf8ToAnsi(utf8);
  // Converting back shows what was lost: a character that became '?', or UTF-8 input that was not
  // well formed, gives different bytes and no result.
  if (AnsiToUtf8(ansi) != utf8) return std::nullopt;
  return ansi;
}

const std::vector<AnsiRange>& AnsiRepertoire() {
  // Built on first use from each BMP character at or above 0x80 that converts to ANSI and back
  // unchanged; code points c and c + 1 with equal byte counts extend one range.
  static const std::vector<AnsiRange> ranges = [] {
    std::vector<AnsiRange> out;
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;  // halves of a pair are no characters
      const char16_t unit = static_cast<char16_t>(c);
      const std::string ansi = FromUtf16(Encoding::Ansi, std::u16string_view(&unit, 1));
      // A character that maps to '?' or to another character fails this check and is left out.
      if (ToUtf16(Encoding::Ansi, ansi) != std::u16string_view(&unit, 1)) continue;
      const int bytes = static_cast<int>(ansi.size());
      if (!out.empty() && out.back().last + 1 == unit && out.back().bytes == bytes)
        out.back().last = unit;
      else out.push_back(AnsiRange{unit, unit, bytes});
    }
    return out;
  }();
  return ranges;
}

std::u16string ToUtf16(Encoding from, std::string_view text) {
  std::string bytes;
  ConvertEncoding(from, Encoding::Utf16, text, &bytes);
  // The bytes hold little-endian units; bytes.size() / 2 units are read, so an odd last byte would
  // be dropped.
  return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

std::string FromUtf16(Encoding to, std::u16string_view text) {
  std::string out;
  ConvertEncoding(Encoding::Utf16, to,
                  std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2),
                  &out);
  return out;
}

}  // namespace platform

namespace {

// Windows counts the terminator when the length is -1.
size_t SourceLength(const char* src, int len) {
  return len < 0 ? std::strlen(src) + 1 : static_cast<size_t>(len);
}

size_t SourceLength(const char16_t* src, int len) {
  // An explicit length excludes the terminator; -1 counts the units up to and including the zero
  // unit.
  if (len >= 0) return static_cast<size_t>(len);
  size_t n = 0;
  while (src[n] != 0) ++n;
  return n + 1;
}

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD, const char* src, int src_len, char16_t* dst,
                        int dst_units) {
  platform::Encoding from;
  if (src == nullptr || src_len == 0 || dst_units < 0 ||
      !platform::EncodingOfCodePage(code_page, &from))
    return 0;
  std::string wide;
  size_t n = SourceLength(src, src_len);
  platform::ConvertEncoding(from, platform::Encoding::Utf16, std::string_view(src, n), &wide);
  int units = static_cast<int>(wide.size() / 2);
  // A zero dst_units asks only for the size: "ab" with length -1 gives 3, the terminator included.
  if (dst_units == 0) return units;
  // A buffer that is too small receives nothing, and the answer is 0.
  if (units > dst_units) return 0;
  std::memcpy(dst, wide.data(), wide.size());
  return units;
}

int WideCharToMultiByte(UINT code_page, DWORD, const char16_t* src, int src_len, char* dst,
                        int dst_bytes, const char*, BOOL* used_default) {
  platform::Encoding to;
  // used_default is cleared first and never set, and the default-character argument is not read.
  if (used_default != nullptr) *used_default = FALSE;
  if (src == nullptr || src_len == 0 || dst_bytes < 0 ||
      !platform::EncodingOfCodePage(code_page, &to))
    return 0;
  std::string bytes;
  size_t n = SourceLength(src, src_len);
  // n units become n * 2 bytes of UTF-16LE input.
  platform::ConvertEncoding(platform::Encoding::Utf16, to,
                            std::string_view(reinterpret_cast<const char*>(src), n * 2), &bytes);
  int count = static_cast<int>(bytes.size());
  // A zero dst_bytes asks only for the byte count; a buffer that is too small receives nothing,
  // and the answer is 0.
  if (dst_bytes == 0) return count;
  if (count > dst_bytes) return 0;
  std::memcpy(dst, bytes.data(), bytes.size());
  return count;
}
