/*
 * A three-page settings dialog (startup, download, game display) bound through a Target to the
 * launcher state's settings, game path and launch helper. OnCreate finds every control, failing
 * creation if any is missing, then fills each page from the stored values; Notify routes clicks,
 * option changes and edits to the speed field. OK and restore-defaults both go through
 * ApplyAndClose, which writes the settings and closes with 1. ApplySettings also points the game
 * folder at the download folder when no game sits beside the launcher, and applies display
 * settings only when not restoring defaults. Close and Cancel close with 2 and write nothing.
 */
#include "PlaygateDui/Dialogs/DuiSetupDlg.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Common/device/HardDiskManager.h"
#include "Common/files/FolderRefusal.h"
#include "Common/settings/StartConfig.h"
#include "Common/startup/LaunchHelper.h"
#include "PlaygateDui/Dialogs/DRichEditUI.h"
#include "PlaygateDui/Dialogs/LauncherMessageBox.h"
#include "PlaygateDui/MainWindow/LauncherState.h"
#include "PlaygateDui/PlaygateResources.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/ShownPath.h"
#include "platform/os/text/AnsiText.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UICombo.h"
#include "platform/skin/UILabel.h"
#include "platform/window/FolderPicker.h"

namespace {

constexpr const char* kSource = "PlaygateDui/DuiSetupDlg";
constexpr int kMinSpeed = 1;
// SpeedLimitOf clamps the speed field to this range.
constexpr int kMaxSpeed = 10240;
// The number of resolution slots asked of GetWinRatio; an empty slot gets no combo item.
constexpr int kRatioCount = 4;

// 16 bytes hold any int in decimal, "-2147483648" included.
std::string Decimal(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

// A decimal number as the system's conversion reads it, kept inside int.
int NumberOf(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  // strtol reads leading digits, so "12abc" gives 12 and "abc" gives 0. A long value beyond int is
  // clamped to the int limits.
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// The lookup takes the path as written: a drive root or any path ending in a separator
// names no entry, as the system's own lookup answers. A GBK trail byte 0x5C is no separator.
bool NamesExistingEntry(const std::string& path) {
  // "C:/Games/" and "C:\\Games\\" are both refused here, before any lookup.
  if (path.empty() || path.back() == '/') return false;
  if (platform::AnsiFindLast(path, '\\') == path.size() - 1) return false;
  return platform::fs::Exists(path.c_str());
}

}  // namespace

// Used by restore-defaults: close-to-tray, hide after launch, music and auto-update are on; every
// other field is 0.
void InitStartupSettings(StartupSettings& settings) {
  settings.autoStart = 0;
  settings.closeToTray = 1;
  settings.hideAfterGameLaunch = 1;
  settings.musicOn = 1;
  settings.autoUpdate = 1;
  settings.enterGameAfterUpdate = 0;
  settings.reserved = 0;
}

// The settings, download settings and game path are passed by address, so ApplySettings writes
// straight into the launcher state. The local path is "" when no configuration row is set.
DuiSetupDlg::Target DuiSetupDlg::TargetOf(LauncherState& state) {
  const StartConfigRow* row = state.configRow;
  return Target{&state.startupSettings, &state.downloadSettings,
                &state.gamePath,        state.exeDir.c_str(),
                state.exeName.c_str(),  row != nullptr ? row->GetLocalPath().c_str() : "",
                state.rowIndex,         CLaunchHelper::GetInstance()};
}

DuiSetupDlg::DuiSetupDlg(const Target& target) : m_target(target) {}
DuiSetupDlg::~DuiSetupDlg() = default;

CControlUI* DuiSetupDlg::CreateControl(const char* pstrClass) {
  // Only "DRichEdit" gets a custom control; for any other class null is returned.
  return std::strcmp(pstrClass, "DRichEdit") == 0 ? new DRichEditUI : nullptr;
}

// Only the leading digits are read: "250kb" gives 250, "" or "abc" gives 1, and "99999" gives
// 10240. The running value is capped at INT_MAX, so a long run of digits cannot overflow.
int DuiSetupDlg::SpeedLimitOf(const std::string& text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) value = INT_MAX;  // saturates; the clamp below takes it to the top
  }
  if (value < kMinSpeed) return kMinSpeed;
  return value > kMaxSpeed ? kMaxSpeed : static_cast<int>(value);
}

