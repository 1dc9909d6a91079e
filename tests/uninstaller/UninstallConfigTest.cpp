// The uninstall window's configuration: its table made from the launcher's at build time, the
// row of the installation's version type, and the report set-up that row gives.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "Common/settings/StartConfig.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/CSVTableLoader.h"
#include "platform/os/stores/Profile.h"
#include "platform/os/text/CodePage.h"
#include "tests/support/CaptureLog.h"
#include "tests/uninstaller/UninstallFixture.h"
#include "uninstaller/UnInstallResources.h"
#include "uninstaller/UninstallWnd.h"

namespace {

using testing_support::FormValue;

// Tests build on the fixture's temporary home and report server; some replace the carried table
// through UseConfigRow.
class UninstallConfigTest : public uninstall_test::UninstallFixture {
 protected:
  // Matches by substring over normal-level lines only, so an expected text such as one ending in a
  // space still matches a line that goes on after it.
  bool Logged(const testing_support::CapturedLogs& logs, const std::string& line) const {
    for (const std::string& l : logs.normal())
      if (l.find(line) != std::string::npos) return true;
    return false;
  }
};

TEST_F(UninstallConfigTest, TheCarriedTableIsTheLaunchersWithoutItsBackupRoot) {
  // The launcher's table is read as raw bytes and converted from UTF-8 to the ANSI code page
  // before loading, the same conversion ConfigTable applies to the tables it builds.
  std::ifstream in(LAUNCHER_CONFIG_TABLE, std::ios::binary);
  std::string launcherText = platform::Utf8ToAnsi(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  Auto<tBaseTable> table = LoadCsvTable(launcherText.data(), launcherText.size());
  ASSERT_TRUE(table.valid());
  const StartConfigList launcher(table);
  ASSERT_GT(launcher.GetCount(), 0);

  // A first InitConfig with the installed version type must succeed; the loop then writes each
  // launcher row's id as the version type and reruns InitConfig, so every launcher row must also
  // be found in the window's table.
  Install();
  CUninstallWnd window;
  window.SetInstallFolder(kFolder);
  ASSERT_TRUE(window.InitConfig());
  for (int i = 0; i < launcher.GetCount(); ++i) {
    const StartConfigRow& expected = launcher.GetRow(i);
    OptSetFile::GetInstance()->SetVerType(expected.GetId());
    ASSERT_TRUE(window.InitConfig());
    const StartConfigRow* row = window.GetConfigRow();
    ASSERT_NE(row, nullptr) << expected.GetId();
    // Only the backup root is expected empty; every other checked field must equal the launcher's
    // value for the same id.
    EXPECT_STREQ(row->GetGameVerRootUrl().c_str(), "");
    EXPECT_STREQ(row->GetResourceUrl().c_str(), expected.GetResourceUrl().c_str());
    EXPECT_EQ(row->GetDownModeUseP2P(), expected.GetDownModeUseP2P());
    EXPECT_STREQ(row->GetLocalPath().c_str(), expected.GetLocalPath().c_str());
    EXPECT_STREQ(row->GetVersion().c_str(), expected.GetVersion().c_str());
    EXPECT_EQ(row->GetPlatID(), expected.GetPlatID());
    EXPECT_STREQ(row->GetActionReportUrl().c_str(), expected.GetActionReportUrl().c_str());
    EXPECT_STREQ(row->GetPlaygateWebUrl().c_str(), expected.GetPlaygateWebUrl().c_str());
  }
}

TEST_F(UninstallConfigTest, TheRowOfTheVersionTypeSetsTheReportsUp) {
  Install();
  // The swapped-in table has one row, id 1, with LocalPath "Trunk", PlatID 42 and the server's
  // /report address; Install wrote version type 1, so that row is chosen.
  UseConfigRow();
  CUninstallWnd window;
  window.SetInstallFolder(kFolder);
  // Logs are captured from here on, so only InitConfig's lines are checked.
  testing_support::CapturedLogs logs;
  ASSERT_TRUE(window.InitConfig());
  EXPECT_EQ(window.GetVersionType(), 1);
  ASSERT_NE(window.GetConfigRow(), nullptr);
  EXPECT_STREQ(window.GetConfigRow()->GetLocalPath().c_str(), "Trunk");
  EXPECT_TRUE(Logged(logs, "uninstall.exe成功从自身EXE分离出配置信息 "));
  // 7788 is the channel code Install stored in the settings.
  EXPECT_TRUE(Logged(logs, "TGCode=7788"));
  EXPECT_TRUE(Logged(logs, "PlatID=42,VerID=1,ActionReportAddress=" + server_.Url("/report")));

  // The row's address replaced the fixture's /elsewhere, so the shown report reaches /report
  // carrying ctype 17, the channel code and PlatID 42; startver is absent because the fixture
  // turned its sending off.
  CPlaygateActionReport::GetInstance().ReportUninstallShown();
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(testing_support::FormValue(server_.Requests()[0].body, "ctype"), "17");
  EXPECT_EQ(testing_support::FormValue(server_.Requests()[0].body, "tgcode"), "7788");
  EXPECT_EQ(testing_support::FormValue(server_.Requests()[0].body, "plat"), "42");
  EXPECT_EQ(server_.Requests()[0].body.find("startver"), std::string::npos);
}

TEST_F(UninstallConfigTest, WithoutARowTheDefaultsStay) {
  Install();
  UseConfigRow();
  CUninstallWnd window;
  window.SetInstallFolder(kFolder);
  // The one-row table has no id 5: InitConfig still answers true but leaves no row and logs PlatID
  // 0 with an empty report address.
  OptSetFile::GetInstance()->SetVerType(5);  // no such row
  {
    testing_support::CapturedLogs logs;
    EXPECT_TRUE(window.InitConfig());
    EXPECT_EQ(window.GetConfigRow(), nullptr);
    EXPECT_TRUE(Logged(logs, "PlatID=0,VerID=5,ActionReportAddress="));
  }
  // A null value deletes the VerType key, so the version type reads as -1 and InitConfig answers
  // false.
  WritePrivateProfileStringA("VersionInfo", "VerType", nullptr,
                             OptSetFile::GetInstance()->SettingsPath().c_str());
  {
    testing_support::CapturedLogs logs;
    EXPECT_FALSE(window.InitConfig());  // the launcher never ran
    EXPECT_EQ(window.GetVersionType(), -1);
    EXPECT_TRUE(Logged(logs, "PlatID=0,VerID=-1,ActionReportAddress="));
  }
  CPlaygateActionReport::GetInstance().ReportUninstallShown();
  // The address was never changed from the fixture's /elsewhere, and Reports counts /report
  // requests only.
  EXPECT_EQ(Reports().size(), 0u);  // the address stayed elsewhere
}

TEST_F(UninstallConfigTest, ATableThatIsMissingOrDoesNotLoadIsLoggedAndAnswersFalse) {
  Install();
  CUninstallWnd window;
  window.SetInstallFolder(kFolder);
  {
    // With the resource hidden, extraction fails before any CSV parse, so the CSV load failure
    // must not be logged.
    const platform::ScopedResource hidden = platform::ScopedResource::Hide(
        uninstall_resources::kConfigTableType, uninstall_resources::kConfigTableId);
    testing_support::CapturedLogs logs;
    EXPECT_FALSE(window.InitConfig());
    EXPECT_TRUE(Logged(logs, "uninstall.exe从自身EXE分离出配置信息失败 "));
    EXPECT_FALSE(Logged(logs, "加载资源文件CSV失败"));
  }
  {
    // This resource exists but does not load as a table, so both the load failure and the
    // extraction failure are logged.
    const platform::ScopedResource broken(uninstall_resources::kConfigTableType,
                                          uninstall_resources::kConfigTableId,
                                          "NOTATYPE {}\nid\n1\n");
    testing_support::CapturedLogs logs;
    EXPECT_FALSE(window.InitConfig());
    EXPECT_TRUE(Logged(logs, "加载资源文件CSV失败"));
    EXPECT_TRUE(Logged(logs, "uninstall.exe从自身EXE分离出配置信息失败 "));
    EXPECT_EQ(window.GetConfigRow(), nullptr);
  }
}

}  // namespace
