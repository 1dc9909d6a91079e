// The uninstall window's configuration: its own 41-column table, the row of the installation's
// version type, and the report set-up that row gives.
#include "Common/device/CommonDeviceInfo.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "Common/startup/ProgramStartup.h"
#include "Tabrix/core/Log.h"
#include "uninstaller/UnInstallResources.h"
#include "uninstaller/UninstallWnd.h"

bool CUninstallWnd::LoadConfigTable() {
  bool present = false;
  mConfigRows = LoadConfigRows(uninstall_resources::kConfigTableId, StartConfigLayout::kUninstaller,
                               &present);
  if (mConfigRows != nullptr) return true;
  // A table that is not there at all says so in the caller's line only.
  if (present) Log(0, "加载资源文件CSV失败");
  return false;
}

bool CUninstallWnd::InitConfig() {
  if (!LoadConfigTable()) {
    Log(0, "uninstall.exe从自身EXE分离出配置信息失败 ");
    return false;
  }
  Log(0, "uninstall.exe成功从自身EXE分离出配置信息 ");
  OptSetFile* settings = OptSetFile::GetInstance();
  settings->SetBaseFolder(GetInstallFolder().c_str());
  mVersionType = settings->GetVerType();

  int platId = 0;
  AString address;
  if (const StartConfigRow* row = GetConfigRow()) {
    CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
    address = row->GetActionReportUrl();
    report.SetReportAddress(address.c_str());
    platId = row->GetPlatID();
    CCommonDeviceInfo::GetInstance().SetPlatId(platId);
    report.SetTgCode(ReadTgCode().c_str());
  }
  Log(0, "PlatID=%d,VerID=%d,ActionReportAddress=%s", platId, mVersionType, address.c_str());
  return mVersionType != -1;
}

AString CUninstallWnd::ReadTgCode() {
  ChannelCodeRecord record;
  OptSetFile::GetInstance()->GetChannelCode(record);
  const AString code = record.GetChannelCode();
  Log(0, "TGCode=%s", code.c_str());
  return code;
}

const StartConfigRow* CUninstallWnd::GetConfigRow() const {
  if (mConfigRows == nullptr || mVersionType == -1) return nullptr;
  return mConfigRows->FindById(mVersionType);
}
