#include "OutfitterDui/DuiInstallSetDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/device/CommonDeviceInfo.h"
#include "Common/files/FolderRefusal.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Common/startup/ProgramStartup.h"
#include "OutfitterDui/DuiInstallProgressDlg.h"
#include "OutfitterDui/DuiLicenseDlg.h"
#include "OutfitterDui/InstallFolder.h"
#include "OutfitterDui/InstallJournal.h"
#include "OutfitterDui/InstallThread.h"
#include "OutfitterDui/InstallerMessageBox.h"
#include "OutfitterDui/OutfitterResources.h"
#include "OutfitterDui/UninstallEntry.h"
#include "OutfitterDui/VersionSize.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/TableLog.h"
#include "Tabrix/table/BaseRecord.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/files/FolderHandle.h"
#include "platform/os/paths/DiskSpace.h"
#include "platform/os/paths/ProtectedFolder.h"
#include "platform/os/paths/ResolvedFolder.h"
#include "platform/os/paths/ShownPath.h"
#include "platform/os/shell/ShellFolder.h"
#include "platform/os/text/CodePage.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UIContainer.h"
#include "platform/skin/UILabel.h"
#include "platform/window/FolderPicker.h"

namespace {

constexpr const char* kSource = "OutfitterDui/DuiInstallSetDlg";

// The game folder the installer's configuration row names; empty without one.
AString RowLocalPath() {
  COutfitterDuiApp* app = GetOutfitterApp();
  const StartConfigRow* row = app != nullptr ? app->GetConfigRow() : nullptr;
  return row != nullptr ? row->GetLocalPath() : AString();
}
constexpr double kGiB = 1073741824.0;
constexpr UINT_PTR kTimerBackground = 1;
constexpr UINT_PTR kTimerSlide = 2;
constexpr UINT_PTR kTimerSpace = 3;
constexpr UINT_PTR kTimerAgreeHint = 4;
constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr DWORD kRed = 0xFFFF0000;

// Button styles of the message box.
constexpr int kOk = 1;
constexpr int kCancel = 2;

int Report(const char* params, int code) {
  return CPlaygateActionReport::GetInstance().ReportAction(params, code);
}

bool Within(const CControlUI* control, POINT pt) {
  const RECT& r = control->GetPos();
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

// A drive whose root is the home folder or inside it. The default install folder stays among
// the user's own files even for root, who may write anywhere: "/Morvane" is no folder a user
// looks in for a game.
bool IsHomeDrive(const std::string& root) {
  std::string system;
  if (!platform::fs::ToSystemPath(root, &system)) return false;
  // The home folder comes in its resolved form, without a '/' at its end.
  while (system.size() > 1 && system.back() == '/') system.pop_back();
  std::string_view below;
  return platform::PathBelow(system, platform::HomeFolder(), &below);
}

}  // namespace

DuiInstallSetDlg::DuiInstallSetDlg() = default;

DuiInstallSetDlg::~DuiInstallSetDlg() = default;

bool DuiInstallSetDlg::FindControls() {
  return FindControl(m_pBack[0], "ControlBack1") && FindControl(m_pBack[1], "ControlBack2") &&
         FindControl(m_pButtonMin, "ButtonMin") && FindControl(m_pButtonClose, "ButtonClose") &&
         FindControl(m_pLayoutDefault, "LayoutDefault") &&
         FindControl(m_pLayoutCustom, "LayoutCustom") && FindControl(m_pLabelPath, "LabelPath") &&
         FindControl(m_pLabelGameSize, "LabelGameSize") &&
         FindControl(m_pLabelDriveSize, "LabelDriveSize") &&
         FindControl(m_pOptionDesktop, "OptionDesktop") &&
         FindControl(m_pOptionTaskBar, "OptionTaskBar") &&
         FindControl(m_pOptionAutoStart, "OptionAutoStart") &&
         FindControl(m_pOptionAgree, "OptionAgree") &&
         FindControl(m_pOptionCustom, "OptionCustom") &&
         FindControl(m_pLabelDesktop, "LabelDesktop") &&
         FindControl(m_pLabelTaskBar, "LabelTaskBar") &&
         FindControl(m_pLabelAutoStart, "LabelAutoStart") &&
         FindControl(m_pLabelAgree, "LabelAgree") &&
         FindControl(m_pAgreeEffect, "ControlAgreeEffect");
}

LRESULT DuiInstallSetDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (DuiBaseDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0 || !FindControls()) return -1;
  CenterWindow();
  SetIcon(outfitter_resources::kWindowIconId);