bool DuiSetupDlg::FindControls() {
  // `found` comes last in each &&, so every lookup still runs after a failure. Any one missing
  // control fails creation.
  bool found = FindControl(m_pButtonClose, "ButtonClose");
  found = FindControl(m_pOptionStart, "OptionStart") && found;
  found = FindControl(m_pOptionDown, "OptionDown") && found;
  found = FindControl(m_pOptionGame, "OptionGame") && found;
  found = FindControl(m_pLayoutStart, "LayoutStart") && found;
  found = FindControl(m_pLayoutDown, "LayoutDown") && found;
  found = FindControl(m_pLayoutGame, "LayoutGame") && found;
  found = FindControl(m_pOptionAutoStart, "OptionAutoStart") && found;
  found = FindControl(m_pOptionCloseMin, "OptionCloseMin") && found;
  found = FindControl(m_pOptionCloseExit, "OptionCloseExit") && found;
  found = FindControl(m_pOptionStartMin, "OptionStartMin") && found;
  found = FindControl(m_pOptionStartShow, "OptionStartShow") && found;
  found = FindControl(m_pOptionAutoUpdate, "OptionAutoUpdate") && found;
  found = FindControl(m_pOptionUpdateEnterGame, "OptionUpdateEnterGame") && found;
  found = FindControl(m_pLabelInstallPath, "LabelInstallPath") && found;
  found = FindControl(m_pButtonBrowser, "ButtonBrowser") && found;
  found = FindControl(m_pLabelDriverSize, "LabelDriverSize") && found;
  found = FindControl(m_pOptionDownUnlimit, "OptionDownUnlimit") && found;
  found = FindControl(m_pOptionDownLimit, "OptionDownLimit") && found;
  found = FindControl(m_pRichEditDownLimit, "RichEditDownLimit") && found;
  found = FindControl(m_pOptionComputeHigh, "OptionComputeHigh") && found;
  found = FindControl(m_pOptionComputeMiddle, "OptionComputeMiddle") && found;
  found = FindControl(m_pOptionComputeLow, "OptionComputeLow") && found;
  found = FindControl(m_pOptionComputeVeryLow, "OptionComputeVeryLow") && found;
  found = FindControl(m_pOptionWindowFullScreen, "OptionWindowFullScreen") && found;
  found = FindControl(m_pOptionWindowCustom, "OptionWindowCustom") && found;
  found = FindControl(m_pOptionWindowMax, "OptionWindowMax") && found;
  found = FindControl(m_pComboResolution, "ComboResolution") && found;
  found = FindControl(m_pButtonDefault, "ButtonDefault") && found;
  found = FindControl(m_pButtonOk, "ButtonOk") && found;
  found = FindControl(m_pButtonCancel, "ButtonCancel") && found;
  if (!found) return false;

  // The table for OnLabelClick. A click on a label acts on its option while the label's page is
  // visible. Toggle labels flip check boxes; the others select a radio option.
  const struct {
    const char* label;
    COptionUI* option;
    CControlUI* page;
    bool toggle;
  } labels[] = {
      {"LabelAutoStart", m_pOptionAutoStart, m_pLayoutStart, true},
      {"LabelCloseMin", m_pOptionCloseMin, m_pLayoutStart, false},
      {"LabelCloseExit", m_pOptionCloseExit, m_pLayoutStart, false},
      {"LabelStartMin", m_pOptionStartMin, m_pLayoutStart, false},
      {"LabelStartShow", m_pOptionStartShow, m_pLayoutStart, false},
      {"LabelAutoUpdate", m_pOptionAutoUpdate, m_pLayoutStart, true},
      {"LabelUpdateEnterGame", m_pOptionUpdateEnterGame, m_pLayoutStart, true},
      {"LabelDownUnlimit", m_pOptionDownUnlimit, m_pLayoutDown, false},
      {"LabelComputeHigh", m_pOptionComputeHigh, m_pLayoutGame, false},
      {"LabelComputeMiddle", m_pOptionComputeMiddle, m_pLayoutGame, false},
      {"LabelComputeLow", m_pOptionComputeLow, m_pLayoutGame, false},
      {"LabelComputeVeryLow", m_pOptionComputeVeryLow, m_pLayoutGame, false},
      {"LabelWindowFullScreen", m_pOptionWindowFullScreen, m_pLayoutGame, false},
      {"LabelWindowCustom", m_pOptionWindowCustom, m_pLayoutGame, false},
      {"LabelWindowMax", m_pOptionWindowMax, m_pLayoutGame, false},
  };
  for (const auto& entry : labels) {
    CControlUI* label = nullptr;
    if (!FindControl(label, entry.label)) return false;
    // When every label is found, m_labelCount ends at 15.
    m_labels[m_labelCount++] = LabelAction{label, entry.option, entry.page, entry.toggle};
  }
  return true;
}

