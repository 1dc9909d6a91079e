/*
 * Builds, signs and posts usage reports through one process-wide instance. Each sender takes a
 * snapshot of the settings under mLock and reads the device fields once. It then fills a
 * ReportForm, signs the fields named in one signing list, and posts either the form body (events
 * and traffic) or its styled JSON copy (feedback). Asynchronous reports run through _detach, which
 * counts running threads in mPending so that WaitForReports can wait for them. Event reports and
 * the launch record also keep their styled JSON as the last report JSON, which SaveReportData can
 * write out.
 */
#include "Common/reports/PlaygateActionReport.h"

#include <json/reader.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "Common/ReportSignKey.h"
#include "Common/device/CommonDeviceInfo.h"
#include "Common/files/FileHelpers.h"
#include "Common/reports/HttpPost.h"
#include "Common/reports/JsonStyledWriter.h"
#include "Common/reports/ReportEventCode.h"
#include "Common/reports/ReportForm.h"
#include "Common/settings/OptSetFile.h"
#include "Tabrix/core/TimeManager.h"

namespace {

// The constructor installs these defaults; SetReportAddress and SetFeedbackAddress replace them.
const char* const kDefaultLogAddress = "http://log.morvane.example/log.htm";
const char* const kDefaultPostAddress = "http://admin.morvane.example:10081/game_post/";

// Each list names the form fields signed for one report kind and is passed to ReportForm::Sign as
// it stands. The launch list has YunFlag where the event list has yun, and it has no startver.
const char* const kEventSigning[] = {"ctype",    "device_id", "device_owner", "etype", "gpu",
                                     "group",    "ip",        "mac",          "model", "net",
                                     "os",       "params",    "plat",         "ram",   "resolution",
                                     "startver", "tgcode",    "time",         "uuid",  "yun"};
const char* const kSpeedSigning[] = {"down_byte",   "down_speed",   "etype",  "http_down",
                                     "op",          "plat",         "tgcode", "time",
                                     "upload_byte", "upload_speed", "uuid",   "yun"};
const char* const kFeedbackSigning[] = {"account", "action", "contact_way", "content", "etype",
                                        "plat",    "time",   "type",        "uuid",    "version"};
const char* const kLaunchSigning[] = {"ctype",  "device_id", "device_owner", "etype",  "gpu",
                                      "group",  "ip",        "mac",          "model",  "net",
                                      "os",     "params",    "plat",         "ram",    "resolution",
                                      "tgcode", "time",      "uuid",         "YunFlag"};

// The count is taken from the array type, so a list and its length cannot drift apart.
template <size_t N>
constexpr size_t CountOf(const char* const (&)[N]) {
  return N;
}

// Turns a null pointer into an empty text, since building a std::string from null is undefined.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// For example 3000000000 becomes INT_MAX.
int ClampToInt(long long value) {
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// The reply's "status" by the feedback rules; the transfer code when the reply holds none.
int FeedbackResult(const std::string& reply, int transferCode) {
  // A reply that fails to parse, makes the reader throw, or is not an object gives back the
  // transfer code.
  Json::Value root;
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(reply.data(), reply.data() + reply.size(), &root, &errors))
      return transferCode;
  } catch (const std::exception&) {
    return transferCode;
  }
  if (!root.isObject()) return transferCode;
  const char* const name = "status";
  const Json::Value* status = root.find(name, name + 6);
  // An object without "status", or with a null "status", gives 0.
  if (status == nullptr) return 0;
  switch (status->type()) {
    case Json::nullValue:
      return 0;
    case Json::intValue:
      return ClampToInt(status->asLargestInt());
    case Json::uintValue:
      return status->asLargestUInt() > static_cast<Json::LargestUInt>(INT_MAX)
                 ? INT_MAX
                 : static_cast<int>(status->asLargestUInt());
    case Json::realValue: {
      // A real is cut toward zero and clamped: 2.9 gives 2, -2.9 gives -2, and 1e12 gives INT_MAX.
      const double value = std::trunc(status->asDouble());
      if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
      if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
      return static_cast<int>(value);
    }
    case Json::booleanValue:
      return status->asBool() ? 1 : 0;
    default:
      // A string, array or object under "status" gives back the transfer code.
      return transferCode;
  }
}

