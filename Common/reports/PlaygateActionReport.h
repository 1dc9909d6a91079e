#pragma once
// The one usage-report client of each program: signed event and traffic reports posted as
// forms to the log address, the user's feedback posted as signed JSON to the post address,
// and the two device descriptions that are not posted (the start page's query and the game
// launch record). It lives until the process ends: detached report threads may still use it.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include <json/value.h>

#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/NeverDestroyed.h"

class CCommonDeviceInfo;
class ReportForm;

// The device fields of one message, read once per message (texts ANSI).
struct ReportDevice {
  int plat = 0;
  int appId = 0;
  AString uuid, deviceId, os, model, resolution, mac, net, gpu, ram, ip, group, deviceOwner,
      startVer, versionNum, versionName;
};

class CPlaygateActionReport {
 public:
  using DeviceReader = ReportDevice (*)();

  static CPlaygateActionReport& GetInstance();
  virtual ~CPlaygateActionReport() = default;
  CPlaygateActionReport(const CPlaygateActionReport&) = delete;
  CPlaygateActionReport& operator=(const CPlaygateActionReport&) = delete;

  // Start-up settings: set before the first report, only read afterwards.
  int SetTgCode(const char* code);
  void SetReportAddress(const char* url);
  void SetFeedbackAddress(const char* url);
  // The uninstaller's event reports carry no "startver", in the form and in the signature.
  void SetSendStartVer(bool send);
  // Replaces the build's signing key (tests); the key is never logged or written anywhere.
  void SetSignKey(const char* key);
  // Where the device fields come from; null: the process's device description.
  void SetDeviceReader(DeviceReader reader);
  // The device fields a message takes from a device description.
  static ReportDevice DescribeDevice(CCommonDeviceInfo& info);
  // Makes the process's device description collect now (launcher start-up), so that the
  // slow parts (public address, UUID query) never delay a report; 1.
  int InitDeviceInfo();

  // Event report (params ANSI) on a detached thread of its own; 1.
  int SendActionReportAsync(const char* params, int code);
  // Event report in the calling thread, back when the post has ended (3 s at most); 1.
  int SendActionReportSync(const char* params, int code);
  int ReportAction(const char* params, int code) { return SendActionReportAsync(params, code); }
  int ReportActionSync(const char* params, int code) { return SendActionReportSync(params, code); }
  void ReportActionCode(int code) { SendActionReportSync("", code); }
  // Traffic report on a detached thread of its own; 1.
  int ReportSpeedAsync(int downSpeed, int uploadSpeed, long long downBytes, long long uploadBytes,
                       long long httpDownBytes);

  // Posts the feedback and waits (300 s at most). The result is the reply's integer
  // "status", or the transfer's result code when the reply holds none; answered tells
  // whether the server answered at all, so a failed transfer is not taken for a status.
  int SendFeedback(int plat, const char* account, const char* content, const char* contactWay,
                   const char* version, int type, bool* answered = nullptr);
  int SendSuggestion(int plat, const char* account, const char* version, const char* content,
                     const char* contact, bool* answered = nullptr);
  int SendBugReport(int plat, const char* account, const char* version, const char* content,
                    const char* contact, bool* answered = nullptr);

  // The start page's query text: unsigned, without time, ending with the app id.
  AString BuildDeviceQuery();
  // Replaces record by the signed game launch record; its styled text becomes the last
  // report JSON and is the result.
  std::string BuildGameLaunchRecord(Json::Value& record);
  // Writes the text (or, when empty, the last report JSON) as a bare zlib stream to the
  // path; 1 when written, 0 when there was nothing to write or it failed.
  int SaveReportData(const char* path, const std::string& jsonText);

  // Member key := value (texts ANSI, stored as UTF-8); nothing for an empty key or a value
  // that is neither null nor an object.
  static void AddJsonString(const char* key, const char* value, Json::Value& json);
  static void AddJsonInt(const char* key, int value, Json::Value& json);
  static void AddJsonBool(const char* key, bool value, Json::Value& json);

  // Named event reports, each asynchronous; 1.
  int ReportInstallerShown();
  int ReportLauncherStarted();
  int ReportMainWindowShown();
  int ReportLauncherUpdate(const char* oldVersion, const char* newVersion, int rate);
  int ReportGameDownload(const char* version, int rate);
  int ReportGameUpdate(const char* oldVersion, const char* newVersion, int rate);
  int ReportGameWindowWatch();
  int ReportDownloadPaused();
  int ReportUpdatePaused();
  int ReportGameRepair(const char* version, int rate, int tid);
  int ReportUninstallShown();
  int ReportUninstallStarted();
  int ReportUninstallFinished();

  // The styled JSON copy of the last event report or game launch record.
  std::string GetLastReportJson() const;
  // Waits until no report thread is running or the real-time bound passes (tests, exit).
  bool WaitForReports(int timeoutMs);

  static constexpr unsigned kFeedbackTimeoutSeconds = 300;
  // The channel code is read from its 64-byte field as at most this many bytes.
  static constexpr size_t kChannelCodeMax = 63;

 private:
  friend class NeverDestroyed<CPlaygateActionReport>;
  CPlaygateActionReport();

  struct Settings {
    AString tgCode;
    std::string logAddress;
    std::string postAddress;
    std::string signKey;
    bool sendStartVer = true;
    DeviceReader reader = nullptr;
  };
  Settings _settings() const;
  ReportDevice _readDevice(const Settings& settings) const;

  // params are UTF-8 here: a text is converted once, where it enters.
  void _sendEvent(const std::string& paramsUtf8, int code);
  void _sendEventAsync(std::string paramsUtf8, int code);
  void _sendSpeed(int downSpeed, int uploadSpeed, long long downBytes, long long uploadBytes,
                  long long httpDownBytes);
  void _setLastReportJson(std::string json);
  // Runs the job on a detached thread; a thread that cannot start drops its report.
  template <class Job>
  void _detach(Job job);
  void _reportEnded();

  mutable std::mutex mLock;  // the settings below and the last report JSON
  AString mTgCode;
  std::string mLastReportJson;
  std::string mLogAddress;
  std::string mPostAddress;
  std::string mSignKey;
  bool mSendStartVer = true;
  DeviceReader mDeviceReader = nullptr;

  std::mutex mPendingLock;
  std::condition_variable mPendingDone;
  int mPending = 0;
};
