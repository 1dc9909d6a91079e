/*
 * Runs URLDownloadToFileA against a loopback server. A 200 or 201 answer, reached directly or
 * through a redirect, leaves the page's bytes unchanged in the file, GBK text included. An error
 * status, a redirect loop, a closed port, a file URL or an empty URL fails and leaves no file. The
 * download does not write through a link at the destination, and a missing folder makes it fail.
 */
#include "platform/os/UrlDownload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/LoopbackPageServer.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::LoopbackPageServer;
using testing_support::ReadFile;
using testing_support::TempDir;

const std::string kGbkPage = "\xC4\xFA\xB5\xC4IP 203.0.113.9 ";

TEST(URLDownloadToFileA, WritesThePageFollowingRedirects) {
  LoopbackPageServer server;
  server.Serve("/ip", kGbkPage, 200, "text/html; charset=gbk");
  server.Serve("/created", kGbkPage, 201);
  server.Redirect("/moved", "/ip");
  TempDir dir;
  for (const char* path : {"/ip", "/created", "/moved"}) {
    const std::string file = dir.file("IPFileTemp.txt");
    ASSERT_EQ(URLDownloadToFileA(nullptr, server.Url(path).c_str(), file.c_str(), 0, nullptr),
              S_OK)
        << path;
    EXPECT_EQ(ReadFile(file), kGbkPage);
    // Removed so that each path must create the file anew.
    std::filesystem::remove(file);
  }
}

TEST(URLDownloadToFileA, FailuresLeaveNoFile) {
  LoopbackPageServer server;
  server.Serve("/missing", "not here", 404);
  server.Serve("/broken", "oops", 500);
  server.Redirect("/loop", "/loop");
  TempDir dir;
  const std::string file = dir.file("page.txt");
  const std::string urls[] = {server.Url("/missing"), server.Url("/broken"), server.Url("/loop"),
                              "http://127.0.0.1:1/ip", "file:///etc/hostname", ""};
  for (const std::string& url : urls) {
    EXPECT_NE(URLDownloadToFileA(nullptr, url.c_str(), file.c_str(), 0, nullptr), S_OK) << url;
    EXPECT_FALSE(std::filesystem::exists(file)) << url;
  }
  server.Serve("/ip", kGbkPage);
  const std::string victim = dir.file("victim.txt");
  testing_support::WriteFile(victim, "keep me");
  // The destination is a link to another file, and the failed download must leave that file's text
  // as it was.
  std::filesystem::create_symlink(victim, file);
  EXPECT_NE(URLDownloadToFileA(nullptr, server.Url("/ip").c_str(), file.c_str(), 0, nullptr),
            S_OK);
  EXPECT_EQ(ReadFile(victim), "keep me");
  const std::string unwritable = dir.file("no/such/folder/page.txt");
  EXPECT_NE(URLDownloadToFileA(nullptr, server.Url("/ip").c_str(), unwritable.c_str(), 0,
                               nullptr),
            S_OK);
}

}  // namespace
