/*
 * Runs HttpClient against a loopback server whose routes can fail, stall, hang, truncate, redirect
 * or send slowly. Every request mode is covered: Get into text, GetToBuffer into a DataBuffer and
 * DownloadFile into a file. The fixture shortens the engine's sleeps so retry waits take
 * milliseconds, and it clears the process-wide CA bundle afterwards. Outcomes are read through the
 * return value (0 or -1), GetErrorCode and GetErrorMessage. Requests counted on the server show
 * how many tries were made.
 */
#include "PlaygateDui/Code/HttpClient.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/MD5.h"
#include "platform/os/system/SystemError.h"
#include "platform/os/threads/EngineSleep.h"
#include "tests/support/DriveTable.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::HttpRequestRecord;
using testing_support::LocalHttpServer;
using testing_support::TempDir;
using testing_support::TestCertificates;
using Clock = std::chrono::steady_clock;

// libcurl's CURLcode numbers. The client reports them as its error code when the transfer itself
// fails, and reports the HTTP status instead when the server answers with an error.
constexpr int kCurlCouldntConnect = 7;
constexpr int kCurlPartialFile = 18;
constexpr int kCurlTimedOut = 28;
constexpr int kCurlFileTooBig = 63;
constexpr int kCurlAborted = 42;
constexpr int kCurlTooManyRedirects = 47;
constexpr int kCurlUnsupportedProtocol = 1;
constexpr int kCurlPeerFailedVerification = 60;

// Digest text as MD5::toString writes it, the form SetExpectedMd5 must be given.
std::string Md5Of(const std::string& bytes) {
  return MD5(bytes.data(), bytes.size()).toString().c_str();
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(HttpClient::GlobalInit(), 0);
    // The retry wait keeps its ten steps, each 1 ms instead of 100.
    platform::SetEngineSleepDivisor(100);
    ASSERT_TRUE(server.Start());
  }
  // SetCaBundle is a static call, so it outlasts any one client. Clearing it keeps one test's
  // bundle from reaching the next.
  void TearDown() override {
    server.Stop();
    platform::SetEngineSleepDivisor(1);
    HttpClient::SetCaBundle("");
  }

  std::string Url(const std::string& path) const { return server.Url(path); }

  LocalHttpServer server;
};

