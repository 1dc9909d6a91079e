/*
 * Expires every cookie the system's internet store gives for an address. It reads the cookie
 * string for that address and takes each name from it. For each name it writes a cookie already
 * past its expiry on the host's root, once host-only and once per domain form of the host.
 */
#include "uninstaller/UninstallCookies.h"

#include <string>
#include <string_view>
#include <vector>

#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/Log.h"
#include "platform/os/stores/InternetCookie.h"
#include "platform/os/system/LastError.h"
#include "platform/os/text/AnsiText.h"
#include "platform/os/text/UrlParts.h"

namespace {

constexpr const char* kExpired = "%s=; expires=Thu, 01-Jan-1970 00:00:01 GMT; Max-Age=0; path=/";

// Scheme and host of an address (no user, no port); false without them.
bool SchemeAndHost(std::string_view address, std::string* scheme, std::string* host) {
  platform::UrlParts parts;
  if (!platform::SplitUrl(address, &parts)) return false;
  *scheme = std::string(parts.scheme);
  *host = std::string(parts.host);
  return true;
}

// A literal address rather than a name: IPv6 in brackets, or digits and dots only.
bool IsAddress(const std::string& host) {
  return host.front() == '[' || host.find_first_not_of("0123456789.") == std::string::npos;
}

// "" (the host alone), then "." + host and "." + each parent of two or more labels.
std::vector<std::string> CookieDomains(const std::string& host) {
  std::vector<std::string> domains{""};
  if (IsAddress(host)) return domains;
  // For "a.b.com" this gives ".a.b.com", then ".b.com". The loop stops once no dot remains after
  // start, so ".com" is never added.
  for (std::size_t start = 0; host.find('.', start) != std::string::npos;
       start = host.find('.', start) + 1) {
    std::string domain(1, '.');
    domain.append(host, start, std::string::npos);
    domains.push_back(std::move(domain));
  }
  return domains;
}

}  // namespace

void ExpireStartPageCookies(const std::string& address) {
  std::string scheme, host;
  if (!SchemeAndHost(address, &scheme, &host)) return;
  DWORD size = 0;
  std::string cookies;
  // The first call, with no buffer, only asks for the size.
  if (InternetGetCookieA(address.c_str(), nullptr, nullptr, &size) && size > 0) {
    cookies.resize(size);
    // A failed read leaves the string empty, and nothing is expired.
    if (!InternetGetCookieA(address.c_str(), nullptr, cookies.data(), &size)) size = 0;
    cookies.resize(size);
  }
  const std::string base = scheme + "://" + host + "/";
  const std::vector<std::string> domains = CookieDomains(host);
  std::string_view rest = cookies;
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view piece = rest.substr(0, semicolon);
    // The last piece has no semicolon and takes the rest.
    rest.remove_prefix(semicolon == std::string_view::npos ? rest.size() : semicolon + 1);
    // A piece without '=' is taken whole as the name.
    const std::string name(platform::TrimBlanks(piece.substr(0, piece.find('='))));
    if (name.empty()) continue;
    for (const std::string& domain : domains) {
      AString text;
      text.Format(kExpired, name.c_str());
      if (!domain.empty()) {
        text += "; domain=";
        text += domain.c_str();
      }
      // Each write goes to the host's root, matching the expired cookie's path.
      InternetSetCookieA(base.c_str(), nullptr, text.c_str());
      Log(0, "dwError=%d", static_cast<int>(GetLastError()));
    }
  }
}
