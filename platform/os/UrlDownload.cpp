/*
 * Downloads a URL over HTTP or HTTPS with libcurl straight into a newly created file. Fetch
 * streams the body through WriteBody into the file held by Target, then judges the transfer, the
 * write and the HTTP status together. On any failure the partly written file is removed.
 */
#include "platform/os/UrlDownload.h"

#include <curl/curl.h>

#include <cstdio>
#include <string>

#include "platform/os/FileSystem.h"

namespace {

constexpr long kTransferBoundMs = 10000;

struct Target {
  std::FILE* file = nullptr;
  bool failed = false;
};

// Returning fewer bytes than offered makes curl abort the transfer, so a full disk ends the
// download at once.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* target = static_cast<Target*>(user);
  size_t bytes = size * count;
  if (std::fwrite(data, 1, bytes, target->file) != bytes) {
    target->failed = true;
    return 0;
  }
  return bytes;
}

bool Fetch(const char* url, Target* target) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  // At most 10 redirects are followed, and both the first request and every redirect are held to
  // http and https.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTransferBoundMs);
  // Time-outs work without signals, so the whole 10 s bound can be kept on any thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, target);
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // A body written for a non-2xx status still fails; for example, a 404 page leaves nothing
  // behind. status stays 0 when no response arrived.
  return rc == CURLE_OK && !target->failed && status >= 200 && status < 300;
}

}  // namespace

HRESULT URLDownloadToFileA(void* caller, const char* url, const char* file, DWORD reserved,
                           void* callback) {
  if (url == nullptr || *url == '\0' || file == nullptr || *file == '\0')
    return INET_E_DOWNLOAD_FAILURE;
  // The kernel path is needed only to remove the file after a failure.
  std::string system_path;
  if (!platform::fs::ToSystemPath(file, &system_path)) return INET_E_DOWNLOAD_FAILURE;
  Target target;
  // Replaced, never written through a link planted in its place.
  target.file = platform::fs::CreateFileForWriting(file);
  if (target.file == nullptr) return INET_E_DOWNLOAD_FAILURE;
  bool ok = Fetch(url, &target);
  // Buffered bytes that cannot reach the disk make the download a failure too.
  if (std::fclose(target.file) != 0) ok = false;
  if (!ok) {
    std::remove(system_path.c_str());
    return INET_E_DOWNLOAD_FAILURE;
  }
  return S_OK;
}
