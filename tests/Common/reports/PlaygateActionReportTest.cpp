/*
 * Checks the report client against a local server: event and traffic reports sent as URL-encoded
 * forms, feedback posted as styled JSON, the unsigned device query, the game launch record, and
 * zlib-packed saves of report JSON. Each fixture test points the singleton at the server, fixes
 * the clock past 2^32, sets a signing key and a device reader, and in TearDown waits for any
 * asynchronous report to finish. Signatures are checked by recomputing them: the values in a fixed
 * order of names, with the full time, followed by the key, hashed with MD5. Tests that need a
 * client never touched before run in a child process through EXPECT_EXIT.
 */
#include "Common/reports/PlaygateActionReport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/value.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Common/device/CommonDeviceInfo.h"
#include "Common/reports/JsonStyledWriter.h"
#include "Common/reports/ReportEventCode.h"
#include "Common/settings/OptSetFile.h"
#include "Tabrix/core/MD5.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/threads/Clock.h"
#include "tests/Common/device/FakeDeviceProbe.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/FormFields.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::HttpRequestRecord;
using testing_support::HttpRoute;
using testing_support::LocalHttpServer;
using testing_support::TempDir;

using Fields = testing_support::FormFields;
using testing_support::ParseForm;

// libcurl's global state is set up once at static initialisation, before any test thread posts.
const bool kCurlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
const char* const kTestKey = "TestKey0123456789abcdefghijABCDE";
// Past 2^32: the form carries the low 32 bits, the signature the whole value.
constexpr long long kNow = (1LL << 32) + 1234;
// The low 32 bits of kNow: 2^32 + 1234 leaves 1234.
const char* const kNowLow = "1234";
// kNow written out in full: 4294967296 + 1234.
const char* const kNowFull = "4294968530";

// Narrow literals here are GBK, as the programs hold their texts; u8 literals are UTF-8.
const char* const kOwnerAnsi = "我的电脑";
// Views a UTF-8 literal's bytes as a std::string.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Fixed description handed to the client through SetDeviceReader. Its owner is narrow text, so
// tests can see it arrive as UTF-8.
ReportDevice TestDevice() {
  ReportDevice d;
  d.plat = 7;
  d.appId = 77;
  d.uuid = "-3750763034362895579";
  d.deviceId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  d.os = "Debian GNU/Linux 12";
  d.model = "SN-42";
  d.resolution = "1920*1080";
  d.mac = "02:00:00:00:00:01";
  d.net = "Intel(R) Core(TM) i7";
  d.gpu = "GPU one;GPU two";
  d.ram = "16G";
  d.ip = "203.0.113.9";
  d.group = "example.org";
  d.deviceOwner = kOwnerAnsi;
  d.startVer = "1.0.1.0";
  d.versionNum = "";
  d.versionName = "";
  return d;
}

std::vector<std::string> Names(const Fields& fields) {
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.first);
  return names;
}

// Answers the first field with that name. A missing field fails the test and gives an empty
// string.
std::string Value(const Fields& fields, const std::string& name) {
  for (const auto& f : fields)
    if (f.first == name) return f.second;
  ADD_FAILURE() << "no field " << name;
  return {};
}

// The signature recomputed from plain values: the time as its full 64-bit value.
std::string Sign(const Fields& fields, const std::vector<std::string>& order,
                 const std::string& fullTime = kNowFull) {
  // Values are joined with no names or separators. The time is put in as its full value, not the
  // form's low 32 bits.
  std::string text;
  for (const auto& name : order) text += name == "time" ? fullTime : Value(fields, name);
  text += kTestKey;
  return MD5(text.data(), text.size()).toString().c_str();
}

// Order in which the event form's fields arrive, with the signature last.
const std::vector<std::string> kEventFields = {
    "plat",         "tgcode", "etype",  "uuid", "device_id", "os",       "model",
    "resolution",   "mac",    "net",    "gpu",  "ram",       "ip",       "group",
    "device_owner", "ctype",  "params", "yun",  "time",      "startver", "sign"};
