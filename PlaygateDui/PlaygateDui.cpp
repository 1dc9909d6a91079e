#include "PlaygateDui/PlaygateDui.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "Common/device/CommonDeviceInfo.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/InstallNames.h"
#include "Common/files/ResourceHelper.h"
#include "Common/files/UpdateCommon.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Common/startup/LaunchHelper.h"
#include "Common/startup/ProgramStartup.h"
#include "DuiKit/SkinPackage.h"
#include "PlaygateDui/Code/UpdateEngine.h"
#include "PlaygateDui/MainWindow/DuiMainDlg.h"
#include "PlaygateDui/PlaygateResources.h"
#include "Tabrix/core/CrashDump.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/MD5.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/files/FolderHandle.h"
#include "platform/os/process/CrashHandler.h"
#include "platform/os/process/Instance.h"
#include "platform/os/process/Process.h"
#include "platform/os/process/Resource.h"
#include "platform/os/text/AnsiText.h"
#include "platform/os/text/CodePage.h"
#include "platform/os/threads/EngineSleep.h"
#include "platform/skin/UIManager.h"
#include "platform/window/WinUser.h"

namespace {

constexpr const char* kSource = "PlaygateDui";
constexpr const char* kInitConfigInfo = "CPlaygateDuiApp::InitConfigInfo";
constexpr const char* kCheckSingleInstance = "CPlaygateDuiApp::CheckSingleInstance";
// A launcher that finds the semaphore held asks every 100 ms for 10 s.
constexpr int kInstanceWaitRounds = 100;
constexpr std::uint32_t kInstanceWaitStepMs = 100;
constexpr const char* kSingleInstanceName = "Morvane启动器_Vendrell";
constexpr const char* kTemplateName = "optSetTemp.ini";
constexpr int kWinRatioCount = 4;
constexpr const char* kLoadSkinFailed = "加载资源文件失败";
// WS_POPUP, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN, WS_BORDER, WS_DLGFRAME, WS_SYSMENU;
// WS_EX_WINDOWEDGE.
constexpr DWORD kMainStyle = 0x96C80000;
constexpr DWORD kMainExStyle = 0x100;

// A game folder with a drive prefix or a leading '/' is absolute; anything else lies under
// the launcher's folder.
bool IsAbsoluteFolder(const char* path) {
  return std::strchr(path, ':') != nullptr || path[0] == '/';
}

}  // namespace

CPlaygateDuiApp::CPlaygateDuiApp() : CWinApp(kLauncherWindowClass) { m_state.instanceLock = this; }

CPlaygateDuiApp::~CPlaygateDuiApp() = default;

BOOL CPlaygateDuiApp::InitInstance() {
  // Common controls, GDI+, rich edit and the thread locale have no counterpart here; the
  // ANSI code page is always CP936.
  SetUnhandledExceptionFilter(CrashDump::UnhandledFilter);
  // An HTTP library that cannot start shows in the first transfer's error.
  static_cast<void>(StartUpdateEngine());
  InitPaths();
  if (RefreshBtDll(this)) return FALSE;
  ReadFileVersion();
  OpenLogs();
  if (!InitConfigInfo()) return FALSE;
  if (CheckSingleInstance(kSingleInstanceName)) return FALSE;
  StartP2pKernel();
  LoadSkinZip();
  RunMainWindow();
  return FALSE;
}

int CPlaygateDuiApp::ExitInstance() {
  OptSetFile::ReleaseInstance();
  CResourceHelper::ReleaseInstance();
  CloseAllLogs();
  m_state.configRow = nullptr;
  m_pConfigList.reset();
  if (m_bKernelStarted) {
    m_btLibrary.Shutdown();
    m_bKernelStarted = false;
  }
  return CWinApp::ExitInstance();
}

void CPlaygateDuiApp::InitPaths() {
  const ProgramPath own = OwnProgramPath();
  m_state.exePath = own.path;
  if (own.folder.empty() && own.name.empty()) return;
  m_state.exeDir = own.folder;
  m_state.exeName = own.name;
  m_state.gameDisplaySettings.SetExeFolder(m_state.exeDir.c_str());
}

void CPlaygateDuiApp::ReadFileVersion() {
  m_state.fileVersion = GetFileVersionText(m_state.exePath.c_str());
}

void CPlaygateDuiApp::OpenLogs() {
  AString folder;
  folder.Format("%s/Log", m_state.exeDir.c_str());
  // Named by the minute: another launcher started in the same minute writes to the same files,
  // which are appended to, never truncated.
  OpenDatedLogs(folder.c_str(), "PlaygateError_%.4d%.2d%.2d%.2d%.2d.log",
                "Playgate_%.4d%.2d%.2d%.2d%.2d.log", "at");
}

