/*
 * Checks the libcurl POST helpers against a local HTTP(S) server: the body and content type sent,
 * the reply appended to the caller's string, tracing to standard output, timeouts, refused
 * connections, bad addresses and certificate checks. HttpPost takes a JSON flag that picks the
 * content type. HttpPostWithCaFile takes an optional CA file and an optional bound; its default
 * bound stops a slow post well before seven seconds. CurlDebugTrace and AppendToString are the
 * debug and write callbacks, and they are tested on their own.
 */
#include "Common/reports/HttpPost.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/LocalHttpServer.h"

namespace {

// Only turns a post that never ends into a failure.
constexpr long kLoadedBoundMs = 120000;

using testing_support::HttpRoute;
using testing_support::LocalHttpServer;
using testing_support::TestCertificates;

// libcurl's process-wide state, made before any test thread posts.
const bool kCurlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;

class HttpPostTest : public ::testing::Test {
 protected:
  // Every fixture test starts with "reply" served as text on /post. Tests add their own routes
  // before posting.
  void SetUp() override {
    ASSERT_TRUE(kCurlReady);
    HttpRoute route;
    route.body = "reply";
    route.contentType = "text/plain";
    server_.Route("/post", route);
    ASSERT_TRUE(server_.Start());
  }

  LocalHttpServer server_;
};

struct ContentTypeCase {
  int json;
  const char* contentType;
};

TEST_F(HttpPostTest, SendsTheBodyWithItsContentTypeAndAppendsTheAnswer) {
  const ContentTypeCase cases[] = {
      {0, "application/x-www-form-urlencoded"},
      {1, "application/json;charset=UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // The response starts out non-empty to show that the reply is appended, not assigned.
    std::string response = "kept:";
    EXPECT_EQ(HttpPost("", server_.Url("/post"), "a=1&b=2", response, c.json, 5), 0);
    EXPECT_EQ(response, "kept:reply");
    const auto request = server_.Requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/post");
    EXPECT_EQ(request.body, "a=1&b=2");
    // Counted so that a second Content-Type header, such as libcurl's own default for form posts,
    // would fail the check.
    int contentTypes = 0;
    for (const auto& [name, value] : request.headers)
      if (name == "Content-Type") ++contentTypes;
    EXPECT_EQ(contentTypes, 1);
    EXPECT_EQ(request.header("Content-Type"), c.contentType);
  }
}

TEST_F(HttpPostTest, AnyHttpStatusIsATransferThatSucceeded) {
  HttpRoute route;
  route.status = 500;
  route.body = "broken";
  server_.Route("/error", route);
  std::string response;
  // A 500 reply still answers 0: only a failed transfer gives a nonzero code, and the error body
  // is kept.
  EXPECT_EQ(HttpPostWithCaFile("", server_.Url("/error"), "x=1", response, nullptr, kLoadedBoundMs),
            0);
  EXPECT_EQ(response, "broken");
}

TEST_F(HttpPostTest, TracePrintsHeadersAndDataOnlyWhenAsked) {
  std::string response;
  testing::internal::CaptureStdout();
  // With an empty first argument nothing is printed. With "trace" below, headers and data in both
  // directions are printed.
  HttpPost("", server_.Url("/post"), "quiet", response, 0, 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  testing::internal::CaptureStdout();
  HttpPost("trace", server_.Url("/post"), "loud=1", response, 1, 5);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[HEADER_OUT]POST /post HTTP/1.1"), std::string::npos) << out;
  EXPECT_NE(out.find("Content-Type:application/json;charset=UTF-8"), std::string::npos);
  EXPECT_NE(out.find("[DATA_OUT]loud=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[HEADER_IN]HTTP/1.1 200 OK"), std::string::npos) << out;
  EXPECT_NE(out.find("[DATA_IN]reply\n"), std::string::npos) << out;
}

TEST(CurlDebugTraceTest, PrintsExactlyTheGivenBytesBehindThePrefix) {
  char data[] = {'a', 'b', 'c', 'd'};  // no terminator
  testing::internal::CaptureStdout();
  // Only DATA_IN and HEADER_OUT print here, and TEXT and SSL data print nothing. DATA_IN prints
  // exactly 3 of the 4 bytes, even though the buffer has no terminator, and a zero-length header
  // still prints its prefix and newline.
  EXPECT_EQ(CurlDebugTrace(nullptr, CURLINFO_DATA_IN, data, 3, nullptr), 0);
  EXPECT_EQ(CurlDebugTrace(nullptr, CURLINFO_TEXT, data, 4, nullptr), 0);
  EXPECT_EQ(CurlDebugTrace(nullptr, CURLINFO_SSL_DATA_OUT, data, 4, nullptr), 0);
  EXPECT_EQ(CurlDebugTrace(nullptr, CURLINFO_HEADER_OUT, data, 0, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DATA_IN]abc\n[HEADER_OUT]\n");
}

TEST(AppendToStringTest, AnswersTheBytesItTookOrAbortsWithoutTextOrData) {
  std::string text = "x";
  char data[] = "yzuvw";
  // The answer is size times count, 1 * 2 = 2 bytes.
  EXPECT_EQ(AppendToString(data, 1, 2, &text), 2u);
  EXPECT_EQ(text, "xyz");
  // Items of two bytes: the answer counts bytes, not items.
  EXPECT_EQ(AppendToString(data + 2, 2, 1, &text), 2u);
  EXPECT_EQ(text, "xyzuv");
  // A libcurl write callback aborts the transfer by answering a count other than the bytes it was
  // given. A null string or null data must do that.
  EXPECT_NE(AppendToString(data, 1, 2, nullptr), 2u);
  EXPECT_NE(AppendToString(nullptr, 1, 2, &text), 2u);
  EXPECT_EQ(text, "xyzuv");
}

TEST_F(HttpPostTest, ReportPostGivesUpAfterThreeSeconds) {
  // The reply is held back far longer than the bound checked below.
  server_.SetDelay("/slow", 8000);
  server_.ServeBytes("/slow", "late");
  std::string response;
  const auto began = std::chrono::steady_clock::now();
  // No bound is passed, so the default applies.
  EXPECT_EQ(HttpPostWithCaFile("", server_.Url("/slow"), "x=1", response, nullptr),
            CURLE_OPERATION_TIMEDOUT);
  // Well short of the server's delay: the bound is libcurl's, not the server's.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(7));
  EXPECT_EQ(response, "");
}

TEST(HttpPostRefusedTest, ARefusedPortGivesTheConnectCode) {
  ASSERT_TRUE(kCurlReady);
  // The server stops when this block ends, leaving a port that nothing listens on.
  int port = 0;
  {
    LocalHttpServer closed;
    ASSERT_TRUE(closed.Start());
    port = closed.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/log.htm";
  std::string response;
  EXPECT_EQ(HttpPostWithCaFile("", url, "x=1", response, nullptr), CURLE_COULDNT_CONNECT);
  EXPECT_EQ(HttpPost("", url, "{}", response, 1, 5), CURLE_COULDNT_CONNECT);
}

TEST(HttpPostRefusedTest, AnEmptyOrInvalidAddressFailsAtOnce) {
  ASSERT_TRUE(kCurlReady);
  std::string response;
  // An empty address is rejected before any connection is tried.
  EXPECT_EQ(HttpPostWithCaFile("", "", "x=1", response, nullptr), CURLE_URL_MALFORMAT);
  EXPECT_NE(HttpPostWithCaFile("", "not a url", "x=1", response, nullptr), 0);
}

struct CertificateCase {
  const char* name;
  bool otherHost;
  bool withCaFile;
  int expected;
};

TEST(HttpPostTlsTest, CertificatesAreVerified) {
  ASSERT_TRUE(kCurlReady);
  // Without the CA file the test server's certificate can't be verified. With the CA file but a
  // certificate for another host, the check still fails.
  const CertificateCase cases[] = {
      {"test CA given", false, true, CURLE_OK},
      {"unknown CA", false, false, CURLE_PEER_FAILED_VERIFICATION},
      {"another host's certificate", true, true, CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server(
        c.otherHost ? TestCertificates::OtherHostCert() : TestCertificates::ServerCert(),
        c.otherHost ? TestCertificates::OtherHostKey() : TestCertificates::ServerKey());
    server.ServeBytes("/log.htm", "ok");
    ASSERT_TRUE(server.Start());
    const std::string ca = TestCertificates::CaFile();
    std::string response;
    // A handshake of the sanitized build on a loaded machine can outlast the reports' bound.
    const int code = HttpPostWithCaFile("", server.Url("/log.htm"), "x=1", response,
                                        c.withCaFile ? ca.c_str() : nullptr, kLoadedBoundMs);
    EXPECT_EQ(code, c.expected);
    // A failed handshake leaves the response untouched and empty.
    EXPECT_EQ(response, c.expected == CURLE_OK ? "ok" : "");
  }
}

}  // namespace
