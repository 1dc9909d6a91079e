// The page download under the device description's public address. It runs with the Common
// suites because it needs the local server, which the ThreadSanitizer build (where the
// platform suites also run) does not serve.
#include "platform/os/shell/UrlDownload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::HttpRoute;
using testing_support::LocalHttpServer;
using testing_support::ReadFile;
using testing_support::TempDir;

// Starts with four bytes above 0x7F, so the byte-for-byte comparisons show the body is written
// exactly as served, whatever charset the route declares.
const std::string kGbkPage = "\xC4\xFA\xB5\xC4IP 203.0.113.9 ";

// Every route built here declares a gbk charset; only the status and the body vary.
HttpRoute Page(int status, const std::string& body) {
  HttpRoute route;
  route.status = status;
  route.body = body;
  route.contentType = "text/html; charset=gbk";
  return route;
}

TEST(URLDownloadToFileA, WritesThePageFollowingRedirects) {
  LocalHttpServer server;
  ASSERT_TRUE(server.Start());
  server.Route("/ip", Page(200, kGbkPage));
  server.Route("/created", Page(201, kGbkPage));
  server.SetRedirect("/moved", "/ip");
  TempDir dir;
  // A 200, a 201 and a redirect to /ip must each give S_OK and the exact page; the file is removed
  // after each pass so a leftover copy cannot satisfy the next check.
  for (const char* path : {"/ip", "/created", "/moved"}) {
    const std::string file = dir.file("IPFileTemp.txt");
    ASSERT_EQ(URLDownloadToFileA(nullptr, server.Url(path).c_str(), file.c_str(), 0, nullptr), S_OK)
        << path;
    EXPECT_EQ(ReadFile(file), kGbkPage);
    std::filesystem::remove(file);
  }
}

TEST(URLDownloadToFileA, FailuresLeaveNoFile) {
  LocalHttpServer server;
  ASSERT_TRUE(server.Start());
  server.Route("/missing", Page(404, "not here"));
  server.Route("/broken", Page(500, "oops"));
  server.SetRedirect("/loop", "/loop");
  TempDir dir;
  const std::string file = dir.file("page.txt");
  // A 404, a 500, a redirect to itself, a closed port on the loopback address, a file: URL and an
  // empty URL must each fail without creating the target.
  const std::string urls[] = {server.Url("/missing"),  server.Url("/broken"),  server.Url("/loop"),
                              "http://127.0.0.1:1/ip", "file:///etc/hostname", ""};
  for (const std::string& url : urls) {
    EXPECT_NE(URLDownloadToFileA(nullptr, url.c_str(), file.c_str(), 0, nullptr), S_OK) << url;
    EXPECT_FALSE(std::filesystem::exists(file)) << url;
  }
  server.Route("/ip", Page(200, kGbkPage));
  const std::string victim = dir.file("victim.txt");
  testing_support::WriteFile(victim, "keep me");
  // The target becomes a link to an existing file: the download must fail, and the file the link
  // points at keeps its bytes.
  std::filesystem::create_symlink(victim, file);
  EXPECT_NE(URLDownloadToFileA(nullptr, server.Url("/ip").c_str(), file.c_str(), 0, nullptr), S_OK);
  EXPECT_EQ(ReadFile(victim), "keep me");
  // Parent folders of the target are not created, so this path must fail.
  const std::string unwritable = dir.file("no/such/folder/page.txt");
  EXPECT_NE(URLDownloadToFileA(nullptr, server.Url("/ip").c_str(), unwritable.c_str(), 0, nullptr),
            S_OK);
}

}  // namespace