LRESULT DuiSetupDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (DuiBaseDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0) return -1;
  SetIcon(playgate_resources::kWindowIconId);
  if (!FindControls()) return -1;
  // This notifies, so OnSelectChanged shows the startup page and hides the other two.
  m_pOptionStart->Selected(true, true);
  LoadStartPage();
  LoadDownloadPage();
  LoadGamePage();
  return 0;
}

void DuiSetupDlg::LoadStartPage() {
  const StartupSettings& s = *m_target.startup;
  // Check boxes are set without notifying. The radio pairs notify, so OnSelectChanged deselects
  // the partner option.
  if (s.autoStart == 1) m_pOptionAutoStart->Selected(true, false);
  (s.closeToTray == 1 ? m_pOptionCloseMin : m_pOptionCloseExit)->Selected(true, true);
  (s.hideAfterGameLaunch == 1 ? m_pOptionStartMin : m_pOptionStartShow)->Selected(true, true);
  if (s.autoUpdate == 1) m_pOptionAutoUpdate->Selected(true, false);
  if (s.enterGameAfterUpdate == 1) m_pOptionUpdateEnterGame->Selected(true, false);
}

void DuiSetupDlg::ShowFreeSpace() {
  CHardDiskManager disk;
  if (!disk.QueryFreeSpace(m_strDownloadPath.c_str())) {
    // When the free-space query fails, the label shows a fixed message instead of a size.
    m_pLabelDriverSize->SetText("未获取到");
    return;
  }
  // What this user can write, as the installer shows it: the volume's free total counts
  // space reserved to others.
  char text[64];
  // The value is bytes over 2^30, so 53,687,091,200 bytes shows as 50.0G.
  std::snprintf(text, sizeof text, "可用空间：%.1fG",
                static_cast<double>(disk.GetFreeBytesAvailable()) / (1024.0 * 1024.0 * 1024.0));
  m_pLabelDriverSize->SetText(text);
}

void DuiSetupDlg::LoadDownloadPage() {
  const DownloadSettings& d = *m_target.download;
  m_strDownloadPath = d.GetDownloadPath();
  ShowDownloadPath();
  (d.speedLimitOn == 1 ? m_pOptionDownLimit : m_pOptionDownUnlimit)->Selected(true, true);
  // A stored limit of 0 leaves the field with the skin's own text.
  if (d.speedLimitKBps > 0) m_pRichEditDownLimit->SetText(Decimal(d.speedLimitKBps).c_str());
}

