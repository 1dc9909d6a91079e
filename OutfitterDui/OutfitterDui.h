#pragma once
// The installer's application object: start-up (services, channel code from its own file
// name, configuration row, skin package) and the install-options window run modally; the
// process ends when that window closes. The windows read the values set here as
// process-wide ones.
#include <cstdint>
#include <memory>

#include "Common/settings/StartConfig.h"
#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "platform/app/WinApp.h"

// Needed bytes before the size answer: 20 GiB.
constexpr std::uint64_t kDefaultInstallBytes = 0x500000000ULL;

struct InstallSizeInfo {
  std::uint64_t needed = 0;
};

// Carried from the application to the options window; nothing reads it.
class EasyResourcesPack : public AutoBase {
 public:
  EasyResourcesPack() = default;
  EasyResourcesPack(const EasyResourcesPack& other) : AutoBase() { *this = other; }
  EasyResourcesPack& operator=(const EasyResourcesPack& other) {
    first = other.first;
    second = other.second;
    firstFlag = other.firstFlag;
    secondFlag = other.secondFlag;
    return *this;
  }

  Auto<AutoBase> first;
  Auto<AutoBase> second;
  bool firstFlag = false;
  bool secondFlag = false;
};

class COutfitterDuiApp : public CWinApp {
 public:
  COutfitterDuiApp();
  ~COutfitterDuiApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  const char* GetDescription() const override {
    return "The Morvane installer: installs the launcher, which then downloads the game.";
  }

  void InitChannelCode();
  void GetExeConfigInfo();
  // The skin package (its SkinZip resource) handed to the toolkit for every installer window.
  void LoadSkinZip();

  // "~vesk.tmp" under "Temp" of the local application-data folder; empty when that folder
  // cannot be located.
  static AString GetTempFolder();
  // The installer's folder, '/' separators, no trailing one; empty without a separator.
  static AString GetModuleDir();

  const StartConfigList* GetConfigRows() const { return m_pConfigRows.get(); }
  // The row of VerType, or null.
  const StartConfigRow* GetConfigRow() const;
  int GetPlatID() const { return m_nPlatID; }
  int GetVerType() const { return m_nVerType; }
  const AString& GetChannelCode() const { return m_strChannelCode; }

  InstallSizeInfo m_installSize;
  EasyResourcesPack m_resourcesPack;

 private:
  std::unique_ptr<StartConfigList> m_pConfigRows;
  int m_nVerType = -1;
  int m_nPlatID = 0;
  AString m_strChannelCode;
};

// The one application object (the program's, or a test's).
COutfitterDuiApp* GetOutfitterApp();
