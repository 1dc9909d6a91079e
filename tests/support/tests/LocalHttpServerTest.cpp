#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "tests/support/TempDir.h"

namespace testing_support {
namespace {

class LocalHttpServerTest : public ::testing::Test {
 protected:
  // A failed Start skips the test body, and TearDown still calls Stop.
  void SetUp() override { ASSERT_TRUE(server.Start()); }
  void TearDown() override { server.Stop(); }

  // Each call makes its own client and so its own connection; the default headers carry no Range.
  httplib::Result Fetch(const std::string& path, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", server.port());
    return client.Get(path.c_str(), headers);
  }

  LocalHttpServer server;
};

// One Range header and what must come back; a null range sends no header, and an empty
// contentRange expects the header to be absent.
struct RangeCase {
  const char* name;
  const char* range;
  int status;
  const char* body;
  const char* contentRange;
};

TEST_F(LocalHttpServerTest, AnswersSingleRangesFromBytesAndFiles) {
  TempDir dir;
  WriteFile(dir.file("data.bin"), "0123456789");
  server.ServeBytes("/bytes", "0123456789");
  server.ServeFile("/file", dir.file("data.bin"));
  const RangeCase cases[] = {
      {"no range", nullptr, 200, "0123456789", ""},
      {"closed", "bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"open end", "bytes=7-", 206, "789", "bytes 7-9/10"},
      {"past the end is cut", "bytes=8-20", 206, "89", "bytes 8-9/10"},
      {"suffix", "bytes=-3", 206, "789", "bytes 7-9/10"},
      {"start past the end", "bytes=10-", 416, "", "bytes */10"},
      {"two ranges are ignored", "bytes=0-1,4-5", 200, "0123456789", ""},
  };
  // The same table runs over both kinds of route, so bytes and files must answer alike.
  for (const char* path : {"/bytes", "/file"}) {
    for (const RangeCase& c : cases) {
      httplib::Headers headers;
      if (c.range != nullptr) headers.emplace("Range", c.range);
      auto result = Fetch(path, headers);
      ASSERT_TRUE(result) << path << " " << c.name;
      EXPECT_EQ(result->status, c.status) << path << " " << c.name;
      EXPECT_EQ(result->body, c.body) << path << " " << c.name;
      EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange) << path << " " << c.name;
    }
  }
}

TEST_F(LocalHttpServerTest, UnknownPathIs404) {
  auto result = Fetch("/nothing");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 404);
}

TEST_F(LocalHttpServerTest, FailingPathFailsItsFirstRequestsThenServes) {
  server.ServeBytes("/f", "body");
  server.SetFailing("/f", 503, 2);
  // With a count of 2, the first two requests get 503 and later ones the body; the failed ones are
  // counted too, hence 4.
  for (int status : {503, 503, 200, 200}) {
    auto result = Fetch("/f");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, status);
  }
  EXPECT_EQ(server.RequestCount("/f"), 4);
}

TEST_F(LocalHttpServerTest, TruncatingPathClosesAfterItsBytes) {
  server.ServeBytes("/t", std::string(1000, 'x'));
  // The response announces 1000 bytes, but only 300 are written before the connection closes.
  server.SetTruncating("/t", 300);
  auto result = Fetch("/t");
  EXPECT_FALSE(result);  // the announced length never arrives
  EXPECT_EQ(server.BytesSent(), 300u);
}

TEST_F(LocalHttpServerTest, RecordsRequestsWithTheirConnection) {
  server.ServeBytes("/r", "ok");
  httplib::Client client("127.0.0.1", server.port());
  client.set_keep_alive(true);
  ASSERT_TRUE(client.Get("/r?a=1%202&b", {{"X-Test", "one"}}));
  ASSERT_TRUE(client.Post("/r", "payload", "text/plain"));
  httplib::Client other("127.0.0.1", server.port());
  ASSERT_TRUE(other.Get("/r"));

  const std::vector<HttpRequestRecord> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/r");
  EXPECT_EQ(requests[0].query, "a=1%202&b");
  EXPECT_EQ(requests[0].header("x-test"), "one");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, "payload");
  // Both requests of the keep-alive client share one connection id, and the second client gets
  // another.
  EXPECT_EQ(requests[0].connection, requests[1].connection);
  EXPECT_NE(requests[0].connection, requests[2].connection);
  // Counted once written, which may be a moment after the client has read them.
  EXPECT_TRUE(server.WaitForBytesSent(6, 120000));
  // Three responses of "ok" make 6, so only body bytes are counted.
  EXPECT_EQ(server.BytesSent(), 6u);
}

