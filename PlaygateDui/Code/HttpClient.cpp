#include "PlaygateDui/Code/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>

#include "Tabrix/core/DataBuffer.h"
#include "platform/os/EngineSleep.h"
#include "platform/os/FileSystem.h"
#include "platform/os/SystemError.h"

namespace {

constexpr int kWriteErrorBase = 10000;
constexpr int kRetryWaitSteps = 10;
constexpr uint32_t kRetryStepMs = 100;
constexpr long kMaxRedirects = 10;
// A body of known length is given its room at once, up to this much, so that a large text or
// buffer is not copied while it grows; a larger announced length grows as it comes.
constexpr curl_off_t kMaxReserve = 64 * 1024 * 1024;

const char* const kContentTypeLines[] = {
    nullptr,
    "Content-Type: application/x-www-form-urlencoded",
    "Content-Type: application/json",
    "Content-Type: application / xml",
};

std::mutex gGlobalMutex;
std::atomic<bool> gCurlReady{false};
std::string gCaBundle;  // guarded by gGlobalMutex

std::string CaBundle() {
  std::lock_guard<std::mutex> lock(gGlobalMutex);
  return gCaBundle;
}

CURL* Easy(void* handle) { return static_cast<CURL*>(handle); }

}  // namespace

// libcurl calls back through C frames: nothing may be thrown out of these.
struct CurlCallbacks {
  static size_t OnWrite(char* data, size_t size, size_t count, void* client) {
    const size_t n = size * count;
    if (n == 0) return 0;
    static_cast<HttpClient*>(client)->write(data, n);
    return n;
  }

  static int OnProgress(void* client, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow) {
    return static_cast<HttpClient*>(client)->progress(
               static_cast<uint64_t>(dlTotal), static_cast<uint64_t>(dlNow),
               static_cast<uint64_t>(ulTotal), static_cast<uint64_t>(ulNow))
               ? 0
               : 1;
  }
};

HttpClient::~HttpClient() {
  reset();
  releaseHandle();
}

int HttpClient::GlobalInit() {
  std::lock_guard<std::mutex> lock(gGlobalMutex);
  if (gCurlReady.load()) return 0;
  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    curl_global_cleanup();
    return -1;
  }
  gCurlReady.store(true);
  return 0;
}

void HttpClient::SetCaBundle(const std::string& caFile) {
  std::lock_guard<std::mutex> lock(gGlobalMutex);
  gCaBundle = caFile;
}

std::string HttpClient::UrlEncode(const std::string& text, bool encodeAll) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                       byte == '.';
    const bool urlPart = !encodeAll && (byte == ':' || byte == '/' || byte == '#' ||
                                        byte == '?' || byte == '=' || byte == '&' ||
                                        byte == '+' || byte == '%');
    if (plain || urlPart) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string HttpClient::BuildQuery(const Parameters& parameters) {
  std::string query;
  for (const auto& [key, value] : parameters) {
    if (!query.empty()) query += '&';
    query += key;
    query += '=';
    query += UrlEncode(value, true);
  }
  return query;
}

int HttpClient::Get(const char* url, const Parameters& parameters, int timeoutSeconds) {
  return request(url, parameters, kModeText, timeoutSeconds);
}

int HttpClient::GetToBuffer(const char* url, const Parameters& parameters,
                            int timeoutSeconds) {
  return request(url, parameters, kModeBuffer, timeoutSeconds);
}

int HttpClient::GetToBuffer(const char* url, int timeoutSeconds) {
  return GetToBuffer(url, Parameters(), timeoutSeconds);
}

int HttpClient::DownloadFile(const char* url, const Parameters& parameters,
                             const char* filePath, int timeoutSeconds) {
  mFilePath = filePath != nullptr ? filePath : "";
  return request(url, parameters, kModeFile, timeoutSeconds);
}

int HttpClient::DownloadFile(const char* url, const char* filePath, int timeoutSeconds) {
  return DownloadFile(url, Parameters(), filePath, timeoutSeconds);
}

int HttpClient::request(const char* url, const Parameters& parameters, int mode,
                        int timeoutSeconds) {
  mUrl = url != nullptr ? url : "";
  mPost = 0;
  mContentType = 0;
  mQueryData = BuildQuery(parameters);
  mMode = mode;
  mTimeout = timeoutSeconds;
  return Perform();
}