// The device description every event report, launch record and device query carries, in
// their order; the query has no "plat" and no "ip".
void AddDescription(ReportForm& form, const AString& tgCode, const ReportDevice& device,
                    bool withPlatAndIp) {
  if (withPlatAndIp) form.AddInt("plat", device.plat);
  form.AddText("tgcode", tgCode.c_str());
  form.AddInt("etype", 0);
  form.AddText("uuid", device.uuid.c_str());
  form.AddText("device_id", device.deviceId.c_str());
  form.AddText("os", device.os.c_str());
  form.AddText("model", device.model.c_str());
  form.AddText("resolution", device.resolution.c_str());
  form.AddText("mac", device.mac.c_str());
  form.AddText("net", device.net.c_str());
  form.AddText("gpu", device.gpu.c_str());
  form.AddText("ram", device.ram.c_str());
  if (withPlatAndIp) form.AddText("ip", device.ip.c_str());
  form.AddText("group", device.group.c_str());
  form.AddText("device_owner", device.deviceOwner.c_str());
}

// The channel code of the default settings file; empty when the file or its entry is absent.
AString ReadChannelCode() {
  ChannelCodeRecord record;
  OptSetFile::GetInstance(true)->GetChannelCode(record, "");
  // strnlen stops after 63 bytes, so a field without a terminating zero still yields a bounded
  // code.
  const size_t length = strnlen(record.channelCode, CPlaygateActionReport::kChannelCodeMax);
  AString code;
  code.assign(record.channelCode, static_cast<int>(length));
  return code;
}

}  // namespace

CPlaygateActionReport& CPlaygateActionReport::GetInstance() {
  // Built on the first call; the language has concurrent first calls wait for that one
  // construction.
  static NeverDestroyed<CPlaygateActionReport> instance;
  return instance.get();
}

// The channel code is read once here; SetTgCode replaces it later.
CPlaygateActionReport::CPlaygateActionReport()
    : mTgCode(ReadChannelCode()),
      mLogAddress(kDefaultLogAddress),
      mPostAddress(kDefaultPostAddress),
      mSignKey(kReportSignKey) {}

int CPlaygateActionReport::SetTgCode(const char* code) {
  std::lock_guard<std::mutex> lock(mLock);
  mTgCode = code != nullptr ? code : "";
  return 1;
}

void CPlaygateActionReport::SetReportAddress(const char* url) {
  std::lock_guard<std::mutex> lock(mLock);
  mLogAddress = Text(url);
}

void CPlaygateActionReport::SetFeedbackAddress(const char* url) {
  std::lock_guard<std::mutex> lock(mLock);
  mPostAddress = Text(url);
}

void CPlaygateActionReport::SetSendStartVer(bool send) {
  std::lock_guard<std::mutex> lock(mLock);
  mSendStartVer = send;
}

void CPlaygateActionReport::SetSignKey(const char* key) {
  std::lock_guard<std::mutex> lock(mLock);
  mSignKey = Text(key);
}

void CPlaygateActionReport::SetDeviceReader(DeviceReader reader) {
  std::lock_guard<std::mutex> lock(mLock);
  mDeviceReader = reader;
}

int CPlaygateActionReport::InitDeviceInfo() {
  CCommonDeviceInfo::GetInstance().GetOs();
  return 1;
}

// Copying every setting in one locked step gives each report a consistent set, and the lock is
// released before the slower device read and post.
CPlaygateActionReport::Settings CPlaygateActionReport::_settings() const {
  std::lock_guard<std::mutex> lock(mLock);
  return Settings{mTgCode, mLogAddress, mPostAddress, mSignKey, mSendStartVer, mDeviceReader};
}

ReportDevice CPlaygateActionReport::DescribeDevice(CCommonDeviceInfo& info) {
  // Reports run on threads of their own, and the description's texts share use-counted blocks
  // that are not safe across threads: one reader at a time, each field copied into its own.
  static std::mutex reading;
  std::lock_guard<std::mutex> lock(reading);
  const auto own = [](const AString& text) { return AString(text.c_str()); };
  ReportDevice device;
  device.plat = info.GetPlatId();
  device.appId = info.GetAppId();
  device.uuid = own(info.GetUuid());
  device.deviceId = own(info.GetDeviceId());
  device.os = own(info.GetOs());
  device.model = own(info.GetModel());
  device.resolution = own(info.GetResolution());
  device.mac = own(info.GetMac());
  // The "net" field is filled from GetCpuName.
  device.net = own(info.GetCpuName());
  device.gpu = own(info.GetGpu());
  device.ram = own(info.GetRam());
  device.ip = own(info.GetIp());
  device.group = own(info.GetGroup());
  device.deviceOwner = own(info.GetDeviceOwner());
  device.startVer = own(info.GetStartVer());
  device.versionNum = own(info.GetVersionNum());
  device.versionName = own(info.GetVersionName());
  return device;
}