// Order in which values are signed: the same names without sign, sorted.
const std::vector<std::string> kEventSigning = {
    "ctype",      "device_id", "device_owner", "etype", "gpu",    "group", "ip",
    "mac",        "model",     "net",          "os",    "params", "plat",  "ram",
    "resolution", "startver",  "tgcode",       "time",  "uuid",   "yun"};
// Fields the JSON copy holds as integers; all others stay strings. The form's time is the low
// value, so std::stoi can read it.
const std::vector<std::string> kIntegerFields = {"plat", "etype", "ctype", "yun", "time"};

std::vector<std::string> Without(std::vector<std::string> names, const std::string& name) {
  std::erase(names, name);
  return names;
}

// The JSON copy a form's fields give.
std::string CopyOf(const Fields& fields) {
  Json::Value copy(Json::objectValue);
  for (const auto& [name, value] : fields) {
    if (std::find(kIntegerFields.begin(), kIntegerFields.end(), name) != kIntegerFields.end())
      copy[name] = std::stoi(value);
    else copy[name] = value;
  }
  return JsonStyledWriter().write(copy);
}

class PlaygateActionReportTest : public ::testing::Test {
 protected:
  // Settings persist on the singleton between tests, so each one is set afresh here. The server
  // must be running before its URLs are handed over.
  void SetUp() override {
    ASSERT_TRUE(kCurlReady);
    server_.ServeBytes("/log.htm", "ok");
    ASSERT_TRUE(server_.Start());
    platform::SetFixedTime(kNow);
    report().SetTgCode("tg01");
    report().SetReportAddress(server_.Url("/log.htm").c_str());
    report().SetFeedbackAddress(server_.Url("/game_post/").c_str());
    report().SetSignKey(kTestKey);
    report().SetSendStartVer(true);
    report().SetDeviceReader(&TestDevice);
  }

  void TearDown() override {
    // Waits for any asynchronous report so that none reaches the server during the next test, then
    // releases the fixed clock.
    EXPECT_TRUE(report().WaitForReports(120000));
    platform::ClearFixedTime();
  }

  static CPlaygateActionReport& report() { return CPlaygateActionReport::GetInstance(); }

  Fields LastForm() const {
    const auto requests = server_.Requests();
    // With no request yet, the answer is an empty field list.
    if (requests.empty()) return {};
    return ParseForm(requests.back().body);
  }

  // Sends one asynchronous report by the call and answers the form that arrived.
  Fields SendAndWait(const std::function<void()>& send) {
    // Counted before sending, so that waiting for one more request can't be met by an earlier one.
    const int before = static_cast<int>(server_.Requests().size());
    send();
    EXPECT_TRUE(server_.WaitForRequests(before + 1, 120000));
    EXPECT_TRUE(report().WaitForReports(120000));
    return LastForm();
  }

  LocalHttpServer server_;
};

TEST_F(PlaygateActionReportTest, EventReportCarriesItsFieldsInOrderAndIsSigned) {
  const char* params = "a&b=c d 中文\r\n/+%";
  // The synchronous send answers 1 and has already reached the server when it returns, so no
  // waiting is needed.
  EXPECT_EQ(report().SendActionReportSync(params, kEventUpdateFailed), 1);
  const auto request = server_.Requests().back();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  const Fields form = ParseForm(request.body);

  EXPECT_EQ(Names(form), kEventFields);
  EXPECT_EQ(Value(form, "plat"), "7");
  EXPECT_EQ(Value(form, "tgcode"), "tg01");
  EXPECT_EQ(Value(form, "etype"), "0");
  EXPECT_EQ(Value(form, "device_owner"), U8(u8"我的电脑"));
  EXPECT_EQ(Value(form, "ctype"), "49");
  EXPECT_EQ(Value(form, "params"), U8(u8"a&b=c d 中文\r\n/+%"));
  EXPECT_EQ(Value(form, "yun"), "0");
  EXPECT_EQ(Value(form, "time"), kNowLow);
  EXPECT_EQ(Value(form, "startver"), "1.0.1.0");
  EXPECT_EQ(Value(form, "sign"), Sign(form, kEventSigning));
  // Every reserved byte travels encoded; the key never travels.
  EXPECT_NE(request.body.find("params=a%26b%3Dc+d+%E4%B8%AD%E6%96%87%0D%0A%2F%2B%25&"),
            std::string::npos);
  // '*' is encoded too, as %2A.
  EXPECT_NE(request.body.find("resolution=1920%2A1080&"), std::string::npos);
  EXPECT_EQ(request.body.find(kTestKey), std::string::npos);
  EXPECT_EQ(report().GetLastReportJson().find(kTestKey), std::string::npos);
}