int HttpClient::Perform() {
  reset();
  if (mUrl.empty()) {
    fail(-1, "url empty.");
    return -1;
  }
  mUrl = UrlEncode(mUrl, false);
  if (!gCurlReady.load()) {
    fail(2, "curl_global_init failed.");
    return -1;
  }
  for (;;) {
    if (!performOnce()) return -1;
    if (mErrorCode == 0) break;  // the handle and its connection stay for the next request
    releaseHandle();
    if (mCancel.load()) break;
    if (++mTriesDone >= mMaxTries) break;
    if (!waitBeforeRetry()) break;
    mErrorCode = 0;
    mErrorText.clear();
    mDownloaded = 0;
    mMd5.reset();
    mServerIp.clear();
  }
  return mErrorCode == 0 ? 0 : -1;
}

void HttpClient::reset() {
  mErrorCode = 0;
  mErrorText.clear();
  mCancel.store(false);
  mTriesDone = 0;
  if (mFile != nullptr) {
    std::fclose(mFile);
    mFile = nullptr;
  }
  mResponseText.clear();
  delete mResponseBuffer;
  mResponseBuffer = nullptr;
  mDownloaded = 0;
  mMd5.reset();
  mServerIp.clear();
}

bool HttpClient::performOnce() {
  if (mHandle == nullptr) {
    mHandle = curl_easy_init();
    if (mHandle == nullptr) {
      fail(2, "curl_easy_init failed.");
      return false;
    }
  } else {
    // Nothing of an earlier request (method, body, headers) may reach this one; the
    // handle's connections survive the reset.
    curl_easy_reset(Easy(mHandle));
  }
  if (mMode == kModeFile && !openTarget()) {
    fail(-1, "open file failed.");
    return false;
  }
  if (mMode == kModeBuffer) mResponseBuffer = new DataBuffer;

  std::string requestUrl = mUrl;
  if (mPost == 0 && !mQueryData.empty()) {
    requestUrl += mUrl.find('?') == std::string::npos ? '?' : '&';
    requestUrl += mQueryData;
  }
  curl_slist* headers = nullptr;
  bool headersComplete = true;
  auto addHeader = [&](const char* line) {
    curl_slist* longer = curl_slist_append(headers, line);
    if (longer == nullptr) headersComplete = false;
    else headers = longer;
  };
  if (mContentType >= 1 && mContentType <= 3) addHeader(kContentTypeLines[mContentType]);
  for (const std::string& line : mExtraHeaders) addHeader(line.c_str());

  const int code = headersComplete ? setOptions(requestUrl, headers) : CURLE_OUT_OF_MEMORY;
  if (code != CURLE_OK) fail(code, curl_easy_strerror(static_cast<CURLcode>(code)));
  else runTransfer();
  curl_slist_free_all(headers);

  readServerIp();
  checkMd5();
  finishTarget();
  return true;
}

bool HttpClient::openTarget() {
  // Truncating through a planted link would destroy whatever it points at.
  mFile = platform::fs::CreateFileForWriting(mFilePath.c_str());
  return mFile != nullptr;
}

int HttpClient::setOptions(const std::string& requestUrl, curl_slist* headers) {
  CURL* easy = Easy(mHandle);
  CURLcode result = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (result == CURLE_OK) result = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_URL, requestUrl.c_str());
  set(CURLOPT_NOSIGNAL, 1L);
  if (headers != nullptr) set(CURLOPT_HTTPHEADER, headers);
  if (mPost != 0 && !mQueryData.empty()) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(mQueryData.size()));
    set(CURLOPT_POSTFIELDS, mQueryData.c_str());
  }
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string caBundle = CaBundle();
  if (!caBundle.empty()) set(CURLOPT_CAINFO, caBundle.c_str());
  set(CURLOPT_WRITEFUNCTION, &CurlCallbacks::OnWrite);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::OnProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
  set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(mConnectTimeout));
  set(CURLOPT_TIMEOUT, static_cast<long>(mTimeout));
  // Less than a byte a second for the stall time-out: the server stopped sending.
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(mStallTimeout));
  // An announced length over the limit is refused before the body; an unannounced one is
  // counted as it comes (write).
  if (mMaxBodySize > 0) set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(mMaxBodySize));
  return result;
}

void HttpClient::runTransfer() {
  CURL* easy = Easy(mHandle);
  const CURLcode result = curl_easy_perform(easy);
  // A write failure during the transfer has set its own code: that one is kept.
  if (mErrorCode != 0) return;
  if (result != CURLE_OK) {
    fail(result, curl_easy_strerror(result));
    return;
  }
  long status = 0;
  const CURLcode info = curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (info != CURLE_OK) fail(info, curl_easy_strerror(info));
  else if (status != 200) fail(static_cast<int>(status), "http response code fail");
}

