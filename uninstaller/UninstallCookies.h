#pragma once
// The start page's cookies: every name its address sees is expired for the page's host alone
// and for each parent domain of two or more labels, so a cookie set for the host or for the
// site it belongs to goes, whatever port or user the address names.
#include <string>

// The address as ANSI text; one without a scheme and host expires nothing.
void ExpireStartPageCookies(const std::string& address);