// Unreserved characters are never encoded. Without encodeAll, URL delimiters and '%' also stay, so
// an already encoded URL passes unchanged; with encodeAll they become %XX. Other bytes use
// upper-case hex: 0xAB gives "%AB".
TEST(HttpClientText, UrlEncodeKeepsUrlCharactersUnlessAllAreEncoded) {
  struct Case {
    const char* text;
    bool encodeAll;
    const char* encoded;
  } cases[] = {
      {"AZaz09-_.", false, "AZaz09-_."},
      {"AZaz09-_.", true, "AZaz09-_."},
      {"a b", false, "a%20b"},
      {"\xB2\xE2", false, "%B2%E2"},  // a GBK character, upper-case hex
      {"\xab", true, "%AB"},
      {"http://h/p?a=1&b=2#f+%41", false, "http://h/p?a=1&b=2#f+%41"},
      {":/#?=&+%", true, "%3A%2F%23%3F%3D%26%2B%25"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HttpClient::UrlEncode(c.text, c.encodeAll), c.encoded) << c.text;
}

// Keys come out sorted whatever the input order, so b, a, c gives a, b, c. Values are encoded with
// delimiters included ("x y&z" gives "x%20y%26z"). An empty value keeps its "=", and no parameters
// give "".
TEST(HttpClientText, BuildQueryJoinsEncodedValuesInKeyOrder) {
  EXPECT_EQ(HttpClient::BuildQuery({}), "");
  EXPECT_EQ(HttpClient::BuildQuery({{"b", "x y&z"}, {"a", "1"}, {"c", ""}}), "a=1&b=x%20y%26z&c=");
}

// The query is joined with '?' when the URL has none and '&' when it already has one. With no
// parameters the target is the URL as given.
TEST_F(HttpClientTest, QueryJoinsWithQuestionMarkOrAmpersand) {
  server.ServeBytes("/q", "ok");
  struct Case {
    const char* path;
    HttpClient::Parameters parameters;
    const char* target;
  } cases[] = {
      {"/q", {{"k", "v w"}}, "/q?k=v%20w"},
      {"/q?x=1", {{"k", "v"}}, "/q?x=1&k=v"},
      {"/q", {}, "/q"},
      {"/q?x=1", {}, "/q?x=1"},
  };
  HttpClient client;
  for (const Case& c : cases) {
    ASSERT_EQ(client.Get(Url(c.path).c_str(), c.parameters, 10), 0) << c.target;
    EXPECT_EQ(server.Requests().back().target, c.target);
    EXPECT_EQ(client.GetResponseText(), "ok");
  }
}

// The space and the raw bytes are encoded, but the existing %41 is kept rather than turned into
// %2541. The server decodes the target back to the path it serves.
TEST_F(HttpClientTest, UrlIsSentPercentEncodedOnce) {
  server.ServeBytes(
      "/a b/\xB2\xE2"
      "A",
      "found");
  HttpClient client;
  ASSERT_EQ(client.Get(Url("/a b/\xB2\xE2%41").c_str(), {}, 10), 0) << client.GetErrorMessage();
  EXPECT_EQ(server.Requests().back().target, "/a%20b/%B2%E2%41");
  EXPECT_EQ(client.GetResponseText(), "found");
}

// The route fails with 500 far more often than any try count here, so each call uses all its
// tries. The server's tally runs on across the loop, so the count is taken as a difference.
TEST_F(HttpClientTest, FailingRequestIsTriedMaxTriesTimes) {
  server.ServeBytes("/fail", "never");
  server.SetFailing("/fail", 500, 1000);
  for (int tries : {1, 5}) {
    const int before = server.RequestCount("/fail");
    HttpClient client;
    client.SetMaxTries(tries);
    EXPECT_EQ(client.Get(Url("/fail").c_str(), {}, 10), -1);
    EXPECT_EQ(server.RequestCount("/fail") - before, tries);
    EXPECT_EQ(client.GetErrorCode(), 500);
    EXPECT_EQ(client.GetErrorMessage(), "http response code fail");
  }
}

// Two 503s, then success on the third request. A later success resets the code to 0 and the
// message to empty.
TEST_F(HttpClientTest, LaterTrySucceedsAndClearsTheEarlierFailure) {
  server.ServeBytes("/flaky", "at last");
  server.SetFailing("/flaky", 503, 2);
  HttpClient client;
  client.SetMaxTries(5);
  ASSERT_EQ(client.Get(Url("/flaky").c_str(), {}, 10), 0);
  EXPECT_EQ(server.RequestCount("/flaky"), 3);
  EXPECT_EQ(client.GetErrorCode(), 0);
  EXPECT_EQ(client.GetErrorMessage(), "");
  EXPECT_EQ(client.GetResponseText(), "at last");
}

// A cancel does not carry into the next request.
TEST_F(HttpClientTest, CancelBeforeRequestDoesNotStopIt) {
  server.ServeBytes("/x", "x");
  HttpClient client;
  client.Cancel();
  EXPECT_EQ(client.Get(Url("/x").c_str(), {}, 10), 0);
  EXPECT_EQ(client.GetResponseText(), "x");
}

// With the divisor back at 1, the wait between tries lasts about a second. Waiting for the first
// request plus 200 ms puts the cancel inside that wait. The call must then return within 600 ms,
// with no second request and the first try's 500 kept.
TEST_F(HttpClientTest, CancelDuringRetryWaitEndsAtOnce) {
  platform::SetEngineSleepDivisor(1);  // a real one-second wait between tries
  server.SetFailing("/fail", 500, 1000);
  HttpClient client;
  client.SetMaxTries(5);
  int result = 0;
  std::thread job([&] { result = client.Get(Url("/fail").c_str(), {}, 10); });
  ASSERT_TRUE(server.WaitForRequests(1, 120000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // inside the wait by now
  const Clock::time_point cancelled = Clock::now();
  client.Cancel();
  job.join();
  EXPECT_LT(Clock::now() - cancelled, std::chrono::milliseconds(600));
  EXPECT_EQ(result, -1);
  EXPECT_EQ(server.RequestCount("/fail"), 1);
  EXPECT_EQ(client.GetErrorCode(), 500);
}

// The 1 MiB body is sent slowly, so the transfer is under way when cancelled. It ends with code 42
// within 2.5 s, keeps no partial text, and is not retried although five tries are allowed.
TEST_F(HttpClientTest, CancelDuringSlowTransferAbortsItWithoutRetry) {
  server.ServeBytes("/slow", std::string(1 << 20, 's'));
  server.SetSlow("/slow", 16 * 1024);
  HttpClient client;
  client.SetMaxTries(5);
  int result = 0;
  std::thread job([&] { result = client.Get(Url("/slow").c_str(), {}, 600); });
  ASSERT_TRUE(server.WaitForBytesSent(1, 120000));
  const Clock::time_point cancelled = Clock::now();
  client.Cancel();
  job.join();
  EXPECT_LT(Clock::now() - cancelled, std::chrono::milliseconds(2500));
  EXPECT_EQ(result, -1);
  EXPECT_EQ(client.GetErrorCode(), kCurlAborted);
  EXPECT_EQ(client.GetResponseText(), "");
  EXPECT_EQ(server.RequestCount("/slow"), 1);
}

// A 404 is an HTTP failure: the status becomes the code and no body is kept as text.
TEST_F(HttpClientTest, NotFoundIsAFailureWithEmptyText) {
  HttpClient client;
  EXPECT_EQ(client.Get(Url("/missing").c_str(), {}, 10), -1);
  EXPECT_EQ(client.GetErrorCode(), 404);
  EXPECT_EQ(client.GetErrorMessage(), "http response code fail");
  EXPECT_EQ(client.GetResponseText(), "");
}

// The digest is compared as text, so the upper-case copy fails though it names the same digest.
// The error code is 0 or -1, matching the result.
TEST_F(HttpClientTest, ExpectedMd5IsComparedAsItStands) {
  const std::string body = "version 1.2.3";
  server.ServeBytes("/v", body);
  std::string upper = Md5Of(body);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    std::string expected;
    int result;
  } cases[] = {
      {"match", Md5Of(body), 0},
      {"mismatch", Md5Of("other"), -1},
      {"upper case", upper, -1},
  };
  HttpClient client;
  for (const Case& c : cases) {
    client.SetExpectedMd5(c.expected);
    EXPECT_EQ(client.Get(Url("/v").c_str(), {}, 10), c.result) << c.name;
    EXPECT_EQ(client.GetErrorMessage(), c.result == 0 ? "" : "file check md5 fail") << c.name;
    EXPECT_EQ(client.GetErrorCode(), c.result) << c.name;
  }
  // An empty value turns the check off.
  client.SetExpectedMd5("");
  EXPECT_EQ(client.Get(Url("/v").c_str(), {}, 10), 0);
}

// The route stops after 30000 of 100000 bytes. Three calls of three tries make 9 requests. The
// downloaded size is the last try's 30000, not the sum 90000, and neither text nor buffer is kept
// from the failed tries.
TEST_F(HttpClientTest, TruncatedBodyFailsEveryModeAndCountsTheLastTryOnly) {
  server.ServeBytes("/cut", std::string(100000, 'c'));
  server.SetTruncating("/cut", 30000);
  TempDir dir;
  HttpClient client;
  client.SetMaxTries(3);

  EXPECT_EQ(client.Get(Url("/cut").c_str(), {}, 10), -1);
  EXPECT_EQ(client.GetErrorCode(), kCurlPartialFile);
  EXPECT_EQ(client.GetDownloadedSize(), 30000);
  EXPECT_EQ(client.GetResponseText(), "");

  EXPECT_EQ(client.GetToBuffer(Url("/cut").c_str(), 10), -1);
  EXPECT_EQ(client.GetResponseBuffer(), nullptr);

  EXPECT_EQ(client.DownloadFile(Url("/cut").c_str(), dir.file("cut.bin").c_str(), 10), -1);
  EXPECT_EQ(client.GetDownloadedSize(), 30000);
  // The partly written file stays; the next try would truncate it.
  EXPECT_EQ(testing_support::ReadFile(dir.file("cut.bin")).size(), 30000u);
  EXPECT_EQ(server.RequestCount("/cut"), 9);
}

// Byte i is i*step + i/4099. The second term shifts the values every 4099 bytes, so the content
// does not repeat with a period of 256.
std::string Pattern(size_t size, unsigned step) {
  std::string body(size, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * step + i / 4099);
  return body;
}

// Small files are hashed as they come, large ones on the client's hashing thread while they
// are written; one client fetches them in turn, so each file starts from a fresh digest.
TEST_F(HttpClientTest, DownloadsIntoAFileWithItsMd5) {
  struct Case {
    const char* name;
    size_t size;
    bool rightMd5;
  } cases[] = {
      {"small", 300000, true},
      {"large", size_t{5} << 20, true},
      {"large, wrong digest", size_t{3} << 20, false},
      {"small after large", 1000, true},
      {"large again", (size_t{2} << 20) + 17, true},
  };
  TempDir dir;
  HttpClient client;
  // step runs 5, 7, 9, 11, 13, giving each case its own route, file name and byte pattern.
  unsigned step = 3;
  for (const Case& c : cases) {
    const std::string body = Pattern(c.size, step += 2);
    const std::string path = "/" + std::to_string(step) + ".pak";
    server.ServeBytes(path, body);
    // The wrong digest is that of body plus "x". The file is still written in full; only the check
    // fails.
    client.SetExpectedMd5(c.rightMd5 ? Md5Of(body) : Md5Of(body + "x"));
    const std::string file = dir.file(path.substr(1));
    EXPECT_EQ(client.DownloadFile(Url(path).c_str(), file.c_str(), 60), c.rightMd5 ? 0 : -1)
        << c.name << ": " << client.GetErrorMessage();
    EXPECT_EQ(client.GetErrorMessage(), c.rightMd5 ? "" : "file check md5 fail") << c.name;
    EXPECT_EQ(testing_support::ReadFile(file), body) << c.name;
    EXPECT_EQ(client.GetDownloadedSize(), static_cast<int64_t>(body.size())) << c.name;
  }
  // After Close the client can still download.
  client.Close();
  // A closed client hashes again on a thread of its own.
  const std::string body = Pattern(size_t{4} << 20, 1);
  server.ServeBytes("/after-close", body);
  client.SetExpectedMd5(Md5Of(body));
  EXPECT_EQ(client.DownloadFile(Url("/after-close").c_str(), dir.file("c").c_str(), 60), 0)
      << client.GetErrorMessage();
}

// A try cut off in the middle of a large file leaves nothing of its bytes in the digest of
// the next try.
TEST_F(HttpClientTest, ALargeFileCutOffIsHashedAfreshByTheNextTry) {
  // A 3 MiB body is cut at 2 MiB on the first try. The callback clears the cut (-1) at the first
  // progress with bytes, so the second try gets the whole body. Its digest matches only if none of
  // the first try's 2 MiB remains in it.
  const std::string body = Pattern(size_t{3} << 20, 5);
  server.ServeBytes("/cut.pak", body);
  server.SetTruncating("/cut.pak", 2 << 20);
  TempDir dir;
  HttpClient client;
  // Only the first try is cut: the route is mended once that try's body comes.
  client.SetProgressCallback(
      [](void* owner, uint64_t, uint64_t downloaded, uint64_t, uint64_t) {
        if (downloaded > 0) static_cast<LocalHttpServer*>(owner)->SetTruncating("/cut.pak", -1);
      },
      &server);
  client.SetMaxTries(2);
  client.SetExpectedMd5(Md5Of(body));
  ASSERT_EQ(client.DownloadFile(Url("/cut.pak").c_str(), dir.file("cut.pak").c_str(), 60), 0)
      << client.GetErrorMessage();
  EXPECT_EQ(server.RequestCount("/cut.pak"), 2);
  EXPECT_EQ(testing_support::ReadFile(dir.file("cut.pak")), body);
}

TEST_F(HttpClientTest, FullDiskIsAWriteFailureAndRetried) {
  // A large body fails while it is written, a small one only when the file is closed.
  const std::string noSpace = platform::SystemErrorText(ENOSPC);
  // Pins the platform's wording, which the client must pass through as its message.
  ASSERT_EQ(noSpace, "No space left on device");
  TempDir dir;
  const std::string target = dir.file("full.bin");
  testing_support::ScopedFileFault full([&](platform::fs::FileFault fault, const std::string& at) {
    return fault == platform::fs::FileFault::Write && at == target;
  });
  for (size_t size : {size_t{4} << 20, size_t{100}}) {
    const std::string path = "/full" + std::to_string(size);
    server.ServeBytes(path, std::string(size, 'f'));
    HttpClient client;
    client.SetMaxTries(2);
    // The large file is checked: its write fails before any digest is asked for.
    if (size > 100) client.SetExpectedMd5(Md5Of(std::string(size, 'f')));
    EXPECT_EQ(client.DownloadFile(Url(path).c_str(), target.c_str(), 60), -1) << size;
    // A write failure is reported as 10000 plus the errno. Like a transfer failure it is retried,
    // giving two requests per size.
    EXPECT_EQ(client.GetErrorCode(), 10000 + ENOSPC) << size;
    EXPECT_EQ(client.GetErrorMessage(), noSpace) << size;
    EXPECT_EQ(server.RequestCount(path), 2) << size;
  }
}

// Both targets fail to open: one sits in a missing folder, the other is a symbolic link. The
// client gives up before any request, although five tries are allowed, and the linked file keeps
// its content.
TEST_F(HttpClientTest, UnopenableTargetFailsWithoutTrying) {
  server.ServeBytes("/f", "f");
  TempDir dir;
  // A link in place of the target is never written through.
  testing_support::WriteFile(dir.file("precious"), "keep");
  std::filesystem::create_symlink(dir.file("precious"), dir.file("f.down"));
  HttpClient client;
  client.SetMaxTries(5);
  for (const std::string& target : {dir.file("no/such/folder/f"), dir.file("f.down")}) {
    EXPECT_EQ(client.DownloadFile(Url("/f").c_str(), target.c_str(), 10), -1) << target;
    EXPECT_EQ(client.GetErrorCode(), -1) << target;
    EXPECT_EQ(client.GetErrorMessage(), "open file failed.") << target;
  }
  EXPECT_EQ(server.RequestCount("/f"), 0);
  EXPECT_EQ(testing_support::ReadFile(dir.file("precious")), "keep");
}

// The buffer comes back rewound, so a reader starts at its first byte, not where writing ended.
TEST_F(HttpClientTest, BufferIsReturnedAtPositionZero) {
  const std::string body(5000, 'b');
  server.ServeBytes("/list.pb", body);
  HttpClient client;
  ASSERT_EQ(client.GetToBuffer(Url("/list.pb").c_str(), 10), 0);
  DataBuffer* buffer = client.GetResponseBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->tell(), 0);
  ASSERT_EQ(buffer->dataSize(), 5000);
  EXPECT_EQ(std::string(buffer->data(), 5000), body);
}

// The callback gets back the owner pointer given with it. Its last call reports both total and
// downloaded as 200000.
TEST_F(HttpClientTest, ReportsServerIpAndProgress) {
  server.ServeBytes("/p", std::string(200000, 'p'));
  struct Seen {
    void* owner = nullptr;
    uint64_t total = 0;
    uint64_t now = 0;
  } seen;
  HttpClient client;
  client.SetProgressCallback(
      [](void* owner, uint64_t total, uint64_t now, uint64_t, uint64_t) {
        auto* s = static_cast<Seen*>(owner);
        s->owner = owner;
        s->total = total;
        s->now = now;
      },
      &seen);
  ASSERT_EQ(client.Get(Url("/p").c_str(), {}, 10), 0);
  EXPECT_EQ(client.GetServerIp(), "127.0.0.1");
  EXPECT_EQ(seen.owner, &seen);
  EXPECT_EQ(seen.total, 200000u);
  EXPECT_EQ(seen.now, 200000u);
}

// A Get and a GetToBuffer reuse one connection: the server sees the same connection id for both.
TEST_F(HttpClientTest, SuccessfulRequestsShareOneConnection) {
  server.ServeBytes("/a", "a");
  server.ServeBytes("/b", "b");
  HttpClient client;
  ASSERT_EQ(client.Get(Url("/a").c_str(), {}, 10), 0);
  ASSERT_EQ(client.GetToBuffer(Url("/b").c_str(), 10), 0);
  const std::vector<HttpRequestRecord> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].connection, requests[1].connection);
}

