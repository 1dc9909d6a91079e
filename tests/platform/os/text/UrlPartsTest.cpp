#include "platform/os/text/UrlParts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlParts, SplitWhereTheAddressSays) {
  const struct {
    const char* url;
    const char* scheme;
    bool user;
    const char* host;
    const char* port;
    const char* path;
    size_t authorityEnd;
  } cases[] = {
      {"http://127.0.0.1:8080/start/index.html?x=1", "http", false, "127.0.0.1", "8080",
       "/start/index.html", 21},
      {"HTTP://Example.COM/a", "HTTP", false, "Example.COM", "", "/a", 18},
      {"https://example.com", "https", false, "example.com", "", "", 19},
      {"https://kf.example.com?q#f", "https", false, "kf.example.com", "", "", 22},
      {"https://example.com:0443#f", "https", false, "example.com", "0443", "", 24},
      {"https://user@Name.Site.tld:8443/web/start.html?x=1", "https", true, "Name.Site.tld", "8443",
       "/web/start.html", 31},
      {"http://good.example@evil.example/", "http", true, "evil.example", "", "/", 32},
      {"http://a@b@c.example/p#x/y", "http", true, "c.example", "", "/p", 20},
      {"http://[::1]:81/", "http", false, "[::1]", "81", "/", 15},
      {"http://[::1]/", "http", false, "[::1]", "", "/", 12},
      {"http://example.com:/", "http", false, "example.com", "", "/", 19},
      // A browser goes to evil.example: the backslash ends the host as a slash would.
      {"http://evil.example\\@good.example/", "http", false, "evil.example", "", "\\@good.example/",
       19},
      {"HTTPS://evil.example:81\\x", "HTTPS", false, "evil.example", "81", "\\x", 23},
      // A blank inside the path is the browser's to encode; the host is the same.
      {"http://good.example/a b?q", "http", false, "good.example", "", "/a b", 19},
  };
  for (const auto& c : cases) {
    platform::UrlParts parts;
    ASSERT_TRUE(platform::SplitUrl(c.url, &parts)) << c.url;
    EXPECT_EQ(parts.scheme, c.scheme) << c.url;
    EXPECT_EQ(parts.hasUserInfo, c.user) << c.url;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
    EXPECT_EQ(parts.authorityEnd, c.authorityEnd) << c.url;
  }
}

TEST(UrlParts, RefusedWithoutSchemeOrHostOrWithABadPort) {
  for (const char* url : {"http://example.com:80a/", "http://[::1/", "http://[::1]x/",
                          "http:///path", "http://user@/", "file:///tmp/a.html", "about:blank",
                          "javascript:alert(1)", "://host/", "1http://host/", "a/b://host/", ""}) {
    platform::UrlParts parts;
    EXPECT_FALSE(platform::SplitUrl(url, &parts)) << url;
  }
}

// A browser strips tabs and line breaks anywhere and blanks at the ends, and refuses blanks in
// a host: each of these would reach another host, or no host, in the browser.
TEST(UrlParts, RefusedWhereABrowserWouldReadAnotherHost) {
  using namespace std::string_literals;
  for (const std::string& url :
       {"http://exa\tmple.com/"s, "http://evil.example\r\n.good.example/"s,
        "http://good.example\n/"s, "https://good.example "s, "https://good.example/start.html\t"s,
        "http://good.example:80/\n"s, "http:// /"s, "http://\t/"s, "http://user@ /"s,
        "http://good example/"s, "http://good.example\x01/"s, "http://good.example\x7F/"s,
        "http://good.example\0/"s, "http://x/\0"s}) {
    platform::UrlParts parts;
    EXPECT_FALSE(platform::SplitUrl(url, &parts)) << url;
  }
}

}  // namespace
