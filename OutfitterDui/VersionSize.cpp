/*
 * Turns the resource server's size answer into bytes and posts it to the options window. Parsing
 * does checked 64-bit arithmetic before the reserve is added.
 */
#include "OutfitterDui/VersionSize.h"

#include <limits>

#include "Common/threads/WindowMessages.h"
#include "OutfitterDui/HttpClientEx.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/TimeManager.h"

bool ParseVersionSize(const std::string& body, std::uint64_t* needed) {
  if (body.empty() || body[0] < '0' || body[0] > '9') return false;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max() - kVersionSizeReserve;
  std::uint64_t value = 0;
  // Digits are read up to the first non-digit. For example, "1073741824\n" stops at the newline
  // and gives needed 2147483648.
  for (std::size_t i = 0; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) {
    const std::uint64_t digit = static_cast<std::uint64_t>(body[i] - '0');
    // Equivalent to value*10+digit > kMost without overflowing. kMost leaves room for the reserve
    // added below.
    if (value > (kMost - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *needed = value + kVersionSizeReserve;
  return true;
}

void QueryVersionSize(HWND window, const char* resourceUrl, const char* versionPath) {
  AString url;
  url.Format("%s/%s/VersionSize.txt?_tm=%lld", resourceUrl, versionPath, TimeManager::Now());
  CHttpClientEx client;
  const std::string body = client.Get(url.c_str());
  std::uint64_t needed = 0;
  // On a failed fetch or an unusable body nothing is posted, and the window keeps the size it
  // already has.
  if (!ParseVersionSize(body, &needed)) return;
  PostMessage(window, WM_VERSION_SIZE_REPORT, 0, static_cast<LPARAM>(needed));
}
