// The start page's cookie store read and expired through the WinINet calls, on cookie files
// written in libsoup's text format in a temporary data folder.
#include "platform/os/stores/InternetCookie.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/threads/Clock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// Seconds on the fixed clock; kExpiredD expires at exactly this value and is never returned, so an
// expiry equal to now counts as expired.
constexpr long long kNow = 1700000000;
// Only host and path take part in matching: user, port and query are passed over, and "a", stored
// for name.site.tld, still matches this mixed-case host.
constexpr const char* kPage = "https://user@Name.Site.tld:8443/web/start.html?x=1";
// Both the past date and Max-Age=0 mark the cookie expired; "name=" in front of it makes a
// removal.
constexpr const char* kExpire = "; expires=Thu, 01-Jan-1970 00:00:01 GMT; Max-Age=0; path=/";

// Each test runs at the fixed time and with XDG_DATA_HOME pointing into its own temporary folder;
// the destructor restores the real clock.
class InternetCookieTest : public ::testing::Test {
 protected:
  InternetCookieTest() { platform::SetFixedTime(kNow); }
  ~InternetCookieTest() override { platform::ClearFixedTime(); }

  std::string File() const { return platform::CookieFilePath(); }
  // The parent folders are created first because the data folder starts empty.
  void Write(const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(File()).parent_path());
    WriteFile(File(), text);
  }
  static std::string Get(const char* url) {
    DWORD size = 0;
    if (!InternetGetCookieA(url, nullptr, nullptr, &size)) return "<none>";
    std::string text(size, '\0');
    EXPECT_TRUE(InternetGetCookieA(url, nullptr, text.data(), &size));
    EXPECT_EQ(size, text.size() - 1);  // the answer counts no terminator
    text.resize(size);
    return text;
  }

  testing_support::TempDir dir_;
  // Declared after dir_, so the variable points at an existing folder and is restored before that
  // folder is removed.
  testing_support::ScopedEnv data_{"XDG_DATA_HOME", dir_.path().c_str()};
};

// 8 fields as libsoup writes them, then one of 7 fields as older writers did.
const std::string kHostA = "name.site.tld\tFALSE\t/\tFALSE\t1800000000\ta\t1\tNone\n";
// A leading dot makes it a domain cookie, seen by site.tld and every host under it; its secure
// flag does not hide it from the http URLs below.
const std::string kSiteB = ".site.tld\tTRUE\t/\tTRUE\t1800000000\tb\t2\n";
// The #HttpOnly_ prefix still yields a cookie; its path /web keeps it from URLs outside /web, and
// its CR LF end is accepted.
const std::string kOnlyC = "#HttpOnly_.name.site.tld\tTRUE\t/web\tFALSE\t1800000000\tc\t3\tLax\r\n";
const std::string kExpiredD = "name.site.tld\tFALSE\t/\tFALSE\t1700000000\td\t4\tNone\n";
// Seen only under /webshop: /web/start.html lies outside it.
const std::string kOtherPathE = "name.site.tld\tFALSE\t/webshop\tFALSE\t1800000000\te\t5\tNone\n";
const std::string kOtherHostF = "other.tld\tFALSE\t/\tFALSE\t1800000000\tf\t6\tNone\n";
// "ame.site.tld" ends the host's name as a string but is no domain of it, so it never matches.
const std::string kSuffixG = "ame.site.tld\tFALSE\t/\tFALSE\t1800000000\tg\t7\tNone\n";
// Each line is skipped: header comment, blank line, too few fields, a ninth field, an expiry that
// is not a number, a leading space, an empty path, binary bytes. None of h, i, j or l appears in
// any result.
const std::string kJunk =
    "# Netscape HTTP Cookie File\n"
    "\n"
    "short\tline\n"
    "name.site.tld\tFALSE\t/\tFALSE\t1800000000\th\t8\tNone\textra\n"
    "name.site.tld\tFALSE\t/\tFALSE\tsoon\ti\t9\tNone\n"
    " name.site.tld\tFALSE\t/\tFALSE\t1800000000\tj\t10\tNone\n"
    "name.site.tld\tFALSE\t\tFALSE\t1800000000\tl\t12\tNone\n"
    "\x01\xff\xfe binary\t\t\n";
// The expiry exceeds any signed 64-bit value yet still reads as the far future: m is returned.
const std::string kFarM = "name.site.tld\tFALSE\t/\tFALSE\t9999999999999999999\tm\t13\tNone\n";
// A last line without an end is still read: k appears in the results.
const std::string kLastK = "name.site.tld\tFALSE\t/\tFALSE\t1800000000\tk\t11";  // no line end

TEST_F(InternetCookieTest, WithoutAFileThereAreNoCookiesAndNothingToExpire) {
  DWORD size = 0;
  EXPECT_FALSE(InternetGetCookieA(kPage, nullptr, nullptr, &size));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(InternetSetCookieA(kPage, nullptr, (std::string("a=") + kExpire).c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Removing with no file succeeds and does not create the data folder.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(File()).parent_path()));
}

