/*
 * Reads and removes cookies in a tab-separated cookies.txt in the Netscape layout, kept under the
 * web view's product folder. InternetGetCookieA parses the URL into a lowercased host and a path,
 * then reads the whole file. It joins every unexpired line whose domain, path and (when given)
 * name match as "name=value; name=value", following the WinINet size protocol. InternetSetCookieA
 * only deletes: it accepts a Set-Cookie string whose Max-Age or Expires already lies in the past,
 * and under the folder lock it rewrites the file without the matching lines. The parsed Cookie
 * fields are views into the read buffer and live only as long as it does.
 */
#include "platform/os/stores/InternetCookie.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/os/files/WholeFile.h"
#include "platform/os/stores/WebViewStore.h"
#include "platform/os/text/AsciiCase.h"
#include "platform/os/text/UrlParts.h"
#include "platform/os/threads/Clock.h"

namespace {

using platform::EqualNoCase;

struct Url {
  std::string host;  // lower case, no user, no port
  std::string path;  // from the first '/' up to the query; "/" when there is none
};

// Views into one line of the file; expiry is its fifth field, compared with TimeNow().
struct Cookie {
  std::string_view domain, path, name, value;
  unsigned long long expiry = 0;
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ParseUrl(const char* text, Url* url) {
  platform::UrlParts parts;
  if (text == nullptr || !platform::SplitUrl(text, &parts)) return false;
  url->host = platform::LowerAscii(parts.host);
  url->path = parts.path.empty() ? "/" : std::string(parts.path);
  return true;
}

// A domain without a leading dot matches only exactly. ".example.com" matches "example.com" and
// "a.example.com" but not "badexample.com", because the compared suffix keeps the dot.
bool DomainMatches(std::string_view domain, const std::string& host) {
  if (EqualNoCase(domain, host)) return true;
  if (domain.size() < 2 || domain.front() != '.') return false;
  return EqualNoCase(domain.substr(1), host) ||
         (host.size() > domain.size() &&
          EqualNoCase(std::string_view(host).substr(host.size() - domain.size()), domain));
}

// The cookie's path is the URL's path or a folder above it.
bool PathMatches(std::string_view cookiePath, std::string_view urlPath) {
  // "/a" matches "/a" and "/a/b" but not "/ab"; "/a/" matches "/a/b" because it already ends in
  // '/'.
  if (cookiePath.empty() || urlPath.substr(0, cookiePath.size()) != cookiePath) return false;
  return urlPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
         urlPath[cookiePath.size()] == '/';
}

bool Digits(std::string_view text, unsigned long long* value) {
  // At most 19 digits keeps the value below 10^19, within unsigned long long, so the loop cannot
  // overflow.
  if (text.empty() || text.size() > 19) return false;
  *value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

// One line of the file (without its line end); false for comments and lines it cannot read.
bool ParseCookie(std::string_view line, Cookie* cookie) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  constexpr std::string_view kHttpOnly = "#HttpOnly_";
  // "#HttpOnly_" lines are real cookies, not comments; stripping the prefix before the '#' check
  // keeps them.
  if (line.substr(0, kHttpOnly.size()) == kHttpOnly) line.remove_prefix(kHttpOnly.size());
  if (line.empty() || line.front() == '#' || line.front() == ' ' || line.front() == '\t')
    return false;
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    // Splitting stops after a ninth field, so an overlong line fails the count check without
    // splitting the rest.
    if (tab == std::string_view::npos || fields.size() > 8) break;
    start = tab + 1;
  }
  // Only fields 0, 2, 4, 5 and 6 are used: domain, path, expiry, name and value. An eighth field
  // is accepted and ignored.
  if ((fields.size() != 7 && fields.size() != 8) || !Digits(fields[4], &cookie->expiry))
    return false;
  cookie->domain = fields[0];
  cookie->path = fields[2];
  cookie->name = fields[5];
  cookie->value = fields[6];
  return true;
}

// The file's lines, each with its line end.
std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    const std::size_t length = nl == std::string_view::npos ? bytes.size() : nl + 1;
    lines.push_back(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return lines;
}

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
  // The count starts from a March-based year so the leap day falls last. For 1970-01-01, year
  // becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097+135080-719468 gives 0.
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// A cookie date ("Thu, 01-Jan-1970 00:00:01 GMT" and the other forms browsers accept); false
// when it is not one.
bool ParseCookieDate(std::string_view text, long long* time) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  // Tab and the listed punctuation ranges separate tokens; digits, ':' and letters form them.
  auto delimiter = [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) ||
           (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
  };
  int hour = -1, minute = 0, second = 0, day = -1, month = -1;
  long long year = -1;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && delimiter(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && !delimiter(text[end])) ++end;
    const std::string_view token = text.substr(i, end - i);
    i = end;
    if (token.empty()) continue;
    unsigned long long number = 0;
    int h = 0, m = 0, s = 0;
    char tail = 0;
    // Each field takes the first token that fits, tried as time, day, month, then year. A fourth
    // %c item rejects a time with a tail such as "10:00:00x".
    if (hour < 0 &&
        std::sscanf(std::string(token).c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail) == 3) {
      hour = h;
      minute = m;
      second = s;
      continue;
    }
    // Only one or two digits count as a day, so a four-digit token is left for the year.
    if (day < 0 && token.size() <= 2 && Digits(token, &number)) {
      day = static_cast<int>(number);
      continue;
    }
    // Months match on their first three letters, case-insensitively, so "January" and "jan" both
    // give 1.
    if (month < 0 && token.size() >= 3) {
      for (int k = 0; k < 12 && month < 0; ++k)
        if (EqualNoCase(token.substr(0, 3), kMonths[k])) month = k + 1;
      if (month > 0) continue;
    }
    if (year < 0 && token.size() >= 2 && token.size() <= 4 && Digits(token, &number))
      year = static_cast<long long>(number);
  }
  // Two-digit years 70–99 become 1970–1999 and 0–69 become 2000–2069. "Thu, 01-Jan-1970 00:00:01
  // GMT" gives day 1, month 1, year 1970 and time 0:0:1, so the result is 1.
  if (year >= 70 && year <= 99) year += 1900;
  if (year >= 0 && year <= 69) year += 2000;
  if (hour < 0 || day < 1 || day > 31 || month < 1 || year < 1601 || hour > 23 || minute > 59 ||
      second > 59)
    return false;
  *time = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
          hour * 3600 + minute * 60 + second;
  return true;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace

