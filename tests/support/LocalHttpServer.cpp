/*
 * Runs a cpp-httplib server on a listener thread and sends every request, whatever its method, to
 * handle. handle records the request, takes the path's route as an immutable shared snapshot and
 * applies its modes in a fixed order: fail, delay, hold, hang, redirect, endless, then content
 * with ranges, rate, truncation and stalls. Routes, counters, the held set and stopping_ share one
 * mutex and one condition variable, which wakes both test waiters and sleeping handlers; Stop sets
 * stopping_ so every handler wait ends.
 */
#include "tests/support/LocalHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace testing_support {
namespace {

// The most a content provider writes per call, and the size of each endless block; rate limits,
// cuts and stalls act between these pieces.
constexpr size_t kChunk = 64 * 1024;
// Idle keep-alive connections are dropped after this long; it bounds how long Stop waits for
// a client that keeps its connection open.
constexpr time_t kKeepAliveSeconds = 1;
constexpr size_t kKeepAliveRequests = 100000;

bool SameName(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The bytes a response reads from: the route's body in memory or a file on disk.
class BodySource {
 public:
  // A memory body is always readable; a file is measured by seeking to its end, and ok stays false
  // when it cannot be opened or measured.
  explicit BodySource(std::shared_ptr<const HttpRoute> route) : route_(std::move(route)) {
    if (route_->file.empty()) {
      size_ = route_->body.size();
      ok_ = true;
      return;
    }
    file_.open(route_->file, std::ios::binary);
    if (!file_) return;
    file_.seekg(0, std::ios::end);
    size_ = static_cast<uint64_t>(file_.tellg());
    ok_ = static_cast<bool>(file_);
  }

  bool ok() const { return ok_; }
  uint64_t size() const { return size_; }

  // Up to n bytes at the offset; null when they cannot be read.
  const char* read(uint64_t offset, size_t n) {
    // Points into the route's string, which route_ keeps alive even after the path's route is
    // replaced.
    if (route_->file.empty()) return route_->body.data() + offset;
    buffer_.resize(n);
    file_.seekg(static_cast<std::streamoff>(offset));
    // All n bytes must be read; a file that shrank since it was measured ends the body with null.
    if (!file_.read(buffer_.data(), static_cast<std::streamsize>(n))) return nullptr;
    return buffer_.data();
  }

 private:
  std::shared_ptr<const HttpRoute> route_;
  std::ifstream file_;
  std::vector<char> buffer_;
  uint64_t size_ = 0;
  bool ok_ = false;
};

struct ByteRange {
  uint64_t first = 0;
  uint64_t length = 0;
};

enum class RangeAnswer { Whole, Part, Unsatisfiable };

// One "bytes=a-b", "bytes=a-" or "bytes=-n". Anything else (several ranges, other units)
// is ignored and the whole body served, as a server may.
RangeAnswer ParseRange(const std::string& header, uint64_t size, ByteRange* range) {
  const std::string prefix = "bytes=";
  if (header.compare(0, prefix.size(), prefix) != 0) return RangeAnswer::Whole;
  const std::string spec = header.substr(prefix.size());
  const size_t dash = spec.find('-');
  if (dash == std::string::npos || spec.find(',') != std::string::npos) return RangeAnswer::Whole;
  const std::string a = spec.substr(0, dash);
  const std::string b = spec.substr(dash + 1);
  auto digits = [](const std::string& s) {
    // Fewer than 19 digits keeps stoull below 10^18, far under the uint64_t limit.
    return !s.empty() && s.size() < 19 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if ((!a.empty() && !digits(a)) || (!b.empty() && !digits(b)) || (a.empty() && b.empty()))
    return RangeAnswer::Whole;
  // For size 1000, "bytes=-200" gives first 800 and length 200, and "bytes=-5000" the whole 1000
  // from 0; a zero suffix or an empty body cannot be met.
  if (a.empty()) {  // the last n bytes
    const uint64_t n = std::stoull(b);
    if (n == 0 || size == 0) return RangeAnswer::Unsatisfiable;
    range->length = std::min(n, size);
    range->first = size - range->length;
    return RangeAnswer::Part;
  }
  const uint64_t first = std::stoull(a);
  // For size 1000, "bytes=1000-" is unsatisfiable, while "bytes=900-2000" is clipped below to
  // 900-999, length 100.
  if (first >= size) return RangeAnswer::Unsatisfiable;
  uint64_t last = b.empty() ? size - 1 : std::stoull(b);
  // An inverted range such as "bytes=5-3" is treated as invalid, so the header is ignored rather
  // than refused.
  if (last < first) return RangeAnswer::Whole;
  last = std::min(last, size - 1);
  range->first = first;
  range->length = last - first + 1;
  return RangeAnswer::Part;
}

// cert.pem and friends are made into this folder when the test support is built.
std::string CertPath(const char* name) { return std::string(MORVANE_TEST_CERT_DIR "/") + name; }

}  // namespace

// Linear search returning the first match; an empty result does not tell absent from empty, which
// hasHeader does.
std::string HttpRequestRecord::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (SameName(key, name)) return value;
  return {};
}

bool HttpRequestRecord::hasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return SameName(h.first, name); });
}

