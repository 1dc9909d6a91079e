// Serves a small demo game the way the resource server of one configuration row lays it out,
// on that row's loopback root: the game's version, lists and files, the launcher's version
// text (so a launcher of that version does not replace itself), its music and MD5, and the
// files of a folder (the start page), and the game's size for an installer. With a next
// version it publishes that one too and switches the version text to it on SIGUSR1. It runs
// until SIGINT or SIGTERM.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Common/settings/StartConfig.h"
#include "Tabrix/core/MD5.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/CSVTableLoader.h"
#include "tests/support/Bytes.h"
#include "tests/support/GamePublisher.h"
#include "tests/support/LocalHttpServer.h"

namespace {

const char kHelp[] =
    "Usage: demo-publisher --config CSV --launcher-version V --game-exe FILE --music FILE\n"
    "                      [options]\n"
    "Publishes a demo game on the resource root of one row of the launcher's configuration\n"
    "table, which must be http://127.0.0.1:PORT, and serves it until SIGINT or SIGTERM.\n"
    "\n"
    "  --config CSV            the configuration table (skins/Playgate/config.csv)\n"
    "  --row ID                the row's id (default 1)\n"
    "  --launcher-version V    the launcher version published (the launcher's own: no\n"
    "                          self-update)\n"
    "  --game-exe FILE         published as the game's executable, <ExeName>.exe\n"
    "  --music FILE            published as the launcher's music, with its MD5\n"
    "  --game-version V        the game version published (default 1.0.0.1)\n"
    "  --next-version V        a second version (one file changed, a map as large as the\n"
    "                          game's data added, one removed), published as the version\n"
    "                          text on SIGUSR1\n"
    "  --megabytes N           the demo game's data, in MiB (default 24)\n"
    "  --rate KB               each file the next version adds or changes is served at most\n"
    "                          this fast, in KiB/s, so the update can be watched (default\n"
    "                          4096; 0: no limit)\n"
    "  --www DIR               every file under DIR is served at its path below DIR\n"
    "  --help                  this text\n"
    "\n"
    "Prints \"serving <root>\" once it accepts requests. Exit status: 0 after a signal,\n"
    "1 when the table, the files or the address cannot be used, 2 on bad options.\n";

struct Options {
  std::string config;
  int row = 1;
  std::string launcherVersion;
  std::string gameExe;
  std::string music;
  std::string gameVersion = "1.0.0.1";
  std::string nextVersion;
  long megabytes = 24;
  long rateKb = 4096;
  std::string www;
};

bool ParseNumber(const char* text, long* value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < 0) return false;
  *value = parsed;
  return true;
}

// 0 parsed, 1 help shown, 2 bad options.
int ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") {
      std::fputs(kHelp, stdout);
      return 1;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "demo-publisher: %s needs a value\n", option.c_str());
      return 2;
    }
    const char* value = argv[++i];
    long number = 0;
    if (option == "--config") {
      options->config = value;
    } else if (option == "--row" && ParseNumber(value, &number)) {
      options->row = static_cast<int>(number);
    } else if (option == "--launcher-version") {
      options->launcherVersion = value;
    } else if (option == "--game-exe") {
      options->gameExe = value;
    } else if (option == "--music") {
      options->music = value;
    } else if (option == "--game-version") {
      options->gameVersion = value;
    } else if (option == "--next-version") {
      options->nextVersion = value;
    } else if (option == "--megabytes" && ParseNumber(value, &number) && number <= 4096) {
      options->megabytes = number;
    } else if (option == "--rate" && ParseNumber(value, &number)) {
      options->rateKb = number;
    } else if (option == "--www") {
      options->www = value;
    } else {
      std::fprintf(stderr, "demo-publisher: bad option %s %s\n", option.c_str(), value);
      return 2;
    }
  }
  if (options->config.empty() || options->launcherVersion.empty() || options->gameExe.empty() ||
      options->music.empty()) {
    std::fputs(
        "demo-publisher: --config, --launcher-version, --game-exe and --music are "
        "needed (--help)\n",
        stderr);
    return 2;
  }
  return 0;
}

