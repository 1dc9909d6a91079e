/*
 * Downloads a URL into a file. The ANSI path is first mapped to its kernel path, and the file is
 * then opened for writing. Fetch streams the response body into the file through FileSink, and the
 * file is closed. A failed transfer, a non-2xx status or a failed close returns
 * INET_E_DOWNLOAD_FAILURE and removes the partly written file by its kernel path; bad arguments or
 * an unopened file return the same code before anything is written.
 */
#include "platform/os/shell/UrlDownload.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/http/HttpTransfer.h"
#include "platform/os/files/FileSystem.h"

namespace {

constexpr long kTransferBoundMs = 10000;

class FileSink : public platform::HttpSink {
 public:
  explicit FileSink(std::FILE* file) : mFile(file) {}
  int Write(const char* data, std::size_t n) override {
    // errno is cleared first so that a short write which sets no errno still yields a nonzero code
    // (EIO), since zero means success to the caller.
    errno = 0;
    if (std::fwrite(data, 1, n, mFile) == n) return 0;
    return errno != 0 ? errno : EIO;
  }

 private:
  std::FILE* mFile;
};

bool Fetch(const char* url, std::FILE* file) {
  platform::HttpRequest request;
  request.url = url;
  request.followRedirects = true;
  request.totalTimeoutMs = kTransferBoundMs;
  FileSink sink(file);
  platform::HttpTransfer transfer;
  const platform::HttpResult result = transfer.Perform(request, sink);
  return result.completed() && result.httpStatus >= 200 && result.httpStatus < 300;
}

}  // namespace

HRESULT URLDownloadToFileA(void* caller, const char* url, const char* file, DWORD reserved,
                           void* callback) {
  if (url == nullptr || *url == '\0' || file == nullptr || *file == '\0')
    return INET_E_DOWNLOAD_FAILURE;
  std::string system_path;
  // The kernel path is taken before anything is written because the removal on failure below goes
  // through std::remove, which needs that path.
  if (!platform::fs::ToSystemPath(file, &system_path)) return INET_E_DOWNLOAD_FAILURE;
  // Replaced, never written through a link planted in its place.
  std::FILE* target = platform::fs::CreateFileForWriting(file);
  if (target == nullptr) return INET_E_DOWNLOAD_FAILURE;
  bool ok = Fetch(url, target);
  // Buffered bytes that cannot reach the disk make the download a failure too.
  if (std::fclose(target) != 0) ok = false;
  if (!ok) {
    std::remove(system_path.c_str());
    return INET_E_DOWNLOAD_FAILURE;
  }
  return S_OK;
}
