#include "platform/skin/RtfText.h"

#include <glib.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/os/text/CodePage.h"

namespace platform::skin {
namespace {

// Destinations whose contents are not text.
const std::set<std::string, std::less<>>& SkippedDestinations() {
  // The set is allocated once and never freed, so it stays valid whenever a reader needs it.
  static const auto* names =
      new std::set<std::string, std::less<>>{"fonttbl",      "colortbl",
                                             "stylesheet",   "info",
                                             "pict",         "object",
                                             "header",       "footer",
                                             "headerl",      "headerr",
                                             "footerl",      "footerr",
                                             "listtable",    "listoverridetable",
                                             "rsidtbl",      "generator",
                                             "themedata",    "colorschememapping",
                                             "latentstyles", "datastore",
                                             "xmlnstbl",     "fldinst",
                                             "filetbl",      "revtbl"};
  return *names;
}

constexpr char32_t kReplacement = 0xFFFD;

struct Group {
  bool skip = false;
  int unicodeSkip = 1;  // characters that follow a \u as its fallback
};

class Reader {
 public:
  explicit Reader(std::string_view rtf) : rtf_(rtf) {}

  std::string Run() {
    // The outer group is always present, because an unmatched '}' is ignored instead of popping
    // it; this keeps groups.back() valid.
    std::vector<Group> groups{Group{}};
    while (at_ < rtf_.size()) {
      const char c = rtf_[at_++];
      if (c == '{') {
        groups.push_back(groups.back());
      } else if (c == '}') {
        if (groups.size() > 1) groups.pop_back();
      } else if (c == '\\') {
        Control(groups.back());
      } else if (c != '\r' && c != '\n') {
        Char(groups.back(), c);
      }
    }
    // Flush converts bytes still waiting, and EndPair turns a trailing unpaired high surrogate
    // into U+FFFD.
    Flush();
    EndPair();
    return text_;
  }

 private:
  void Control(Group& group) {
    if (at_ >= rtf_.size()) return;
    const char c = rtf_[at_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++at_;
      Symbol(group, c);
      return;
    }
    const std::size_t start = at_;
    while (at_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[at_]))) ++at_;
    const std::string_view word = rtf_.substr(start, at_ - start);
    const std::size_t numberStart = at_;
    if (at_ < rtf_.size() && rtf_[at_] == '-') ++at_;
    while (at_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[at_]))) ++at_;
    const bool hasNumber = at_ > numberStart && rtf_[at_ - 1] != '-';
    const long number =
        hasNumber ? std::strtol(std::string(rtf_.substr(numberStart, at_ - numberStart)).c_str(),
                                nullptr, 10)
                  : 0;
    if (at_ < rtf_.size() && rtf_[at_] == ' ') ++at_;  // the delimiter belongs to the word
    Word(group, word, hasNumber, number);
  }

  void Symbol(Group& group, char c) {
    switch (c) {
      case '\'': {
        // With fewer than two characters left, the escape yields nothing, and those characters are
        // read as ordinary input.
        if (at_ + 2 > rtf_.size()) return;
        const std::string hex(rtf_.substr(at_, 2));
        at_ += 2;
        char* end = nullptr;
        const long byte = std::strtol(hex.c_str(), &end, 16);
        // Both hex digits must parse: \'e9 adds the byte 0xE9 to the ANSI bytes, and \'zz adds
        // nothing.
        if (end == hex.c_str() + 2) Char(group, static_cast<char>(byte));
        return;
      }
      case '*':
        // \* marks the enclosing group as an ignorable destination, so all of its content is
        // dropped.
        group.skip = true;
        return;
      case '~':
        Text(group, "\xC2\xA0");
        return;
      case '_':
        Text(group, "-");
        return;
      case '\r':
      case '\n':
        Text(group, "\n");
        return;
      case '-':
        return;  // an optional hyphen shows only where a line breaks
      default:
        Char(group, c);
        return;  // '\\', '{', '}' and others stand for themselves
    }
  }

  void Word(Group& group, std::string_view word, bool hasNumber, long number) {
    if (SkippedDestinations().count(word) != 0) {
      group.skip = true;
    } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
      Text(group, "\n");
    } else if (word == "tab") {
      Text(group, "\t");
    } else if (word == "uc" && hasNumber) {
      group.unicodeSkip = static_cast<int>(number);
    } else if (word == "u" && hasNumber) {
      // Writers give units above 32767 as their signed 16-bit value: -3913 is U+F0B7.
      Unicode(group, number < 0 && number >= -32768 ? number + 65536 : number);
    }
  }

  void Unicode(Group& group, long code) {
    if (!group.skip && code != 0) {
      Flush();
      const bool high = code >= 0xD800 && code <= 0xDBFF;
      const bool low = code >= 0xDC00 && code <= 0xDFFF;
      // A surrogate pair arrives as two escapes; its halves are joined.
      if (low && high_ != 0) {
        AppendUtf8(0x10000 + ((high_ - 0xD800) << 10) + (static_cast<char32_t>(code) - 0xDC00));
        high_ = 0;
      } else {
        // Any other code first ends a waiting high surrogate, so its U+FFFD comes before this
        // character.
        EndPair();
        if (high) {
          high_ = static_cast<char32_t>(code);
        } else {
          // A stray low surrogate, or a code outside Unicode's range, becomes U+FFFD.
          AppendUtf8(low || code < 0 || code > 0x10FFFF ? kReplacement
                                                        : static_cast<char32_t>(code));
        }
      }
    }
    SkipFallback(group.unicodeSkip);
  }

  // A high surrogate that no low one followed stands for a character that is lost.
  void EndPair() {
    if (high_ == 0) return;
    high_ = 0;
    AppendUtf8(kReplacement);
  }

  // The fallback of a \u: so many characters, an escaped byte counting as one.
  void SkipFallback(int count) {
    for (int i = 0; i < count && at_ < rtf_.size(); ++i) {
      if (rtf_[at_] == '\\' && at_ + 1 < rtf_.size() && rtf_[at_ + 1] == '\'') {
        // \'hh takes four characters of input but stands for one byte, so it counts as one
        // fallback character.
        at_ += 4;
      } else if (rtf_[at_] == '\\' || rtf_[at_] == '{' || rtf_[at_] == '}') {
        return;  // a control or group ends the fallback early
      } else {
        ++at_;
      }
    }
  }

  void Char(const Group& group, char c) {
    if (group.skip || c == '\0') return;  // a NUL would end the text wherever it is shown
    EndPair();
    // Bytes wait in ansi_ so that a multi-byte ANSI character split over several escapes is
    // converted as one.
    ansi_ += c;
  }

  void Text(const Group& group, const char* utf8) {
    if (group.skip) return;
    // Pending ANSI bytes are converted first, so the text keeps its order.
    Flush();
    EndPair();
    text_ += utf8;
  }

  void Flush() {
    if (ansi_.empty()) return;
    text_ += platform::AnsiToUtf8(ansi_);
    ansi_.clear();
  }

  void AppendUtf8(char32_t c) {
    char bytes[6];
    text_.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
  }

  std::string_view rtf_;
  std::size_t at_ = 0;
  std::string ansi_;  // bytes in the ANSI code page not yet converted
  std::string text_;
  char32_t high_ = 0;
};

}  // namespace

// Only the first five bytes are compared, so shorter text never matches.
bool IsRtf(std::string_view text) { return text.substr(0, 5) == "{\\rtf"; }

std::string RtfToUtf8(std::string_view rtf) { return Reader(rtf).Run(); }

}  // namespace platform::skin
