#pragma once
// The parts of an absolute address, "scheme://[user@]host[:port][/path][?query][#fragment]",
// cut where the address itself says; the views point into the text split.
#include <cstddef>
#include <string_view>

namespace platform {

struct UrlParts {
  std::string_view scheme;       // as written
  bool hasUserInfo = false;      // an "@" in the authority: the host is what follows the last one
  std::string_view host;         // as written; an IPv6 literal keeps its brackets
  std::string_view port;         // the digits after the host's ':', empty when there are none
  std::string_view path;         // from the first '/' after the host up to '?' or '#'; may be empty
                                 // (in http(s), ws(s) and ftp a backslash ends the host like a '/')
  std::size_t authorityEnd = 0;  // where the authority ends in the text
};

// False without a scheme (a letter, then letters, digits, '+', '-' or '.') and "://", without a
// host, or with a port that is not digits or an unclosed '['; false too for what a browser
// would read as another address: a tab or line break anywhere, a control or blank at either
// end or in the host.
bool SplitUrl(std::string_view url, UrlParts* parts);

}  // namespace platform