bool CPlaygateDuiApp::InitConfigInfo() {
  if (!LoadConfigTable()) return false;
  OptSetFile* settings = OptSetFile::GetInstance(true);
  settings->CreateResourcesDir();
  // A first start writes half a dozen settings, each a flush to disk on its own: they go in
  // together, before the first window. The scope locks the settings folder, so a launcher
  // started at the same moment neither reads the template while this one rewrites it nor
  // finds it gone.
  OptSetFile::WriteScope writes(*settings);
  platform::fs::FolderHandle folder;
  if (!WriteSettingsTemplate(&folder)) return false;
  const AString templatePath = settings->SettingsPath(kTemplateName);
  CopySettingsTemplate(templatePath);
  if (!UpdateCommon::ForceDeleteEntry(folder, kTemplateName)) {
    const AString cause = GetLastErrorText();
    ErrorLine(kSource, __LINE__, kInitConfigInfo, "删除设置模板失败: %s, %s", templatePath.c_str(),
              cause.c_str());
  }

  m_state.configRow = m_pConfigList->FindById(m_state.verType);
  if (m_state.configRow == nullptr) {
    ErrorLine(kSource, __LINE__, kInitConfigInfo, "没有VerType[%d]对应的配置行", m_state.verType);
    return false;
  }
  const StartConfigRow& row = *m_state.configRow;
  m_state.rowIndex = row.GetRowIndex();
  m_state.gameExeName = settings->GetGameProgresName(row.GetExeName().c_str());
  SelectGameFolder(settings);

  settings->GetStartupSettings(m_state.startupSettings);
  m_state.startupSettings.autoStart = CLaunchHelper::GetInstance()->HasAutoStartShortcut() ? 1 : 0;
  settings->GetDownloadSettings(m_state.downloadSettings);
  if (m_state.downloadSettings.GetDownloadPath().empty()) {
    if (m_state.downloadSettings.SetDownloadPath(m_state.exeDir.c_str()))
      settings->SetDownloadSettings(m_state.downloadSettings);
    else
      ErrorLine(kSource, __LINE__, kInitConfigInfo, "下载目录过长, 未保存: %s",
                m_state.exeDir.c_str());
  }

  writes.End();

  m_state.p2pSwitch = row.GetDownModeUseP2P();
  m_state.downloadMode = settings->GetDlModeType();
  AString versionFile;
  versionFile.Format("%s/VersionFile/VersionNum.bin", m_state.gamePath.c_str());
  m_state.gameVersion = ReadFileText(versionFile.c_str());
  Log(0, "游戏目录:[%s] 游戏版本:[%s]", m_state.gamePath.c_str(), m_state.gameVersion.c_str());

  m_state.propName.Format("%d_%s_%s", m_state.verType, row.GetVersion().c_str(),
                          row.GetGamePath().c_str());
  m_state.propValue = m_state.verType + 9000;

  CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
  report.SetReportAddress(row.GetActionReportUrl().c_str());
  report.SetFeedbackAddress(row.GetFeedbackUrl().c_str());
  report.InitDeviceInfo();
  CCommonDeviceInfo& device = CCommonDeviceInfo::GetInstance();
  device.SetAppId(row.GetGameRegisterAppId());
  device.SetPlatId(row.GetPlatID());
  device.SetStartVer(m_state.fileVersion.c_str());
  return true;
}

bool CPlaygateDuiApp::LoadConfigTable() {
  m_pConfigList = LoadConfigRows(playgate_resources::kConfigTableId);
  if (m_pConfigList == nullptr) {
    ErrorLine(kSource, __LINE__, kInitConfigInfo, "加载资源文件CSV失败");
    return false;
  }
  Log(0, "加载资源文件CSV成功");
  return true;
}

