/*
 * Posts a body to a URL with one libcurl easy handle per call and appends the reply to the
 * caller's string. EasyPost owns the handle and header list, so every early return releases both.
 * Each entry point makes one, optionally turns on tracing, sets the shared post options, then
 * performs. Results are libcurl codes, or kHttpPostNoHandle when no handle could be made.
 */
#include "Common/HttpPost.h"

#include <curl/curl.h>

#include <cstdio>
#include <new>

namespace {

constexpr long kReportTimeoutSeconds = 3;
const char* const kJsonHeader = "Content-Type:application/json;charset=UTF-8";

// libcurl's own signature, for its type checks.
int DebugCallback(CURL* handle, curl_infotype type, char* data, std::size_t size, void* user) {
  return CurlDebugTrace(handle, static_cast<int>(type), data, size, user);
}

// The bytes are written by count because libcurl's trace data is not zero-terminated; a null or
// empty block prints only the prefix and the newline.
void PrintTrace(const char* prefix, const char* data, std::size_t size) {
  std::fputs(prefix, stdout);
  if (data != nullptr && size > 0) std::fwrite(data, 1, size, stdout);
  std::fputc('\n', stdout);
}

// Handle and header list released whichever way a post ends.
class EasyPost {
 public:
  EasyPost() : handle_(curl_easy_init()) {}
  ~EasyPost() {
    if (headers_ != nullptr) curl_slist_free_all(headers_);
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
  }
  EasyPost(const EasyPost&) = delete;
  EasyPost& operator=(const EasyPost&) = delete;

  CURL* handle() const { return handle_; }

  // libcurl keeps only a pointer to the list, so the list must live in headers_ until the
  // destructor. The option is set again after each append because the first append turns a null
  // list into a new head.
  bool addHeader(const char* line) {
    curl_slist* grown = curl_slist_append(headers_, line);
    if (grown == nullptr) return false;
    headers_ = grown;
    return curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_) == CURLE_OK;
  }

  // Any non-empty trace text turns on verbose mode, whose output then goes to DebugCallback
  // instead of libcurl's default stderr.
  void setTrace(const char* trace) {
    if (trace == nullptr || trace[0] == '\0') return;
    curl_easy_setopt(handle_, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle_, CURLOPT_DEBUGFUNCTION, &DebugCallback);
  }

  void setCommon(const std::string& url, const std::string& body, std::string& response,
                 long connectSeconds, long totalSeconds) {
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_POST, 1L);
    // The size is given, so a body may hold any byte; libcurl reads it in place.
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle_, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &AppendToString);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    // A timeout of 0 means no overall limit, and libcurl's own default for the connect phase.
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, connectSeconds);
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT, totalSeconds);
  }

  int perform() { return static_cast<int>(curl_easy_perform(handle_)); }

 private:
  CURL* handle_;
  curl_slist* headers_ = nullptr;
};

}  // namespace

int HttpPost(const char* trace, const std::string& url, const std::string& body,
             std::string& response, int json, unsigned timeout) {
  EasyPost post;
  if (post.handle() == nullptr) return kHttpPostNoHandle;
  post.setTrace(trace);
  // Only json == 1 adds the header; a failed append ends the call with CURLE_OUT_OF_MEMORY.
  if (json == 1 && !post.addHeader(kJsonHeader)) return CURLE_OUT_OF_MEMORY;
  post.setCommon(url, body, response, static_cast<long>(timeout), static_cast<long>(timeout));
  return post.perform();
}

int HttpPostWithCaFile(const char* trace, const std::string& url, const std::string& body,
                       std::string& response, const char* caFile) {
  EasyPost post;
  if (post.handle() == nullptr) return kHttpPostNoHandle;
  post.setTrace(trace);
  post.setCommon(url, body, response, kReportTimeoutSeconds, kReportTimeoutSeconds);
  curl_easy_setopt(post.handle(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(post.handle(), CURLOPT_SSL_VERIFYHOST, 2L);
  if (caFile != nullptr && caFile[0] != '\0')
    curl_easy_setopt(post.handle(), CURLOPT_CAINFO, caFile);
  return post.perform();
}

// Only header and body traffic in each direction is printed; the text and SSL-data kinds are
// ignored, as are the handle and user pointer. libcurl requires the 0 it returns.
int CurlDebugTrace(void* handle, int type, char* data, std::size_t size, void* userData) {
  switch (type) {
    case CURLINFO_HEADER_IN: PrintTrace("[HEADER_IN]", data, size); break;
    case CURLINFO_HEADER_OUT: PrintTrace("[HEADER_OUT]", data, size); break;
    case CURLINFO_DATA_IN: PrintTrace("[DATA_IN]", data, size); break;
    case CURLINFO_DATA_OUT: PrintTrace("[DATA_OUT]", data, size); break;
    default: break;
  }
  return 0;
}

// Returning a count other than size times count, as on a null pointer or a failed allocation,
// makes libcurl stop the transfer with a write error.
std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* text) {
  if (text == nullptr || data == nullptr) return static_cast<std::size_t>(-1);
  try {
    static_cast<std::string*>(text)->append(data, size * count);
  } catch (const std::bad_alloc&) {
    return static_cast<std::size_t>(-1);
  }
  return size * count;
}
