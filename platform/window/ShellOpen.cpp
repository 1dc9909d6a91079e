/*
 * Hands http and https addresses either to an opener set by SetUrlOpener or to GIO's default
 * handler for the URI, after converting the text from ANSI to UTF-8. The opener is copied under
 * the mutex and called outside it, so a replacement made meanwhile does not change a call in
 * progress.
 */
#include "platform/window/ShellOpen.h"

#include <gio/gio.h>
#include <strings.h>

#include <mutex>

#include "platform/os/text/CodePage.h"

namespace platform::window {

namespace {

std::mutex g_mutex;
UrlOpener* g_opener = nullptr;

bool LaunchDefault(const std::string& url) {
  GError* error = nullptr;
  const std::string utf8 = AnsiToUtf8(url);
  const bool launched = g_app_info_launch_default_for_uri(utf8.c_str(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return launched;
}

}  // namespace

bool IsWebAddress(const std::string& url) {
  const auto starts = [&url](const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return url.size() > n && strncasecmp(url.c_str(), prefix, n) == 0;
  };
  return starts("http://") || starts("https://");
}

bool OpenInDefaultBrowser(const std::string& url) {
  if (!IsWebAddress(url)) return false;
  UrlOpener opener;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_opener != nullptr) opener = *g_opener;
  }
  return opener ? opener(url) : LaunchDefault(url);
}

void SetUrlOpener(UrlOpener opener) {
  std::lock_guard<std::mutex> lock(g_mutex);
  delete g_opener;
  g_opener = opener ? new UrlOpener(std::move(opener)) : nullptr;
}

}  // namespace platform::window
