/*
 * Times a bare parallel download of already split file lists. One thread per part runs FetchPart,
 * which reuses one libcurl handle for all its files, while Receive hashes and writes each chunk as
 * it arrives. A failure in any thread clears a shared atomic flag, which turns the measured time
 * into -1 once every thread has joined.
 */
#include "benchmarks/gameupdate/WorkerLimit.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Tabrix/core/MD5.h"

namespace fs = std::filesystem;

namespace {

constexpr long kReceiveBuffer = 512 * 1024;

struct Sink {
  int fd = -1;
  MD5 md5;
  bool failed = false;
};

// The chunk is hashed before it is written. Returning 0 instead of n makes libcurl abort the
// transfer with a write error. The loop resumes after partial writes until the whole chunk is
// written.
size_t Receive(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  sink->md5.update(data, n);
  for (size_t done = 0; done < n;) {
    const ssize_t written = ::write(sink->fd, data + done, n - done);
    if (written <= 0) {
      sink->failed = true;
      return 0;
    }
    done += static_cast<size_t>(written);
  }
  return n;
}

bool FetchPart(const std::vector<GameFile>& files, const std::string& root,
               const fs::path& folder) {
  // One handle for all of a part's files lets libcurl keep its connection between requests. The
  // first failed file ends the part, and files already written stay on disk.
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return false;
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Receive);
  bool ok = true;
  for (const GameFile& file : files) {
    const fs::path path = folder / file.path;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    Sink sink;
    sink.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (sink.fd < 0) {
      ok = false;
      break;
    }
    const std::string url = root + "/game/" + file.version + "/" + file.path;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    long status = 0;
    const bool fetched = curl_easy_perform(easy) == CURLE_OK &&
                         curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
                         status == 200;
    ::close(sink.fd);
    if (!fetched || sink.failed || file.md5 != sink.md5.toString().c_str()) {
      ok = false;
      break;
    }
  }
  curl_easy_cleanup(easy);
  return ok;
}

}  // namespace

double TimeWorkerLimit(const std::vector<std::vector<GameFile>>& parts, const std::string& root,
                       const fs::path& folder) {
  // Initialised once per process; if that fails, every later call returns -1.
  static const bool ready = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  if (!ready) return -1;
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::atomic<bool> ok{true};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (const std::vector<GameFile>& part : parts) {
    threads.emplace_back([&, &part = part] {
      if (!FetchPart(part, root, folder)) ok.store(false);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok.load() ? seconds : -1;
}