// Method, body and headers are the core's to reset (HttpTransferTest); here the client's own
// state: the query and the target of one request are not the next one's.
TEST_F(HttpClientTest, NothingOfAnEarlierRequestReachesTheNext) {
  // The query given to DownloadFile is not kept for the Get that follows. Only the last mode's
  // result is filled: after GetToBuffer the text is empty and the buffer is set.
  server.ServeBytes("/api", "answer");
  TempDir dir;
  const std::string file = dir.file("api.txt");
  HttpClient client;
  ASSERT_EQ(client.DownloadFile(Url("/api").c_str(), {{"a", "1"}}, file.c_str(), 10), 0);
  ASSERT_EQ(client.Get(Url("/api").c_str(), {}, 10), 0);
  ASSERT_EQ(client.GetToBuffer(Url("/api?b=2").c_str(), 10), 0);

  const std::vector<HttpRequestRecord> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/api?a=1");
  EXPECT_EQ(requests[1].target, "/api");
  EXPECT_EQ(requests[2].target, "/api?b=2");
  for (const HttpRequestRecord& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.connection, requests[0].connection);
  }
  EXPECT_EQ(client.GetResponseText(), "");
  ASSERT_NE(client.GetResponseBuffer(), nullptr);
}

// A one-second total time-out ends a route that never answers, with code 28 and libcurl's text.
TEST_F(HttpClientTest, TotalTimeOutEndsAHangingRequest) {
  server.SetHanging("/hang");
  HttpClient client;
  EXPECT_EQ(client.Get(Url("/hang").c_str(), {}, 1), -1);
  EXPECT_EQ(client.GetErrorCode(), kCurlTimedOut);
  EXPECT_EQ(client.GetErrorMessage(), "Timeout was reached");
}

