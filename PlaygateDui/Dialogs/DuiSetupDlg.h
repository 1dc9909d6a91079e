#pragma once
// The settings window: start-up behaviour, download folder and speed limit, and the game's
// graphics, window mode and resolution on three pages. OK checks and writes everything at
// once; restoring the defaults rewrites the launcher's records and leaves the game's display
// preferences alone. It edits the application's own records, so the rest of the launcher
// sees the new values at once.
#include <string>

#include "Common/settings/OptSetFile.h"
#include "DuiKit/DuiBaseDlg.h"
#include "Tabrix/core/AutoString.h"

class CButtonUI;
class CComboUI;
class CLabelUI;
class COptionUI;
class CRichEditUI;
class CLaunchHelper;
struct LauncherState;

// The defaults 0, 1, 1, 1, 1, 0, 0.
void InitStartupSettings(StartupSettings& settings);

class DuiSetupDlg : public DuiBaseDlg {
 public:
  // What the window reads and edits: the application's records and game folder, and where
  // the launcher and its game live.
  struct Target {
    StartupSettings* startup;
    DownloadSettings* download;
    AString* gameFolder;
    std::string launcherFolder;    // '/' separated, no trailing separator
    std::string launcherFileName;  // for the Startup-folder shortcut
    std::string localPath;         // the configuration row's LocalPath
    int rowIndex;                  // the configuration row's position
    CLaunchHelper* helper;
  };
  static Target TargetOf(LauncherState& state);

  explicit DuiSetupDlg(const Target& target);
  ~DuiSetupDlg() override;

  CControlUI* CreateControl(const char* pstrClass) override;

  // The speed field's number: its leading decimal digits (saturating; none reads as 0),
  // clamped to 1..10240.
  static int SpeedLimitOf(const std::string& text);

 protected:
  std::string GetSkinFile() override { return "setup.xml"; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(TNotifyUI& msg) override;
  LRESULT OnMouseMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  bool FindControls();
  void LoadStartPage();
  void LoadDownloadPage();
  void LoadGamePage();
  void ShowFreeSpace();
  void ShowDownloadPath();
  void OnSelectChanged(CControlUI* sender);
  void OnSpeedText(bool leaving);
  bool OnLabelClick(POINT pt);
  void OnBrowse();
  void OnOk();
  void OnDefault();
  // Writes the settings; false when a write failed (each one named in an error line).
  bool ApplySettings(bool defaults);
  void ApplyGameDisplay();
  void ApplyAndClose(bool defaults);

  Target m_target;
  // The download folder in the Windows form, as stored; LabelInstallPath shows its Linux path.
  AString m_strDownloadPath;

  CButtonUI* m_pButtonClose = nullptr;
  COptionUI* m_pOptionStart = nullptr;
  COptionUI* m_pOptionDown = nullptr;
  COptionUI* m_pOptionGame = nullptr;
  CControlUI* m_pLayoutStart = nullptr;
  CControlUI* m_pLayoutDown = nullptr;
  CControlUI* m_pLayoutGame = nullptr;
  COptionUI* m_pOptionAutoStart = nullptr;
  COptionUI* m_pOptionCloseMin = nullptr;
  COptionUI* m_pOptionCloseExit = nullptr;
  COptionUI* m_pOptionStartMin = nullptr;
  COptionUI* m_pOptionStartShow = nullptr;
  COptionUI* m_pOptionAutoUpdate = nullptr;
  COptionUI* m_pOptionUpdateEnterGame = nullptr;
  CLabelUI* m_pLabelInstallPath = nullptr;
  CButtonUI* m_pButtonBrowser = nullptr;
  CLabelUI* m_pLabelDriverSize = nullptr;
  COptionUI* m_pOptionDownUnlimit = nullptr;
  COptionUI* m_pOptionDownLimit = nullptr;
  CRichEditUI* m_pRichEditDownLimit = nullptr;
  COptionUI* m_pOptionComputeHigh = nullptr;
  COptionUI* m_pOptionComputeMiddle = nullptr;
  COptionUI* m_pOptionComputeLow = nullptr;
  COptionUI* m_pOptionComputeVeryLow = nullptr;
  COptionUI* m_pOptionWindowFullScreen = nullptr;
  COptionUI* m_pOptionWindowCustom = nullptr;
  COptionUI* m_pOptionWindowMax = nullptr;
  CComboUI* m_pComboResolution = nullptr;
  CButtonUI* m_pButtonDefault = nullptr;
  CButtonUI* m_pButtonOk = nullptr;
  CButtonUI* m_pButtonCancel = nullptr;

  // Each label with the option beside it, on its page; toggle for single options.
  struct LabelAction {
    CControlUI* label;
    COptionUI* option;
    CControlUI* page;
    bool toggle;
  };
  LabelAction m_labels[16] = {};
  int m_labelCount = 0;
};
