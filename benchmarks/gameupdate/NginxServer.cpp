/*
 * Runs nginx in the foreground as a child process that serves one folder on a loopback port. Start
 * creates the state folder and calls launch up to five times. Each launch picks a fresh free port,
 * writes a configuration into state, spawns nginx and polls until the port accepts, the child
 * exits, or ten seconds pass. mPid holds the child while it runs and is -1 otherwise, so Stop,
 * which the destructor also calls, signals and reaps at most once.
 */
#include "benchmarks/gameupdate/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/LoopbackPort.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Each try picks a new port, so a port taken by another program is survived up to four times in a
// row.
constexpr int kStartTries = 5;
constexpr auto kStartBound = std::chrono::seconds(10);

// True once something listens on the port. The probe socket is closed right after connect either
// way, so no request is ever sent.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

// The bare name makes posix_spawnp search PATH, and the spawn fails if nothing is found there.
std::string Program() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return "nginx";  // from PATH
}

void WriteConfiguration(const fs::path& file, const fs::path& root, const fs::path& state,
                        int port) {
  std::ofstream out(file);
  // As root, the workers would otherwise become "nobody", who cannot read a private folder.
  if (::geteuid() == 0) out << "user root;\n";
  // With daemon off, the spawned process stays the master, so SIGTERM and waitpid on mPid reach
  // it. The pid file, error log and temporary paths all lie under state.
  out << "daemon off;\n"
         "worker_processes 4;\n"
         "pid "
      << (state / "nginx.pid").string()
      << ";\n"
         "error_log "
      << (state / "error.log").string()
      << " warn;\n"
         "events { worker_connections 1024; }\n"
         "http {\n"
         "  access_log off;\n"
         "  sendfile on;\n"
         "  tcp_nopush on;\n"
         "  keepalive_requests 100000;\n"
         "  default_type application/octet-stream;\n"
         "  client_body_temp_path "
      << (state / "body").string()
      << ";\n"
         "  proxy_temp_path "
      << (state / "proxy").string()
      << ";\n"
         "  fastcgi_temp_path "
      << (state / "fastcgi").string()
      << ";\n"
         "  server {\n"
         "    listen 127.0.0.1:"
      << port
      << ";\n"
         "    root "
      << root.string()
      << ";\n"
         "  }\n"
         "}\n";
}

}  // namespace

NginxServer::~NginxServer() { Stop(); }

bool NginxServer::Start(const fs::path& root, const fs::path& state) {
  fs::create_directories(state);
  // The port is free when picked, but another program may take it before nginx binds it.
  for (int attempt = 0; attempt < kStartTries; ++attempt) {
    if (launch(root, state)) return true;
  }
  std::fprintf(stderr, "nginx did not start; see %s (scripts/install-deps.sh installs it)\n",
               (state / "error.log").c_str());
  return false;
}

bool NginxServer::launch(const fs::path& root, const fs::path& state) {
  mPort = testing_support::FreeLoopbackPort();
  if (mPort == 0) return false;
  const fs::path configuration = state / "nginx.conf";
  WriteConfiguration(configuration, root, state, mPort);
  std::vector<std::string> args = {Program(), "-q",
                                   "-p",      state.string(),
                                   "-e",      (state / "error.log").string(),
                                   "-c",      configuration.string()};
  std::vector<char*> argv;
  // The pointers point into args, which outlives the spawn call. The trailing null ends the list
  // as posix_spawnp requires.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (::posix_spawnp(&mPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    mPid = -1;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartBound;
  // Polls every 10 ms. An exited child is reaped here, and one still not accepting at the deadline
  // is stopped and reaped by Stop.
  while (std::chrono::steady_clock::now() < deadline) {
    if (Accepts(mPort)) return true;
    int status = 0;
    if (::waitpid(mPid, &status, WNOHANG) == mPid) {  // it gave up (the port was taken)
      mPid = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Stop();
  return false;
}

void NginxServer::Stop() {
  // Nothing runs if launch failed or Stop already ran. The blocking waitpid reaps the master so no
  // zombie remains.
  if (mPid <= 0) return;
  ::kill(mPid, SIGTERM);  // a fast shutdown of the master and its workers
  int status = 0;
  ::waitpid(mPid, &status, 0);
  mPid = -1;
}
