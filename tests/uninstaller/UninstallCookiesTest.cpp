// The start page's cookies expire for the page's host and the site it belongs to, whatever
// port, user or kind of host the page's address has; other sites' cookies stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/stores/InternetCookie.h"
#include "platform/os/threads/Clock.h"
#include "tests/support/CaptureLog.h"
#include "tests/uninstaller/UninstallFixture.h"
#include "uninstaller/UninstallJob.h"
#include "uninstaller/UninstallWnd.h"

namespace {

std::string Line(const std::string& domain, const std::string& name,
                 const std::string& path = "/") {
  return domain + "\t" + (domain[0] == '.' ? "TRUE" : "FALSE") + "\t" + path +
         "\tFALSE\t1800000000\t" + name + "\tv\tNone\n";
}

class UninstallCookiesTest : public uninstall_test::UninstallFixture {
 protected:
  UninstallCookiesTest() { platform::SetFixedTime(1700000000); }
  ~UninstallCookiesTest() override { platform::ClearFixedTime(); }

  // Expires the page's cookies in a file of these lines; what is left of it.
  std::string Expire(const std::string& page, const std::string& lines, int* sets = nullptr) {
    Install();
    UseConfigRow(page);
    std::filesystem::create_directories(
        std::filesystem::path(platform::CookieFilePath()).parent_path());
    testing_support::WriteFile(platform::CookieFilePath(), lines);
    // The row as the window's configuration gives it to the job.
    CUninstallWnd window;
    window.SetInstallFolder(kFolder);
    window.InitConfig();
    UninstallJob job(kFolder);
    job.SetConfigRow(window.GetConfigRow());
    testing_support::CapturedLogs logs;
    job.DeleteStartPageCookies();
    if (sets != nullptr) {
      *sets = 0;
      for (const std::string& line : logs.normal())
        *sets += line.find("dwError=0") != std::string::npos;
    }
    return testing_support::ReadFile(platform::CookieFilePath());
  }
};

TEST_F(UninstallCookiesTest, AHostNamesCookiesGoForItAndItsSiteButNotForTheTopDomain) {
  const std::string kept =
      Line("other.tld", "a") + Line(".tld", "a") + Line("name.site.tld", "x", "/web");
  int sets = 0;
  const std::string left = Expire("https://user@name.site.tld:8443/web/start.html",
                                  Line("name.site.tld", "a") + kept + Line(".name.site.tld", "b") +
                                      Line(".site.tld", "a"),
                                  &sets);
  EXPECT_EQ(left, kept);
  // "a=v; a=v; x=v; b=v; a=v" names a, a, x, b, a: each for the host alone and two domains.
  EXPECT_EQ(sets, 5 * 3);
}

TEST_F(UninstallCookiesTest, ATwoLabelHostExpiresItselfAndItsDomain) {
  EXPECT_EQ(Expire("http://site.tld/start.html",
                   Line("site.tld", "a") + Line(".site.tld", "b") + Line("name.site.tld", "c")),
            Line("name.site.tld", "c"));
}

TEST_F(UninstallCookiesTest, AnAddressHostExpiresItselfOnly) {
  int sets = 0;
  EXPECT_EQ(Expire("http://127.0.0.1:8080/web/start.html",
                   Line("127.0.0.1", "a") + Line("127.0.0.1", "b") + Line("127.0.0.2", "a"), &sets),
            Line("127.0.0.2", "a"));
  EXPECT_EQ(sets, 2);
}

TEST_F(UninstallCookiesTest, WithoutARowTheCookiesStay) {
  Install();
  std::filesystem::create_directories(
      std::filesystem::path(platform::CookieFilePath()).parent_path());
  const std::string lines = Line("127.0.0.1", "a");
  testing_support::WriteFile(platform::CookieFilePath(), lines);
  UninstallJob job(kFolder);
  job.DeleteStartPageCookies();
  EXPECT_EQ(testing_support::ReadFile(platform::CookieFilePath()), lines);
}

}  // namespace