ReportDevice CPlaygateActionReport::_readDevice(const Settings& settings) const {
  // A reader set through SetDeviceReader replaces the whole description, including plat and appId.
  return settings.reader != nullptr ? settings.reader()
                                    : DescribeDevice(CCommonDeviceInfo::GetInstance());
}

void CPlaygateActionReport::_setLastReportJson(std::string json) {
  std::lock_guard<std::mutex> lock(mLock);
  // The swap moves the new text in without copying it, and the old text is freed when json is
  // destroyed after the lock is gone.
  mLastReportJson.swap(json);
}

std::string CPlaygateActionReport::GetLastReportJson() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mLastReportJson;
}

template <class Job>
void CPlaygateActionReport::_detach(Job job) {
  {
    std::lock_guard<std::mutex> lock(mPendingLock);
    // The count rises before the thread exists, so WaitForReports cannot see zero between this
    // call and the thread's start.
    ++mPending;
  }
  try {
    std::thread([this, job = std::move(job)]() mutable {
      job();
      _reportEnded();
    }).detach();
  } catch (const std::system_error&) {
    // std::thread throws system_error when no thread can start; the count is taken back and the
    // report is dropped.
    _reportEnded();
  }
}

void CPlaygateActionReport::_reportEnded() {
  std::lock_guard<std::mutex> lock(mPendingLock);
  // Waiters are woken only when the last running report ends.
  if (--mPending == 0) mPendingDone.notify_all();
}

bool CPlaygateActionReport::WaitForReports(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mPendingLock);
  // Returns true once mPending is zero and false on timeout; a zero or negative timeout checks
  // once without waiting.
  return mPendingDone.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return mPending == 0; });
}

void CPlaygateActionReport::_sendEvent(const std::string& paramsUtf8, int code) {
  const Settings settings = _settings();
  ReportDevice device = _readDevice(settings);
  const long long now = TimeManager::Now();

  ReportForm form;
  AddDescription(form, settings.tgCode, device, true);
  form.AddInt("ctype", code);
  form.AddUtf8("params", paramsUtf8);
  form.AddInt("yun", 0);
  form.AddTime("time", now);
  if (settings.sendStartVer) form.AddText("startver", device.startVer.c_str());
  // Without "startver" the signature simply finds no such field.
  form.Sign(kEventSigning, CountOf(kEventSigning), settings.signKey);

  // The JSON copy is stored before the post, so it is there even when the post fails.
  _setLastReportJson(JsonStyledWriter().write(form.Copy()));
  std::string answer;
  // The reply and the result code are discarded; nothing is reported back to the caller.
  HttpPostWithCaFile("", settings.logAddress, form.Body(), answer, nullptr);
}

void CPlaygateActionReport::_sendEventAsync(std::string paramsUtf8, int code) {
  // params is moved into the job, so the thread owns its text and the caller's buffer may go away.
  _detach([this, params = std::move(paramsUtf8), code] { _sendEvent(params, code); });
}

int CPlaygateActionReport::SendActionReportAsync(const char* params, int code) {
  _sendEventAsync(AnsiToUtf8(params), code);
  return 1;
}

int CPlaygateActionReport::SendActionReportSync(const char* params, int code) {
  _sendEvent(AnsiToUtf8(params), code);
  return 1;
}

void CPlaygateActionReport::_sendSpeed(int downSpeed, int uploadSpeed, long long downBytes,
                                       long long uploadBytes, long long httpDownBytes) {
  const Settings settings = _settings();
  ReportDevice device = _readDevice(settings);
  const long long now = TimeManager::Now();

  ReportForm form;
  // Traffic reports take only plat, tgcode, etype and uuid from the device, not the full
  // description.
  form.AddInt("plat", device.plat);
  form.AddText("tgcode", settings.tgCode.c_str());
  form.AddInt("etype", 0);
  form.AddText("uuid", device.uuid.c_str());
  form.AddInt("down_speed", downSpeed);
  form.AddInt("upload_speed", uploadSpeed);
  // Byte counts go as decimal texts from std::to_string, so 5000000000 is sent as 5000000000.
  form.AddUtf8("down_byte", std::to_string(downBytes));
  form.AddUtf8("upload_byte", std::to_string(uploadBytes));
  form.AddUtf8("http_down", std::to_string(httpDownBytes));
  form.AddUtf8("op", "down");
  form.AddInt("yun", 0);
  form.AddTime("time", now);
  form.Sign(kSpeedSigning, CountOf(kSpeedSigning), settings.signKey);

  std::string answer;
  HttpPostWithCaFile("", settings.logAddress, form.Body(), answer, nullptr);
}

