/*
 * Runs HTTP requests through a libcurl easy handle that an HttpTransfer keeps between requests.
 * Perform resets the handle, stores per-request state in the members, sets each option through a
 * helper that stops at the first error, and runs the transfer. During the transfer libcurl calls
 * into HttpCallbacks, which pass body bytes to write and progress to the sink. write enforces the
 * body limit, announces the length and records the sink's errno; Perform then folds these into the
 * HttpResult.
 */
#include "platform/http/HttpTransfer.h"

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace platform {

namespace {

constexpr long kMaxRedirects = 10;

// Serializes GlobalInit; the atomic flag lets GlobalReady be read without taking the lock.
std::mutex gGlobalMutex;
std::atomic<bool> gGlobalReady{false};

CURL* Easy(void* handle) { return static_cast<CURL*>(handle); }

// The header list of one request, released whichever way it ends.
class HeaderList {
 public:
  ~HeaderList() { curl_slist_free_all(mList); }
  bool add(const std::string& line) {
    // A null result is not stored, so mList keeps the list built so far and the destructor frees
    // it.
    curl_slist* longer = curl_slist_append(mList, line.c_str());
    if (longer == nullptr) return false;
    mList = longer;
    return true;
  }
  curl_slist* get() const { return mList; }

 private:
  curl_slist* mList = nullptr;
};

}  // namespace

// libcurl's own signatures, for its type checks.
struct HttpCallbacks {
  static size_t OnWrite(char* data, size_t size, size_t count, void* transfer) {
    const size_t n = size * count;
    if (n == 0) return 0;
    // Any return other than n makes libcurl end the transfer with a write error, so a nonzero
    // errno from write is answered with 0.
    return static_cast<HttpTransfer*>(transfer)->write(data, n) == 0 ? n : 0;
  }

  static int OnProgress(void* sink, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow) {
    // libcurl aborts the transfer when this callback returns nonzero, so a false from the sink
    // becomes 1.
    return static_cast<HttpSink*>(sink)->Progress(
               static_cast<uint64_t>(dlTotal), static_cast<uint64_t>(dlNow),
               static_cast<uint64_t>(ulTotal), static_cast<uint64_t>(ulNow))
               ? 0
               : 1;
  }

  static int OnDebug(CURL* handle, curl_infotype type, char* data, size_t size, void* trace) {
    // The function pointer travels as libcurl's debug data; the user-data argument passed on to it
    // is null.
    return reinterpret_cast<HttpTraceFunction>(trace)(handle, static_cast<int>(type), data, size,
                                                      nullptr);
  }
};

const char* HttpCodeText(int transferCode) {
  return curl_easy_strerror(static_cast<CURLcode>(transferCode));
}

bool HttpTransfer::GlobalInit() {
  std::lock_guard<std::mutex> lock(gGlobalMutex);
  // After a success, later calls return at once; a failed init is cleaned up and the flag stays
  // false, so a later call tries again.
  if (gGlobalReady.load()) return true;
  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    curl_global_cleanup();
    return false;
  }
  gGlobalReady.store(true);
  return true;
}

bool HttpTransfer::GlobalReady() { return gGlobalReady.load(); }

bool HttpTransfer::Open() {
  if (mHandle == nullptr) mHandle = curl_easy_init();
  return mHandle != nullptr;
}

void HttpTransfer::Close() {
  if (mHandle == nullptr) return;
  curl_easy_cleanup(Easy(mHandle));
  mHandle = nullptr;
}

HttpResult HttpTransfer::Perform(const HttpRequest& request, HttpSink& sink) {
  HttpResult result;
  if (!Open()) {
    result.transferCode = CURLE_FAILED_INIT;
    return result;
  }
  CURL* easy = Easy(mHandle);
  // The connections survive the reset; the options of the earlier request do not.
  curl_easy_reset(easy);
  // mSink points at the caller's sink only while this call runs; write reaches the sink through
  // it.
  mSink = &sink;
  mReceived = 0;
  mMaxBodySize = request.maxBodySize;
  mOverLimit = false;
  mSystemError = 0;

  HeaderList headers;
  CURLcode code = CURLE_OK;
  // After the first failure set skips every later option, so code keeps the first error and the
  // transfer is never run; a failed header append alone makes every set a no-op.
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  for (const std::string& line : request.headers)
    if (!headers.add(line)) code = CURLE_OUT_OF_MEMORY;
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_NOSIGNAL, 1L);
  // The list is passed only when it holds lines, and headers keeps it alive until after
  // curl_easy_perform.
  if (headers.get() != nullptr) set(CURLOPT_HTTPHEADER, headers.get());
  if (request.postBody != nullptr) {
    // The size is given, so a body may hold any byte; libcurl reads it in place.
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postBody->size()));
    set(CURLOPT_POSTFIELDS, request.postBody->c_str());
  }
  if (request.followRedirects) {
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) set(CURLOPT_CAINFO, request.caFile.c_str());
  if (request.trace != nullptr) {
    set(CURLOPT_VERBOSE, 1L);
    set(CURLOPT_DEBUGFUNCTION, &HttpCallbacks::OnDebug);
    set(CURLOPT_DEBUGDATA, reinterpret_cast<void*>(request.trace));
  }
  set(CURLOPT_WRITEFUNCTION, &HttpCallbacks::OnWrite);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &HttpCallbacks::OnProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&sink));
  set(CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  set(CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
  if (request.stallSeconds > 0) {
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
  }
  // An announced length over the limit is refused before the body; an unannounced one is
  // counted as it comes.
  if (request.maxBodySize > 0)
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodySize));
  if (request.receiveBuffer > 0) set(CURLOPT_BUFFERSIZE, request.receiveBuffer);

  if (code == CURLE_OK) code = curl_easy_perform(easy);
  // A body over the limit ends inside libcurl as a write error; it is reported with the file-size
  // code, the same as an announced length over the limit.
  if (mOverLimit) code = CURLE_FILESIZE_EXCEEDED;
  result.systemError = mSystemError;
  // The status is read only after a completed transfer, so a failed one leaves httpStatus at 0.
  if (code == CURLE_OK) code = curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  result.transferCode = code;
  mSink = nullptr;
  return result;
}

int HttpTransfer::write(const char* data, std::size_t n) {
  // With a limit of 1000, 900 bytes received and a 200-byte piece, 1100 > 1000, so the whole piece
  // is refused and none of it reaches the sink.
  if (mMaxBodySize > 0 && mReceived + static_cast<int64_t>(n) > mMaxBodySize) {
    mOverLimit = true;
    return EFBIG;
  }
  // mReceived is 0 only before the sink has taken any bytes, so Announce comes before the first
  // piece, and only with a known positive length.
  if (mReceived == 0) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(Easy(mHandle), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0)
      mSink->Announce(static_cast<int64_t>(length));
  }
  const int error = mSink->Write(data, n);
  if (error != 0) {
    // Kept so Perform can report the sink's errno next to libcurl's write-error code.
    mSystemError = error;
    return error;
  }
  mReceived += static_cast<int64_t>(n);
  return 0;
}

std::string HttpTransfer::PrimaryIp() const {
  if (mHandle == nullptr) return std::string();
  char* ip = nullptr;
  const CURLcode code = curl_easy_getinfo(Easy(mHandle), CURLINFO_PRIMARY_IP, &ip);
  // On failure the returned string is libcurl's error text, not an address.
  if (code != CURLE_OK) return curl_easy_strerror(code);
  return ip != nullptr ? ip : "";
}

}  // namespace platform
