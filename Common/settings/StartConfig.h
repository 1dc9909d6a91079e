#pragma once
// The configuration table's rows: server roots and folders, file names, ids and page
// addresses of one deployment each. The row in use is the one whose id equals the settings
// file's VerType. Text members hold the cells as the table stores them (UTF-8).
#include <vector>

#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"

class BaseRecord;
class tBaseTable;

// The launcher's and installer's table has 42 columns; the uninstaller's lacks column 3
// (the backup root), so its later columns sit one position earlier.
enum class StartConfigLayout { kFull = 42, kUninstaller = 41 };

class StartConfigRow {
 public:
  StartConfigRow() = default;
  StartConfigRow(Auto<BaseRecord> record, StartConfigLayout layout = StartConfigLayout::kFull);

  int GetId() const { return id; }
  void SetRowIndex(int index) { rowIndex = index; }
  int GetRowIndex() const { return rowIndex; }

  AString GetVersion() const { return Version; }
  AString GetResourceUrl() const { return ResourceUrl; }
  AString GetGameVerRootUrl() const { return GameVerRootUrl; }
  int GetDownModeUseP2P() const { return DownModeUseP2P; }
  AString GetInitiatorPath() const { return InitiatorPath; }
  AString GetGamePath() const { return GamePath; }
  AString GetVersionFile() const { return VersionFile; }
  AString GetExeName() const { return ExeName; }
  AString GetLocalPath() const { return LocalPath; }
  AString GetVersionNo() const { return VersionNo; }
  AString GetVersionPath() const { return VersionPath; }
  AString GetTorrentsPath() const { return TorrentsPath; }
  AString GetPacketPath() const { return PacketPath; }
  int GetVerType() const { return VerType; }
  int GetVerFormat() const { return VerFormat; }
  int GetDevelop() const { return Develop; }
  int GetPlatID() const { return PlatID; }
  AString GetVersionList() const { return VersionList; }
  AString GetGameRegisterUrl() const { return GameRegisterUrl; }
  int GetGameRegisterAppId() const { return GameRegisterAppId; }
  AString GetLogHttpAddress() const { return LogHttpAddress; }
  AString GetActionReportUrl() const { return ActionReportUrl; }
  AString GetCustomerSericeUrl() const { return CustomerSericeUrl; }
  AString GetFeedbackUrl() const { return FeedbackUrl; }
  AString GetPassThroughUrl1() const { return PassThroughUrl1; }
  AString GetPassThroughUrl2() const { return PassThroughUrl2; }
  AString GetNotesLink() const { return NotesLink; }
  bool GetVerSelect() const { return VerSelect; }
  AString GetPacketVerPath() const { return PacketVerPath; }
  AString GetMusicVerPath() const { return MusicVerPath; }
  AString GetMusicFile() const { return MusicFile; }
  AString GetFindPassUrl() const { return FindPassUrl; }
  AString GetFileVersionNum() const { return FileVersionNum; }
  AString GetDonationLinkUrl() const { return DonationLinkUrl; }
  bool GetIsChatMonitor() const { return IsChatMonitor; }
  AString GetYunDisconnectUrl() const { return YunDisconnectUrl; }
  AString GetVerificationUrl() const { return VerificationUrl; }
  AString GetPlaygateWebUrl() const { return PlaygateWebUrl; }

 private:
  AString Version;
  AString ResourceUrl;
  AString GameVerRootUrl;
  int DownModeUseP2P = 0;
  AString InitiatorPath;
  AString GamePath;
  AString VersionFile;
  AString ExeName;
  AString LocalPath;
  AString NoticeUrl;
  AString VersionNo;
  AString ScenesPath;
  AString VersionPath;
  AString TorrentsPath;
  AString PacketPath;
  int id = 0;
  AString AppName;
  int rowIndex = 0;
  int VerType = 0;
  int VerFormat = 0;
  int Develop = 0;
  int PlatID = 0;
  AString VersionList;
  AString GameRegisterUrl;
  int GameRegisterAppId = 0;
  AString LogHttpAddress;
  AString ActionReportUrl;
  AString CustomerSericeUrl;
  AString FeedbackUrl;
  AString PassThroughUrl1;
  AString PassThroughUrl2;
  AString NotesLink;
  bool VerSelect = false;
  AString PacketVerPath;
  AString MusicVerPath;
  AString MusicFile;
  AString FindPassUrl;
  AString FileVersionNum;
  AString DonationLinkUrl;
  bool IsChatMonitor = false;
  AString YunDisconnectUrl;
  AString VerificationUrl;
  AString PlaygateWebUrl;

  friend struct StartConfigColumns;
};

// All rows of one table, in the table's walk order: ascending id, as an INT key indexes
// them. A row's index is its position in that order.
class StartConfigList {
 public:
  explicit StartConfigList(Auto<tBaseTable> table,
                           StartConfigLayout layout = StartConfigLayout::kFull);

  int GetCount() const { return static_cast<int>(mRows.size()); }
  const StartConfigRow& GetRow(int index) const { return mRows[static_cast<size_t>(index)]; }
  // The first row with that id; null when there is none.
  const StartConfigRow* FindById(int id) const;

 private:
  Auto<tBaseTable> mTable;
  std::vector<StartConfigRow> mRows;
};
