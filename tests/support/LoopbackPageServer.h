#pragma once
// A page server on 127.0.0.1 at an ephemeral port, started and stopped by one test: each
// path answers a fixed status and body, or redirects. Suites that use it link
// PkgConfig::HTTPLIB.
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class LoopbackPageServer {
 public:
  LoopbackPageServer() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = pages_.find(req.path);
      if (it == pages_.end()) {
        res.status = 404;
        return;
      }
      res.status = it->second.status;
      if (!it->second.location.empty()) res.set_header("Location", it->second.location);
      res.set_content(it->second.body, it->second.type);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The socket listens from the bind on: early requests wait in its backlog.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LoopbackPageServer() {
    // A stop before the accept loop runs would be lost.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.stop();
    thread_.join();
  }
  LoopbackPageServer(const LoopbackPageServer&) = delete;
  LoopbackPageServer& operator=(const LoopbackPageServer&) = delete;

  void Serve(const std::string& path, const std::string& body, int status = 200,
             const std::string& type = "text/html") {
    std::lock_guard<std::mutex> lock(mutex_);
    pages_[path] = Page{status, body, type, std::string()};
  }
  void Redirect(const std::string& path, const std::string& to) {
    std::lock_guard<std::mutex> lock(mutex_);
    pages_[path] = Page{302, std::string(), "text/plain", to};
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  struct Page {
    int status;
    std::string body;
    std::string type;
    std::string location;
  };

  httplib::Server server_;
  std::mutex mutex_;
  std::map<std::string, Page> pages_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testing_support