  m_strFolderName = "Morvane";
  COutfitterDuiApp* app = GetOutfitterApp();
  if (app != nullptr) {
    m_resourcesPack = app->m_resourcesPack;
    m_installSize = app->m_installSize;
  }
  LoadOptionsTable();
  SetWindowTextA(m_hWnd, m_nInstallType == 1 ? "启动器安装程序" : "Morvane安装程序");

  AString drive = GetInstallOption(m_nInstallType != 0 ? "START_PATH" : "PATH");
  if (drive.empty()) drive = "D:";
  m_strBuiltPath = BuildInstallPath(drive.c_str(), m_strFolderName.c_str());
  m_strShownPath = m_strBuiltPath;
  ShowPath();
  UpdateSpaceLabels();

  m_nBackIndex = m_nBackCounter = m_nSlideCounter = 0;
  SetTimer(m_hWnd, kTimerBackground, 1000, nullptr);
  SetTimer(m_hWnd, kTimerSpace, 1000, nullptr);

  const StartConfigRow* row = app != nullptr ? app->GetConfigRow() : nullptr;
  if (row != nullptr) {
    std::thread([window = m_hWnd, url = std::string(row->GetResourceUrl().c_str()),
                 path = std::string(row->GetVersionPath().c_str())] {
      QueryVersionSize(window, url.c_str(), path.c_str());
    }).detach();
  }
  std::thread([] { CPlaygateActionReport::GetInstance().ReportInstallerShown(); }).detach();
  return 0;
}

void DuiInstallSetDlg::LoadOptionsTable() {
  bool present = false;
  Auto<tBaseTable> table = LoadCarriedTable(outfitter_resources::kOptionsTableId, &present);
  if (!present) {
    ErrorLine(kSource, __LINE__, "DuiInstallSetDlg::OnCreate",
              "未读取到安装配置 install_config.csv");
    return;
  }
  if (!table.valid()) return;
  m_optionsTable = table;
  m_nInstallType = std::atoi(GetInstallOption("INSTALLTYPE").c_str());
  m_strFolderName = GetInstallOption(m_nInstallType != 0 ? "START_PATH_NAME" : "PATH_NAME");
  COutfitterDuiApp* app = GetOutfitterApp();
  m_nPlatID = app != nullptr ? app->GetPlatID() : 0;
  CCommonDeviceInfo::GetInstance().SetPlatId(m_nPlatID);
}

AString DuiInstallSetDlg::GetInstallOption(const char* key) {
  if (!m_optionsTable.valid()) return AString();
  Auto<BaseRecord> record = m_optionsTable->GetRecord(key);
  if (!record.valid()) return AString();
  const AString value = record["CHINA"].c_str();
  if (value.empty()) return value;
  return AString(platform::Utf8ToAnsi(value.c_str()).c_str());
}

AString DuiInstallSetDlg::BuildInstallPath(const char* drive, const char* folderName) {
  std::string d = drive != nullptr ? drive : "";
  for (char& c : d)
    if (c == '/') c = '\\';
  if (d.empty() || d.back() != '\\') d += '\\';

  std::vector<std::string> candidates{d};
  char roots[512] = {};
  const DWORD length = GetLogicalDriveStringsA(sizeof(roots), roots);
  if (length < sizeof(roots)) {
    for (const char* root = roots; *root != '\0'; root += std::strlen(root) + 1)
      if (d != root && std::string(root) != "C:\\") candidates.emplace_back(root);
  }
  if (d != "C:\\") candidates.emplace_back("C:\\");

  for (const std::string& candidate : candidates) {
    unsigned long long available = 0;
    if (!IsHomeDrive(candidate) || GetDriveTypeA(candidate.c_str()) != DRIVE_FIXED ||
        !GetDiskFreeSpaceExA(candidate.c_str(), &available, nullptr, nullptr) ||
        available <= m_installSize.needed)
      continue;
    const std::string path = candidate + folderName;
    if (platform::fs::Exists(path.c_str())) return AString(path.c_str());
    // A probe: only the folders it made go again, the innermost first.
    MadeFolders probe;
    const bool made = probe.Make(path.c_str());
    if (!probe.TakeBack()) Log(0, "删除文件夹失败 %s", path.c_str());
    if (made) return AString(path.c_str());
  }
  return AString((d + folderName).c_str());
}

