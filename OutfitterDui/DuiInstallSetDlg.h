#pragma once
// The installer's first window: the install folder with the space needed and free, the
// shortcut options and the agreement tick, a folder browser, and the start of the
// installation, which goes on in the progress window. Most user actions are reported.
#include <cstdint>
#include <string>

#include "Common/threads/WindowMessages.h"
#include "DuiKit/DuiBaseDlg.h"
#include "OutfitterDui/OutfitterDui.h"
#include "Tabrix/table/BaseTable.h"

class CButtonUI;
class CControlUI;
class CLabelUI;
class COptionUI;
class CVerticalLayoutUI;

class InstallJournal;
class MadeFolders;

namespace platform::fs {
class FolderHandle;
}  // namespace platform::fs

class DuiInstallSetDlg : public DuiBaseDlg {
 public:
  DuiInstallSetDlg();
  ~DuiInstallSetDlg() override;

  // The option's CHINA value in the ANSI code page; empty without such a row.
  AString GetInstallOption(const char* key);
  // The first drive (the given one, then the system's, "C:\" last) in the home folder that is
  // fixed and has more bytes free for the caller than needed, followed by the folder name; the
  // given drive when none qualifies.
  AString BuildInstallPath(const char* drive, const char* folderName);
  // Shows the space needed and free on the shown path's drive; true when it is enough.
  bool UpdateSpaceLabels();
  void SlideBackground();

  void Minimize();
  void ConfirmExit();
  void ShowLicense();
  void BrowseFolder();
  void StartInstall();
  void OnCustomChanged();
  void OnAgreeChanged();
  void OnVersionSize(std::uint64_t needed);

  const AString& GetShownPath() const { return m_strShownPath; }
  const AString& GetBuiltPath() const { return m_strBuiltPath; }
  std::uint64_t GetNeededBytes() const { return m_installSize.needed; }
  int GetInstallType() const { return m_nInstallType; }

 protected:
  std::string GetSkinFile() override { return "install_main.xml"; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMouseMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // Escape and Return never close this window; Alt+F4 does, once its report is out.
  KeyPolicy GetKeyPolicy() const override {
    return {KeyAction::kSwallow, KeyAction::kSwallow, KeyAction::kWindow};
  }
  bool OnPolicyKey(PolicyKey key) override;

 private:
  bool FindControls();
  void LoadOptionsTable();
  void StartAgreeHint();
  // LabelPath shows the Linux path the shown path stands for.
  void ShowPath();
  // Records in the install folder's journal what the start of an installation makes there (the
  // folders this window made for it among them), and opens the log folder through it; false
  // when it could not, and the installation must not start.
  bool NoteInstallFolder(InstallJournal& journal, const MadeFolders& made,
                         platform::fs::FolderHandle* logs);
  bool OpenInstallLogs(const platform::fs::FolderHandle& logs);
  // The box for a mount point where the run will write besides the logs
  // (InstallThread::MountPointRefusal; the archives' items are the run's to judge); empty when
  // there is none.
  AString MountPointRefusal() const;
  // A chosen folder that is protected, or holds other files and no earlier installation, gets
  // the product folder appended (judged where a link leads): the install folder is removed
  // whole on uninstall.
  AString OwnInstallFolder(const AString& chosen) const;

  InstallSizeInfo m_installSize;
  Auto<tBaseTable> m_optionsTable;
  AString m_strFolderName = "Morvane";
  EasyResourcesPack m_resourcesPack;
  AString m_strBuiltPath;
  // In the Windows form, as the installation takes it; LabelPath shows its Linux path.
  AString m_strShownPath;
  int m_nInstallType = 0;
  int m_nPlatID = 0;
  int m_nBackIndex = 0;
  int m_nBackCounter = 0;
  int m_nSlideCounter = 0;
  int m_nEffectFrame = 0;

  CControlUI* m_pBack[2] = {nullptr, nullptr};
  CButtonUI* m_pButtonMin = nullptr;
  CButtonUI* m_pButtonClose = nullptr;
  CVerticalLayoutUI* m_pLayoutDefault = nullptr;
  CVerticalLayoutUI* m_pLayoutCustom = nullptr;
  CLabelUI* m_pLabelPath = nullptr;
  CLabelUI* m_pLabelGameSize = nullptr;
  CLabelUI* m_pLabelDriveSize = nullptr;
  COptionUI* m_pOptionDesktop = nullptr;
  COptionUI* m_pOptionTaskBar = nullptr;
  COptionUI* m_pOptionAutoStart = nullptr;
  COptionUI* m_pOptionAgree = nullptr;
  COptionUI* m_pOptionCustom = nullptr;
  CLabelUI* m_pLabelDesktop = nullptr;
  CLabelUI* m_pLabelTaskBar = nullptr;
  CLabelUI* m_pLabelAutoStart = nullptr;
  CLabelUI* m_pLabelAgree = nullptr;
  CControlUI* m_pAgreeEffect = nullptr;
};
