#include "OutfitterDui/HttpClientEx.h"

#include <curl/curl.h>

#include <mutex>

namespace {

constexpr long kTimeoutSeconds = 5;
constexpr long kMaxRedirects = 10;

std::mutex g_caMutex;
std::string* g_caBundle = new std::string;

std::string CaBundle() {
  std::lock_guard<std::mutex> lock(g_caMutex);
  return *g_caBundle;
}

// libcurl calls back through C frames: nothing may be thrown out of it.
size_t WriteBody(char* data, size_t size, size_t count, void* client) noexcept {
  try {
    return static_cast<CHttpClientEx*>(client)->OnWrite(data, size, count);
  } catch (...) {
    return 0;  // ends the transfer as a failure
  }
}

}  // namespace

void CHttpClientEx::SetCaBundle(const std::string& caFile) {
  std::lock_guard<std::mutex> lock(g_caMutex);
  *g_caBundle = caFile;
}

std::size_t CHttpClientEx::OnWrite(const char* data, std::size_t size, std::size_t count) {
  mResponse.append(data, size * count);
  return size * count;
}

std::string CHttpClientEx::Get(const char* url) {
  mResponse.clear();
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return std::string();
  const std::string caBundle = CaBundle();
  CURLcode result = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (result == CURLE_OK) result = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_URL, url);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caBundle.empty()) set(CURLOPT_CAINFO, caBundle.c_str());
  set(CURLOPT_WRITEFUNCTION, &WriteBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
  set(CURLOPT_TIMEOUT, kTimeoutSeconds);
  if (result == CURLE_OK) result = curl_easy_perform(easy);
  long status = 0;
  if (result == CURLE_OK) result = curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  if (result != CURLE_OK || status != 200) mResponse.clear();
  return mResponse;
}
