#pragma once
// The 42 columns of the configuration table, in their order, as the tests' tables name them.
namespace testing_support {

inline constexpr const char* kConfigColumns[42] = {
    "id",
    "Version",
    "ResourceUrl",
    "GameVerRootUrl",
    "DownModeUseP2P",
    "InitiatorPath",
    "GamePath",
    "VersionFile",
    "ExeName",
    "LocalPath",
    "NoticeUrl",
    "VersionNo",
    "ScenesPath",
    "VersionPath",
    "PacketPath",
    "AppName",
    "VerFormat",
    "VerType",
    "Develop",
    "PlatID",
    "TorrentsPath",
    "VersionList",
    "GameRegisterUrl",
    "GameRegisterAppId",
    "LogHttpAddress",
    "ActionReportUrl",
    "CustomerSericeUrl",
    "FeedbackUrl",
    "PassThroughUrl1",
    "PassThroughUrl2",
    "NotesLink",
    "VerSelect",
    "PacketVerPath",
    "MusicVerPath",
    "MusicFile",
    "FindPassUrl",
    "FileVersionNum",
    "DonationLinkUrl",
    "IsChatMonitor",
    "YunDisconnectUrl",
    "VerificationUrl",
    "PlaygateWebUrl",
};

// The columns the table types INT; the others are STRING.
inline bool IsIntConfigColumn(int column) {
  for (int c : {0, 16, 17, 18, 19, 23, 31, 38})
    if (c == column) return true;
  return false;
}

}  // namespace testing_support
