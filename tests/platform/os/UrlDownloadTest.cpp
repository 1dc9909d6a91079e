#include "platform/os/UrlDownload.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// A page server on 127.0.0.1 at an ephemeral port, for one test.
class PageServer {
 public:
  PageServer() {
    server_.Get("/ip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("\xC4\xFA\xB5\xC4IP 203.0.113.9 ", "text/html; charset=gbk");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/ip");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The socket listens from the bind on: requests wait in its backlog.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PageServer() {
    // A stop before the accept loop runs would be lost.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.stop();
    thread_.join();
  }
  std::string Url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(URLDownloadToFileA, WritesThePageFollowingRedirects) {
  PageServer server;
  TempDir dir;
  for (const char* path : {"/ip", "/moved"}) {
    const std::string file = dir.file("IPFileTemp.txt");
    ASSERT_EQ(URLDownloadToFileA(nullptr, server.Url(path).c_str(), file.c_str(), 0, nullptr),
              S_OK);
    EXPECT_EQ(ReadFile(file), "\xC4\xFA\xB5\xC4IP 203.0.113.9 ");
    std::filesystem::remove(file);
  }
}

TEST(URLDownloadToFileA, FailuresLeaveNoFile) {
  PageServer server;
  TempDir dir;
  const std::string file = dir.file("page.txt");
  const std::string closed = "http://127.0.0.1:1/ip";
  for (const std::string& url : {server.Url("/missing"), closed, std::string("ftp://127.0.0.1/x"),
                                 std::string()}) {
    EXPECT_NE(URLDownloadToFileA(nullptr, url.c_str(), file.c_str(), 0, nullptr), S_OK) << url;
    EXPECT_FALSE(std::filesystem::exists(file)) << url;
  }
  const std::string unwritable = dir.file("no/such/folder/page.txt");
  EXPECT_NE(URLDownloadToFileA(nullptr, server.Url("/ip").c_str(), unwritable.c_str(), 0,
                               nullptr),
            S_OK);
}

}  // namespace