namespace platform {

std::string CookieFilePath() { return webview::ProductPath() + "/webkit/cookies.txt"; }

}  // namespace platform

BOOL InternetGetCookieA(LPCSTR url, LPCSTR cookieName, LPSTR data, DWORD* size) {
  Url target;
  if (!ParseUrl(url, &target) || size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::string bytes;
  bool existed = false;
  if (!platform::ReadStoreFile(platform::CookieFilePath(), &bytes, &existed))
    return Fail(ERROR_ACCESS_DENIED);
  const long long now = platform::TimeNow();
  std::string text;
  for (std::string_view line : Lines(bytes)) {
    Cookie cookie;
    // A line whose expiry is 0 or not after now is skipped, as is any line ParseCookie rejects.
    if (!ParseCookie(WithoutLineEnd(line), &cookie) ||
        cookie.expiry <= static_cast<unsigned long long>(now) ||
        !DomainMatches(cookie.domain, target.host) || !PathMatches(cookie.path, target.path) ||
        (cookieName != nullptr && *cookieName != '\0' && cookie.name != cookieName))
      continue;
    if (!text.empty()) text += "; ";
    // A cookie with an empty name is written as its value alone.
    if (!cookie.name.empty()) text.append(cookie.name).append("=");
    text.append(cookie.value);
  }
  if (text.empty()) return Fail(ERROR_NO_MORE_ITEMS);
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  // A null buffer asks for the size and succeeds with *size set to the length plus its terminator.
  // A short buffer fails with that same size. Otherwise the text is copied and *size excludes the
  // terminator: "a=1; b=2" needs 9 and reports 8.
  if (data == nullptr || *size < needed) {
    const bool asked = data == nullptr;
    *size = needed;
    if (asked) {
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(data, text.c_str(), needed);
  *size = needed - 1;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL InternetSetCookieA(LPCSTR url, LPCSTR cookieName, LPCSTR data) {
  Url target;
  if (!ParseUrl(url, &target) || data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::string_view rest = data;
  std::string name;
  if (cookieName != nullptr && *cookieName != '\0') {
    name = cookieName;
  } else {
    // Without cookieName, the name is the trimmed text before '=' in the first ';'-separated pair.
    const std::string_view pair = rest.substr(0, rest.find(';'));
    name = std::string(Trim(pair.substr(0, pair.find('='))));
  }
  bool expires = false, expiryGiven = false, maxAgeGiven = false;
  std::string domain = target.host;
  std::string path;
  const long long now = platform::TimeNow();
  // Each pass reads one attribute after a ';'; the leading name=value pair is skipped.
  for (std::size_t semicolon = rest.find(';'); semicolon != std::string_view::npos;) {
    rest.remove_prefix(semicolon + 1);
    semicolon = rest.find(';');
    const std::string_view attribute = rest.substr(0, semicolon);
    const std::size_t equals = attribute.find('=');
    const std::string_view key = Trim(attribute.substr(0, equals));
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : Trim(attribute.substr(equals + 1));
    if (EqualNoCase(key, "max-age")) {
      // Max-Age wins over Expires, whichever comes first.
      long long seconds = 0;
      if (std::sscanf(std::string(value).c_str(), "%lld", &seconds) == 1) {
        maxAgeGiven = true;
        expires = seconds <= 0;
      }
    } else if (EqualNoCase(key, "expires") && !maxAgeGiven) {
      long long time = 0;
      if (ParseCookieDate(value, &time)) {
        expiryGiven = true;
        expires = time <= now;
      }
    } else if (EqualNoCase(key, "domain") && !value.empty()) {
      // A leading dot is dropped and the domain lowercased, to match the form the host is kept in.
      domain = platform::LowerAscii(value.front() == '.' ? value.substr(1) : value);
    } else if (EqualNoCase(key, "path") && !value.empty() && value.front() == '/') {
      path = std::string(value);
    }
  }
  // The domain must be the host or a parent of it at a dot boundary. Host "a.example.com" accepts
  // "example.com" but not "ample.com".
  if (domain != target.host && (target.host.size() <= domain.size() ||
                                target.host.compare(target.host.size() - domain.size() - 1,
                                                    std::string::npos, "." + domain) != 0))
    return Fail(ERROR_INVALID_PARAMETER);
  // Only a removal is carried out. A cookie without a past Max-Age or Expires would have to be
  // stored, and that fails with ERROR_NOT_SUPPORTED.
  if (!expires || (!expiryGiven && !maxAgeGiven)) return Fail(ERROR_NOT_SUPPORTED);
  // The default path is the URL path's folder: "/a/b" gives "/a", while "/a" and "/" give "/".
  if (path.empty()) {
    const std::size_t slash = target.path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : target.path.substr(0, slash);
  }

  const std::string file = platform::CookieFilePath();
  // Read, filter and replace all happen while this lock is held.
  platform::FolderLock lock(file);
  if (!lock.held()) {
    if (errno != ENOENT) return Fail(ERROR_ACCESS_DENIED);
    SetLastError(ERROR_SUCCESS);  // no folder, no file: nothing to remove
    return TRUE;
  }
  std::string bytes;
  bool existed = false;
  if (!platform::ReadStoreFile(file, &bytes, &existed)) return Fail(ERROR_ACCESS_DENIED);
  std::string kept;
  bool removed = false;
  for (std::string_view line : Lines(bytes)) {
    Cookie cookie;
    // Name and path must match exactly. The domain matches case-insensitively with any stored
    // leading dot ignored, so both "example.com" and ".example.com" lines go.
    if (ParseCookie(WithoutLineEnd(line), &cookie) && cookie.name == name && cookie.path == path &&
        EqualNoCase(cookie.domain.substr(cookie.domain.starts_with('.') ? 1 : 0), domain)) {
      removed = true;
      continue;
    }
    // Unmatched, comment and unreadable lines are all kept unchanged with their line ends.
    kept.append(line);
  }
  // The file is rewritten only when a line was removed; finding nothing to remove still succeeds.
  if (removed && !platform::ReplaceWholeFile(file, kept)) return Fail(ERROR_ACCESS_DENIED);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