std::string TestCertificates::CaFile() { return CertPath("ca.pem"); }
std::string TestCertificates::ServerCert() { return CertPath("server.pem"); }
std::string TestCertificates::ServerKey() { return CertPath("server.key"); }
std::string TestCertificates::OtherHostCert() { return CertPath("other.pem"); }
std::string TestCertificates::OtherHostKey() { return CertPath("other.key"); }

LocalHttpServer::LocalHttpServer() : scheme_("http"), server_(new httplib::Server) {}

// Start checks is_valid before binding, so a certificate or key that fails to load shows up there
// as false.
LocalHttpServer::LocalHttpServer(std::string certFile, std::string keyFile)
    : scheme_("https"), server_(new httplib::SSLServer(certFile.c_str(), keyFile.c_str())) {}

LocalHttpServer::~LocalHttpServer() { Stop(); }

bool LocalHttpServer::Start(int port) {
  if (listener_.joinable() || !server_->is_valid()) return false;
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
  };
  // Every path matches here; handle looks routes up by exact decoded path and answers 404 itself.
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  server_->set_keep_alive_timeout(kKeepAliveSeconds);
  // Headers and body go out as two writes: with Nagle's algorithm on, the body waits for the
  // client's delayed acknowledgement of the headers, 40 ms per request, where a real server
  // (nginx) answers at once.
  server_->set_tcp_nodelay(true);
  // Tests count connections: one client keeps one for as many requests as it makes.
  server_->set_keep_alive_max_count(kKeepAliveRequests);
  // The library's default also sets SO_REUSEPORT, which lets a second server share a port
  // that is taken; a bind to a taken port must fail.
  server_->set_socket_options([](socket_t sock) {
    // SO_REUSEADDR alone allows rebinding a port left in TIME_WAIT but not one another socket is
    // listening on.
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof(yes));
  });
  // Port 0 lets the system choose; when binding to a given port fails, port_ stays 0 and the check
  // below returns false.
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  if (port_ <= 0) return false;
  // listen_after_bind returns only once the server is stopped; listenerDone_ then tells Stop its
  // repeated stop calls can end.
  listener_ = std::thread([this] {
    server_->listen_after_bind();
    std::lock_guard<std::mutex> lock(mutex_);
    listenerDone_ = true;
    changed_.notify_all();
  });
  return true;
}

void LocalHttpServer::Stop() {
  if (!listener_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // Set before stopping the library so handlers blocked in waitUntil or on a held path wake,
  // answer 503 and free their connection threads.
  stopping_ = true;
  changed_.notify_all();
  // A stop that comes before the listener has begun is lost by the library: repeat it.
  while (!listenerDone_) {
    lock.unlock();
    server_->stop();
    lock.lock();
    changed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return listenerDone_; });
  }
  // The lock must be released before join, since the listener thread takes it on its way out.
  lock.unlock();
  listener_.join();
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Replaces every setting of the path at once; a response already under way keeps the route it
// began with.
void LocalHttpServer::Route(const std::string& path, HttpRoute route) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::make_shared<const HttpRoute>(std::move(route));
}

