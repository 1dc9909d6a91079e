#include "PlaygateDui/Code/HttpClient.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>

#include "Tabrix/core/DataBuffer.h"
#include "platform/http/UrlEncoding.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/system/SystemError.h"
#include "platform/os/threads/EngineSleep.h"

namespace {

constexpr int kWriteErrorBase = 10000;
constexpr int kRetryWaitSteps = 10;
constexpr uint32_t kRetryStepMs = 100;
constexpr long kConnectTimeoutMs = 10000;
// A body of known length is given its room at once, up to this much, so that a large text or
// buffer is not copied while it grows; a larger announced length grows as it comes.
constexpr int64_t kMaxReserve = 64 * 1024 * 1024;
// Files are received in large reads and written as they come: each read costs a call into
// the kernel and one to the file, whatever its size.
constexpr long kFileReceiveBuffer = 512 * 1024;
// A checked file at least this long is hashed on another thread while it comes in; a smaller
// one is over before the hand-over would pay.
constexpr int64_t kBackgroundHashBytes = 1024 * 1024;
// Kept as they are unless every byte is encoded: the bytes that shape a URL.
constexpr const char* kUrlKeep = "-_.:/#?=&+%";
constexpr const char* kValueKeep = "-_.";

std::mutex gCaMutex;
std::string gCaBundle;  // guarded by gCaMutex

std::string CaBundle() {
  std::lock_guard<std::mutex> lock(gCaMutex);
  return gCaBundle;
}

}  // namespace

HttpClient::~HttpClient() { reset(); }

int HttpClient::GlobalInit() { return platform::HttpTransfer::GlobalInit() ? 0 : -1; }

void HttpClient::SetCaBundle(const std::string& caFile) {
  std::lock_guard<std::mutex> lock(gCaMutex);
  gCaBundle = caFile;
}