bool ReadWhole(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The row as the launcher reads it: the same table loader over the same text.
bool LoadRow(const Options& options, StartConfigRow* row) {
  std::string text;
  if (!ReadWhole(options.config, &text)) {
    std::fprintf(stderr, "demo-publisher: cannot read %s\n", options.config.c_str());
    return false;
  }
  Auto<tBaseTable> table = LoadCsvTable(text.data(), text.size());
  if (!table.valid()) {
    std::fprintf(stderr, "demo-publisher: %s is not a configuration table\n",
                 options.config.c_str());
    return false;
  }
  const StartConfigList rows(table);
  const StartConfigRow* found = rows.FindById(options.row);
  if (found == nullptr) {
    std::fprintf(stderr, "demo-publisher: no row %d in %s\n", options.row, options.config.c_str());
    return false;
  }
  *row = *found;
  return true;
}

// The port of a root "http://127.0.0.1:PORT" (nothing after it); 0 for any other root, which
// this tool will not serve.
int LoopbackPort(const std::string& root) {
  const std::string prefix = "http://127.0.0.1:";
  long port = 0;
  if (root.compare(0, prefix.size(), prefix) != 0 ||
      !ParseNumber(root.c_str() + prefix.size(), &port) || port <= 0 || port > 65535)
    return 0;
  return static_cast<int>(port);
}

// The file versions: a file keeps the one that published it.
constexpr const char* kFirstFiles = "1";
constexpr const char* kNextFiles = "2";

testing_support::PublishedFile File(std::string path, std::string bytes,
                                    std::string version = kFirstFiles) {
  testing_support::PublishedFile file;
  file.path = std::move(path);
  file.bytes = std::move(bytes);
  file.version = std::move(version);
  return file;
}

// Version 1, or (second) the next one: "data/version.txt" changed, "Maps/bay.map" added,
// "Maps/reef.map" removed. Files keep the version that published them, so the next version's
// unchanged files are the same downloads. The added map is as large as the game's data, so at
// a watchable rate the update outlasts the launcher's splash.
std::vector<testing_support::PublishedModule> DemoGame(const StartConfigRow& row,
                                                       const std::string& exe, long megabytes,
                                                       const std::string& version, bool second) {
  const std::size_t data = static_cast<std::size_t>(megabytes) << 20;
  std::string exeName = row.GetExeName().c_str();
  exeName += ".exe";
  testing_support::PublishedModule base;
  base.name = "Base";
  const char* const files = second ? kNextFiles : kFirstFiles;
  base.version = files;
  // The playable part: a fresh install fetches it first and may start the game before the
  // maps arrive (and finds its list at once instead of retrying a missing one).
  base.experience = true;
  base.files = {File(exeName, exe), File("data/version.txt", version + "\n", files),
                File("Data/world.dat", testing_support::PseudorandomBytes(data * 3 / 4)),
                File("Data/readme.txt", "Morvane demo client: a stand-in game and data.\n")};
  testing_support::PublishedModule maps;
  maps.name = "Maps";
  maps.version = base.version;
  maps.files = {File("Maps/harbor.map", testing_support::PseudorandomBytes(data / 4))};
  if (second) {
    maps.files.push_back(File("Maps/bay.map", testing_support::PseudorandomBytes(data), files));
  } else {
    maps.files.push_back(File("Maps/reef.map", "reef\n"));
  }
  return {base, maps};
}

std::uint64_t GameBytes(const std::vector<testing_support::PublishedModule>& modules) {
  std::uint64_t bytes = 0;
  for (const auto& module : modules) {
    for (const auto& file : module.files) bytes += file.bytes.size();
  }
  return bytes;
}

// The type a browser needs to show a page's file rather than download it.
std::string ContentType(const std::filesystem::path& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"}};
  const std::string extension = file.extension().string();
  for (const auto& [name, type] : kTypes)
    if (extension == name) return type;
  return "application/octet-stream";
}

// Every regular file under the folder, at its path below it.
bool ServeFolder(testing_support::LocalHttpServer& server, const std::string& folder) {
  std::error_code error;
  const std::filesystem::path base(folder);
  for (auto it = std::filesystem::recursive_directory_iterator(base, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::string path = "/";
    path += it->path().lexically_relative(base).generic_string();
    testing_support::HttpRoute route;
    route.file = it->path().string();
    route.contentType = ContentType(it->path());
    server.Route(path, std::move(route));
  }
  if (error) {
    std::fprintf(stderr, "demo-publisher: %s: %s\n", folder.c_str(), error.message().c_str());
  }
  return !error;
}

// "/folder/name" on the server.
std::string ServerPath(const AString& folder, const AString& name) {
  std::string path = "/";
  path.append(folder.c_str()).append("/").append(name.c_str());
  return path;
}

// A launcher that may use BitTorrent finds no torrent and fetches the files from the
// version's resource folder instead. Only what the update fetches comes slowly: the first
// version's files, fetched to build the installer, come at full speed.
void ServeResources(testing_support::LocalHttpServer& server,
                    const testing_support::GamePublisher& publisher, const Options& options,
                    const std::string& version,
                    const std::vector<testing_support::PublishedModule>& modules) {
  for (const auto& module : modules) {
    for (const auto& file : module.files) {
      const std::string paths[] = {publisher.FilePath(file.version, file.path),
                                   publisher.FilePath(version + ".Res", file.path)};
      server.ServeBytes(paths[1], file.bytes);
      if (options.rateKb <= 0 || file.version != kNextFiles) continue;
      for (const std::string& path : paths)
        server.SetSlow(path, static_cast<uint64_t>(options.rateKb) * 1024);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = ParseOptions(argc, argv, &options);
  if (parsed != 0) return parsed == 1 ? 0 : 2;

  // Blocked before the server's threads start, so that only sigwait below takes them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  StartConfigRow row;
  std::string exe;
  std::string music;
  if (!LoadRow(options, &row)) return 1;
  if (!ReadWhole(options.gameExe, &exe) || !ReadWhole(options.music, &music)) {
    std::fprintf(stderr, "demo-publisher: cannot read %s or %s\n", options.gameExe.c_str(),
                 options.music.c_str());
    return 1;
  }
  const std::string root = row.GetResourceUrl().c_str();
  const int port = LoopbackPort(root);
  if (port == 0) {
    std::fprintf(stderr, "demo-publisher: row %d's root %s is not http://127.0.0.1:PORT\n",
                 options.row, root.c_str());
    return 1;
  }

  testing_support::LocalHttpServer server;
  testing_support::PublisherLayout layout;
  layout.root = "";
  layout.versionFolder = row.GetVersionPath().c_str();
  layout.versionFile = row.GetVersionNo().c_str();
  layout.moduleList = row.GetVersionList().c_str();
  layout.fileList = row.GetVersionFile().c_str();
  layout.gameFolder = row.GetGamePath().c_str();
  layout.torrentFolder = row.GetTorrentsPath().c_str();
  testing_support::GamePublisher publisher(server, layout);
  std::vector<testing_support::PublishedModule> next;
  if (!options.nextVersion.empty()) {
    next = DemoGame(row, exe, options.megabytes, options.nextVersion, true);
    publisher.Publish(options.nextVersion, next);
    ServeResources(server, publisher, options, options.nextVersion, next);
  }
  // Published last: the version text names it.
  const auto modules = DemoGame(row, exe, options.megabytes, options.gameVersion, false);
  publisher.Publish(options.gameVersion, modules);
  ServeResources(server, publisher, options, options.gameVersion, modules);
  server.ServeBytes("/" + layout.versionFolder + "/VersionSize.txt",
                    std::to_string(GameBytes(modules)));

  const AString& launcher = row.GetInitiatorPath();
  server.ServeBytes(ServerPath(launcher, row.GetFileVersionNum()), options.launcherVersion);
  server.ServeBytes(ServerPath(launcher, row.GetMusicFile()), music);
  server.ServeBytes(ServerPath(launcher, row.GetMusicVerPath()),
                    MD5(music.data(), music.size()).toString().c_str());
  if (!options.www.empty() && !ServeFolder(server, options.www)) return 1;

  if (!server.Start(port)) {
    std::fprintf(stderr, "demo-publisher: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("serving %s\n", root.c_str());
  std::fflush(stdout);
  for (;;) {
    int signal = 0;
    sigwait(&stop, &signal);
    if (signal != SIGUSR1) break;
    if (options.nextVersion.empty()) continue;
    server.ServeBytes(publisher.VersionPath(), options.nextVersion);
    std::printf("published %s\n", options.nextVersion.c_str());
    std::fflush(stdout);
  }
  server.Stop();
  return 0;
}