bool CPlaygateDuiApp::WriteSettingsTemplate(platform::fs::FolderHandle* folder) {
  // Written and deleted by name in the settings folder held open: a link or a mount point in
  // its place holds someone else's files, which the template would replace and then delete.
  OptSetFile* settings = OptSetFile::GetInstance();
  platform::fs::FolderHandle base;
  if (!base.Open(settings->GetBaseFolder().c_str()) ||
      !base.OpenChild(OptSetFile::kSettingsFolder, folder)) {
    const bool mounted = errno == EXDEV;
    const AString cause = GetLastErrorText();
    platform::fs::FolderEntry entry;
    const bool link = base.Stat(OptSetFile::kSettingsFolder, &entry) &&
                      entry.kind == platform::fs::EntryKind::Link;
    ErrorLine(kSource, __LINE__, kInitConfigInfo, "%s: %s, %s",
              mounted ? "设置目录是挂载点, 不在其中写入"
              : link  ? "设置目录是链接, 不在其中写入"
                      : "打开设置目录失败",
              settings->ResourcesDir().c_str(), cause.c_str());
    return false;
  }
  if (!CResourceHelper::GetInstance()->ExtractResourceInto(
          *folder, kTemplateName, playgate_resources::kSettingsTemplateType,
          MAKEINTRESOURCEA(playgate_resources::kSettingsTemplateId))) {
    ErrorLine(kSource, __LINE__, kInitConfigInfo, "加载资源文件INI失败");
    return false;
  }
  Log(0, "加载资源文件INI成功");
  return true;
}

// The template decides the row in use and the version on every start, whatever was edited.
void CPlaygateDuiApp::CopySettingsTemplate(const AString& templatePath) {
  OptSetFile* settings = OptSetFile::GetInstance();
  m_state.verType = settings->GetVerType(kTemplateName);
  settings->SetVerType(m_state.verType);
  m_state.verNo = settings->GetVerNo(kTemplateName);
  settings->SetVerNo(m_state.verNo.c_str());
  for (int i = 0; i < kWinRatioCount; ++i) {
    const AString ratio = settings->GetWinRatio(i, kTemplateName);
    if (!ratio.empty()) settings->SetWinRatio(ratio.c_str(), i);
  }
}

void CPlaygateDuiApp::SelectGameFolder(OptSetFile* settings) {
  const AString value = settings->GetGameLoadPath(m_state.rowIndex);
  const std::string_view trimmed = platform::TrimBlanks(value.c_str());
  AString stored;
  stored.assign(trimmed.data(), static_cast<int>(trimmed.size()));
  if (stored.empty()) {
    const AString localPath = m_state.configRow->GetLocalPath();
    m_state.gamePath.Format("%s/%s", m_state.exeDir.c_str(), localPath.c_str());
    settings->SetGameLoadPath(localPath.c_str(), m_state.rowIndex);
  } else if (IsAbsoluteFolder(stored.c_str())) {
    m_state.gamePath = stored;
  } else {
    m_state.gamePath.Format("%s/%s", m_state.exeDir.c_str(), stored.c_str());
  }
}

// A launcher that finds the semaphore held waits for the holder's window, to hand over to it,
// or for the semaphore, which a launcher still starting keeps and one ending for a relaunch
// lets go; starting beside it would update the same game folder twice.
bool CPlaygateDuiApp::CheckSingleInstance(const char* name) {
  // Where others can reach the lock, they could hold or fake it: no guard, no launcher.
  std::string problem;
  if (platform::RuntimeFolder(&problem).empty()) {
    ErrorLine(kSource, __LINE__, kCheckSingleInstance, "单实例锁目录不可用, 启动器不启动: %s",
              problem.c_str());
    return true;
  }
  const AString lockName = SingleInstanceName(name, m_state.propName.c_str());
  for (int round = 0;; ++round) {
    const InstanceLock lock = TakeInstanceLock(lockName);
    if (lock != InstanceLock::kHeldByAnother) return lock == InstanceLock::kFailed;
    if (platform::AskToActivate(m_state.propName.c_str(), m_state.propValue)) return true;
    if (round == kInstanceWaitRounds) break;
    if (round == 0) Log(0, "启动器已在运行, 等待: [%s]", lockName.c_str());
    platform::EngineSleep(kInstanceWaitStepMs);
  }
  ErrorLine(kSource, __LINE__, kCheckSingleInstance, "启动器已在运行");
  // The skin is not loaded yet: the system's box tells the user.
  MessageBoxA(nullptr, "启动器已在运行", "Morvane", MB_OK);
  return true;
}

void CPlaygateDuiApp::ReleaseInstanceLock() {
  if (m_hSemaphore == nullptr) return;
  CloseHandle(m_hSemaphore);
  m_hSemaphore = nullptr;
}

void CPlaygateDuiApp::RetakeInstanceLock() {
  if (m_hSemaphore != nullptr || m_strLockName.empty()) return;
  // A launcher started meanwhile holds it: it hands over to this one's window or gives up.
  if (TakeInstanceLock(m_strLockName) == InstanceLock::kHeldByAnother)
    ErrorLine(kSource, __LINE__, kCheckSingleInstance, "单实例锁已被另一个启动器占用: %s",
              m_strLockName.c_str());
}