void LocalHttpServer::changeRoute(const std::string& path,
                                  const std::function<void(HttpRoute&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  RoutePtr& slot = routes_[path];
  HttpRoute route = slot ? *slot : HttpRoute{};
  change(route);
  // Copy on write: handlers hold the old const snapshot, so an in-flight response never sees a
  // half-changed route. SetSlow then ServeBytes on one path keeps both the rate and the body.
  slot = std::make_shared<const HttpRoute>(std::move(route));
}

void LocalHttpServer::ServeBytes(const std::string& path, std::string bytes) {
  changeRoute(path, [&](HttpRoute& r) {
    r.body = std::move(bytes);
    // Clearing file makes the new body the one served, since a non-empty file takes precedence.
    r.file.clear();
  });
}

void LocalHttpServer::ServeFile(const std::string& path, std::string file) {
  changeRoute(path, [&](HttpRoute& r) { r.file = std::move(file); });
}

void LocalHttpServer::SetSlow(const std::string& path, uint64_t bytesPerSecond) {
  changeRoute(path, [&](HttpRoute& r) { r.bytesPerSecond = bytesPerSecond; });
}

// The count runs from the first request to the path, including ones made before this call: after
// one request, SetFailing(p, 500, 2) fails only the next one.
void LocalHttpServer::SetFailing(const std::string& path, int status, int count) {
  changeRoute(path, [&](HttpRoute& r) {
    r.failStatus = status;
    r.failCount = count;
  });
}

void LocalHttpServer::SetTruncating(const std::string& path, int64_t afterBytes) {
  changeRoute(path, [&](HttpRoute& r) { r.truncateAfter = afterBytes; });
}

void LocalHttpServer::SetHanging(const std::string& path) {
  changeRoute(path, [](HttpRoute& r) { r.hang = true; });
}

void LocalHttpServer::SetStalling(const std::string& path, int64_t afterBytes, int count) {
  changeRoute(path, [&](HttpRoute& r) {
    r.stallAfter = afterBytes;
    r.stallCount = count;
  });
}

void LocalHttpServer::SetEndless(const std::string& path) {
  changeRoute(path, [](HttpRoute& r) { r.endless = true; });
}

void LocalHttpServer::SetDelay(const std::string& path, int delayMs) {
  changeRoute(path, [&](HttpRoute& r) { r.delayMs = delayMs; });
}

void LocalHttpServer::SetRedirect(const std::string& path, std::string location) {
  changeRoute(path, [&](HttpRoute& r) { r.redirectTo = std::move(location); });
}

std::vector<HttpRequestRecord> LocalHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Counts every recorded request to the decoded path, including those answered 404 or failing.
int LocalHttpServer::RequestCount(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = servedCount_.find(path);
  return it == servedCount_.end() ? 0 : it->second;
}

uint64_t LocalHttpServer::BytesSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytesSent_;
}

bool LocalHttpServer::WaitForRequests(int n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return requests_.size() >= static_cast<size_t>(n); });
}

bool LocalHttpServer::WaitForBytesSent(uint64_t n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return bytesSent_ >= n; });
}

bool LocalHttpServer::WaitForBodiesEnded(const std::string& path, int n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    const auto it = endedBodies_.find(path);
    return it != endedBodies_.end() && it->second >= n;
  });
}

bool LocalHttpServer::WaitForRequestTo(const std::string& path, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    const auto it = servedCount_.find(path);
    return it != servedCount_.end() && it->second > 0;
  });
}

// With the max time point it waits for Stop alone. It returns true when the deadline passes with
// the server still running, so callers treat false as the signal to abandon the response.
bool LocalHttpServer::waitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (deadline == std::chrono::steady_clock::time_point::max())
    changed_.wait(lock, [this] { return stopping_; });
  else changed_.wait_until(lock, deadline, [this] { return stopping_; });
  return !stopping_;
}

// Affects only requests that reach the hold check afterwards; one already past it is served.
void LocalHttpServer::Hold(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.insert(path);
}

void LocalHttpServer::Release(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.erase(path);
  changed_.notify_all();
}

LocalHttpServer::RoutePtr LocalHttpServer::record(const httplib::Request& request, int* seen) {
  HttpRequestRecord entry;
  entry.method = request.method;
  entry.path = request.path;
  entry.target = request.target;
  const size_t question = request.target.find('?');
  if (question != std::string::npos) entry.query = request.target.substr(question + 1);
  entry.headers.assign(request.headers.begin(), request.headers.end());
  entry.body = request.body;
  // Requests on one kept-alive connection share a client port, which tests compare to count
  // connections.
  entry.connection = request.remote_port;

  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(std::move(entry));
  *seen = servedCount_[request.path]++;
  changed_.notify_all();
  // Looked up under the same lock as the count, so seen and the route belong to the same moment.
  auto it = routes_.find(request.path);
  return it == routes_.end() ? nullptr : it->second;
}

void LocalHttpServer::handle(const httplib::Request& request, httplib::Response& response) {
  // The library would apply the Range header once more to whatever is answered here (and
  // throws for a range past an empty body); ranges are answered here alone. The request is
  // the library's own non-const object, handed over as const.
  const_cast<httplib::Request&>(request).ranges.clear();

  int seen = 0;
  RoutePtr route = record(request, &seen);
  if (!route) {
    response.status = 404;
    response.set_content("Not Found", "text/plain");
    return;
  }
  // With failCount 2, the requests seen as 0 and 1 get failStatus and the third is served; this
  // check comes before delay, hold and hang, so failures answer at once.
  if (seen < route->failCount) {
    response.status = route->failStatus;
    response.set_content("failing", "text/plain");
    return;
  }
  if (route->delayMs > 0 &&
      !waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(route->delayMs))) {
    response.status = 503;
    return;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits while this path is held; each notify rechecks only this path, so releasing another
    // path leaves it waiting.
    changed_.wait(lock, [&] { return stopping_ || held_.count(request.path) == 0; });
    if (stopping_) {
      response.status = 503;
      return;
    }
  }
  if (route->hang) {
    waitUntil(std::chrono::steady_clock::time_point::max());
    response.status = 503;
    return;
  }
  if (!route->redirectTo.empty()) {
    response.set_redirect(route->redirectTo);
    return;
  }
  if (route->endless) {
    serveEndless(response, route);
    return;
  }
  serveContent(request, response, route,
               route->stallAfter >= 0 && (route->stallCount == 0 || seen < route->stallCount));
}