void DuiSetupDlg::LoadGamePage() {
  int windowMode = 0;
  int resolution = 0;
  int level = -1;
  // level starts at -1, so a gear the helper leaves untouched selects no quality option. Levels 3
  // and 2 both show as middle.
  m_target.helper->LoadGraphicsGear(windowMode, resolution, level);
  COptionUI* levelOption = nullptr;
  if (level == 4) levelOption = m_pOptionComputeHigh;
  if (level == 3 || level == 2) levelOption = m_pOptionComputeMiddle;
  if (level == 1) levelOption = m_pOptionComputeLow;
  if (level == 0) levelOption = m_pOptionComputeVeryLow;
  if (levelOption != nullptr) levelOption->Selected(true, true);

  int maximised = 0;
  int fullScreen = 0;
  m_target.helper->GetGameWindowMode(maximised, fullScreen);
  // Full screen wins over maximised; when neither is set, the custom window is chosen.
  COptionUI* mode = fullScreen != 0  ? m_pOptionWindowFullScreen
                    : maximised != 0 ? m_pOptionWindowMax
                                     : m_pOptionWindowCustom;
  mode->Selected(true, true);

  OptSetFile* settings = OptSetFile::GetInstance();
  for (int i = 0; i < kRatioCount; ++i) {
    const AString ratio = settings->GetWinRatio(i);
    if (ratio.empty()) continue;
    auto* item = new CListLabelElementUI;
    item->SetText(ratio.c_str());
    // The tag keeps the slot index, so skipping an empty slot does not shift it. ApplyGameDisplay
    // sends this tag back as the resolution.
    item->SetTag(static_cast<UINT_PTR>(i));
    m_pComboResolution->Add(item);
    // The stored resolution matches a slot, not a combo position. If it matches no filled slot,
    // nothing is selected.
    if (i == resolution) m_pComboResolution->SelectItem(m_pComboResolution->GetCount() - 1);
  }
}

void DuiSetupDlg::Notify(TNotifyUI& msg) {
  if (msg.sType == "click") {
    // Close and Cancel both close with 2 without writing anything.
    if (msg.pSender == m_pButtonClose || msg.pSender == m_pButtonCancel) Close(2);
    if (msg.pSender == m_pButtonBrowser) OnBrowse();
    if (msg.pSender == m_pButtonDefault) OnDefault();
    if (msg.pSender == m_pButtonOk) OnOk();
  } else if (msg.sType == "selectchanged") {
    OnSelectChanged(msg.pSender);
  } else if (msg.pSender == m_pRichEditDownLimit &&
             (msg.sType == "textchanged" || msg.sType == "killfocus")) {
    // While typing, the field is rewritten only when clamping changed the text. On focus loss it
    // is always rewritten, so an empty field becomes "1".
    OnSpeedText(msg.sType == "killfocus");
  }
}

// Every choice keeps exactly its chosen option; none of this notifies again.
void DuiSetupDlg::OnSelectChanged(CControlUI* sender) {
  // Returns false when the sender is not in the group, so the else-if chain tries the next group.
  // Otherwise it sets every member without notifying, which keeps this handler from running again.
  const auto choose = [sender](std::initializer_list<COptionUI*> group) {
    bool member = false;
    for (COptionUI* option : group) member = member || option == sender;
    if (!member) return false;
    for (COptionUI* option : group) option->Selected(option == sender, false);
    return true;
  };
  if (choose({m_pOptionStart, m_pOptionDown, m_pOptionGame})) {
    m_pLayoutStart->SetVisible(sender == m_pOptionStart);
    m_pLayoutDown->SetVisible(sender == m_pOptionDown);
    m_pLayoutGame->SetVisible(sender == m_pOptionGame);
  } else if (choose({m_pOptionCloseMin, m_pOptionCloseExit}) ||
             choose({m_pOptionStartMin, m_pOptionStartShow}) ||
             choose({m_pOptionComputeHigh, m_pOptionComputeMiddle, m_pOptionComputeLow,
                     m_pOptionComputeVeryLow})) {
  } else if (choose({m_pOptionDownUnlimit, m_pOptionDownLimit})) {
    // The speed field can be edited only while the limit option is chosen.
    m_pRichEditDownLimit->SetEnabled(sender == m_pOptionDownLimit);
  } else if (choose({m_pOptionWindowFullScreen, m_pOptionWindowCustom, m_pOptionWindowMax})) {
    // The resolution combo is used only for a custom window.
    m_pComboResolution->SetEnabled(sender == m_pOptionWindowCustom);
  }
}

void DuiSetupDlg::OnSpeedText(bool leaving) {
  const std::string& text = m_pRichEditDownLimit->GetText();
  const std::string clamped = Decimal(SpeedLimitOf(text));
  if (leaving || clamped != text) m_pRichEditDownLimit->SetText(clamped.c_str());
}