int CPlaygateActionReport::ReportSpeedAsync(int downSpeed, int uploadSpeed, long long downBytes,
                                            long long uploadBytes, long long httpDownBytes) {
  // [=, this] copies all five numbers into the job.
  _detach([=, this] { _sendSpeed(downSpeed, uploadSpeed, downBytes, uploadBytes, httpDownBytes); });
  return 1;
}

int CPlaygateActionReport::SendFeedback(int plat, const char* account, const char* content,
                                        const char* contactWay, const char* version, int type,
                                        bool* answered) {
  const Settings settings = _settings();
  ReportDevice device = _readDevice(settings);
  const long long now = TimeManager::Now();

  ReportForm form;
  form.AddUtf8("action", "feedback");
  form.AddInt("plat", plat);
  form.AddInt("type", type);
  form.AddText("contact_way", contactWay);
  form.AddText("content", content);
  form.AddInt("etype", 0);
  form.AddText("uuid", device.uuid.c_str());
  form.AddText("account", account);
  form.AddText("version", version);
  form.AddTime("time", now);
  form.Sign(kFeedbackSigning, CountOf(kFeedbackSigning), settings.signKey);

  std::string reply;
  // Feedback is sent as the form's styled JSON rather than its form body, with the feedback
  // timeout.
  const int code = HttpPost("", settings.postAddress, JsonStyledWriter().write(form.Copy()), reply,
                            1, kFeedbackTimeoutSeconds);
  // For example, code 0 with reply {"status":3} gives 3 and answered true, while a failed transfer
  // with an empty reply gives its code and answered false.
  if (answered != nullptr) *answered = code == 0;
  return FeedbackResult(reply, code);
}

int CPlaygateActionReport::SendSuggestion(int plat, const char* account, const char* version,
                                          const char* content, const char* contact,
                                          bool* answered) {
  // Suggestions are type 0 and bug reports type 1; both reorder the arguments into SendFeedback's
  // content, contact, version order.
  return SendFeedback(plat, account, content, contact, version, 0, answered);
}

int CPlaygateActionReport::SendBugReport(int plat, const char* account, const char* version,
                                         const char* content, const char* contact, bool* answered) {
  return SendFeedback(plat, account, content, contact, version, 1, answered);
}

AString CPlaygateActionReport::BuildDeviceQuery() {
  const Settings settings = _settings();
  ReportDevice device = _readDevice(settings);

  ReportForm form;
  // The query has no plat, ip, time or signature; appId is added last.
  AddDescription(form, settings.tgCode, device, false);
  form.AddInt("appId", device.appId);
  // The body passes through c_str, so the AString ends at the first zero byte, if there is one.
  return AString(form.Body().c_str());
}

std::string CPlaygateActionReport::BuildGameLaunchRecord(Json::Value& record) {
  const Settings settings = _settings();
  ReportDevice device = _readDevice(settings);
  const long long now = TimeManager::Now();

  ReportForm form;
  AddDescription(form, settings.tgCode, device, true);
  form.AddInt("ctype", 0);
  form.AddUtf8("params", "");
  // YunType, VersionNum and VersionName are sent but are not in kLaunchSigning, so they are left
  // out of the signature.
  form.AddInt("YunFlag", 0);
  form.AddInt("YunType", 0);
  form.AddTime("time", now);
  form.AddText("VersionNum", device.versionNum.c_str());
  form.AddText("VersionName", device.versionName.c_str());
  form.Sign(kLaunchSigning, CountOf(kLaunchSigning), settings.signKey);

  // record is replaced, not merged, and the stored last report JSON and the result are the same
  // text.
  record = form.Copy();
  std::string text = JsonStyledWriter().write(record);
  _setLastReportJson(text);
  return text;
}