// A chunked body of 64 KiB blocks with no length, ending only when a write fails or the server
// stops; it has no end callback, so it never counts toward WaitForBodiesEnded.
void LocalHttpServer::serveEndless(httplib::Response& response, const RoutePtr& route) {
  const std::string block(kChunk, 'x');
  response.set_chunked_content_provider(route->contentType,
                                        [this, block](size_t, httplib::DataSink& sink) {
                                          {
                                            std::lock_guard<std::mutex> lock(mutex_);
                                            if (stopping_) return false;
                                          }
                                          if (!sink.write(block.data(), block.size())) return false;
                                          std::lock_guard<std::mutex> lock(mutex_);
                                          bytesSent_ += block.size();
                                          changed_.notify_all();
                                          return true;
                                        });
}

void LocalHttpServer::serveContent(const httplib::Request& request, httplib::Response& response,
                                   const RoutePtr& route, bool stalling) {
  // Shared because the provider lambda keeps the open file and buffer after this function returns.
  auto source = std::make_shared<BodySource>(route);
  if (!source->ok()) {
    response.status = 500;
    return;
  }
  // Route headers go on every answer below, including 206 and 416.
  for (const auto& [name, value] : route->headers) response.set_header(name, value);

  ByteRange range{0, source->size()};
  response.status = route->status;
  // Ranges apply only to routes answering 200; a route with another status serves its whole body
  // with that status.
  if (request.has_header("Range") && route->status == 200) {
    switch (ParseRange(request.get_header_value("Range"), source->size(), &range)) {
      case RangeAnswer::Whole:
        break;
      case RangeAnswer::Part:
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                 std::to_string(range.first + range.length - 1) +
                                                 "/" + std::to_string(source->size()));
        break;
      case RangeAnswer::Unsatisfiable:
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(source->size()));
        return;
    }
  }
  // An empty body or empty file goes out as plain empty content rather than a zero-length
  // provider.
  if (range.length == 0) {
    response.set_content("", route->contentType);
    return;
  }

  const auto began = std::chrono::steady_clock::now();
  const uint64_t rate = route->bytesPerSecond;
  const int64_t cut = route->truncateAfter;
  const int64_t stall = stalling ? route->stallAfter : -1;
  response.set_content_provider(
      range.length, route->contentType,
      [this, source, range, began, rate, cut, stall](size_t offset, size_t length,
                                                     httplib::DataSink& sink) {
        // offset counts from the range's first byte, not from the start of the body.
        size_t n = std::min(length, kChunk);
        if (cut >= 0) {
          // Returning false drops the connection while Content-Length promised more. With cut 100
          // the first call sends 100 bytes and the next, at offset 100, closes.
          if (static_cast<int64_t>(offset) >= cut) return false;  // closes the connection
          n = std::min(n, static_cast<size_t>(cut - static_cast<int64_t>(offset)));
        }
        if (stall >= 0) {
          // Silent from here on, the connection open, until the client leaves or the server
          // stops.
          if (static_cast<int64_t>(offset) >= stall) {
            // Polls every 100 ms whether the client is still connected; waitUntil returns false as
            // soon as the server stops.
            while (sink.is_writable() &&
                   waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(100))) {
            }
            return false;
          }
          n = std::min(n, static_cast<size_t>(stall - static_cast<int64_t>(offset)));
        }
        if (rate > 0) {
          // Pieces of about a twentieth of a second: at 1000 bytes/s they are 50 bytes, and below
          // 20 bytes/s single bytes.
          n = std::min<size_t>(n, std::max<uint64_t>(1, rate / 20));
          // A piece leaves when the rate allows its last byte.
          const auto due = began + std::chrono::microseconds((offset + n) * 1000000 / rate);
          if (!waitUntil(due)) return false;
        }
        const char* bytes = source->read(range.first + offset, n);
        // A failed read or write ends the body; bytes count toward bytesSent_ only after a
        // successful write.
        if (bytes == nullptr || !sink.write(bytes, n)) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        bytesSent_ += n;
        changed_.notify_all();
        return true;
      },
      [this, path = request.path](bool) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++endedBodies_[path];
        changed_.notify_all();
      });
}

}  // namespace testing_support
