/*
 * Splits an absolute address into views of its scheme, host, port and path, after refusing text
 * that a browser would read as a different address. SplitUrl clears the output and screens the
 * whole text, then takes the scheme before "://". It ends the authority at the first path, query
 * or fragment mark and drops user info up to the last '@'. Finally it cuts the host from the port,
 * keeping a bracketed IPv6 literal whole. The helper predicates hold the character rules, and the
 * views point into the caller's text.
 */
#include "platform/os/text/UrlParts.h"

#include "platform/os/text/AsciiCase.h"

namespace platform {

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The unsigned cast keeps bytes above 0x7F, such as those of UTF-8, out of this class; space
// counts as blank.
bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }

bool GoodScheme(std::string_view scheme) {
  if (scheme.empty() || !IsAlpha(scheme.front())) return false;
  for (char c : scheme) {
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Browsers read a backslash as a slash in these schemes' addresses, so it ends the host there.
bool BackslashIsSlash(std::string_view scheme) {
  for (std::string_view special : {"http", "https", "ws", "wss", "ftp"}) {
    if (EqualNoCase(scheme, special)) return true;
  }
  return false;
}

// A browser drops every tab and line break from an address and the controls and blanks around
// it, and refuses them in a host: an address holding them means another host to it.
bool BrowserReadsAlike(std::string_view url) {
  if (url.find_first_of("\t\r\n") != std::string_view::npos) return false;
  return url.empty() || (!IsControlOrBlank(url.front()) && !IsControlOrBlank(url.back()));
}

bool GoodHost(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    if (IsControlOrBlank(c)) return false;
  }
  return true;
}

}  // namespace

bool SplitUrl(std::string_view url, UrlParts* parts) {
  *parts = UrlParts();
  if (!BrowserReadsAlike(url)) return false;
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || !GoodScheme(url.substr(0, colon))) return false;
  parts->scheme = url.substr(0, colon);
  const std::size_t start = colon + 3;
  const bool backslash = BackslashIsSlash(parts->scheme);
  const std::string_view pathStarts = backslash ? "/\\" : "/";
  std::size_t end = url.find_first_of(backslash ? "/\\?#" : "/?#", start);
  if (end == std::string_view::npos) end = url.size();
  parts->authorityEnd = end;
  std::string_view authority = url.substr(start, end - start);
  // The last '@' wins: in "a@b@c" the host starts at "c".
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    parts->hasUserInfo = true;
    authority.remove_prefix(at + 1);
  }
  std::size_t hostEnd = authority.find(':');
  // For "[::1]:80", close is 4 and hostEnd is 5, giving host "[::1]" and port "80"; anything but
  // ':' right after ']' fails.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    hostEnd = close + 1;
    if (hostEnd < authority.size() && authority[hostEnd] != ':') return false;
  }
  parts->host = authority.substr(0, hostEnd);
  if (hostEnd < authority.size()) parts->port = authority.substr(hostEnd + 1);
  for (char c : parts->port) {
    if (!IsDigit(c)) return false;
  }
  const std::string_view rest = url.substr(end);
  if (!rest.empty() && pathStarts.find(rest.front()) != std::string_view::npos)
    parts->path = rest.substr(0, rest.find_first_of("?#"));
  return GoodHost(parts->host);
}

}  // namespace platform