std::string HttpClient::UrlEncode(const std::string& text, bool encodeAll) {
  return platform::PercentEncode(text, encodeAll ? kValueKeep : kUrlKeep, false);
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

int HttpClient::GetToBuffer(const char* url, const Parameters& parameters, int timeoutSeconds) {
  return request(url, parameters, kModeBuffer, timeoutSeconds);
}

int HttpClient::GetToBuffer(const char* url, int timeoutSeconds) {
  return GetToBuffer(url, Parameters(), timeoutSeconds);
}

int HttpClient::DownloadFile(const char* url, const Parameters& parameters, const char* filePath,
                             int timeoutSeconds) {
  mFilePath = filePath != nullptr ? filePath : "";
  return request(url, parameters, kModeFile, timeoutSeconds);
}

int HttpClient::DownloadFile(const char* url, const char* filePath, int timeoutSeconds) {
  return DownloadFile(url, Parameters(), filePath, timeoutSeconds);
}

int HttpClient::request(const char* url, const Parameters& parameters, int mode,
                        int timeoutSeconds) {
  mUrl = url != nullptr ? url : "";
  mQueryData = BuildQuery(parameters);
  mMode = mode;
  mTimeout = timeoutSeconds;
  return perform();
}

int HttpClient::perform() {
  reset();
  if (mUrl.empty()) {
    fail(-1, "url empty.");
    return -1;
  }
  mUrl = UrlEncode(mUrl, false);
  if (!platform::HttpTransfer::GlobalReady()) {
    fail(2, "curl_global_init failed.");
    return -1;
  }
  for (;;) {
    if (!performOnce()) break;   // no further try (its code is set)
    if (mErrorCode == 0) break;  // the handle and its connection stay for the next request
    mTransfer.Close();
    if (mCancel.load()) break;
    if (++mTriesDone >= mMaxTries) break;
    if (!waitBeforeRetry()) break;
    mErrorCode = 0;
    mErrorText.clear();
    mDownloaded = 0;
    mMd5.reset();
    mServerIp.clear();
  }
  if (!mKeepHashThread) mBackgroundMd5.Stop();
  return mErrorCode == 0 ? 0 : -1;
}

void HttpClient::reset() {
  mErrorCode = 0;
  mErrorText.clear();
  mCancel.store(false);
  mTriesDone = 0;
  closeTarget();
  mResponseText.clear();
  delete mResponseBuffer;
  mResponseBuffer = nullptr;
  mDownloaded = 0;
  mMd5.reset();
  mServerIp.clear();
}

bool HttpClient::performOnce() {
  if (!mTransfer.Open()) {
    fail(2, "curl_easy_init failed.");
    return false;
  }
  if (mMode == kModeFile && !openTarget()) {
    fail(-1, "open file failed.");
    return false;
  }
  if (mMode == kModeBuffer) mResponseBuffer = new DataBuffer;
  judge(mTransfer.Perform(requestOfTry(), *this));
  mServerIp = mTransfer.PrimaryIp();
  checkMd5();
  finishTarget();
  return true;
}

bool HttpClient::openTarget() {
  // Truncating through a planted link would destroy whatever it points at. A checked file is
  // readable too, for the hashing thread.
  mFile = platform::fs::CreateFileForWriting(mFilePath.c_str(), mCheckMd5);
  return mFile != nullptr;
}

bool HttpClient::closeTarget() {
  if (mHashBehind) {
    mBackgroundMd5.Drop();
    mHashBehind = false;
  }
  if (mFile == nullptr) return true;
  const bool closed = std::fclose(mFile) == 0;
  mFile = nullptr;
  return closed;
}

platform::HttpRequest HttpClient::requestOfTry() const {
  platform::HttpRequest request;
  request.url = mUrl;
  if (!mQueryData.empty()) {
    request.url += mUrl.find('?') == std::string::npos ? '?' : '&';
    request.url += mQueryData;
  }
  request.followRedirects = true;
  request.connectTimeoutMs = kConnectTimeoutMs;
  request.totalTimeoutMs = static_cast<long>(mTimeout) * 1000;
  request.stallSeconds = mStallTimeout;
  request.maxBodySize = mMaxBodySize;
  if (mMode == kModeFile) request.receiveBuffer = kFileReceiveBuffer;
  request.caFile = CaBundle();
  return request;
}

void HttpClient::judge(const platform::HttpResult& result) {
  if (result.systemError != 0) failWrite(result.systemError);
  else if (!result.completed())
    fail(result.transferCode, platform::HttpCodeText(result.transferCode));
  else if (result.httpStatus != 200)
    fail(static_cast<int>(result.httpStatus), "http response code fail");
}

void HttpClient::checkMd5() {
  if (!mCheckMd5 || mErrorCode != 0) return;
  // Compared as it stands: an upper-case expected text never matches. A file that cannot be
  // read back has no digest and fails the same way.
  const std::string digest = mHashBehind ? mBackgroundMd5.Finish() : mMd5.toString().c_str();
  if (mExpectedMd5 != digest) fail(-1, "file check md5 fail");
}

void HttpClient::finishTarget() {
  switch (mMode) {
    case kModeFile: {
      // Bytes still buffered are written here: a disk that fills now fails the try like any
      // other write.
      errno = 0;
      const bool closed = closeTarget();
      if (!closed && mErrorCode == 0) failWrite(errno);
      break;
    }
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

void HttpClient::Announce(int64_t length) {
  // Nothing is written yet: the stream may still lose its buffer, so that every byte it takes
  // is in the file when the hashing thread is told of it.
  if (mMode == kModeFile && mCheckMd5 && length >= kBackgroundHashBytes && mFile != nullptr &&
      !mHashBehind && mDownloaded == 0 && std::setvbuf(mFile, nullptr, _IONBF, 0) == 0) {
    mHashBehind = mBackgroundMd5.Begin(mFile);
  }
  length = std::min(length, kMaxReserve);
  if (mMode == kModeText) {
    try {
      mResponseText.reserve(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
      // Grows as the body comes instead.
    }
  } else if (mMode == kModeBuffer && mResponseBuffer != nullptr) {
    mResponseBuffer->resize(static_cast<int>(length));
  }
}

// A failed write drops the rest of the body and ends the try with its system error.
int HttpClient::Write(const char* data, size_t n) {
  switch (mMode) {
    case kModeFile:
      errno = 0;
      if (std::fwrite(data, 1, n, mFile) != n) return errno != 0 ? errno : EIO;
      break;
    case kModeText:
      try {
        mResponseText.append(data, n);
      } catch (const std::bad_alloc&) {
        return ENOMEM;
      }
      break;
    case kModeBuffer:
      if (mResponseBuffer == nullptr || n > static_cast<size_t>(INT32_MAX) ||
          !mResponseBuffer->_write(data, static_cast<int>(n)))
        return ENOMEM;
      break;
    default:
      break;
  }
  mDownloaded += static_cast<int64_t>(n);
  if (mHashBehind) {
    mBackgroundMd5.Written(mDownloaded);
  } else if (mCheckMd5) {
    mMd5.update(data, n);
  }
  return 0;
}

bool HttpClient::Progress(uint64_t dlTotal, uint64_t dlNow, uint64_t ulTotal, uint64_t ulNow) {
  if (mProgress != nullptr) mProgress(mProgressOwner, dlTotal, dlNow, ulTotal, ulNow);
  return !mCancel.load();
}