bool DuiInstallSetDlg::UpdateSpaceLabels() {
  const char* shown = m_strShownPath.c_str();
  // "D:\" for a drive path, else "\"; a fixed array keeps the optimiser's string checks quiet.
  char drive[4] = {'\\', '\0', '\0', '\0'};
  if (shown[0] != '\0' && shown[1] == ':') {
    drive[0] = shown[0];
    drive[1] = ':';
    drive[2] = '\\';
  }
  // What the user may write: root's reserve is no room for the game.
  unsigned long long available = 0;
  if (!GetDiskFreeSpaceExA(drive, &available, nullptr, nullptr) ||
      GetDriveTypeA(drive) != DRIVE_FIXED)
    return false;
  AString text;
  text.Format("所需空间：%.2f G ", static_cast<double>(m_installSize.needed) / kGiB);
  m_pLabelGameSize->SetText(text.c_str());
  text.Format("硬盘剩余空间：%.2f G ", static_cast<double>(available) / kGiB);
  m_pLabelDriveSize->SetText(text.c_str());
  const bool enough = available > m_installSize.needed;
  m_pLabelGameSize->SetTextColor(enough ? kWhite : kRed);
  return enough;
}

void DuiInstallSetDlg::OnVersionSize(std::uint64_t needed) {
  COutfitterDuiApp* app = GetOutfitterApp();
  if (app != nullptr) app->m_installSize.needed = needed;
  m_installSize.needed = needed;
  // The answer may come after the user browsed: their folder stays.
  const bool browsed = m_strShownPath != m_strBuiltPath;
  const std::string built = m_strBuiltPath.c_str();
  const std::size_t colon = built.find(':');
  if (colon == std::string::npos) {
    m_strBuiltPath = AString();
  } else {
    const std::string drive = built.substr(0, colon + 2);
    const std::string name = built.size() > colon + 2 ? built.substr(colon + 2) : std::string();
    m_strBuiltPath = BuildInstallPath(drive.c_str(), name.c_str());
  }
  if (!browsed) {
    m_strShownPath = m_strBuiltPath;
    ShowPath();
  }
  UpdateSpaceLabels();
}

void DuiInstallSetDlg::SlideBackground() {
  const RECT& back = m_pBack[0]->GetPos();
  const int width = back.right - back.left;
  const int height = back.bottom - back.top;
  const int offset =
      m_nSlideCounter == 0 ? 0 : static_cast<int>((500 - m_nSlideCounter) / 500.0 * width);
  m_pBack[1 - m_nBackIndex]->SetPos(RECT{offset - width, 0, offset, height});
  m_pBack[m_nBackIndex]->SetPos(RECT{offset, 0, width + offset, height});
  m_pBack[0]->Invalidate();
  m_pBack[1]->Invalidate();
}

LRESULT DuiInstallSetDlg::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  switch (wParam) {
    case kTimerBackground:
      m_nBackCounter += 1000;
      if ((m_nBackIndex == 0 && m_nBackCounter > 2999) ||
          (m_nBackIndex == 1 && m_nBackCounter > 5999)) {
        m_nBackCounter = 0;
        m_nBackIndex = 1 - m_nBackIndex;
        SetTimer(m_hWnd, kTimerSlide, 50, nullptr);
      }
      break;
    case kTimerSlide:
      m_nSlideCounter += 50;
      if (m_nSlideCounter > 499) {
        m_nSlideCounter = 0;
        KillTimer(m_hWnd, kTimerSlide);
      }
      SlideBackground();
      break;
    case kTimerSpace:
      UpdateSpaceLabels();
      break;
    case kTimerAgreeHint: {
      m_nEffectFrame = (m_nEffectFrame + 1) % 10;
      char image[32];
      std::snprintf(image, sizeof(image), "option_effect%02d.png", m_nEffectFrame + 1);
      m_pAgreeEffect->SetBkImage(image);
      break;
    }
    default:
      bHandled = FALSE;
      break;
  }
  return 0;
}

bool DuiInstallSetDlg::OnPolicyKey(PolicyKey key) {
  // The installer ends with the window: the report cannot wait for a thread.
  if (key == PolicyKey::kAltF4) CPlaygateActionReport::GetInstance().ReportActionSync("", 37);
  return false;
}

LRESULT DuiInstallSetDlg::OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  if (wParam == SC_RESTORE) Report("", 39);
  bHandled = FALSE;
  return 0;
}