int CPlaygateActionReport::SaveReportData(const char* path, const std::string& jsonText) {
  // An empty argument falls back to the last report JSON. The INT_MAX bound exists because
  // WriteCompressedData takes an int length.
  std::string text = jsonText.empty() ? GetLastReportJson() : jsonText;
  if (text.empty() || path == nullptr || text.size() > static_cast<size_t>(INT_MAX)) return 0;

  return WriteCompressedData(path, text.data(), static_cast<int>(text.size())) ? 1 : 0;
}

void CPlaygateActionReport::AddJsonString(const char* key, const char* value, Json::Value& json) {
  if (key == nullptr || key[0] == '\0' || !(json.isNull() || json.isObject())) return;
  // When json is null, jsoncpp's operator[] turns it into an object holding this one member.
  json[key] = AnsiToUtf8(value);
}

void CPlaygateActionReport::AddJsonInt(const char* key, int value, Json::Value& json) {
  if (key == nullptr || key[0] == '\0' || !(json.isNull() || json.isObject())) return;
  json[key] = value;
}

void CPlaygateActionReport::AddJsonBool(const char* key, bool value, Json::Value& json) {
  if (key == nullptr || key[0] == '\0' || !(json.isNull() || json.isObject())) return;
  json[key] = value;
}

namespace {

// A named report's params: its members written by the styled writer, already UTF-8.
std::string VersionParams(const char* oldVersion, const char* newVersion, int rate) {
  // The styled text, line feeds and indentation included, becomes the "params" field. jsoncpp
  // sorts the members, so NewVersion comes before OldVersion and Rate.
  Json::Value params(Json::objectValue);
  params["OldVersion"] = AnsiToUtf8(oldVersion);
  params["NewVersion"] = AnsiToUtf8(newVersion);
  params["Rate"] = rate;
  return JsonStyledWriter().write(params);
}

}  // namespace

int CPlaygateActionReport::ReportInstallerShown() {
  // Named reports without data send empty params.
  return SendActionReportAsync("", kEventInstallerShown);
}

int CPlaygateActionReport::ReportLauncherStarted() {
  return SendActionReportAsync("", kEventLauncherStarted);
}

int CPlaygateActionReport::ReportMainWindowShown() {
  return SendActionReportAsync("", kEventMainWindowShown);
}

int CPlaygateActionReport::ReportLauncherUpdate(const char* oldVersion, const char* newVersion,
                                                int rate) {
  _sendEventAsync(VersionParams(oldVersion, newVersion, rate), kEventLauncherUpdate);
  return 1;
}

int CPlaygateActionReport::ReportGameDownload(const char* version, int rate) {
  Json::Value params(Json::objectValue);
  params["Version"] = AnsiToUtf8(version);
  params["Rate"] = rate;
  // Sorted output puts "Rate" before "Version".
  _sendEventAsync(JsonStyledWriter().write(params), kEventGameDownload);
  return 1;
}

int CPlaygateActionReport::ReportGameUpdate(const char* oldVersion, const char* newVersion,
                                            int rate) {
  _sendEventAsync(VersionParams(oldVersion, newVersion, rate), kEventGameUpdate);
  return 1;
}

int CPlaygateActionReport::ReportGameWindowWatch() {
  return SendActionReportAsync("", kEventGameWindowWatch);
}

int CPlaygateActionReport::ReportDownloadPaused() {
  return SendActionReportAsync("", kEventDownloadPaused);
}

int CPlaygateActionReport::ReportUpdatePaused() {
  return SendActionReportAsync("", kEventUpdatePaused);
}

int CPlaygateActionReport::ReportGameRepair(const char* version, int rate, int tid) {
  Json::Value params(Json::objectValue);
  params["Version"] = AnsiToUtf8(version);
  params["Rate"] = rate;
  // Sorted output gives the order Rate, Tid, Version.
  params["Tid"] = tid;
  _sendEventAsync(JsonStyledWriter().write(params), kEventGameRepair);
  return 1;
}

int CPlaygateActionReport::ReportUninstallShown() {
  return SendActionReportAsync("", kEventUninstallShown);
}

int CPlaygateActionReport::ReportUninstallStarted() {
  return SendActionReportAsync("", kEventUninstallStarted);
}

int CPlaygateActionReport::ReportUninstallFinished() {
  return SendActionReportAsync("", kEventUninstallFinished);
}