// A server that stops sending fails the try after the stall time-out, not after the total
// time-out; the next try is made as for any failed try.
TEST_F(HttpClientTest, AStalledTryFailsAndTheNextTryCompletes) {
  // The stall time-out is one second and the total is 3600 s. The stalled first try fails quickly
  // and the second completes, so there are two requests.
  const std::string body(100000, 's');
  server.ServeBytes("/stall", body);
  server.SetStalling("/stall", 1000, 1);
  HttpClient client;
  client.SetStallTimeout(1);
  client.SetMaxTries(2);
  ASSERT_EQ(client.Get(Url("/stall").c_str(), {}, 3600), 0) << client.GetErrorMessage();
  EXPECT_EQ(client.GetResponseText(), body);
  EXPECT_EQ(server.RequestCount("/stall"), 2);

  // With the route's stall setting changed and one try, the stall gives code 28, the same as a
  // total time-out.
  server.SetStalling("/stall", 0, 0);
  client.SetMaxTries(1);
  EXPECT_EQ(client.GetToBuffer(Url("/stall").c_str(), 3600), -1);
  EXPECT_EQ(client.GetErrorCode(), kCurlTimedOut);
}

// Texts and lists a server could grow without end fail the try once they pass their limit,
// announced or not.
TEST_F(HttpClientTest, ABodyOverItsLimitFailsTheTry) {
  // A 5000-byte body fails under a 4096 limit, and so does an endless body, so the limit counts
  // bytes received, not only an announced length. At a limit of 5000 the same body passes, so the
  // limit is inclusive.
  server.ServeBytes("/big", std::string(5000, 'b'));
  server.SetEndless("/endless");
  HttpClient client;
  client.SetMaxBodySize(4096);
  EXPECT_EQ(client.Get(Url("/big").c_str(), {}, 60), -1);
  EXPECT_EQ(client.GetErrorCode(), kCurlFileTooBig);
  EXPECT_TRUE(client.GetResponseText().empty());
  EXPECT_EQ(client.GetToBuffer(Url("/endless").c_str(), 60), -1);
  EXPECT_EQ(client.GetErrorCode(), kCurlFileTooBig);
  EXPECT_EQ(client.GetResponseBuffer(), nullptr);

  client.SetMaxBodySize(5000);
  EXPECT_EQ(client.Get(Url("/big").c_str(), {}, 60), 0);
}

