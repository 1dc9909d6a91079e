/*
 * Sends one POST per call through a transfer of its own and appends the answer to the caller's
 * string. Both public calls fill one request in Post, differing only in the JSON header, the time
 * unit and the CA file. The answer reaches AppendToString through a sink, and a non-empty trace
 * attaches CurlDebugTrace. The result is the transfer's code, or kHttpPostNoHandle when no
 * transfer opens.
 */
#include "Common/reports/HttpPost.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/http/HttpTransfer.h"

namespace {

const char* const kJsonHeader = "Content-Type:application/json;charset=UTF-8";
// libcurl's numbers for the info types the trace prints.
enum TraceType { kHeaderIn = 1, kHeaderOut = 2, kDataIn = 3, kDataOut = 4 };

void PrintTrace(const char* prefix, const char* data, std::size_t size) {
  std::fputs(prefix, stdout);
  if (data != nullptr && size > 0) std::fwrite(data, 1, size, stdout);
  std::fputc('\n', stdout);
}

// The answer, appended as it comes.
class AppendSink : public platform::HttpSink {
 public:
  explicit AppendSink(std::string& response) : mResponse(response) {}
  int Write(const char* data, std::size_t n) override {
    // Answers 0 when every byte was taken and ENOMEM otherwise, including AppendToString's -1 on a
    // failed allocation. The cast drops const only to fit a signature that reads the bytes.
    return AppendToString(const_cast<char*>(data), 1, n, &mResponse) == n ? 0 : ENOMEM;
  }

 private:
  std::string& mResponse;
};

int Post(const char* trace, const std::string& url, const std::string& body, std::string& response,
         const char* header, long timeoutMs, const char* caFile) {
  platform::HttpTransfer transfer;
  if (!transfer.Open()) return kHttpPostNoHandle;
  platform::HttpRequest request;
  request.url = url;
  request.postBody = &body;
  if (header != nullptr) request.headers.emplace_back(header);
  request.connectTimeoutMs = timeoutMs;
  request.totalTimeoutMs = timeoutMs;
  if (caFile != nullptr) request.caFile = caFile;
  if (trace != nullptr && trace[0] != '\0') request.trace = &CurlDebugTrace;
  AppendSink sink(response);
  return transfer.Perform(request, sink).transferCode;
}

}  // namespace

int HttpPost(const char* trace, const std::string& url, const std::string& body,
             std::string& response, int json, unsigned timeout) {
  // A timeout of 5 becomes 5000 ms for both bounds. Any json value but 1 sends no content-type
  // header of its own.
  return Post(trace, url, body, response, json == 1 ? kJsonHeader : nullptr,
              static_cast<long>(timeout) * 1000, nullptr);
}

int HttpPostWithCaFile(const char* trace, const std::string& url, const std::string& body,
                       std::string& response, const char* caFile, long timeoutMs) {
  return Post(trace, url, body, response, nullptr, timeoutMs, caFile);
}

// Any other type prints nothing, and the callback answers 0 whatever it gets.
int CurlDebugTrace(void* handle, int type, char* data, std::size_t size, void* userData) {
  switch (type) {
    case kHeaderIn:
      PrintTrace("[HEADER_IN]", data, size);
      break;
    case kHeaderOut:
      PrintTrace("[HEADER_OUT]", data, size);
      break;
    case kDataIn:
      PrintTrace("[DATA_IN]", data, size);
      break;
    case kDataOut:
      PrintTrace("[DATA_OUT]", data, size);
      break;
    default:
      break;
  }
  return 0;
}

std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* text) {
  if (text == nullptr || data == nullptr) return static_cast<std::size_t>(-1);
  try {
    static_cast<std::string*>(text)->append(data, size * count);
  } catch (const std::bad_alloc&) {
    return static_cast<std::size_t>(-1);
  }
  return size * count;
}