LRESULT DuiInstallSetDlg::OnMouseMessage(UINT uMsg, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg != WM_LBUTTONUP) return 0;
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const struct {
    CLabelUI* label;
    COptionUI* option;
    int selectedCode;
  } pairs[] = {{m_pLabelDesktop, m_pOptionDesktop, 27},
               {m_pLabelTaskBar, m_pOptionTaskBar, 29},
               {m_pLabelAutoStart, m_pOptionAutoStart, 31},
               {m_pLabelAgree, m_pOptionAgree, 20}};
  for (const auto& pair : pairs) {
    if (!pair.label->IsVisible() || !Within(pair.label, pt)) continue;
    pair.option->Selected(!pair.option->IsSelected(), true);
    bHandled = TRUE;
    Report("", pair.option->IsSelected() ? pair.selectedCode : pair.selectedCode + 1);
    break;
  }
  return 0;
}

LRESULT DuiInstallSetDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam,
                                              BOOL& bHandled) {
  if (uMsg == WM_VERSION_SIZE_REPORT) {
    OnVersionSize(static_cast<std::uint64_t>(lParam));
    bHandled = TRUE;
    return 0;
  }
  if (uMsg == WM_SYSCOMMAND) return OnSysCommand(uMsg, wParam, lParam, bHandled);
  return DuiBaseDlg::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void DuiInstallSetDlg::Notify(TNotifyUI& msg) {
  const std::string& name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (msg.sType == "click") {
    if (name == "ButtonMin") {
      Minimize();
    } else if (name == "ButtonClose") {
      ConfirmExit();
    } else if (name == "ButtonInstallDefault" || name == "ButtonInstallCustom") {
      StartInstall();
    } else if (name == "ButtonBrowser") {
      BrowseFolder();
    } else if (name == "ButtonLicense") {
      ShowLicense();
    }
  } else if (msg.sType == "selectchanged") {
    if (name == "OptionCustom") {
      OnCustomChanged();
    } else if (name == "OptionAgree") {
      OnAgreeChanged();
    }
  }
}

void DuiInstallSetDlg::OnCustomChanged() {
  const bool custom = m_pOptionCustom->IsSelected();
  m_pLayoutCustom->SetVisible(custom);
  m_pLayoutDefault->SetVisible(!custom);
  Report("", custom ? 22 : 23);
}

void DuiInstallSetDlg::OnAgreeChanged() {
  if (m_pAgreeEffect->IsVisible()) {
    m_pAgreeEffect->SetVisible(false);
    KillTimer(m_hWnd, kTimerAgreeHint);
  }
  Report("", m_pOptionAgree->IsSelected() ? 20 : 21);
}

void DuiInstallSetDlg::Minimize() {
  Report("", 38);
  ::ShowWindow(m_hWnd, SW_MINIMIZE);
}

void DuiInstallSetDlg::ConfirmExit() {
  Report("", 33);
  const int answer =
      InstallerMessageBox(m_hWnd, "即将安装《Morvane》启动器\r\n是否确定退出", kOk, kCancel);
  if (answer == 1) {
    CPlaygateActionReport::GetInstance().ReportActionSync("", 34);
    Close(2);
  } else {
    Report("", answer == 2 ? 35 : 36);
  }
}

void DuiInstallSetDlg::ShowLicense() {
  DuiLicenseDlg license;
  if (license.Create(m_hWnd, "用户协议", WS_POPUP, 0) == nullptr) return;
  RECT mine{0, 0, 0, 0};
  RECT its{0, 0, 0, 0};
  GetWindowRect(m_hWnd, &mine);
  GetWindowRect(license.GetHWND(), &its);
  const int x = mine.left + ((mine.right - mine.left) - (its.right - its.left)) / 2;
  const int y = mine.top + ((mine.bottom - mine.top) - (its.bottom - its.top)) / 2;
  SetWindowPos(license.GetHWND(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  license.ShowModal();
}

void DuiInstallSetDlg::BrowseFolder() {
  Report("", 24);
  platform::window::ChosenFolder folder;
  const bool chosen =
      platform::window::BrowseForFolder(m_hWnd, "", m_strShownPath.c_str(), &folder);
  Report("", chosen ? 25 : 26);
  if (!chosen) return;
  if (folder.error != platform::fs::ShownPathError::None) {
    InstallerMessageBox(m_hWnd, FolderRefusalText(folder).c_str(), kOk);
    return;
  }
  // The Windows form ends in a separator only at a drive root ("E:\"), which takes the
  // built path's folder part. A byte-wise strip of '\' would cut a GBK character whose
  // trail byte is 0x5C.
  const std::string& path = folder.path;
  const bool driveRoot = path.size() == 3 && path[1] == ':';
  if (driveRoot) {
    std::string rooted = path.substr(0, 2);
    const std::string built = m_strBuiltPath.c_str();
    const std::size_t colon = built.find(':');
    if (colon != std::string::npos) rooted += built.substr(colon + 1);
    m_strShownPath = rooted.c_str();
  } else {
    m_strShownPath = OwnInstallFolder(AString(path.c_str()));
  }
  ShowPath();
}

void DuiInstallSetDlg::ShowPath() {
  m_pLabelPath->SetText(platform::fs::ToShownPath(m_strShownPath.c_str()).c_str());
}

AString DuiInstallSetDlg::OwnInstallFolder(const AString& chosen) const {
  // Judged where it leads: the start takes a link as the folder it names.
  std::string resolved;
  const char* judged = platform::fs::ResolveFolderLink(chosen.c_str(), &resolved) ? resolved.c_str()
                                                                                  : chosen.c_str();
  if (!platform::fs::IsProtectedFolder(judged) && IsOwnOrEmptyFolder(judged)) return chosen;
  AString own;
  own.Format("%s\\%s", chosen.c_str(), m_strFolderName.c_str());
  return own;
}

void DuiInstallSetDlg::StartAgreeHint() {
  m_nEffectFrame = 0;
  m_pAgreeEffect->SetBkImage("option_effect01.png");
  m_pAgreeEffect->SetVisible(true);
  SetTimer(m_hWnd, kTimerAgreeHint, 100, nullptr);
}

bool DuiInstallSetDlg::NoteInstallFolder(InstallJournal& journal, const MadeFolders& made,
                                         platform::fs::FolderHandle* logs) {
  // Made for this start: a failed installation takes it back once empty, its logs with it,
  // and the folders made above it.
  if (made.count() > 0 && !journal.NoteInstallFolder(made.count() - 1)) return false;
  return journal.NoteFile("Log/OutfitterError.log", logs) &&
         journal.NoteFile("Log/Outfitter.log", logs);
}

AString DuiInstallSetDlg::MountPointRefusal() const {
  const AString localPath = RowLocalPath();
  const bool unpacks =
      !InstallThread::ListArchives(COutfitterDuiApp::GetModuleDir().c_str()).empty();
  return InstallThread::MountPointRefusal(m_strShownPath.c_str(), localPath.c_str(), unpacks);
}

bool DuiInstallSetDlg::OpenInstallLogs(const platform::fs::FolderHandle& logs) {
  AString folder;
  folder.Format("%s/%s", m_strShownPath.c_str(), "Log");
  // A second installation reopens the same files: the old logs are closed first, so no
  // writer is left on a file that is truncated under it.
  CloseLog(ErrorLogHolder());
  CloseLog(NormalLogHolder());
  // Made in the folder the journal opened, never through a link.
  AString path;
  path.Format("%s/%s", folder.c_str(), "OutfitterError.log");
  LogPtr errorLog(new TableLog(logs.CreateFileIn("OutfitterError.log"), path.c_str()));
  SetErrorLog(errorLog);
  path.Format("%s/%s", folder.c_str(), "Outfitter.log");
  LogPtr normalLog(new TableLog(logs.CreateFileIn("Outfitter.log"), path.c_str()));
  SetLog(normalLog);
  return true;
}

void DuiInstallSetDlg::StartInstall() {
  if (m_strShownPath.empty()) {
    InstallerMessageBox(m_hWnd, "无效路径, 路径不可为空", kOk);
    return;
  }
  // A link chosen as the folder, or standing at the default one, is taken as the folder it
  // names: the installation, the launcher and the uninstaller all hold that real folder.
  std::string resolved;
  platform::fs::ShownPathError unheld = platform::fs::ShownPathError::None;
  if (platform::fs::ResolveFolderLink(m_strShownPath.c_str(), &resolved, &unheld)) {
    m_strShownPath = resolved.c_str();
    ShowPath();
  } else if (unheld != platform::fs::ShownPathError::None) {
    InstallerMessageBox(m_hWnd, UnheldFolderRefusal(resolved, unheld).c_str(), kOk);
    return;
  }
  // The launcher keeps its folder in a settings field of MAX_PATH bytes, and the uninstaller
  // reads it from the uninstall entry into as many; no path the run makes may be longer either,
  // or the run fails part-way. The archives' items are measured by the run before it makes
  // a file, as they can be listed only through the module it writes.
  if (InstallThread::LongestPathMade(m_strShownPath.c_str()).length() >= MAX_PATH) {
    AString text;
    text.Format("%s\r\n%s", InstallThread::kTooLongText,
                platform::fs::ToShownPath(m_strShownPath.c_str()).c_str());
    InstallerMessageBox(m_hWnd, text.c_str(), kOk);
    return;
  }
  // A stopped installation may still be taking back its files from this folder.
  InstallThread::WaitForRun();
  // The uninstall removes the folder whole: the one the run would hold, default or chosen, is
  // judged before anything is made.
  if (const AString refusal = InstallFolderRefusal(m_strShownPath.c_str()); !refusal.empty()) {
    InstallerMessageBox(m_hWnd, refusal.c_str(), kOk);
    return;
  }
  // What is made for a start that is then refused goes again.
  MadeFolders made;
  const auto refuse = [&](const char* text) {
    made.TakeBack();
    InstallerMessageBox(m_hWnd, text, kOk);
  };
  if (AString refusal; !made.Make(m_strShownPath.c_str(), &refusal)) {
    refuse(refusal.c_str());
    return;
  }
  if (!UpdateSpaceLabels()) {
    AString text;
    text.Format("对不起，您的硬盘空间不足\r\n安装软件至少需要%.2fG的空间\r\n请更改您的文件安装路径",
                static_cast<double>(m_installSize.needed) / kGiB);
    refuse(text.c_str());
    return;
  }
  if (!m_pOptionAgree->IsSelected()) {
    refuse("请先阅读并同意《Brannoc用户协议》");
    StartAgreeHint();
    return;
  }
  AString params;
  params.Format(R"({ "Agree": "%d", "TaskBar" : "%d", "AutoRun" : "%d", "ShortCut" : "%d" })", 1,
                m_pOptionTaskBar->IsSelected() ? 1 : 0, m_pOptionAutoStart->IsSelected() ? 1 : 0,
                m_pOptionDesktop->IsSelected() ? 1 : 0);
  Report(params.c_str(), 40);
  if (!CreateMultiDirectory(m_strShownPath.c_str())) {
    refuse("指定安装目录不正确, 请浏览设置安装目录");
    return;
  }
  // Held from here to the end of the run: a second installer into the folder is refused.
  auto journal = std::make_shared<InstallJournal>(m_strShownPath.c_str());
  if (journal->hold() != InstallJournal::Hold::kHeld) {
    refuse(journal->RefusalText().c_str());
    return;
  }
  // Nothing is made that the record does not name; what it names so far goes again. A mount
  // point where the run would write is named now, before it unpacks or writes anything.
  platform::fs::FolderHandle logs;
  const AString refusal =
      NoteInstallFolder(*journal, made, &logs) ? MountPointRefusal() : journal->NoteRefusalText();
  if (!refusal.empty()) {
    // A cut-off run's record was taken over: what it made goes too, and its entry with it
    // once nothing of an installation is left.
    journal->Undo();
    UninstallEntry::DropIfNoInstallationAt(m_strShownPath.c_str(), RowLocalPath().c_str());
    refuse(refusal.c_str());
    return;
  }
  OpenInstallLogs(logs);
  Report("", 41);

  RECT noted{0, 0, 0, 0};
  GetWindowRect(m_hWnd, &noted);
  ::ShowWindow(m_hWnd, SW_HIDE);
  COutfitterDuiApp* app = GetOutfitterApp();
  DuiInstallProgressDlg progress;
  progress.m_nInstallType = m_nInstallType;
  progress.m_strInstallFolder = m_strShownPath;
  progress.m_strChannelCode = app != nullptr ? app->GetChannelCode() : AString();
  progress.m_bDesktop = m_pOptionDesktop->IsSelected();
  progress.m_bTaskBar = m_pOptionTaskBar->IsSelected();
  progress.m_bAutoStart = m_pOptionAutoStart->IsSelected();
  progress.m_nBackIndex = m_nBackIndex;
  progress.m_pJournal = std::move(journal);
  UINT result = 0;
  if (progress.Create(m_hWnd, "正在安装启动器", WS_POPUP, 0) != nullptr) {
    SetWindowPos(progress.GetHWND(), nullptr, noted.left, noted.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    result = progress.ShowModal();
  }
  if (result == 1) {
    Close(1);
  } else {
    ::ShowWindow(m_hWnd, SW_SHOW);
    SetFocus(m_hWnd);
  }
}
