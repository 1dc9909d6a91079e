#pragma once
// An HTTP(S) server on 127.0.0.1 for tests and tools: it serves bytes or files by path, with
// single byte ranges, and can be slow, fail, cut a body short or hang per path. It records
// what it was asked and how much it sent, and stops promptly whatever its handlers are doing.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace testing_support {

struct HttpRequestRecord {
  std::string method;
  std::string path;    // decoded, without the query
  std::string target;  // as it came on the wire: encoded path and query
  std::string query;   // raw, without the '?'
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int connection = 0;  // the client's port: equal for requests on one connection

  // First value of a header (names compare without case); empty when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

// What one path answers. A route with none of the modes serves its content with status 200.
struct HttpRoute {
  std::string body;
  std::string file;  // served from disk instead of body when not empty
  std::string contentType = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;
  int status = 200;

  uint64_t bytesPerSecond = 0;  // slow: the body trickles at this rate
  int failStatus = 0;           // failing: this status for the first failCount requests
  int failCount = 0;
  int64_t truncateAfter = -1;  // truncating: full Content-Length, closed after k body bytes
  bool hang = false;           // hanging: no answer until the server stops
  int64_t stallAfter = -1;     // stalling: k body bytes, then nothing until the server stops
  int stallCount = 0;          //   only the first stallCount requests stall; 0: every one
  bool endless = false;        // endless: a body without a length that never ends
  int delayMs = 0;             // delayed: the answer starts this late (or when it stops)
  std::string redirectTo;      // redirect with status 302 to this location
};

// Paths of the certificates made for the HTTPS tests (a test CA, a certificate for the IP
// 127.0.0.1 and one for the host name "other.test", both signed by the CA).
struct TestCertificates {
  static std::string CaFile();
  static std::string ServerCert();
  static std::string ServerKey();
  static std::string OtherHostCert();
  static std::string OtherHostKey();
};

class LocalHttpServer {
 public:
  // Plain HTTP.
  LocalHttpServer();
  // HTTPS with this certificate and key.
  LocalHttpServer(std::string certFile, std::string keyFile);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Listens on 127.0.0.1 at the port, or at one the system picks (0); false when it cannot.
  bool Start(int port = 0);
  // Wakes every waiting handler, closes the listener and waits for the connection threads:
  // at once for handlers, within a second for a connection a client keeps open idle.
  void Stop();

  int port() const { return port_; }
  // "http://127.0.0.1:port" (or https) followed by the path.
  std::string Url(const std::string& path) const;

  // Routes may be set or replaced while the server runs.
  void Route(const std::string& path, HttpRoute route);
  void ServeBytes(const std::string& path, std::string bytes);
  void ServeFile(const std::string& path, std::string file);
  void SetSlow(const std::string& path, uint64_t bytesPerSecond);
  void SetFailing(const std::string& path, int status, int count);
  void SetTruncating(const std::string& path, int64_t afterBytes);
  void SetHanging(const std::string& path);
  void SetStalling(const std::string& path, int64_t afterBytes, int count = 0);
  void SetEndless(const std::string& path);
  void SetDelay(const std::string& path, int delayMs);
  void SetRedirect(const std::string& path, std::string location);
  // Requests for a held path are recorded but not answered until it is released (or the
  // server stops).
  void Hold(const std::string& path);
  void Release(const std::string& path);

  std::vector<HttpRequestRecord> Requests() const;
  int RequestCount(const std::string& path) const;
  // Body bytes written to clients so far (headers not counted).
  uint64_t BytesSent() const;
  // Waits until the server has recorded at least n requests or the real-time bound passes.
  bool WaitForRequests(int n, int timeoutMs) const;
  // Waits until a request for the path was recorded or the real-time bound passes.
  bool WaitForRequestTo(const std::string& path, int timeoutMs) const;
  // Waits until at least n body bytes were sent or the real-time bound passes.
  bool WaitForBytesSent(uint64_t n, int timeoutMs) const;
  // Waits until n bodies served for the path have ended (whole, cut, or left by the client)
  // or the real-time bound passes.
  bool WaitForBodiesEnded(const std::string& path, int n, int timeoutMs) const;

 private:
  using RoutePtr = std::shared_ptr<const HttpRoute>;

  void handle(const httplib::Request& request, httplib::Response& response);
  // The route of the path (none: null) after recording the request; seen is how many
  // requests of the path came before this one.
  RoutePtr record(const httplib::Request& request, int* seen);
  void serveContent(const httplib::Request& request, httplib::Response& response,
                    const RoutePtr& route, bool stalling);
  void serveEndless(httplib::Response& response, const RoutePtr& route);
  // Replaces the path's route by a changed copy (an empty route when it had none).
  void changeRoute(const std::string& path, const std::function<void(HttpRoute&)>& change);
  // Sleeps until the deadline; false when the server stops first.
  bool waitUntil(std::chrono::steady_clock::time_point deadline);

  std::string scheme_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  bool listenerDone_ = false;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, RoutePtr> routes_;
  std::set<std::string> held_;
  std::map<std::string, int> servedCount_;
  std::map<std::string, int> endedBodies_;
  std::vector<HttpRequestRecord> requests_;
  uint64_t bytesSent_ = 0;
};

}  // namespace testing_support
