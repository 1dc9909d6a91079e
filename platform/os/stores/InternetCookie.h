#pragma once
// WinINet's cookie calls over the start page's cookie store: the text file that the page's
// browser keeps (CookieFilePath), in libsoup's format. A line holds domain, subdomain flag,
// path, secure flag, expiry (seconds since 1970), name, value and SameSite, separated by tabs
// (the seven fields of older writers, without SameSite, are read too); "#HttpOnly_" before
// the domain marks an HTTP-only cookie, other lines starting with '#' are comments. No file:
// no cookies. Hosts and domains compare without case.
#include <string>

#include "platform/os/system/LastError.h"
#include "platform/os/system/WinTypes.h"

// The unexpired cookies for the URL as "name=value; name2=value2", in file order: those whose
// domain is the URL's host, or starts with '.' and the host equals the rest or ends in it, and
// whose path is the URL's path or a folder above it. A name narrows them to that name. Null
// data asks for the size (terminator counted). FALSE with ERROR_NO_MORE_ITEMS when there is
// none, ERROR_INSUFFICIENT_BUFFER (and the size) when data is too small.
BOOL InternetGetCookieA(LPCSTR url, LPCSTR cookieName, LPSTR data, DWORD* size);

// Only expiring is offered; the programs never store a cookie themselves. Data is the cookie
// ("name=value; expires=...; Max-Age=...; path=...; domain=..."; with a name given, the value
// and attributes). When it has expired (Max-Age of 0 or less, or an expiry date not after
// now), the cookies of that name, domain (a leading '.' ignored on both sides; none given: the
// URL's host) and path (none given: the URL's folder) are removed: the file is rewritten
// atomically under a lock, every other line kept byte for byte. A domain the host does not lie
// in is refused (ERROR_INVALID_PARAMETER), a cookie that does not expire too
// (ERROR_NOT_SUPPORTED). The last error is ERROR_SUCCESS after a success.
BOOL InternetSetCookieA(LPCSTR url, LPCSTR cookieName, LPCSTR data);

namespace platform {

// $XDG_DATA_HOME/Morvane/webkit/cookies.txt, the kernel path the start page's browser is
// told to keep its cookies in.
std::string CookieFilePath();

}  // namespace platform
