#include "OutfitterDui/InstallerReports.h"

#include "Common/device/CommonDeviceInfo.h"
#include "Common/reports/PlaygateActionReport.h"

void SetUpInstallerReports(const char* channelCode, const char* reportAddress, int platId) {
  CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
  if (channelCode != nullptr && *channelCode != '\0') report.SetTgCode(channelCode);
  if (reportAddress == nullptr) return;
  report.SetReportAddress(reportAddress);
  // The first use of the device description collects it whole, before any window opens.
  CCommonDeviceInfo::GetInstance().SetPlatId(platId);
  report.InitDeviceInfo();
}
