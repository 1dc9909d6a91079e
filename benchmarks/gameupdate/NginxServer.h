#pragma once
// nginx serving one folder on a free loopback port, from a configuration generated into a
// folder of its own (sendfile on, no access log), so that a benchmark times the client and
// not the server. Stopped and reaped when the object goes.
#include <sys/types.h>

#include <filesystem>
#include <string>

class NginxServer {
 public:
  NginxServer() = default;
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Serves root at http://127.0.0.1:<port>/; state holds the configuration, logs and temporary
  // folders. False, with a message on stderr, when nginx is missing or does not come up.
  bool Start(const std::filesystem::path& root, const std::filesystem::path& state);
  void Stop();

  int port() const { return mPort; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort); }

 private:
  bool launch(const std::filesystem::path& root, const std::filesystem::path& state);

  pid_t mPid = -1;
  int mPort = 0;
};