TEST_F(InternetCookieTest, TheUrlSeesUnexpiredCookiesOfItsHostDomainsAndPath) {
  Write(kJunk + kHostA + kSiteB + kOnlyC + kExpiredD + kOtherPathE + kOtherHostF + kSuffixG +
        kFarM + kLastK);
  // Results keep file order, joined by "; ": junk skipped, d expired, e on another path, f and g
  // on other hosts.
  EXPECT_EQ(Get(kPage), "a=1; b=2; c=3; m=13; k=11");
  EXPECT_EQ(Get("http://site.tld/"), "b=2");
  // With only the root path, c at /web drops out.
  EXPECT_EQ(Get("http://NAME.site.tld"), "a=1; b=2; m=13; k=11");
  // /webshop/x sees / and /webshop but not /web: a path matches only at a segment boundary.
  EXPECT_EQ(Get("http://name.site.tld/webshop/x"), "a=1; b=2; e=5; m=13; k=11");
  EXPECT_EQ(Get("http://tld/"), "<none>");
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);

  char small[4];
  DWORD size = sizeof(small);
  EXPECT_FALSE(InternetGetCookieA(kPage, nullptr, small, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // 26 is the 25 characters of the full answer above plus its terminator; a buffer too small gives
  // the size needed and no text.
  EXPECT_EQ(size, 26u);
  size = 10;
  EXPECT_FALSE(InternetGetCookieA("no url", nullptr, small, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  char one[8];
  size = sizeof(one);
  // A name picks that cookie alone; "c=3" and its terminator fit the 8 bytes.
  ASSERT_TRUE(InternetGetCookieA(kPage, "c", one, &size));
  EXPECT_STREQ(one, "c=3");
}

TEST_F(InternetCookieTest, AnExpiredSetRemovesThatNameDomainAndPathOnlyAndKeepsEveryOtherByte) {
  const std::string before =
      kJunk + kHostA + kSiteB + kOnlyC + kExpiredD + kOtherPathE + kOtherHostF + kSuffixG + kLastK;
  Write(before);
  // The mode is set before the edit and checked after it: the rewrite keeps 0600.
  ASSERT_EQ(::chmod(File().c_str(), 0600), 0);
  const std::string base = "https://name.site.tld/";
  // No domain: the host's cookie, whether stored with a leading dot or not.
  ASSERT_TRUE(InternetSetCookieA(base.c_str(), nullptr, (std::string("a=") + kExpire).c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  std::string expected = before;
  // Only kHostA's line goes; the junk lines and all other bytes remain exactly as written.
  expected.erase(expected.find(kHostA), kHostA.size());
  EXPECT_EQ(ReadFile(File()), expected);
  EXPECT_EQ(std::filesystem::status(File()).permissions(), std::filesystem::perms(0600));
  // Another name, path or domain takes nothing away.
  ASSERT_TRUE(InternetSetCookieA(base.c_str(), nullptr, (std::string("b=") + kExpire).c_str()));
  ASSERT_TRUE(InternetSetCookieA(base.c_str(), nullptr, (std::string("c=") + kExpire).c_str()));
  ASSERT_TRUE(InternetSetCookieA(base.c_str(), nullptr, (std::string("zz=") + kExpire).c_str()));
  EXPECT_EQ(ReadFile(File()), expected);
  // The domain's cookie, the HTTP-only one of its path, the last line without its end.
  ASSERT_TRUE(InternetSetCookieA(base.c_str(), nullptr,
                                 (std::string("b=") + kExpire + "; domain=.site.tld").c_str()));
  // The name comes as the second argument, the data starting at ";". The domain without a dot
  // still matches c's stored ".name.site.tld", and the past date alone is enough to expire it.
  ASSERT_TRUE(InternetSetCookieA(
      base.c_str(), "c",
      "; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/web; domain=name.site.tld"));
  // Max-Age=-1 expires too; with no path attribute this URL still reaches k stored at /, and port
  // 80 is passed over.
  ASSERT_TRUE(InternetSetCookieA("http://name.site.tld:80/start.html", nullptr, "k=; Max-Age=-1"));
  for (const std::string* line : {&kSiteB, &kOnlyC})
    expected.erase(expected.find(*line), line->size());
  // k's line is last, so erasing to the end leaves the preceding line's newline.
  expected.erase(expected.find(kLastK));
  EXPECT_EQ(ReadFile(File()), expected);
}

TEST_F(InternetCookieTest, OnlyExpiringCookiesOfTheUrlsOwnDomainsAreTaken) {
  Write(kHostA + kSiteB);
  const std::string base = "https://name.site.tld/";
  // Only removals are carried out: a set that does not expire the cookie fails with
  // ERROR_NOT_SUPPORTED.
  EXPECT_FALSE(InternetSetCookieA(base.c_str(), nullptr, "a=1; path=/"));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(
      InternetSetCookieA(base.c_str(), nullptr, "a=1; expires=Fri, 01 Jan 2038 00:00:00 GMT"));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // Max-Age wins over an expiry date, whichever comes first.
  EXPECT_FALSE(InternetSetCookieA(base.c_str(), nullptr,
                                  "a=; expires=Thu, 01-Jan-1970 00:00:01 GMT; Max-Age=60; path=/"));
  // A domain that does not contain the URL's host fails with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(InternetSetCookieA(base.c_str(), nullptr,
                                  (std::string("b=") + kExpire + "; domain=.other.tld").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // "ite.tld" ends "site.tld" as a string but is no domain of the host, so this is refused.
  EXPECT_FALSE(InternetSetCookieA(base.c_str(), nullptr,
                                  (std::string("b=") + kExpire + "; domain=ite.tld").c_str()));
  // Without a scheme the string is not taken as a URL and the call fails.
  EXPECT_FALSE(InternetSetCookieA("name.site.tld", nullptr, (std::string("a=") + kExpire).c_str()));
  // None of the refused calls changed the file.
  EXPECT_EQ(ReadFile(File()), kHostA + kSiteB);
  // A date in the two-digit-year form is still a date.
  EXPECT_TRUE(InternetSetCookieA(base.c_str(), nullptr,
                                 "a=; expires=Thursday, 01-Jan-70 00:00:01 GMT; path=/"));
  EXPECT_EQ(ReadFile(File()), kSiteB);
}

}  // namespace