TEST_F(PlaygateActionReportTest, UninstallerReportLeavesStartverOutOfFormAndSignature) {
  // startver leaves both the form and the signed text: 21 event fields become 20.
  report().SetSendStartVer(false);
  report().SendActionReportSync("", kEventUninstallShown);
  const Fields form = LastForm();
  EXPECT_EQ(form.size(), 20u);
  EXPECT_EQ(Names(form), Without(kEventFields, "startver"));
  EXPECT_EQ(Value(form, "sign"), Sign(form, Without(kEventSigning, "startver")));
}

TEST_F(PlaygateActionReportTest, EmptyParamsAddNothingToTheSignature) {
  report().ReportActionCode(kEventMainWindowClosed);
  const std::string body = server_.Requests().back().body;
  // Empty params still travel as an empty field; they just add no bytes to the signed text.
  EXPECT_NE(body.find("&params=&yun=0&"), std::string::npos) << body;
  const Fields form = ParseForm(body);
  EXPECT_EQ(Value(form, "ctype"), "13");
  EXPECT_EQ(Value(form, "sign"), Sign(form, kEventSigning));
}

TEST_F(PlaygateActionReportTest, LastReportJsonIsTheWholeCopyOfOneReport) {
  report().SendActionReportSync("x", kEventSplashShown);
  EXPECT_EQ(report().GetLastReportJson(), CopyOf(LastForm()));

  // Two reports in flight may finish in either order, so the stored copy may belong to either one.
  const int before = static_cast<int>(server_.Requests().size());
  report().SendActionReportAsync("first", kEventDownloadPaused);
  report().ReportAction("second", kEventUpdatePaused);
  ASSERT_TRUE(server_.WaitForRequests(before + 2, 120000));
  ASSERT_TRUE(report().WaitForReports(120000));
  const auto requests = server_.Requests();
  const std::string a = CopyOf(ParseForm(requests[before].body));
  const std::string b = CopyOf(ParseForm(requests[before + 1].body));
  const std::string last = report().GetLastReportJson();
  EXPECT_TRUE(last == a || last == b) << last;
}

TEST_F(PlaygateActionReportTest, TrafficReportCarriesItsFieldsAndStoresNoCopy) {
  report().SendActionReportSync("", kEventMainWindowShown);
  const std::string copyBefore = report().GetLastReportJson();

  const Fields form =
      SendAndWait([] { EXPECT_EQ(report().ReportSpeedAsync(100, 20, 30000, 6000, 1LL << 33), 1); });
  const std::vector<std::string> names = {
      "plat",        "tgcode",    "etype", "uuid", "down_speed", "upload_speed", "down_byte",
      "upload_byte", "http_down", "op",    "yun",  "time",       "sign"};
  EXPECT_EQ(Names(form), names);
  EXPECT_EQ(Value(form, "down_speed"), "100");
  EXPECT_EQ(Value(form, "upload_speed"), "20");
  EXPECT_EQ(Value(form, "down_byte"), "30000");
  EXPECT_EQ(Value(form, "upload_byte"), "6000");
  EXPECT_EQ(Value(form, "http_down"), "8589934592");
  EXPECT_EQ(Value(form, "op"), "down");
  EXPECT_EQ(Value(form, "time"), kNowLow);
  EXPECT_EQ(Value(form, "sign"),
            Sign(form, {"down_byte", "down_speed", "etype", "http_down", "op", "plat", "tgcode",
                        "time", "upload_byte", "upload_speed", "uuid", "yun"}));
  // A traffic report leaves the stored copy of the last event report alone.
  EXPECT_EQ(report().GetLastReportJson(), copyBefore);
}

