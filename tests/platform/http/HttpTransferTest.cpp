// The HTTP core on the local server: what one request leaves to the next on a kept handle,
// and the typed result of each way a request ends.
#include "platform/http/HttpTransfer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/LocalHttpServer.h"

namespace {

using testing_support::HttpRequestRecord;
using testing_support::HttpRoute;
using testing_support::LocalHttpServer;

// Sink that keeps the body, or refuses every write with failWith when that is non-zero; the ENOSPC
// case below shows the value reaching the result as systemError.
class Collect : public platform::HttpSink {
 public:
  // Returning 0 takes the chunk; any other value ends the transfer, which the case table expects
  // as CURLE_WRITE_ERROR.
  int Write(const char* data, std::size_t n) override {
    if (failWith != 0) return failWith;
    body.append(data, n);
    return 0;
  }

  std::string body;
  int failWith = 0;
};

class HttpTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::HttpTransfer::GlobalInit());
    ASSERT_TRUE(server.Start());
  }

  // A GET on the local server with a ten-second total timeout, so a stuck request fails the test
  // instead of hanging it.
  platform::HttpRequest Get(const std::string& path) const {
    platform::HttpRequest request;
    request.url = server.Url(path);
    request.totalTimeoutMs = 10000;
    return request;
  }

  LocalHttpServer server;
};

TEST_F(HttpTransferTest, NothingOfAPostReachesTheNextRequestOnTheKeptConnection) {
  server.ServeBytes("/api", "answer");
  struct Case {
    const char* header;
    const char* contentType;
  } cases[] = {
      {"Content-Type: application/x-www-form-urlencoded", "application/x-www-form-urlencoded"},
      {"Content-Type: application/json", "application/json"},
  };
  // One transfer for both cases, so its handle and kept connection carry over from each iteration
  // into the next, not only from POST to GET.
  platform::HttpTransfer transfer;
  const std::string body = "a=1&b=2";
  for (const Case& c : cases) {
    platform::HttpRequest post = Get("/api");
    // postBody is a pointer, so body must outlive the Perform call.
    post.postBody = &body;
    post.headers = {c.header};
    Collect posted;
    ASSERT_TRUE(transfer.Perform(post, posted).completed());
    Collect got;
    const platform::HttpResult result = transfer.Perform(Get("/api"), got);
    ASSERT_TRUE(result.completed());
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(got.body, "answer");

    const std::vector<HttpRequestRecord> requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    // The server keeps every request across iterations, so the pair under test is the last two
    // records.
    const HttpRequestRecord& sent = requests[requests.size() - 2];
    const HttpRequestRecord& next = requests.back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, body);
    EXPECT_EQ(sent.header("Content-Type"), c.contentType);
    EXPECT_EQ(next.method, "GET");
    EXPECT_EQ(next.body, "");
    EXPECT_FALSE(next.hasHeader("Content-Type"));
    EXPECT_FALSE(next.hasHeader("Content-Length"));
    // The same connection shows the GET ran on the kept handle, which is where POST state could
    // have lingered.
    EXPECT_EQ(sent.connection, next.connection);
  }
}

// The result keeps apart a transfer that failed, an answer that is not a success and a body
// the sink could not take.
TEST_F(HttpTransferTest, TheResultNamesHowARequestEnded) {
  HttpRoute missing;
  missing.status = 404;
  missing.body = "not here";
  server.Route("/missing", missing);
  server.ServeBytes("/big", std::string(5000, 'b'));
  server.SetEndless("/endless");
  // A 404 completes with CURLE_OK and its status; a refusing sink gives CURLE_WRITE_ERROR with its
  // errno and no status; the 5000-byte body over the 4096 limit fails both when its size is
  // announced and when the body never ends.
  struct Case {
    const char* name;
    std::string url;
    int64_t maxBodySize;
    int sinkError;
    int transferCode;
    long httpStatus;
    int systemError;
  } cases[] = {
      {"answer 404", server.Url("/missing"), 0, 0, CURLE_OK, 404, 0},
      {"full disk", server.Url("/big"), 0, ENOSPC, CURLE_WRITE_ERROR, 0, ENOSPC},
      {"announced body over its limit", server.Url("/big"), 4096, 0, CURLE_FILESIZE_EXCEEDED, 0, 0},
      {"endless body over its limit", server.Url("/endless"), 4096, 0, CURLE_FILESIZE_EXCEEDED, 0,
       0},
  };
  for (const Case& c : cases) {
    platform::HttpRequest request;
    request.url = c.url;
    request.totalTimeoutMs = 10000;
    request.maxBodySize = c.maxBodySize;
    Collect sink;
    sink.failWith = c.sinkError;
    // A fresh transfer for each case, so no case sees a handle another case left.
    platform::HttpTransfer transfer;
    const platform::HttpResult result = transfer.Perform(request, sink);
    EXPECT_EQ(result.transferCode, c.transferCode) << c.name;
    EXPECT_EQ(result.httpStatus, c.httpStatus) << c.name;
    EXPECT_EQ(result.systemError, c.systemError) << c.name;
  }
}

}  // namespace
