// The installer's GET against a local server, and the size answer it fetches: a post only
// for a body that starts with a number that fits.
#include "OutfitterDui/HttpClientEx.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "Common/threads/WindowMessages.h"
#include "OutfitterDui/VersionSize.h"
#include "platform/os/threads/Clock.h"
#include "tests/support/LocalHttpServer.h"

namespace {

using testing_support::LocalHttpServer;
using testing_support::TestCertificates;

// curl_global_init runs once during static initialisation, before any test starts; the first test
// asserts its result instead of initialising again.
const bool kCurlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;

TEST(CHttpClientExTest, OnlyTheBodyOfA200AnswerComesBack) {
  ASSERT_TRUE(kCurlReady);
  LocalHttpServer server;
  ASSERT_TRUE(server.Start());
  server.ServeBytes("/size", "123456");
  server.ServeBytes("/empty", "");
  server.ServeBytes("/missing", "404 page");
  // The body is still served, but with a 404 status, so the empty result shows that only a 200
  // answer's body comes back.
  server.SetFailing("/missing", 404, 1000);
  server.SetRedirect("/moved", server.Url("/size"));
  server.ServeBytes("/late", "123");
  server.SetDelay("/late", 6000);
  CHttpClientEx client;
  EXPECT_EQ(client.Get(server.Url("/size").c_str()), "123456");
  EXPECT_EQ(client.Get(server.Url("/moved").c_str()), "123456");
  EXPECT_EQ(client.Get(server.Url("/empty").c_str()), "");
  EXPECT_EQ(client.Get(server.Url("/missing").c_str()), "");
  EXPECT_EQ(client.Get(server.Url("/late").c_str()), "");  // past the 5 s limit
  // An ftp URL also yields an empty string, and no server is involved.
  EXPECT_EQ(client.Get("ftp://127.0.0.1/size"), "");
  server.Stop();
  EXPECT_EQ(client.Get(server.Url("/size").c_str()), "");  // nothing listens
}

TEST(CHttpClientExTest, HttpsAnswersOnlyWithAVerifiedCertificate) {
  LocalHttpServer server(TestCertificates::ServerCert(), TestCertificates::ServerKey());
  ASSERT_TRUE(server.Start());
  server.ServeBytes("/size", "42");
  CHttpClientEx client;
  EXPECT_EQ(client.Get(server.Url("/size").c_str()), "");  // the system does not know the test CA
  // SetCaBundle is static, so the bundle applies to every client until the last line sets it back
  // to the empty string.
  CHttpClientEx::SetCaBundle(TestCertificates::CaFile());
  EXPECT_EQ(client.Get(server.Url("/size").c_str()), "42");
  CHttpClientEx::SetCaBundle("");
}

// needed is the leading number plus 1073741824 (2^30). For example, "123abc" reads as 123 and
// gives 1073741947. 18446744072635809791 plus 2^30 is exactly the uint64 maximum, so one more
// overflows and is refused. A leading space or sign is refused as well.
TEST(VersionSizeTest, TheNumberAtTheStartOfTheBodyPlusAGibibyte) {
  struct Case {
    const char* body;
    bool posted;
    uint64_t needed;
  } cases[] = {
      {"5000000000", true, 6073741824ull},
      {"0", true, 1073741824ull},
      {"123abc", true, 1073741947ull},
      {"18446744072635809791", true, 18446744073709551615ull},  // the largest that fits
      {"18446744072635809792", false, 0},
      {"1234567890123456789012345", false, 0},
      {"", false, 0},
      {"abc", false, 0},
      {"-5", false, 0},
      {" 5", false, 0},
      {"<html>error</html>", false, 0},
  };
  for (const Case& c : cases) {
    uint64_t needed = 0;
    EXPECT_EQ(ParseVersionSize(c.body, &needed), c.posted) << c.body;
    // needed is checked only for accepted bodies, and the test makes no claim about it on a
    // refusal.
    if (c.posted) {
      EXPECT_EQ(needed, c.needed) << c.body;
    }
  }
}

// PeekMessage removes the report straight from the queue and nothing dispatches it, so the window
// procedure has nothing to do.
LRESULT Ignore(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST(VersionSizeTest, TheQueryPostsTheNeededBytesOnlyForAUsableAnswer) {
  LocalHttpServer server;
  ASSERT_TRUE(server.Start());
  // The fixed clock makes the _tm query value predictable for the request check at the end.
  platform::SetFixedTime(1700000000);
  HWND window = platform::window::CreateHeadlessWindow(&Ignore, nullptr);
  struct Case {
    const char* body;
    int status;
    bool posted;
    int delayMs = 0;
  } cases[] = {{"5000000000", 200, true},
               {"", 200, false},
               {"abc", 200, false},
               {"-5", 200, false},
               {"1234567890123456789012345", 200, false},
               {"77", 404, false},
               {"5000000000", 200, false, 6000}};  // a good answer past the 5 s limit
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    testing_support::HttpRoute route;
    route.body = c.body;
    route.status = c.status;
    route.delayMs = c.delayMs;
    server.Route("/res/ver/VersionSize.txt", route);
    // The report is peeked right after the call, so QueryVersionSize must already have posted it,
    // or not, when it returns. PM_REMOVE keeps one case's message from reaching the next case.
    QueryVersionSize(window, server.Url("/res").c_str(), "ver");
    MSG message{};
    const bool got =
        PeekMessage(&message, window, WM_VERSION_SIZE_REPORT, WM_VERSION_SIZE_REPORT, PM_REMOVE);
    EXPECT_EQ(got, c.posted);
    if (got) {
      EXPECT_EQ(message.wParam, 0u);
      // Only the first case posts, so wParam is 0 and lParam carries 5000000000 + 2^30 =
      // 6073741824.
      EXPECT_EQ(static_cast<uint64_t>(message.lParam), 6073741824ull);
    }
  }
  const auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  // The size file is fetched under the base URL, then the version folder, with the fixed time sent
  // as _tm.
  EXPECT_EQ(requests[0].path, "/res/ver/VersionSize.txt");
  EXPECT_EQ(requests[0].query, "_tm=1700000000");
  DestroyWindow(window);
  platform::ClearFixedTime();
}

}  // namespace