// Each case ends as -1 with a code and a text. An empty URL is refused before any transfer, with
// -1 and "url empty.". The closed port is one a server held and then released.
TEST_F(HttpClientTest, BadInputIsAFailedTryNeverAThrow) {
  server.SetRedirect("/loop", "/loop");
  server.SetRedirect("/to-file", "file:///etc/hostname");
  LocalHttpServer closed;
  ASSERT_TRUE(closed.Start());
  const std::string closedUrl = closed.Url("/x");
  closed.Stop();
  struct Case {
    const char* name;
    std::string url;
    int code;
    const char* text;
  } cases[] = {
      {"empty url", "", -1, "url empty."},
      {"closed port", closedUrl, kCurlCouldntConnect, "Couldn't connect to server"},
      {"redirect loop", Url("/loop"), kCurlTooManyRedirects,
       "Number of redirects hit maximum amount"},
      {"other protocol", "file:///etc/hostname", kCurlUnsupportedProtocol, "Unsupported protocol"},
      {"redirect to another protocol", Url("/to-file"), kCurlUnsupportedProtocol,
       "Unsupported protocol"},
  };
  HttpClient client;
  for (const Case& c : cases) {
    EXPECT_EQ(client.Get(c.url.c_str(), {}, 10), -1) << c.name;
    EXPECT_EQ(client.GetErrorCode(), c.code) << c.name;
    EXPECT_EQ(client.GetErrorMessage(), c.text) << c.name;
    EXPECT_EQ(client.GetResponseText(), "") << c.name;
  }
  EXPECT_EQ(server.RequestCount("/loop"), 11);  // the first and ten redirects
}