void HttpClient::readServerIp() {
  char* ip = nullptr;
  const CURLcode result = curl_easy_getinfo(Easy(mHandle), CURLINFO_PRIMARY_IP, &ip);
  if (result != CURLE_OK) mServerIp = curl_easy_strerror(result);
  else mServerIp = ip != nullptr ? ip : "";
}

void HttpClient::checkMd5() {
  if (!mCheckMd5 || mErrorCode != 0) return;
  // Compared as it stands: an upper-case expected text never matches.
  if (mExpectedMd5 != mMd5.toString().c_str()) fail(-1, "file check md5 fail");
}

void HttpClient::finishTarget() {
  switch (mMode) {
    case kModeFile:
      if (mFile != nullptr) {
        // Bytes still buffered are written here: a disk that fills now fails the try like
        // any other write.
        const bool closed = std::fclose(mFile) == 0;
        const int error = errno;
        mFile = nullptr;
        if (!closed && mErrorCode == 0) failWrite(error);
      }
      break;
    case kModeText:
      if (mErrorCode != 0) mResponseText.clear();
      break;
    case kModeBuffer:
      if (mErrorCode != 0) {
        delete mResponseBuffer;
        mResponseBuffer = nullptr;
      } else if (mResponseBuffer != nullptr) {
        mResponseBuffer->seek(0);
      }
      break;
    default:
      break;
  }
}

bool HttpClient::waitBeforeRetry() {
  for (int step = 0; step < kRetryWaitSteps; ++step) {
    if (mCancel.load()) return false;
    platform::EngineSleep(kRetryStepMs);
  }
  return !mCancel.load();
}

void HttpClient::fail(int code, const std::string& text) {
  mErrorCode = code;
  mErrorText = text;
}

void HttpClient::failWrite(int error) {
  if (error == 0) error = EIO;
  fail(kWriteErrorBase + error, platform::SystemErrorText(error));
}

void HttpClient::releaseHandle() {
  if (mHandle == nullptr) return;
  curl_easy_cleanup(Easy(mHandle));
  mHandle = nullptr;
}

void HttpClient::write(const char* data, size_t n) {
  // After a failed write the rest of the body is dropped; the next progress call aborts.
  if (mErrorCode != 0) return;
  if (mMaxBodySize > 0 && mDownloaded + static_cast<int64_t>(n) > mMaxBodySize) {
    fail(CURLE_FILESIZE_EXCEEDED, curl_easy_strerror(CURLE_FILESIZE_EXCEEDED));
    return;
  }
  if (mDownloaded == 0) reserveForBody();
  switch (mMode) {
    case kModeFile:
      errno = 0;
      if (std::fwrite(data, 1, n, mFile) != n) {
        failWrite(errno);
        return;
      }
      break;
    case kModeText:
      try {
        mResponseText.append(data, n);
      } catch (const std::bad_alloc&) {
        failWrite(ENOMEM);
        return;
      }
      break;
    case kModeBuffer:
      if (mResponseBuffer == nullptr || n > static_cast<size_t>(INT32_MAX) ||
          !mResponseBuffer->_write(data, static_cast<int>(n))) {
        failWrite(ENOMEM);
        return;
      }
      break;
    default:
      break;
  }
  mDownloaded += static_cast<int64_t>(n);
  if (mCheckMd5) mMd5.update(data, n);
}

void HttpClient::reserveForBody() {
  if (mMode != kModeText && mMode != kModeBuffer) return;
  curl_off_t length = -1;
  if (curl_easy_getinfo(Easy(mHandle), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
          CURLE_OK ||
      length <= 0)
    return;
  length = std::min(length, kMaxReserve);
  if (mMode == kModeText) {
    try {
      mResponseText.reserve(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
      // Grows as the body comes instead.
    }
  } else if (mResponseBuffer != nullptr) {
    mResponseBuffer->resize(static_cast<int>(length));
  }
}

bool HttpClient::progress(uint64_t dlTotal, uint64_t dlNow, uint64_t ulTotal, uint64_t ulNow) {
  if (mProgress != nullptr) mProgress(mProgressOwner, dlTotal, dlNow, ulTotal, ulNow);
  return !mCancel.load() && mErrorCode == 0;
}
