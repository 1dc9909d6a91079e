#pragma once
// The one libcurl wrapper under the programs' HTTP interfaces (the update engine's client, the
// report posts, the page download, the installer's size query). A transfer object keeps its
// easy handle, and so its connections, until it is closed; every request starts from a reset
// handle, so nothing of an earlier one (method, body, headers) reaches the next. Peers are
// always verified. One object serves one request at a time on one thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What one request came to.
struct HttpResult {
  int transferCode = 0;  // libcurl's result code: 0 when the transfer completed
  long httpStatus = 0;   // status of the last answer; 0 when none was read
  int systemError = 0;   // the sink's failed write (errno); the transfer code is then libcurl's
  bool completed() const { return transferCode == 0; }
};

// libcurl's text for a transfer code.
const char* HttpCodeText(int transferCode);

// Where a body goes and who may stop the transfer. Called on the transfer's thread, through
// libcurl's C frames: nothing may be thrown out of them.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  // The length the server announced, before the first bytes; not called when unknown.
  virtual void Announce(int64_t length) {}
  // Takes n bytes; an errno instead of 0 ends the transfer as a failed write.
  virtual int Write(const char* data, std::size_t n) = 0;
  // False ends the transfer (libcurl's "aborted by callback").
  virtual bool Progress(uint64_t dlTotal, uint64_t dlNow, uint64_t ulTotal, uint64_t ulNow) {
    return true;
  }
};

// libcurl's debug callback, in types of our own: (handle, info type, data, size, user data).
using HttpTraceFunction = int (*)(void*, int, char*, std::size_t, void*);

struct HttpRequest {
  std::string url;
  // Sent as the body of a POST; a GET when null. Must outlive the request.
  const std::string* postBody = nullptr;
  std::vector<std::string> headers;
  // Follows up to 10 redirects; the request and its redirects stay on HTTP and HTTPS.
  bool followRedirects = false;
  long connectTimeoutMs = 0;  // 0: libcurl's own bound
  long totalTimeoutMs = 0;    // 0: none
  // A transfer that gets less than a byte a second for this long fails; 0: never.
  long stallSeconds = 0;
  // A longer body, announced or not, fails with libcurl's file-size code; 0: no limit.
  int64_t maxBodySize = 0;
  // Receive buffer: the most one read from the connection and one write to the sink take.
  // Large bodies go faster with a large one (fewer calls, larger file writes); 0: libcurl's.
  long receiveBuffer = 0;
  // CA file to verify the peer against; empty: the system's bundle.
  std::string caFile;
  // Verbose output through this debug callback; null: quiet.
  HttpTraceFunction trace = nullptr;
};

class HttpTransfer {
 public:
  // libcurl's process-wide set-up, once, before threads use it; true when done now or before.
  static bool GlobalInit();
  static bool GlobalReady();

  HttpTransfer() = default;
  ~HttpTransfer() { Close(); }
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Makes the handle when there is none; false when libcurl cannot.
  bool Open();
  // One request on the open handle.
  HttpResult Perform(const HttpRequest& request, HttpSink& sink);
  // The server's address in the last transfer, or libcurl's text when it cannot be read.
  std::string PrimaryIp() const;
  // Releases the handle and its connections.
  void Close();

 private:
  friend struct HttpCallbacks;
  int write(const char* data, std::size_t n);

  void* mHandle = nullptr;  // libcurl easy handle
  // State of the request in flight.
  HttpSink* mSink = nullptr;
  int64_t mReceived = 0;
  int64_t mMaxBodySize = 0;
  bool mOverLimit = false;
  int mSystemError = 0;
};

}  // namespace platform
