/*
 * Runs one GET through the platform transfer and streams the body through a sink into the client's
 * buffer. One CA bundle path is shared by every client under a mutex.
 */
#include "OutfitterDui/HttpClientEx.h"

#include <cerrno>
#include <mutex>

#include "platform/http/HttpTransfer.h"

namespace {

constexpr long kTimeoutMs = 5000;

std::mutex g_caMutex;
// Heap-held and never deleted, so it stays valid through static destruction.
std::string* g_caBundle = new std::string;

std::string CaBundle() {
  std::lock_guard<std::mutex> lock(g_caMutex);
  // Returns a copy, so the lock is held only while copying.
  return *g_caBundle;
}

class ClientSink : public platform::HttpSink {
 public:
  explicit ClientSink(CHttpClientEx& client) : mClient(client) {}
  int Write(const char* data, std::size_t n) override {
    try {
      // Answers 0 when all n bytes were taken and EIO on a short count.
      return mClient.OnWrite(data, 1, n) == n ? 0 : EIO;
    } catch (...) {
      return ENOMEM;  // ends the transfer as a failure
    }
  }

 private:
  CHttpClientEx& mClient;
};

}  // namespace

void CHttpClientEx::SetCaBundle(const std::string& caFile) {
  std::lock_guard<std::mutex> lock(g_caMutex);
  *g_caBundle = caFile;
}

std::size_t CHttpClientEx::OnWrite(const char* data, std::size_t size, std::size_t count) {
  // The sink passes size 1, so this appends exactly n bytes.
  mResponse.append(data, size * count);
  return size * count;
}

std::string CHttpClientEx::Get(const char* url) {
  // Cleared first, so a reused client never answers with an earlier body.
  mResponse.clear();
  platform::HttpRequest request;
  request.url = url != nullptr ? url : "";
  request.followRedirects = true;
  request.connectTimeoutMs = kTimeoutMs;
  request.totalTimeoutMs = kTimeoutMs;
  request.caFile = CaBundle();
  ClientSink sink(*this);
  platform::HttpTransfer transfer;
  const platform::HttpResult result = transfer.Perform(request, sink);
  // An unfinished transfer or any status other than 200 drops what was written, and the caller
  // gets an empty string.
  if (!result.completed() || result.httpStatus != 200) mResponse.clear();
  return mResponse;
}