LRESULT DuiSetupDlg::OnMouseMessage(UINT uMsg, WPARAM, LPARAM lParam, BOOL& bHandled) {
  // Only a left-button release can count as a label click. For any other message bHandled is false
  // and nothing else is done here.
  bHandled =
      uMsg == WM_LBUTTONUP && OnLabelClick(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  return 0;
}

bool DuiSetupDlg::OnLabelClick(POINT pt) {
  for (int i = 0; i < m_labelCount; ++i) {
    const LabelAction& action = m_labels[i];
    const RECT& at = action.label->GetPos();
    // Labels on hidden pages are skipped, so a label on another page at the same position never
    // fires.
    if (!action.page->IsVisible() || pt.x < at.left || pt.x >= at.right || pt.y < at.top ||
        pt.y >= at.bottom)
      continue;
    // This notifies, so OnSelectChanged deselects the other options of a radio group.
    action.option->Selected(action.toggle ? !action.option->IsSelected() : true, true);
    return true;
  }
  return false;
}

void DuiSetupDlg::ShowDownloadPath() {
  m_pLabelInstallPath->SetText(platform::fs::ToShownPath(m_strDownloadPath.c_str()).c_str());
  // Every change of path refreshes the free space for the new folder.
  ShowFreeSpace();
}

void DuiSetupDlg::OnBrowse() {
  platform::window::ChosenFolder folder;
  // Cancelling the picker makes it return false, which keeps the current path.
  if (!platform::window::BrowseForFolder(m_hWnd, "选择保存文件夹目录", m_strDownloadPath.c_str(),
                                         &folder))
    return;
  if (folder.error != platform::fs::ShownPathError::None) {
    LauncherMessageBox(m_hWnd, FolderRefusalText(folder).c_str(), "", 1, 0, 0);
    return;
  }
  // The settings keep the folder in a field of MAX_PATH bytes: a longer one is refused here,
  // not after the other settings were written.
  if (folder.path.size() >= sizeof(DownloadSettings::downloadPath)) {
    LauncherMessageBox(m_hWnd, "无效路径, 保存路径过长, 请选择较短的路径", "", 1, 0, 0);
    return;
  }
  m_strDownloadPath = folder.path.c_str();
  ShowDownloadPath();
}

void DuiSetupDlg::OnOk() {
  // The check runs at OK time, so a folder deleted since it was chosen is refused here.
  if (!NamesExistingEntry(m_strDownloadPath.c_str())) {
    LauncherMessageBox(m_hWnd, "路径不合法，请重新设置", "", 1, 0, 0);
    return;
  }
  // No selection happens when the stored resolution matched no filled slot.
  if (m_pOptionWindowCustom->IsSelected() && m_pComboResolution->GetCurSel() < 0) {
    LauncherMessageBox(m_hWnd, "请选择分辨率", "", 1, 0, 0);
    return;
  }
  ApplyAndClose(false);
}

void DuiSetupDlg::OnDefault() {
  // Only an answer of 1 restores the defaults; any other answer leaves the dialog open.
  if (LauncherMessageBox(m_hWnd, "是否确定将启动器设置恢复为默认？", "", 1, 2, 0) != 1) return;
  ApplyAndClose(true);
}

void DuiSetupDlg::ApplyAndClose(bool defaults) {
  // The dialog closes with 1 even after a failed write. ErrorLine has already logged each failing
  // step.
  if (!ApplySettings(defaults)) LauncherMessageBox(m_hWnd, "保存设置失败", "", 1, 0, 0);
  Close(1);
}

bool DuiSetupDlg::ApplySettings(bool defaults) {
  OptSetFile* settings = OptSetFile::GetInstance();
  StartupSettings& startup = *m_target.startup;
  DownloadSettings& download = *m_target.download;
  bool written = true;
  // check records a failure but stops nothing, so each later step still runs.
  const auto check = [&written](bool ok, const char* what) {
    if (ok) return;
    ErrorLine(kSource, __LINE__, "DuiSetupDlg::ApplySettings", "保存设置失败: %s", what);
    written = false;
  };

  const int wasAutoStart = startup.autoStart;
  if (defaults) {
    InitStartupSettings(startup);
  } else {
    startup.autoStart = m_pOptionAutoStart->IsSelected() ? 1 : 0;
    startup.closeToTray = m_pOptionCloseMin->IsSelected() ? 1 : 0;
    startup.hideAfterGameLaunch = m_pOptionStartMin->IsSelected() ? 1 : 0;
    startup.autoUpdate = m_pOptionAutoUpdate->IsSelected() ? 1 : 0;
    startup.enterGameAfterUpdate = m_pOptionUpdateEnterGame->IsSelected() ? 1 : 0;
  }
  // The helper's auto-start registration is called only when the value actually changes.
  if (startup.autoStart != wasAutoStart)
    check(m_target.helper->SetAutoStart(m_target.launcherFileName.c_str(), startup.autoStart == 1),
          "SetAutoStart");
  check(settings->SetStartupSettings(startup), "SetStartupSettings");

  if (defaults) {
    // Defaults put downloads back in the launcher's folder and turn the speed limit off.
    check(download.SetDownloadPath(m_target.launcherFolder.c_str()), "SetDownloadPath");
    download.speedLimitOn = 0;
    download.speedLimitKBps = 0;
  } else {
    check(download.SetDownloadPath(m_strDownloadPath.c_str()), "SetDownloadPath");
    download.speedLimitOn = m_pOptionDownLimit->IsSelected() ? 1 : 0;
    // The speed is stored even when the limit is off, clamped to 1..10240.
    download.speedLimitKBps = SpeedLimitOf(m_pRichEditDownLimit->GetText());
  }
  check(settings->SetDownloadSettings(download), "SetDownloadSettings");

  // The game moves with the download folder only while it is not under the launcher's.
  const std::string beside = m_target.launcherFolder + "/" + m_target.localPath;
  if (!platform::fs::Exists(beside.c_str())) {
    std::string folder = download.GetDownloadPath().c_str();
    platform::AnsiSlashes(&folder);  // a GBK trail byte 0x5C stays
    folder += "/" + m_target.localPath;
    *m_target.gameFolder = folder.c_str();
    check(settings->SetGameLoadPath(folder.c_str(), m_target.rowIndex), "SetGameLoadPath");
  }

  // Restoring defaults leaves the game's display settings untouched.
  if (!defaults) ApplyGameDisplay();
  return written;
}

void DuiSetupDlg::ApplyGameDisplay() {
  CLaunchHelper* helper = m_target.helper;
  // windowMode is 0 for full screen, 2 for maximised and 1 for a custom window. It goes to
  // SetGraphicsGear with the resolution slot.
  int windowMode = 1;
  int resolution = 0;
  if (m_pOptionWindowFullScreen->IsSelected()) {
    windowMode = 0;
    helper->SetGameWindowMode(0, 1);
  } else if (m_pOptionWindowMax->IsSelected()) {
    windowMode = 2;
    helper->SetGameWindowMode(1, 0);
  } else if (CControlUI* item = m_pComboResolution->GetItemAt(m_pComboResolution->GetCurSel())) {
    resolution = static_cast<int>(item->GetTag());
    const std::string& text = item->GetText();
    const size_t star = text.find('*');
    // "1280*720" has its star at 4 and gives 1280 by 720. Text starting with "*", text without a
    // star, or a non-positive number sends nothing.
    if (star != std::string::npos && star > 0) {
      const int width = NumberOf(text.substr(0, star));
      const int height = NumberOf(text.substr(star + 1));
      if (width > 0 && height > 0) {
        helper->SetGameResolution(width, height);
        helper->SetGameWindowMode(0, 0);
      }
    }
  }
  // Very low and no selection both give 0. Middle is written as 2, although a stored 3 also loads
  // as middle.
  int level = 0;
  if (m_pOptionComputeHigh->IsSelected()) level = 4;
  if (m_pOptionComputeMiddle->IsSelected()) level = 2;
  if (m_pOptionComputeLow->IsSelected()) level = 1;
  helper->SetGraphicsGear(windowMode, resolution, level);
}
