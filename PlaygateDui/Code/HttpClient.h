#pragma once
// The update engine's one way to fetch a resource over HTTP(S): into a text, a memory buffer
// or a file, with a total time-out, a bounded number of tries, an on-the-fly MD5 check, a
// progress callback and a cancel flag another thread may set. One object serves one request
// at a time on its job's thread and keeps its libcurl handle (and so its connections) between
// successful requests.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "PlaygateDui/Code/BackgroundMd5.h"
#include "Tabrix/core/MD5.h"
#include "platform/http/HttpTransfer.h"

class DataBuffer;

class HttpClient : private platform::HttpSink {
 public:
  using ProgressCallback = void (*)(void* owner, uint64_t totalToDownload, uint64_t downloaded,
                                    uint64_t totalToUpload, uint64_t uploaded);
  using Parameters = std::map<std::string, std::string>;

  enum Mode { kModeNone = 0, kModeFile = 1, kModeText = 2, kModeBuffer = 3 };

  HttpClient() = default;
  ~HttpClient() override;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Once per process, before any request; 0 when done now or before, -1 when libcurl cannot
  // be initialised (every request then fails with code 2).
  static int GlobalInit();
  // CA file every later request verifies against (any client, any thread); empty: the
  // system's bundle. Verification itself is never turned off.
  static void SetCaBundle(const std::string& caFile);
  static std::string UrlEncode(const std::string& text, bool encodeAll);
  static std::string BuildQuery(const Parameters& parameters);

  // 0 success, -1 failure (see GetErrorCode and GetErrorMessage).
  int Get(const char* url, const Parameters& parameters, int timeoutSeconds);
  int GetToBuffer(const char* url, const Parameters& parameters, int timeoutSeconds);
  int GetToBuffer(const char* url, int timeoutSeconds);
  int DownloadFile(const char* url, const Parameters& parameters, const char* filePath,
                   int timeoutSeconds);
  int DownloadFile(const char* url, const char* filePath, int timeoutSeconds);
  // Any thread: aborts the transfer in flight and the tries left of the current request.
  void Cancel() { mCancel.store(true); }
  // Closes the handle and its connections and ends the hashing thread; the next request
  // opens new ones. Owner's thread.
  void Close() {
    mTransfer.Close();
    mBackgroundMd5.Stop();
  }
  // The thread that hashes a large checked file stays between requests, until Close, for a
  // client that fetches many; otherwise it ends with its request.
  void KeepHashThread() { mKeepHashThread = true; }

  void SetProgressCallback(ProgressCallback callback, void* owner) {
    mProgress = callback;
    mProgressOwner = owner;
  }
  void SetMaxTries(int tries) { mMaxTries = tries; }
  // A try that receives no byte for this long fails (and is retried like any failed try);
  // the total time-out stays. 60 unless set.
  void SetStallTimeout(int seconds) { mStallTimeout = seconds; }
  // A body longer than this fails the try; 0 for no limit (the default). For texts and lists
  // a server must not be able to grow without end.
  void SetMaxBodySize(int64_t bytes) { mMaxBodySize = bytes; }
  void SetExpectedMd5(const std::string& md5) {
    mExpectedMd5 = md5;
    mCheckMd5 = !md5.empty();
  }

  int64_t GetDownloadedSize() const { return mDownloaded; }
  const std::string& GetServerIp() const { return mServerIp; }
  int GetErrorCode() const { return mErrorCode; }
  const std::string& GetErrorMessage() const { return mErrorText; }
  const std::string& GetResponseText() const { return mResponseText; }
  // Owned by the client; lives until the next request or the client's end.
  DataBuffer* GetResponseBuffer() const { return mResponseBuffer; }

 private:
  int request(const char* url, const Parameters& parameters, int mode, int timeoutSeconds);
  int perform();
  void reset();
  // One try; false when the request must end without further tries.
  bool performOnce();
  bool openTarget();
  // Closes the target file of mode 1, once nothing reads it any more; false when the bytes
  // still buffered could not be written (errno set).
  bool closeTarget();
  platform::HttpRequest requestOfTry() const;
  void judge(const platform::HttpResult& result);
  void checkMd5();
  void finishTarget();
  bool waitBeforeRetry();
  void fail(int code, const std::string& text);
  void failWrite(int error);

  // The body of the try in flight (platform::HttpSink).
  void Announce(int64_t length) override;
  int Write(const char* data, size_t n) override;
  bool Progress(uint64_t dlTotal, uint64_t dlNow, uint64_t ulTotal, uint64_t ulNow) override;

  platform::HttpTransfer mTransfer;
  std::string mUrl;
  std::string mQueryData;
  int mTimeout = 600;
  int mStallTimeout = 60;
  int64_t mMaxBodySize = 0;
  ProgressCallback mProgress = nullptr;
  void* mProgressOwner = nullptr;
  bool mCheckMd5 = false;
  std::string mExpectedMd5;
  std::atomic<bool> mCancel{false};
  int mMaxTries = 1;
  int mTriesDone = 0;
  int mMode = kModeNone;
  int64_t mDownloaded = 0;
  std::string mFilePath;
  std::FILE* mFile = nullptr;
  std::string mResponseText;
  DataBuffer* mResponseBuffer = nullptr;
  MD5 mMd5;
  // A large checked file is hashed on another thread as it is written (mHashBehind), the
  // bytes before hashed while the next ones come in.
  BackgroundMd5 mBackgroundMd5;
  bool mHashBehind = false;
  bool mKeepHashThread = false;
  std::string mServerIp;
  int mErrorCode = 0;
  std::string mErrorText;
};