CPlaygateDuiApp::InstanceLock CPlaygateDuiApp::TakeInstanceLock(const AString& lockName) {
  m_hSemaphore = CreateSemaphoreA(nullptr, 1, 1, lockName.c_str());
  if (m_hSemaphore == nullptr) {
    const int code = static_cast<int>(GetLastError());
    const AString message = GetLastErrorText();
    ErrorLine(kSource, __LINE__, kCheckSingleInstance,
              "单实例锁不可用, 启动器不启动: Name=%s, ErrorCode=%d, ErrorMessage=%s",
              lockName.c_str(), code, message.c_str());
    return InstanceLock::kFailed;
  }
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    m_strLockName = lockName;
    return InstanceLock::kTaken;
  }
  CloseHandle(m_hSemaphore);
  m_hSemaphore = nullptr;
  return InstanceLock::kHeldByAnother;
}

void CPlaygateDuiApp::StartP2pKernel() {
  if (m_state.p2pSwitch == 0) return;
  TorrentKernelOptions options;
  options.modulePath = std::string(m_state.exeDir.c_str()) + "/DLBT.dll";
  options.programPath = m_state.exePath.c_str();
  options.preferLocalPeers = OptSetFile::GetInstance()->GetDlModeType() == 2;
  std::string error;
  if (!StartTorrentKernel(&m_btLibrary, options, &error)) {
    ErrorLine(kSource, __LINE__, "CPlaygateDuiApp::StartP2pKernel", "%s", error.c_str());
    return;
  }
  m_bKernelStarted = true;
}

void CPlaygateDuiApp::LoadSkinZip() {
  CPaintManagerUI::SetInstance(nullptr);
  // A package the toolkit refuses leaves its error line; the main window then cannot be built.
  LoadSkinPackage(playgate_resources::kSkinZipType, playgate_resources::kSkinZipId);
}

void CPlaygateDuiApp::RunMainWindow() {
  DuiMainDlg window(m_state, m_btLibrary, GetTorrentLibrary());
  if (window.Create(nullptr, "Morvane", kMainStyle, kMainExStyle) == nullptr) {
    // Without its layout the window would be a frame of missing controls: the launcher stops,
    // telling the user why, as the installer does.
    MessageBoxA(nullptr, kLoadSkinFailed, "Morvane", MB_OK | MB_ICONERROR);
    m_nExitCode = 1;
    return;
  }
  window.SetMainProperty(m_state.propName.c_str(), m_state.propValue);
  window.ShowModal();
}

bool RefreshBtDll(CPlaygateDuiApp* app) {
  AString library;
  library.Format("%s/DLBT.dll", app->State().exeDir.c_str());
  DWORD size = 0;
  const void* carried = CResourceHelper::GetInstance()->LoadResourceData(
      playgate_resources::kBtModuleId, playgate_resources::kBtModuleType, size);
  if (carried == nullptr) return false;
  const AString carriedMd5 = MD5(carried, size).toString();
  if (GetFileMd5(library.c_str()) == carriedMd5) return false;

  AString backup = library;
  backup += "._bak_";
  if (platform::fs::Exists(backup.c_str())) UpdateCommon::ForceDeleteFile(backup.c_str());
  const bool present = platform::fs::Exists(library.c_str());
  // A module that cannot be moved aside stays as it is: deleting it would leave nothing to
  // start with should the write fail too.
  if (present && !MoveFileA(library.c_str(), backup.c_str())) return false;

  // Only a file that now equals the carried copy is worth a restart; anything less would
  // restart into the same repair again, without end.
  if (WriteFileData(library.c_str(), carried, static_cast<int>(size)) &&
      GetFileMd5(library.c_str()) == carriedMd5) {
    if (present) UpdateCommon::ForceDeleteFile(backup.c_str());
    // Without a new launcher this one goes on, now with the good module.
    return RelaunchSelf(app->State().exePath.c_str());
  }
  UpdateCommon::ForceDeleteFile(library.c_str());
  if (present) MoveFileA(backup.c_str(), library.c_str());
  return false;
}

AString SingleInstanceName(const char* name, const char* propName) {
  AString lockName;
  lockName.Format("%s_%s", name, AString::getANSI(propName).c_str());
  return lockName;
}

bool RelaunchSelf(const char* path) {
  STARTUPINFOA startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(path, nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &startup, &process))
    return false;
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}
