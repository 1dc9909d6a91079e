#include "uninstaller/UnInstallApp.h"

#include <string>

#include "Common/files/InstallNames.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "Common/startup/ProgramStartup.h"
#include "Tabrix/core/Log.h"
#include "platform/http/HttpTransfer.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/process/Process.h"
#include "platform/os/shell/ShellFolder.h"
#include "platform/os/system/LastError.h"
#include "platform/os/text/CodePage.h"
#include "platform/skin/UIManager.h"
#include "uninstaller/MfcDuiFrameWnd.h"
#include "uninstaller/UninstallFolder.h"
#include "uninstaller/UninstallMessage.h"

namespace {

constexpr const char* kCopyName = "Korvix_u.exe";
constexpr const char* kWindowClass = "uninstall.exe";
constexpr DWORD kWindowStyle = WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
constexpr const char* kInitInstance = "CUnInstallApp::InitInstance";
constexpr const char* kSource = "uninstaller/UnInstallApp";
constexpr const char* kStartFailed = "卸载程序启动失败";
// Bound on waiting for the last reports at exit (an event report's own bound).
constexpr int kReportWaitMs = 3000;

CUnInstallApp::WindowRunner g_windowRunner = nullptr;

}  // namespace

CUnInstallApp::CUnInstallApp() : CWinApp(kUninstallerWindowClass) {}

BOOL CUnInstallApp::InitInstance() {
  // Common controls, GDI+, COM, the shell and visual managers have nothing to start here; the
  // toolkit starts on the display, when there is one.
  CPaintManagerUI::SetInstance(nullptr);
  if (m_argc < 2) StartCopy();
  else RunUninstall(m_argv[1]);
  return FALSE;
}

int CUnInstallApp::ExitInstance() {
  if (mWindow != nullptr) {
    mWindow->WaitForRemoval();
    // The report of the removal's end may still be on its way.
    CPlaygateActionReport::GetInstance().WaitForReports(kReportWaitMs);
  }
  CloseAllLogs();
  return CWinApp::ExitInstance();
}

AString CUnInstallApp::GetTempFolder() { return ProgramTempFolder(); }

void CUnInstallApp::SetWindowRunner(WindowRunner runner) { g_windowRunner = runner; }

bool CUnInstallApp::StartCopy() {
  const AString folder = ResolveInstallFolder();
  if (!IsUninstallFolderAccepted(folder.c_str())) {
    RefuseUninstallFolder(kInitInstance, folder.c_str());
    return false;
  }
  const AString temp = GetTempFolder();
  if (temp.empty()) {
    // Never a copy at a path the folder's name does not lead to.
    ErrorLine(kSource, __LINE__, kInitInstance, "临时目录不可用: %s",
              platform::fs::FromSystemPath(platform::ProgramTempSystemFolder()).c_str());
    ShowUninstallMessage(kStartFailed);
    return false;
  }
  AString copy;
  copy.Format("%s/%s", temp.c_str(), kCopyName);
  // Written into the folder as opened, never through a link standing for it or in its place. A
  // copy that cannot be made (something else holds its name) is never replaced by an older
  // one left there, and the user learns that nothing was started.
  platform::fs::FolderHandle tempFolder;
  const bool copied = OpenProgramTempFolder(&tempFolder) &&
                      tempFolder.CopyFileIn(OwnProgramPath().path.c_str(), kCopyName);
  // The folder reaches the copy as one argument exactly as it stands: no quoting to undo.
  if (copied && platform::StartProgram(copy.c_str(), {platform::AnsiToUtf8(folder.c_str())},
                                       temp.c_str(), nullptr))
    return true;
  ErrorLine(kSource, __LINE__, kInitInstance, "%s: %s, %s",
            copied ? "启动卸载程序失败" : "复制卸载程序失败", copy.c_str(),
            platform::ErrorText(GetLastError()).c_str());
  ShowUninstallMessage(kStartFailed);
  return false;
}

bool CUnInstallApp::RunUninstall(const char* argument) {
  AString folder;
  if (!InstallFolderFromArgument(argument, &folder)) {
    RefuseUninstallFolder(kInitInstance, platform::Utf8ToAnsi(argument).c_str());
    return false;
  }
  if (!IsUninstallFolderAccepted(folder.c_str())) {
    RefuseUninstallFolder(kInitInstance, folder.c_str());
    return false;
  }
  // The settings are the installation's from the start: the report client, made next, would
  // otherwise make a "Resources" folder beside this copy to read them from.
  OptSetFile::GetInstance()->SetBaseFolder(folder.c_str());
  // The reports are posted over HTTP; a failed set-up leaves them unsent, not the removal.
  static_cast<void>(platform::HttpTransfer::GlobalInit());
  // The uninstaller's reports carry no launcher version.
  CPlaygateActionReport::GetInstance().SetSendStartVer(false);

  mWindow = std::make_unique<CUninstallWnd>();
  mWindow->SetInstallFolder(folder.c_str());
  OpenLogs(folder);
  Log(0, "csUnInstallParam=%s", folder.c_str());
  (g_windowRunner != nullptr ? g_windowRunner : &RunWindow)(*mWindow);
  return true;
}

void CUnInstallApp::RunWindow(CUninstallWnd& window) {
  CWinApp* app = AfxGetApp();
  if (app != nullptr) app->m_pMainWnd = &window;
  // The layout gives the window its size.
  if (!window.Create(kWindowClass, kUninstallTitle, kWindowStyle, RECT{0, 0, 0, 0})) {
    if (app != nullptr) app->m_pMainWnd = nullptr;
    return;
  }
  window.CenterWindow();
  window.ShowWindow(SW_SHOW);
  platform::RunMessageLoop();
}

void CUnInstallApp::OpenLogs(const AString& installFolder) {
  AString logFolder;
  logFolder.Format("%s%s", installFolder.c_str(), kLogFolder);
  const DatedLogPaths logs =
      OpenDatedLogs(logFolder.c_str(), kUninstallErrorLogName, kUninstallLogName, "wt");
  mWindow->GetJob().KeepOpenFile(logs.errorLog.c_str());
  mWindow->GetJob().KeepOpenFile(logs.normalLog.c_str());
}