TEST_F(LocalHttpServerTest, SlowPathKeepsItsRate) {
  server.ServeBytes("/s", std::string(400, 's'));
  server.SetSlow("/s", 1000);
  const auto began = std::chrono::steady_clock::now();
  auto result = Fetch("/s");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body.size(), 400u);
  // 400 bytes at 1000 per second take 0.4 s.
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(400));
}

TEST_F(LocalHttpServerTest, RedirectPointsElsewhere) {
  server.SetRedirect("/old", "/new");
  auto result = Fetch("/old");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 302);
  EXPECT_EQ(result->get_header_value("Location"), "/new");
}

TEST_F(LocalHttpServerTest, AStallingRouteSendsItsBytesThenNothing) {
  server.ServeBytes("/stall", std::string(5000, 's'));
  server.SetStalling("/stall", 1000, 1);
  httplib::Client client("127.0.0.1", server.port());
  // The one-second read timeout turns the stall into a failed Get, after the first 1000 bytes have
  // reached the receiver.
  client.set_read_timeout(1, 0);
  std::string received;
  auto first = client.Get("/stall", [&](const char* data, size_t n) {
    received.append(data, n);
    return true;
  });
  EXPECT_FALSE(first);
  EXPECT_EQ(received, std::string(1000, 's'));
  // A second request gets all 5000 bytes, so with these arguments only one request stalls.
  auto second = Fetch("/stall");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body.size(), 5000u);
}

TEST_F(LocalHttpServerTest, AnEndlessRouteNeverEndsItsBody) {
  server.SetEndless("/endless");
  httplib::Client client("127.0.0.1", server.port());
  size_t received = 0;
  auto result = client.Get("/endless", [&](const char*, size_t n) {
    received += n;
    return received < 4 * 1024 * 1024;  // the client gives up, never the server
  });
  EXPECT_FALSE(result);
  // Returning false from the receiver cancels the Get, so the result fails even though the server
  // kept sending.
  EXPECT_GE(received, 4u * 1024 * 1024);
}

TEST(LocalHttpServer, StopEndsHangingAndSlowRequestsAndIdleConnections) {
  LocalHttpServer server;
  ASSERT_TRUE(server.Start());
  server.SetHanging("/hang");
  server.ServeBytes("/slow", std::string(1 << 20, 's'));
  server.SetSlow("/slow", 100);
  server.ServeBytes("/quick", "q");
  httplib::Client idle("127.0.0.1", server.port());
  idle.set_keep_alive(true);
  ASSERT_TRUE(idle.Get("/quick"));

  std::thread hanging([&] { httplib::Client("127.0.0.1", server.port()).Get("/hang"); });
  std::thread slow([&] { httplib::Client("127.0.0.1", server.port()).Get("/slow"); });
  // Three requests are the idle client's /quick plus /hang and /slow; "q" is one byte, so a second
  // byte shows that /slow has begun its body.
  ASSERT_TRUE(server.WaitForRequests(3, 120000));
  ASSERT_TRUE(server.WaitForBytesSent(2, 120000));
  server.Stop();  // returns although both handlers would go on for hours
  hanging.join();
  slow.join();
}

TEST(LocalHttpServer, HttpsServesWithItsCertificate) {
  LocalHttpServer server(TestCertificates::ServerCert(), TestCertificates::ServerKey());
  ASSERT_TRUE(server.Start());
  server.ServeBytes("/s", "secret");
  // rfind at position 0 returns 0 only when the URL starts with that prefix.
  EXPECT_EQ(server.Url("/s").rfind("https://127.0.0.1:", 0), 0u);
  httplib::SSLClient client("127.0.0.1", server.port());
  // Verification against the CA file lets the Get succeed only if the served certificate chains to
  // it.
  client.set_ca_cert_path(TestCertificates::CaFile().c_str());
  client.enable_server_certificate_verification(true);
  auto result = client.Get("/s");
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->body, "secret");
  server.Stop();
}

}  // namespace
}  // namespace testing_support
