// Runs one game update the way the launcher's main window starts it, and prints every post
// of the updater as one line. Exit status 0 when the run succeeded (for a check or a current
// game: when it answered with its version record), 1 when it failed, 2 on bad options, 130 or
// 143 when SIGINT or SIGTERM stopped it (as the window's stop does).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/threads/BaseThread.h"
#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/Code/UpdateEngine.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateReports.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DriveTable.h"
#include "platform/os/process/Module.h"
#include "platform/os/text/CodePage.h"
#include "platform/os/text/Locale.h"
#include "platform/torrent/DLBTLibrary.h"
#include "platform/window/TerminationSignal.h"
#include "platform/window/WinUser.h"

namespace {

const char kHelp[] =
    "Usage: game-update --root URL --game-folder DIR [options]\n"
    "Brings DIR to the game version published under URL, printing each post of the updater.\n"
    "\n"
    "  --root URL            primary resource root (column ResourceUrl)\n"
    "  --backup-root URL     backup root (column GameVerRootUrl); default: the primary root\n"
    "  --game-folder DIR     local game folder\n"
    "  --VersionPath P       server folder of version files and lists (default \"ver\")\n"
    "  --VersionNo NAME      server file holding the published version (default \"version.txt\")\n"
    "  --VersionList NAME    module list name, on the server and under VersionFile\n"
    "                        (default \"VersionList.pb\")\n"
    "  --VersionFile NAME    a module's file-list name on the server (default \"Version.pb\")\n"
    "  --GamePath P          server folder of the game files (default \"game\")\n"
    "  --TorrentsPath P      server folder of the torrents (default \"tts\")\n"
    "  --DownModeUseP2P N    0 or 1 (default 0)\n"
    "  --operation N         1 check only, 2 update (default), 3 check then play\n"
    "  --repair              treat every file as changed and verify it\n"
    "  --dlmode N            dlmode.ini type; 3 forces HTTP (default 0)\n"
    "  --speed-limit KB      BitTorrent download limit in KB/s (default: none); HTTP\n"
    "                        downloads are never limited\n"
    "  --bittorrent          load the BitTorrent module and start its kernel, so that\n"
    "                        --DownModeUseP2P 1 can download over BitTorrent\n"
    "                        (without it the update always uses HTTP)\n"
    "  --bt-module PATH      the BitTorrent module (default: DLBT.dll in this program's\n"
    "                        folder, where the build places it)\n"
    "  --bt-loopback-only    the kernel listens on 127.0.0.1 only, without DHT, local\n"
    "                        discovery, UPnP or uTP (tests and benchmarks)\n"
    "  --help                this text\n"
    "\n"
    "SIGINT and SIGTERM stop the update as the launcher's stop button does: nothing is\n"
    "committed, and the next run goes on from what is on disk.\n"
    "\n"
    "Arguments are read in the locale's character set (UTF-8 in the C locale); a path or\n"
    "text the system's code page (GBK) cannot carry is refused as a bad option, as is a\n"
    "path with '\\' in a folder's name. A relative path is taken from the working folder;\n"
    "an empty one is refused.\n"
    "\n"
    "Exit status: 0 success (a check or a current game: its version record came),\n"
    "1 failed (or the BitTorrent module could not be loaded or started), 2 bad options,\n"
    "130 or 143 stopped by SIGINT or SIGTERM.\n";

std::string Utf8(const AString& ansi) { return AString::getUTF8(ansi.c_str()).c_str(); }

enum class Held { kTaken, kEmptyPath, kRefused };

// An argument as the engine holds it: typed in the locale's character set, it is taken only
// when the code page carries it whole, a path as the launcher holds its own (below the home
// folder in the drive form; a relative one from the working folder, so "d:stage" is a folder
// there). Anything else would name another folder or file.
Held HeldArgument(const char* value, bool path, std::string* held) {
  std::string utf8;
  if (!platform::UserTextToUtf8(value, &utf8)) return Held::kRefused;
  if (path) {
    // Taken from the working folder, an empty path would name it: a folder of the user's. The
    // text is empty as read, which a stateful character set's shift bytes alone can make it.
    if (utf8.empty()) return Held::kEmptyPath;
    return platform::fs::FromSystemPathExactly(utf8, held) ? Held::kTaken : Held::kRefused;
  }
  std::optional<std::string> ansi = platform::Utf8ToAnsiExact(utf8);
  if (!ansi) return Held::kRefused;
  *held = std::move(*ansi);
  return Held::kTaken;
}

// Why an argument cannot be held. A '\\' in a folder's name, the working folder's too, would
// read back as a separator: that folder is named.
std::string Refusal(const char* value, bool path) {
  std::string utf8;
  std::error_code error;
  if (path && platform::UserTextToUtf8(value, &utf8)) {
    const std::string absolute = std::filesystem::absolute(utf8, error).string();
    const std::size_t backslash = absolute.find('\\');
    if (!error && backslash != std::string::npos) {
      return "the folder " + absolute.substr(0, absolute.find('/', backslash)) +
             " holds a '\\', which the system's paths take for a separator";
    }
  }
  return std::string("the system's code page (GBK) cannot carry this ") + (path ? "path" : "text");
}

// Test seams for the crash tests, read from the environment by this driver only:
// GAME_UPDATE_PAUSE_AT names a step of the run (see SetUpdateGamePhaseHook) where the
// updater prints "paused <step>" and waits to be killed; GAME_UPDATE_FULL_DISK makes every
// file whose path ends in its text find the disk full (the file layer's fault hook).
const char* gPauseAt = nullptr;

void PauseAtPhase(const char* phase) {
  if (std::strcmp(phase, gPauseAt) != 0) return;
  std::printf("paused %s\n", phase);
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Posted by the signal handling; wParam is the signal's number.
constexpr UINT kStopMessage = WM_USER + 1;
// Posted by the updater's thread as its run ends, after every report of the run.
constexpr UINT kFinishedMessage = WM_USER + 2;

struct Outcome {
  bool success = false;
  bool versionRecord = false;
  bool ended = false;
  int64_t jobId = 0;
  int signal = 0;  // the first SIGINT or SIGTERM that came
  bool finished = false;
};

// The one window's outcome, read on the main thread only. Not through the window's user data:
// the geometry half of the window layer would bring the drawing libraries into this program.
Outcome* gOutcome = nullptr;

LRESULT Procedure(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  Outcome* outcome = gOutcome;
  if (message == kStopMessage) {
    if (outcome->signal == 0) {
      outcome->signal = static_cast<int>(wParam);
      StopThread(outcome->jobId);
    }
    return 0;
  }
  if (message == kFinishedMessage) {
    outcome->finished = true;
    return 0;
  }
  if (message != WM_UPDATEGAME_REPORT) return 0;
  const GameReport report = TakeUpdateGameReport(wParam, lParam);
  switch (report.kind) {
    case kUpdateGameProgress: {
      const GameProgressRecord& r = report.progress;
      if (!r.text.empty()) {
        std::printf("step %s\n", Utf8(r.text).c_str());
      } else {
        std::printf(
            "progress total=%lld done=%lld downloaded=%lld http=%lld uploaded=%lld speed=%lld\n",
            static_cast<long long>(r.total), static_cast<long long>(r.done),
            static_cast<long long>(r.downloaded), static_cast<long long>(r.httpBytes),
            static_cast<long long>(r.uploaded), static_cast<long long>(r.speed));
      }
      break;
    }
    case kUpdateGameVersion: {
      const GameVersionRecord& r = report.version;
      std::printf("version operation=%d published=%s installed=%s size=%lld experience=%lld\n",
                  r.operation, Utf8(r.publishedVersion).c_str(), Utf8(r.installedVersion).c_str(),
                  static_cast<long long>(r.size), static_cast<long long>(r.experienceSize));
      outcome->versionRecord = true;
      break;
    }
    case kUpdateGameCheckProgress:
      std::printf("check %lld/%lld\n", static_cast<long long>(report.check.value),
                  static_cast<long long>(report.check.maximum));
      break;
    case kUpdateGameSuccess:
      std::printf("success %s\n", Utf8(report.text).c_str());
      outcome->success = outcome->ended = true;
      break;
    case kUpdateGameError:
      // The user's text, then the failure line that says why (a full disk, a refused name).
      std::printf("error %s: %s\n", Utf8(report.text).c_str(),
                  Utf8(UpdateGameLastFailure(outcome->jobId).c_str()).c_str());
      outcome->ended = true;
      break;
    case kUpdateGameCancelled:
      std::printf("cancelled\n");
      outcome->ended = true;
      break;
    case kUpdateGameFinished:
      std::printf("finished %lld\n", static_cast<long long>(report.finished));
      break;
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  UpdateGameColumns columns;
  columns.VersionPath = "ver";
  columns.VersionNo = "version.txt";
  columns.VersionList = "VersionList.pb";
  columns.VersionFile = "Version.pb";
  columns.GamePath = "game";
  columns.TorrentsPath = "tts";
  UpdateGameUserSettings user;
  UpdateGameStart start;
  bool backupSet = false;
  bool bittorrent = false;
  TorrentKernelOptions kernel;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (option == "--repair") {
      start.repair = true;
      continue;
    }
    if (option == "--bittorrent") {
      bittorrent = true;
      continue;
    }
    if (option == "--bt-loopback-only") {
      kernel.loopbackOnly = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "game-update: %s needs a value (see --help)\n", option.c_str());
      return 2;
    }
    const bool path = option == "--game-folder" || option == "--bt-module";
    std::string held;
    const Held taken = HeldArgument(argv[++i], path, &held);
    if (taken == Held::kEmptyPath) {
      std::fprintf(stderr, "game-update: %s \"\": an empty path is refused (see --help)\n",
                   option.c_str());
      return 2;
    }
    if (taken == Held::kRefused) {
      std::fprintf(stderr, "game-update: %s %s: %s\n", option.c_str(), argv[i],
                   Refusal(argv[i], path).c_str());
      return 2;
    }
    const char* value = held.c_str();
    if (option == "--root") {
      columns.ResourceUrl = value;
    } else if (option == "--backup-root") {
      columns.GameVerRootUrl = value;
      backupSet = true;
    } else if (option == "--game-folder") {
      start.gameFolder = value;
    } else if (option == "--VersionPath") {
      columns.VersionPath = value;
    } else if (option == "--VersionNo") {
      columns.VersionNo = value;
    } else if (option == "--VersionList") {
      columns.VersionList = value;
    } else if (option == "--VersionFile") {
      columns.VersionFile = value;
    } else if (option == "--GamePath") {
      columns.GamePath = value;
    } else if (option == "--TorrentsPath") {
      columns.TorrentsPath = value;
    } else if (option == "--DownModeUseP2P") {
      columns.DownModeUseP2P = std::atoi(value);
    } else if (option == "--operation") {
      start.operation = std::atoi(value);
    } else if (option == "--dlmode") {
      user.downloadMode = std::atoi(value);
    } else if (option == "--speed-limit") {
      user.speedLimit = std::atoi(value);
    } else if (option == "--bt-module") {
      kernel.modulePath = value;
    } else {
      std::fprintf(stderr, "game-update: unknown option %s (see --help)\n", option.c_str());
      return 2;
    }
  }
  if (columns.ResourceUrl.empty() || start.gameFolder.empty()) {
    std::fputs("game-update: --root and --game-folder are required (see --help)\n", stderr);
    return 2;
  }
  if (!backupSet) columns.GameVerRootUrl = columns.ResourceUrl;
  // Before anything reads or writes beside the program (the report's settings, the module).
  if (!platform::OwnFolderUsable()) return 1;

  // An HTTP library that cannot start shows in the first transfer's error.
  static_cast<void>(StartUpdateEngine());
  // Failure reports have no address here: never collect the device description for them.
  CPlaygateActionReport::GetInstance().SetDeviceReader([] { return ReportDevice{}; });
  platform::DLBTLibrary torrentLibrary;
  if (bittorrent) {
    kernel.programPath = platform::ModuleFilePath();
    if (kernel.modulePath.empty()) {
      kernel.modulePath =
          kernel.programPath.substr(0, kernel.programPath.rfind('/') + 1) + "DLBT.dll";
    }
    kernel.preferLocalPeers = user.downloadMode == 2;
    std::string error;
    if (!StartTorrentKernel(&torrentLibrary, kernel, &error)) {
      std::fprintf(stderr, "game-update: %s\n", error.c_str());
      return 1;
    }
    start.torrentLibrary = &torrentLibrary;
  }
  gPauseAt = std::getenv("GAME_UPDATE_PAUSE_AT");
  if (gPauseAt != nullptr && *gPauseAt != '\0') SetUpdateGamePhaseHook(&PauseAtPhase);
  const char* fullDisk = std::getenv("GAME_UPDATE_FULL_DISK");
  if (fullDisk != nullptr && *fullDisk != '\0') {
    platform::fs::SetFileFaultHook(
        [suffix = std::string(fullDisk)](platform::fs::FileFault fault, const std::string& path) {
          return fault == platform::fs::FileFault::Write && path.ends_with(suffix);
        });
  }
  Outcome outcome;
  gOutcome = &outcome;
  start.owner = platform::window::CreateHeadlessWindow(&Procedure, nullptr);
  platform::window::TerminationSignalPoster signals(start.owner, kStopMessage);
  outcome.jobId =
      StartUpdateGameJob(BuildUpdateGameSettings(columns, user, start), kFinishedMessage);
  if (outcome.jobId == 0) {
    std::fputs("game-update: the updater thread could not start\n", stderr);
    return 1;
  }
  // The end comes as the last message of the run, so every report has been handled by then.
  while (!outcome.finished) {
    platform::window::PumpMessages([&] { return outcome.finished; }, std::chrono::hours(1));
  }
  if (bittorrent) torrentLibrary.Shutdown();
  if (outcome.signal != 0) return 128 + outcome.signal;
  // A run that ends with its version record alone was a check or found the game current.
  return outcome.success || (outcome.versionRecord && !outcome.ended) ? 0 : 1;
}
