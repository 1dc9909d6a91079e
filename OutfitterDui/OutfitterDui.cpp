#include "OutfitterDui/OutfitterDui.h"

#include <string>

#include "Common/files/FileHelpers.h"
#include "Common/files/ResourceHelper.h"
#include "Common/files/UpdateCommon.h"
#include "Common/settings/OptSetFile.h"
#include "Common/startup/LaunchHelper.h"
#include "Common/startup/ProgramStartup.h"
#include "Common/threads/BaseThread.h"
#include "DuiKit/SkinPackage.h"
#include "OutfitterDui/DuiInstallSetDlg.h"
#include "OutfitterDui/InstallThread.h"
#include "OutfitterDui/InstallerReports.h"
#include "OutfitterDui/OutfitterResources.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "platform/http/HttpTransfer.h"
#include "platform/os/process/Resource.h"
#include "platform/os/stores/Profile.h"
#include "platform/skin/UIManager.h"
#include "platform/window/WinUser.h"

namespace {

constexpr const char* kSource = "OutfitterDui";
constexpr const char* kGetExeConfigInfo = "COutfitterDuiApp::GetExeConfigInfo";
constexpr const char* kTemplateFolder = "Resources";
constexpr const char* kTemplateName = "optSetTemp.ini";
// WS_POPUPWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_DLGFRAME
constexpr DWORD kSetDlgStyle = 0x96C80000;
constexpr DWORD kSetDlgExStyle = 0x100;  // WS_EX_WINDOWEDGE

COutfitterDuiApp* gApp = nullptr;

}  // namespace

COutfitterDuiApp* GetOutfitterApp() { return gApp; }

COutfitterDuiApp::COutfitterDuiApp() : CWinApp("Outfitter") { gApp = this; }

COutfitterDuiApp::~COutfitterDuiApp() {
  if (gApp == this) gApp = nullptr;
}

BOOL COutfitterDuiApp::InitInstance() {
  // Common controls, the shell manager and the visual manager have no counterpart here.
  // A failed set-up shows in the first transfer.
  static_cast<void>(platform::HttpTransfer::GlobalInit());
  InitThreadRegistry();
  OptSetFile::GetInstance(false);
  InitChannelCode();
  GetExeConfigInfo();
  LoadSkinZip();
  DuiInstallSetDlg dialog;
  if (dialog.Create(nullptr, "Morvane安装器", kSetDlgStyle, kSetDlgExStyle) != nullptr) {
    dialog.ShowModal();
  } else {
    MessageBoxA(nullptr, "加载资源文件失败", "Morvane", MB_OK | MB_ICONERROR);
    m_nExitCode = 1;
  }
  return FALSE;
}

int COutfitterDuiApp::ExitInstance() {
  // A run still taking back its files (or writing its last ones) ends before the program does.
  InstallThread::WaitForRun();
  CResourceHelper::ReleaseInstance();
  m_pConfigRows.reset();
  // The logs an installation opened are closed here, flushing their last lines.
  CloseAllLogs();
  return CWinApp::ExitInstance();
}

void COutfitterDuiApp::InitChannelCode() {
  const ProgramPath own = OwnProgramPath();
  std::string stem = own.name.empty() ? own.path.c_str() : own.name.c_str();
  if (stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ".exe") == 0)
    stem.resize(stem.size() - 4);
  const std::size_t underscore = stem.rfind('_');
  std::string code = underscore == std::string::npos ? stem : stem.substr(underscore + 1);
  if (code == GetFileVersionText(own.path.c_str()).c_str()) code.clear();
  m_strChannelCode = code.c_str();
}

void COutfitterDuiApp::GetExeConfigInfo() {
  m_installSize.needed = kDefaultInstallBytes;
  m_pConfigRows = LoadConfigRows(outfitter_resources::kLauncherConfigTableId);
  if (m_pConfigRows != nullptr) {
    Log(0, "excel成功从自身EXE分离出配置信息 ");
  } else {
    ErrorLine(kSource, __LINE__, kGetExeConfigInfo, "加载资源文件CSV失败");
    ErrorLine(kSource, __LINE__, kGetExeConfigInfo, "excel从自身EXE分离出配置信息失败 ");
  }
  m_nPlatID = 0;

  // Without the temporary folder there is no place for the template: no row is selected
  // rather than writing "Resources" at the drive's root, or through a link into another folder.
  // Read back by a path only where one leads to that folder (GetTempFolder: held exactly).
  const AString temp = GetTempFolder();
  platform::fs::FolderHandle resources;
  if (!temp.empty() && OpenProgramTempFolder(&resources, kTemplateFolder)) {
    AString path;
    path.Format("%s/%s/%s", temp.c_str(), kTemplateFolder, kTemplateName);
    // Written beside and renamed over: another installer may be reading the template.
    CResourceHelper::GetInstance()->ExtractResourceInto(
        resources, kTemplateName, outfitter_resources::kSettingsTemplateType,
        MAKEINTRESOURCEA(outfitter_resources::kSettingsTemplateId));
    m_nVerType =
        static_cast<int>(GetPrivateProfileIntA("VersionInfo", "VerType", -1, path.c_str()));
  }

  const StartConfigRow* row = GetConfigRow();
  SetUpInstallerReports(m_strChannelCode.c_str(),
                        row != nullptr ? row->GetActionReportUrl().c_str() : nullptr,
                        row != nullptr ? row->GetPlatID() : 0);
  if (row != nullptr) m_nPlatID = row->GetPlatID();
  Log(0, "PlatID=%d,VerID=%d,ActionReportAddress=%s", m_nPlatID, m_nVerType,
      row != nullptr ? row->GetActionReportUrl().c_str() : "");
}

const StartConfigRow* COutfitterDuiApp::GetConfigRow() const {
  if (m_pConfigRows == nullptr || m_nVerType == -1) return nullptr;
  return m_pConfigRows->FindById(m_nVerType);
}

void COutfitterDuiApp::LoadSkinZip() {
  CPaintManagerUI::SetInstance(nullptr);
  LoadSkinPackage(outfitter_resources::kSkinZipType, outfitter_resources::kSkinZipId);
}

AString COutfitterDuiApp::GetTempFolder() { return ProgramTempFolder(); }

AString COutfitterDuiApp::GetModuleDir() { return OwnProgramPath().folder; }