// Against system CAs alone the secure server fails verification; with the test CA bundle set it
// passes. The other server's certificate still fails with the bundle set. The client lives in its
// own block, so it is destroyed before both servers stop.
TEST_F(HttpClientTest, HttpsVerifiesAgainstTheGivenCa) {
  LocalHttpServer secure(TestCertificates::ServerCert(), TestCertificates::ServerKey());
  LocalHttpServer otherHost(TestCertificates::OtherHostCert(), TestCertificates::OtherHostKey());
  ASSERT_TRUE(secure.Start());
  ASSERT_TRUE(otherHost.Start());
  secure.ServeBytes("/v", "secure");
  otherHost.ServeBytes("/v", "wrong host");
  {
    HttpClient client;
    EXPECT_EQ(client.Get(secure.Url("/v").c_str(), {}, 10), -1);  // system CAs only
    EXPECT_EQ(client.GetErrorCode(), kCurlPeerFailedVerification);

    HttpClient::SetCaBundle(TestCertificates::CaFile());
    ASSERT_EQ(client.Get(secure.Url("/v").c_str(), {}, 10), 0) << client.GetErrorMessage();
    EXPECT_EQ(client.GetResponseText(), "secure");

    EXPECT_EQ(client.Get(otherHost.Url("/v").c_str(), {}, 10), -1);
    EXPECT_EQ(client.GetErrorCode(), kCurlPeerFailedVerification);
    EXPECT_EQ(client.GetResponseText(), "");
  }
  secure.Stop();
  otherHost.Stop();
}

}  // namespace