struct NamedCase {
  const char* name;
  std::function<int()> send;
  int code;
  std::string params;
};

TEST_F(PlaygateActionReportTest, NamedReportsSendTheirCodeAndStyledParams) {
  auto& r = report();
  // Reports that carry values send them as styled JSON in params, with members sorted by name. The
  // rest send empty params.
  const NamedCase cases[] = {
      {"installer shown", [&] { return r.ReportInstallerShown(); }, 1, ""},
      {"launcher started", [&] { return r.ReportLauncherStarted(); }, 2, ""},
      {"main window", [&] { return r.ReportMainWindowShown(); }, 3, ""},
      {"launcher update", [&] { return r.ReportLauncherUpdate("1.0.1.0", "1.0.2.0", 100); }, 5,
       "{\n   \"NewVersion\" : \"1.0.2.0\",\n   \"OldVersion\" : \"1.0.1.0\",\n   \"Rate\" : 100\n}\n"},
      {"game download", [&] { return r.ReportGameDownload("1.0.2", 42); }, 7,
       "{\n   \"Rate\" : 42,\n   \"Version\" : \"1.0.2\"\n}\n"},
      {"game update", [&] { return r.ReportGameUpdate("1.0.1", "1.0.2", 0); }, 8,
       "{\n   \"NewVersion\" : \"1.0.2\",\n   \"OldVersion\" : \"1.0.1\",\n   \"Rate\" : 0\n}\n"},
      {"window watch", [&] { return r.ReportGameWindowWatch(); }, 10, ""},
      {"download paused", [&] { return r.ReportDownloadPaused(); }, 14, ""},
      {"update paused", [&] { return r.ReportUpdatePaused(); }, 15, ""},
      {"repair", [&] { return r.ReportGameRepair("版本2", 99, 0); }, 16,
       "{\n   \"Rate\" : 99,\n   \"Tid\" : 0,\n   \"Version\" : \"" + U8(u8"版本2") + "\"\n}\n"},
      {"uninstall shown", [&] { return r.ReportUninstallShown(); }, 17, ""},
      {"uninstall started", [&] { return r.ReportUninstallStarted(); }, 18, ""},
      {"uninstall finished", [&] { return r.ReportUninstallFinished(); }, 19, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Fields form = SendAndWait([&] { EXPECT_EQ(c.send(), 1); });
    EXPECT_EQ(Value(form, "ctype"), std::to_string(c.code));
    EXPECT_EQ(Value(form, "params"), c.params);
    EXPECT_EQ(Value(form, "sign"), Sign(form, kEventSigning));
  }
}

struct FeedbackCase {
  const char* reply;
  int expected;
};

TEST_F(PlaygateActionReportTest, FeedbackAnswersTheReplysStatus) {
  // The status is read as an int: booleans become 0 or 1, reals are cut toward zero, and numbers
  // out of range are clamped to INT_MIN or INT_MAX. A status that is absent, null or not a number
  // gives 0.
  const FeedbackCase cases[] = {
      {R"({"status":0})", 0},
      {R"({"status":3})", 3},
      {R"({"status":-3})", -3},
      {R"({"status":true})", 1},
      {R"({"status":false})", 0},
      {R"({"status":2.9})", 2},
      {R"({"status":-2.9})", -2},
      {R"({"status":1e12})", INT_MAX},
      {R"({"status":-1e12})", INT_MIN},
      {R"({"status":5000000000})", INT_MAX},
      {R"({"status":-5000000000})", INT_MIN},
      {R"({"status":18446744073709551615})", INT_MAX},
      {R"({"status":null})", 0},
      {R"({"other":5})", 0},
      // No status to read: the transfer's code, which succeeded.
      {R"({"status":"7"})", 0},
      {R"({"status":[7]})", 0},
      {R"({"status":{"v":7}})", 0},
      {R"([7])", 0},
      {"<html><body>maintenance</body></html>", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    server_.ServeBytes("/game_post/", c.reply);
    bool answered = false;
    EXPECT_EQ(report().SendFeedback(3, "acc", "text", "13800138000", "1.0.1.0", 0, &answered),
              c.expected);
    // answered is set whenever a reply arrived, whatever its body.
    EXPECT_TRUE(answered);
  }
}

TEST_F(PlaygateActionReportTest, FeedbackWithoutServerGivesTheConnectCodeUnanswered) {
  int port = 0;
  {
    LocalHttpServer closed;
    ASSERT_TRUE(closed.Start());
    port = closed.port();
  }
  report().SetFeedbackAddress(("http://127.0.0.1:" + std::to_string(port) + "/").c_str());
  // Starts true to show that a failed connection clears it, while the curl code comes back as the
  // answer.
  bool answered = true;
  EXPECT_EQ(report().SendSuggestion(3, "acc", "1.0", "text", "a@b.cn", &answered),
            CURLE_COULDNT_CONNECT);
  EXPECT_FALSE(answered);
}

TEST_F(PlaygateActionReportTest, FeedbackPostsSignedStyledJson) {
  server_.ServeBytes("/game_post/", R"({"status":1})");
  struct Kind {
    std::function<int()> send;
    int type;
  };
  auto& r = report();
  // The two kinds differ only in the type field, 0 and 1.
  const Kind kinds[] = {
      {[&] { return r.SendSuggestion(5, "账号", "1.0.1.0", "内容 & more", "a@b.cn"); }, 0},
      {[&] { return r.SendBugReport(5, "账号", "1.0.1.0", "内容 & more", "a@b.cn"); }, 1},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.type);
    EXPECT_EQ(kind.send(), 1);
    const HttpRequestRecord request = server_.Requests().back();
    EXPECT_EQ(request.path, "/game_post/");
    EXPECT_EQ(request.header("Content-Type"), "application/json;charset=UTF-8");
    Json::Value json;
    {
      // The body is the styled text of the members; read it back field by field.
      Fields fields = {{"account", U8(u8"账号")},
                       {"action", "feedback"},
                       {"contact_way", "a@b.cn"},
                       {"content", U8(u8"内容 & more")},
                       {"etype", "0"},
                       {"plat", "5"},
                       {"time", kNowLow},
                       {"type", std::to_string(kind.type)},
                       {"uuid", "-3750763034362895579"},
                       {"version", "1.0.1.0"}};
      const std::string sign = Sign(fields, {"account", "action", "contact_way", "content", "etype",
                                             "plat", "time", "type", "uuid", "version"});
      for (const auto& [name, value] : fields) {
        if (name == "etype" || name == "plat" || name == "time" || name == "type")
          json[name] = std::stoi(value);
        else json[name] = value;
      }
      json["sign"] = sign;
    }
    // Compared whole, so member order, number types and the signature must all match.
    EXPECT_EQ(request.body, JsonStyledWriter().write(json));
    EXPECT_EQ(request.body.find(kTestKey), std::string::npos);
  }
}

TEST_F(PlaygateActionReportTest, DeviceQueryIsUnsignedAndEndsWithTheAppId) {
  const std::string query = report().BuildDeviceQuery().c_str();
  // Has no plat, ip, startver, time or sign, and ends with the appId.
  EXPECT_EQ(query,
            "tgcode=tg01&etype=0&uuid=-3750763034362895579"
            "&device_id=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0&os=Debian+GNU%2FLinux+12"
            "&model=SN-42&resolution=1920%2A1080&mac=02%3A00%3A00%3A00%3A00%3A01"
            "&net=Intel%28R%29+Core%28TM%29+i7&gpu=GPU+one%3BGPU+two&ram=16G"
            "&group=example.org&device_owner=%E6%88%91%E7%9A%84%E7%94%B5%E8%84%91&appId=77");
}

// The description a test builds over the fake probe; read by sync calls only.
CCommonDeviceInfo* gDescription = nullptr;
// A plain function pointer can't capture, so the description is read through the global, which
// each test sets and clears.
ReportDevice DescribedDevice() { return CPlaygateActionReport::DescribeDevice(*gDescription); }

TEST_F(PlaygateActionReportTest, DeviceFieldsComeFromTheDeviceDescription) {
  TempDir dir;
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());  // device id
  testing_support::FakeDeviceProbe probe;
  probe.moduleDir = dir.path() + "\\";
  probe.adapters = {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
  probe.machineId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  // The IP is picked out of this page's text.
  probe.ipPage = std::string("<p>") + "您的IP地址信息: " + "203.0.113.9 来自: 测试</p>";
  probe.gpus = {{"Test GPU", 0x10DE, 4ULL << 30}};
  CCommonDeviceInfo info(probe);
  info.SetPlatId(5);
  info.SetAppId(55);
  info.SetStartVer("1.2.3.4");
  gDescription = &info;
  report().SetDeviceReader(&DescribedDevice);

  report().SendActionReportSync("", kEventMainWindowShown);
  const Fields form = LastForm();
  // Values not set above, such as the resolution and host name, come with the probe.
  const std::pair<const char*, std::string> expected[] = {
      {"plat", "5"},
      {"uuid", info.GetUuid().c_str()},
      {"device_id", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
      {"os", U8(u8"Test OS 64位")},
      {"model", info.GetModel().c_str()},
      {"resolution", "2560*1440"},
      {"mac", "00:1A:2B:3C:4D:5E"},
      {"net", "Test CPU @ 3.00GHz"},  // the processor name travels as "net"
      {"gpu", info.GetGpu().c_str()},
      {"ram", "8G"},
      {"ip", "203.0.113.9"},
      {"group", "lan.example"},
      {"device_owner", "TESTHOST"},
      {"startver", "1.2.3.4"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(Value(form, name), value) << name;
  EXPECT_NE(Value(form, "gpu"), "");
  EXPECT_EQ(Value(form, "sign"), Sign(form, kEventSigning));

  // The appId comes from the description, 55, not from TestDevice's 77.
  const std::string query = report().BuildDeviceQuery().c_str();
  EXPECT_EQ(query.substr(query.rfind('&')), "&appId=55");
  Json::Value record;
  report().BuildGameLaunchRecord(record);
  EXPECT_EQ(record["VersionNum"].asString(), "");
  EXPECT_EQ(record["VersionName"].asString(), "");
  EXPECT_EQ(record["plat"].asInt(), 5);
  // Cleared so that no later call reads the local description after it is gone.
  gDescription = nullptr;
}

TEST_F(PlaygateActionReportTest, WithoutAReaderTheProcessDescriptionIsUsed) {
  TempDir dir;
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());  // device id
  // A null reader falls back to the process-wide description. The query built through
  // DescribedDevice over that same instance must match it.
  report().SetDeviceReader(nullptr);
  const std::string query = report().BuildDeviceQuery().c_str();
  gDescription = &CCommonDeviceInfo::GetInstance();
  report().SetDeviceReader(&DescribedDevice);
  EXPECT_EQ(query, report().BuildDeviceQuery().c_str());
  gDescription = nullptr;
}

// Reports describe the device on threads of their own, all at once.
TEST_F(PlaygateActionReportTest, TheDescriptionReadOnManyThreadsAtOnceStaysWhole) {
  TempDir dir;
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());  // device id
  CCommonDeviceInfo& info = CCommonDeviceInfo::GetInstance();
  const std::string os = info.GetOs().c_str();
  const std::string uuid = info.GetUuid().c_str();
  std::vector<std::thread> readers;
  // Counts reads where both the os and the uuid match the first values; 8 * 200 = 1600 means no
  // reader saw a partly built description.
  std::atomic<int> whole{0};
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        const ReportDevice device = CPlaygateActionReport::DescribeDevice(info);
        if (os == device.os.c_str() && uuid == device.uuid.c_str()) ++whole;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(whole.load(), 8 * 200);
}

// The client reads the channel code once, when it is made: each case runs in a process of
// its own, with the default settings file in a temporary folder.
TEST(PlaygateActionReportFreshTest, ChannelCodeComesFromTheDefaultSettingsFile) {
  // The threadsafe style runs the child in a freshly executed copy of the test binary, so the
  // singleton starts new in each case.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Fills all 64 bytes, so there is no terminator; the client keeps only the first 63.
  const std::string full(64, 'c');  // no zero in its field
  struct Case {
    const char* name;
    const char* ini;  // null: no file
    std::string code;
    std::string expected;
  } cases[] = {
      {"no file", nullptr, "", ""},
      {"no entry", "[Other]\r\nkey=1\r\n", "", ""},
      {"a code", "", "TG-007", "TG-007"},
      {"a full field", "", full, full.substr(0, 63)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    EXPECT_EXIT(
        {
          OptSetFile* settings = OptSetFile::GetInstance();
          settings->SetBaseFolder(dir.path().c_str());
          if (c.ini != nullptr) {
            settings->CreateResourcesDir();
            testing_support::WriteFile(dir.file("Resources/OptSet.ini"), c.ini);
          }
          if (!c.code.empty()) {
            ChannelCodeRecord record;
            std::memcpy(record.channelCode, c.code.data(), c.code.size());
            // Exit code 2 tells a failed settings write apart from a wrong query, which exits 1.
            if (!settings->SetChannelCode(record)) std::_Exit(2);
          }
          CPlaygateActionReport& client = CPlaygateActionReport::GetInstance();
          client.SetDeviceReader(&TestDevice);
          const std::string query = client.BuildDeviceQuery().c_str();
          const std::string head = "tgcode=" + c.expected + "&";
          if (query.rfind(head, 0) == 0) std::_Exit(0);
          std::fprintf(stderr, "query: %s\n", query.c_str());
          std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

TEST_F(PlaygateActionReportTest, GameLaunchRecordReplacesTheValueAndIsSigned) {
  Json::Value record(Json::objectValue);
  record["old"] = 1;
  // The record is cleared and refilled, and its styled text is stored as the last report JSON.
  const std::string text = report().BuildGameLaunchRecord(record);
  EXPECT_FALSE(record.isMember("old"));
  EXPECT_EQ(text, JsonStyledWriter().write(record));
  EXPECT_EQ(report().GetLastReportJson(), text);

  const std::vector<std::string> members = {
      "VersionName",  "VersionNum", "YunFlag", "YunType", "ctype", "device_id",
      "device_owner", "etype",      "gpu",     "group",   "ip",    "mac",
      "model",        "net",        "os",      "params",  "plat",  "ram",
      "resolution",   "sign",       "tgcode",  "time",    "uuid"};
  // jsoncpp lists members in byte order, so the capitalised names come first.
  EXPECT_EQ(record.getMemberNames(), members);
  EXPECT_EQ(record["time"].asInt(), 1234);
  EXPECT_EQ(record["device_owner"].asString(), U8(u8"我的电脑"));
  Fields fields;
  for (const auto& name : record.getMemberNames())
    fields.emplace_back(name, record[name].isString() ? record[name].asString()
                                                      : std::to_string(record[name].asInt()));
  // Signed over the lower-case names, with YunFlag last. VersionName, VersionNum and YunType are
  // not signed.
  EXPECT_EQ(record["sign"].asString(),
            Sign(fields, {"ctype", "device_id", "device_owner", "etype", "gpu", "group", "ip",
                          "mac", "model", "net", "os", "params", "plat", "ram", "resolution",
                          "tgcode", "time", "uuid", "YunFlag"}));

  CPlaygateActionReport::AddJsonString("gameVersion", "版本", record);
  CPlaygateActionReport::AddJsonInt("plat", 9, record);
  CPlaygateActionReport::AddJsonBool("fullScreen", true, record);
  // The AddJson helpers set or overwrite a member. An empty name adds nothing.
  CPlaygateActionReport::AddJsonInt("", 1, record);
  EXPECT_EQ(record["gameVersion"].asString(), U8(u8"版本"));
  EXPECT_EQ(record["plat"].asInt(), 9);
  EXPECT_TRUE(record["fullScreen"].asBool());
  EXPECT_FALSE(record.isMember(""));

  Json::Value notObject(Json::arrayValue);
  // A value that isn't an object is left as it is.
  CPlaygateActionReport::AddJsonInt("k", 1, notObject);
  EXPECT_TRUE(notObject.isArray());
}

TEST_F(PlaygateActionReportTest, EmptyOrInvalidAddressFailsAtOnceAndSilently) {
  testing_support::CapturedLogs logs;
  for (const char* address : {"", "not a url", "ftp//x"}) {
    report().SetReportAddress(address);
    // Bad addresses fail before any transfer. The calls still answer 1, nothing reaches the server
    // and nothing is logged.
    EXPECT_EQ(report().SendActionReportSync("p", kEventSplashEnded), 1);
    EXPECT_EQ(report().ReportSpeedAsync(1, 1, 1, 1, 1), 1);
  }
  EXPECT_TRUE(report().WaitForReports(120000));
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(logs.errors().empty());
  EXPECT_TRUE(logs.normal().empty());
}

std::string Inflate(const std::string& packed, size_t expected) {
  // Room for the expected size plus 16 bytes. Text that inflates to more than that fails instead
  // of passing.
  std::string out(expected + 16, '\0');
  uLongf length = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                 reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK)
    return "inflate failed";
  out.resize(length);
  return out;
}

TEST_F(PlaygateActionReportTest, SaveReportDataWritesABareZlibStream) {
  TempDir dir;
  const std::string path = dir.file("DI.data");
  const std::string text = "{\n   \"a\" : \"" + U8(u8"中") + "\"\n}\n";
  EXPECT_EQ(report().SaveReportData(path.c_str(), text), 1);
  const std::string packed = testing_support::ReadFile(path);
  ASSERT_GE(packed.size(), 2u);
  // Checked byte for byte, so a gzip wrapper or other header bytes would fail.
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0xDA);
  EXPECT_EQ(Inflate(packed, text.size()), text);

  // An empty text saves the last report JSON.
  Json::Value record;
  const std::string launch = report().BuildGameLaunchRecord(record);
  EXPECT_EQ(report().SaveReportData(path.c_str(), ""), 1);
  EXPECT_EQ(Inflate(testing_support::ReadFile(path), launch.size()), launch);

  // A missing folder is a failure, not a success.
  const std::string missing = dir.file("no/such/DI.data");
  EXPECT_EQ(report().SaveReportData(missing.c_str(), text), 0);
  EXPECT_FALSE(platform::fs::Exists(missing.c_str()));
}

TEST_F(PlaygateActionReportTest, SaveReportDataNeverWritesThroughALink) {
  TempDir dir;
  const std::string target = dir.file("precious");
  testing_support::WriteFile(target, "keep");
  const std::string link = dir.file("DI.data");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // Answers 0, and the file the link points to keeps its bytes.
  EXPECT_EQ(report().SaveReportData(link.c_str(), "{}\n"), 0);
  EXPECT_EQ(testing_support::ReadFile(target), "keep");
}

TEST(PlaygateActionReportFreshTest, SaveReportDataBeforeAnyReportWritesNothing) {
  // A client that has built nothing: run in a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string path = dir.file("DI.data");
  // A fresh client has no last report JSON, so an empty text saves nothing and answers 0.
  EXPECT_EXIT(
      {
        const int result = CPlaygateActionReport::GetInstance().SaveReportData(path.c_str(), "");
        std::_Exit(result == 0 && !platform::fs::Exists(path.c_str()) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
