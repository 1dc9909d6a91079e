// The installer's reports reach the configuration row's address with its channel code and
// platform id, and carry no launcher version.
#include "OutfitterDui/InstallerReports.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "Common/reports/PlaygateActionReport.h"
#include "tests/support/FormFields.h"
#include "tests/support/LocalHttpServer.h"

namespace {

using testing_support::FormValue;

const bool kCurlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;

TEST(InstallerReportsTest, TheTwoInstallerEventsGoToTheRowsAddressWithTheInstallersCode) {
  ASSERT_TRUE(kCurlReady);
  testing_support::LocalHttpServer server;
  ASSERT_TRUE(server.Start());
  server.ServeBytes("/log.htm", "ok");
  CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();

  SetUpInstallerReports("1024", server.Url("/log.htm").c_str(), 42);
  report.ReportInstallerShown();
  ASSERT_TRUE(report.WaitForReports(120000));
  // Without a row, and without a code of its own, the earlier settings stay.
  SetUpInstallerReports("", nullptr, 7);
  report.ReportLauncherStarted();
  ASSERT_TRUE(report.WaitForReports(120000));

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const char* codes[] = {"1", "2"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FormValue(requests[i].body, "ctype"), codes[i]);
    EXPECT_EQ(FormValue(requests[i].body, "tgcode"), "1024");
    EXPECT_EQ(FormValue(requests[i].body, "plat"), "42");
    EXPECT_EQ(FormValue(requests[i].body, "params"), "");
    EXPECT_NE(requests[i].body.find("startver=&"), std::string::npos);
  }
}

}  // namespace
