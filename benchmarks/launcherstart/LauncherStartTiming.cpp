// How long the launcher takes from its start to the first frame of its splash, and to its main
// window shown ready to play after an up-to-date check, on the X display that DISPLAY names
// (Xvfb: `xvfb-run -a launcher_start_timing`). The demo publisher serves a small game and the
// launcher's own version on the loopback root of configuration row 1; a first launcher run
// installs the game (and warms the caches), then each of ten runs starts the built launcher in
// a fresh folder holding a copy of that game. The clocks stop when the splash's window first
// shows its first picture, and when the main window first shows the main button's play image.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/settings/StartConfig.h"
#include "PlaygateDui/PlaygateResources.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/CSVTableLoader.h"
#include "benchmarks/TimingProgram.h"
#include "platform/os/process/Resource.h"
#include "platform/skin/SkinPackage.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SineWav.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "launcher_start_timing";
constexpr auto kBound = std::chrono::seconds(60);
// The game folder the launcher uses beside itself (LocalPath of row 1).
constexpr const char* kGameFolder = "Trunk";

// A window of the launcher, known by its size, and a point of it where a picture of the skin
// shows alone, with that picture's colour there.
struct Probe {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  unsigned long colour = 0;
};

// Where the splash's first picture shows alone: above the progress band, clear of the logo.
constexpr int kSplashX = 270;
constexpr int kSplashY = 150;
// The main button's place in the main window ("ButtonOperate" in main.xml).
constexpr int kOperateX = 852 + 10;
constexpr int kOperateY = 484;

using SkinPackage = platform::skin::SkinPackage;

std::shared_ptr<SkinPackage> LauncherSkin() {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(playgate_resources::kSkinZipId),
                              playgate_resources::kSkinZipType);
  if (found == nullptr) return nullptr;
  return SkinPackage::Open(LockResource(LoadResource(nullptr, found)),
                           SizeofResource(nullptr, found));
}

// The pixel of a picture as 0xAARRGGBB (premultiplied, as cairo keeps it).
std::optional<uint32_t> ImagePixel(const SkinPackage& skin, const char* name, int x, int y) {
  cairo_surface_t* picture = skin.Image(name);
  if (picture == nullptr || x >= cairo_image_surface_get_width(picture) ||
      y >= cairo_image_surface_get_height(picture))
    return std::nullopt;
  cairo_surface_flush(picture);
  uint32_t argb = 0;
  std::memcpy(&argb,
              cairo_image_surface_get_data(picture) + y * cairo_image_surface_get_stride(picture) +
                  4 * x,
              sizeof argb);
  return argb;
}

std::optional<Probe> SplashProbe(const SkinPackage& skin) {
  const std::optional<uint32_t> pixel = ImagePixel(skin, "splash_bk1.png", kSplashX, kSplashY);
  if (!pixel) return std::nullopt;
  return Probe{540, 400, kSplashX, kSplashY, *pixel & 0xFFFFFF};
}

// A point where the play image is opaque and differs from every other opaque image at the main
// button's place (the busy animations' frames, download, update, and the experience button that
// covers it during a first download), so the colour there says the launcher is ready to play.
std::optional<Probe> PlayButtonProbe(const SkinPackage& skin) {
  std::vector<std::string> others = {"main_btn_download_normal.png", "main_btn_update_normal.png",
                                     "main_btn_experience_operate_normal.png"};
  for (const char* busy : {"checking", "downloading", "updating", "repairing"})
    for (int frame = 0; frame < 4; ++frame)
      others.push_back("main_btn_" + std::string(busy) + "_disable" + std::to_string(frame) +
                       ".png");
  for (int y = 0; y < 52; ++y) {
    for (int x = 0; x < 190; ++x) {
      const std::optional<uint32_t> play = ImagePixel(skin, "main_btn_start_normal.png", x, y);
      if (!play || (*play >> 24) != 0xFF) continue;
      const bool apart = std::all_of(others.begin(), others.end(), [&](const std::string& name) {
        const std::optional<uint32_t> other = ImagePixel(skin, name.c_str(), x, y);
        return other && (*other >> 24) == 0xFF && (*other & 0xFFFFFF) != (*play & 0xFFFFFF);
      });
      if (apart) return Probe{1075, 602, kOperateX + x, kOperateY + y, *play & 0xFFFFFF};
    }
  }
  return std::nullopt;
}

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The port of configuration row 1's loopback root ("http://127.0.0.1:PORT"), the table read
// as the launcher and the publisher read it; 0 when the table says otherwise.
int RowOnePort() {
  std::string text = ReadText(CONFIG_TABLE);
  Auto<tBaseTable> table = LoadCsvTable(text.data(), text.size());
  if (!table.valid()) return 0;
  const StartConfigList rows(table);
  const StartConfigRow* row = rows.FindById(1);
  const std::string prefix = "http://127.0.0.1:";
  const std::string root = row != nullptr ? row->GetResourceUrl().c_str() : "";
  if (root.compare(0, prefix.size(), prefix) != 0) return 0;
  return std::atoi(root.c_str() + prefix.size());
}

// Whether something already answers on the loopback port (another demo, say): the publisher
// would share it, and the launcher might ask the other one.
bool PortTaken(int port) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool taken = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return taken;
}

std::optional<pid_t> WindowPid(Display* display, Window window) {
  const Atom property = XInternAtom(display, "_NET_WM_PID", True);
  if (property == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<pid_t> pid;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count == 1) {
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  return pid;
}

std::optional<unsigned long> PixelAt(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// Ignores the errors of windows that go while they are looked at.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Starts a program in the folder with its output to the file; the environment is the
// process's, with the settings added.
pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& folder,
            const std::filesystem::path& output, const std::vector<std::string>& settings) {
  std::vector<std::string> all;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const bool replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string& s) {
      return entry.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
    });
    if (!replaced) all.push_back(entry);
  }
  all.insert(all.end(), settings.begin(), settings.end());
  std::vector<char*> env;
  for (std::string& s : all) env.push_back(s.data());
  env.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// SIGTERM closes the launcher in order; one that does not end within ten seconds is killed.
void End(pid_t pid) {
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  kill(pid, SIGTERM);
  pollfd fd{ended, POLLIN, 0};
  if (ended < 0 || poll(&fd, 1, 10000) <= 0) kill(pid, SIGKILL);
  if (ended >= 0) close(ended);
  waitpid(pid, nullptr, 0);
}

// The demo publisher on row 1's loopback root, serving a 1 MiB game at full speed; false once
// it did not say it serves (its output then on stderr). It goes with the object.
bool StartPublisher(const std::filesystem::path& work, testing_support::ChildProcess* publisher) {
  const std::filesystem::path music = work / "music.wav";
  std::ofstream(music, std::ios::binary) << testing_support::SineWav();
  if (!publisher->Start(DEMO_PUBLISHER,
                        {"--config", CONFIG_TABLE, "--row", "1", "--launcher-version",
                         LAUNCHER_VERSION, "--game-exe", DEMO_GAME, "--music", music.string(),
                         "--megabytes", "1", "--rate", "0"},
                        true)) {
    std::fprintf(stderr, "%s: cannot start %s\n", kProgram, DEMO_PUBLISHER);
    return false;
  }
  std::string said;
  for (std::string line = publisher->ReadLine(30000); !line.empty();
       line = publisher->ReadLine(30000)) {
    if (line.rfind("serving ", 0) == 0) return true;
    said += line + "\n";
  }
  std::fprintf(stderr, "%s: the demo publisher did not start:\n%s", kProgram, said.c_str());
  return false;
}

struct StartTimes {
  std::optional<double> splash;  // ms to the splash's first frame
  std::optional<double> main;    // ms to the main window ready to play
};

// Watches one launcher start until its main window shows the play image or the bound passes.
// Damage on the launcher's windows says when they were drawn on; the probes say what was drawn.
StartTimes TimeOneStart(Display* display, int damageEvents, const Probe& splashProbe,
                        const Probe& mainProbe, const std::filesystem::path& folder) {
  const Window root = DefaultRootWindow(display);
  // Without a window manager the focus follows the pointer: kept away from the windows, it
  // takes no part, and no button shows hover.
  XWarpPointer(display, None, root, 0, 0, 0, 0, 0,
               DisplayHeight(display, DefaultScreen(display)) - 1);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);
  StartTimes times;
  const auto start = Clock::now();
  const pid_t pid = Spawn({(folder / "Playgate").string()}, folder, folder / "output",
                          {"XDG_RUNTIME_DIR=" + (folder / "runtime").string()});
  if (pid <= 0) return times;
  struct Watched {
    Window window = None;
    Damage damage = None;
  } splash, main;
  const auto since = [&start] {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  const auto deadline = start + kBound;
  while (!times.main && Clock::now() < deadline) {
    while (!times.main && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) {
        XWindowAttributes at;
        if (!XGetWindowAttributes(display, event.xmap.window, &at) ||
            WindowPid(display, event.xmap.window) != pid)
          continue;
        const std::pair<Watched*, const Probe*> kinds[] = {{&splash, &splashProbe},
                                                           {&main, &mainProbe}};
        for (const auto& [watched, probe] : kinds) {
          if (watched->window == None && at.width == probe->width && at.height == probe->height) {
            watched->window = event.xmap.window;
            watched->damage = XDamageCreate(display, watched->window, XDamageReportNonEmpty);
            XSync(display, False);
          }
        }
      } else if (event.type == damageEvents + XDamageNotify) {
        XDamageSubtract(display, reinterpret_cast<XDamageNotifyEvent&>(event).damage, None, None);
      }
      if (!times.splash && splash.window != None &&
          PixelAt(display, splash.window, splashProbe.x, splashProbe.y) == splashProbe.colour)
        times.splash = since();
      if (main.window != None &&
          PixelAt(display, main.window, mainProbe.x, mainProbe.y) == mainProbe.colour)
        times.main = since();
    }
    if (times.main) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::max<long long>(left, 0)));
  }
  for (const Watched* watched : {&splash, &main})
    if (watched->damage != None) XDamageDestroy(display, watched->damage);
  XSelectInput(display, root, NoEventMask);
  XSync(display, True);
  End(pid);
  return times;
}

// A fresh folder with the launcher, its BitTorrent module and its runtime folder.
void MakeRunFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "runtime");
  std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
  std::filesystem::copy_file(PLAYGATE_PROGRAM, folder / "Playgate");
  std::filesystem::copy_file(DLBT_MODULE, folder / "DLBT.dll");
}

}  // namespace

int main(int argc, char** argv) {
  const int exitCode = timing::ExitForArguments(
      kProgram,
      "Times the built launcher from its start to the first frame of its splash, and to its\n"
      "main window ready to play after an up-to-date check against the demo publisher on\n"
      "configuration row 1's loopback root (which must be free), on the X display that\n"
      "DISPLAY names (run it under xvfb-run -a). The median of ten after a run that installs\n"
      "the game; runs that time out are counted apart. With the port taken by another program:\n"
      "  unshare -n sh -c 'ip link set lo up && xvfb-run -a launcher_start_timing'\n"
      "Takes no options.\n",
      argc, argv);
  if (exitCode >= 0) return exitCode;
  const std::shared_ptr<SkinPackage> skin = LauncherSkin();
  const std::optional<Probe> splashProbe = skin ? SplashProbe(*skin) : std::nullopt;
  const std::optional<Probe> mainProbe = skin ? PlayButtonProbe(*skin) : std::nullopt;
  if (!splashProbe || !mainProbe) {
    std::fprintf(stderr, "%s: no splash picture or play button in the skin package\n", kProgram);
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  int damageEvents = 0;
  int damageErrors = 0;
  int major = 1;
  int minor = 1;
  if (display == nullptr || !XDamageQueryExtension(display, &damageEvents, &damageErrors) ||
      !XDamageQueryVersion(display, &major, &minor)) {
    std::fprintf(stderr, "%s: no X display with the DAMAGE extension (set DISPLAY)\n", kProgram);
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  const int port = RowOnePort();
  if (port <= 0 || PortTaken(port)) {
    std::fprintf(stderr,
                 "%s: configuration row 1's loopback port %d is %s; end what listens there, or\n"
                 "run this in a network namespace of its own (unshare -n, then ip link set lo "
                 "up)\n",
                 kProgram, port, port <= 0 ? "unknown" : "taken");
    return 1;
  }
  timing::WorkFolder work(kProgram);
  if (!work.ok()) return 1;
  // The launchers it times play their music on the silent output, not the speakers.
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  testing_support::ChildProcess publisher;
  if (!StartPublisher(work.path(), &publisher)) return 1;

  // The first run downloads the game: every later run starts with it current.
  const std::filesystem::path installed = work.path() / "run0";
  MakeRunFolder(installed);
  const StartTimes first = TimeOneStart(display, damageEvents, *splashProbe, *mainProbe, installed);
  if (!first.main ||
      !std::filesystem::exists(installed / kGameFolder / "VersionFile" / "VersionNum.bin")) {
    std::fprintf(stderr, "%s: the first run did not install the game; the launcher wrote:\n%s\n",
                 kProgram, ReadText(installed / "output").c_str());
    return 1;
  }

  std::vector<double> splashMs, mainMs;
  int splashTimeouts = 0, mainTimeouts = 0;
  for (int run = 1; run <= 10; ++run) {
    const std::filesystem::path folder = work.path() / ("run" + std::to_string(run));
    MakeRunFolder(folder);
    std::filesystem::copy(installed / kGameFolder, folder / kGameFolder,
                          std::filesystem::copy_options::recursive);
    const StartTimes once = TimeOneStart(display, damageEvents, *splashProbe, *mainProbe, folder);
    if (once.splash) {
      splashMs.push_back(*once.splash);
    } else {
      ++splashTimeouts;
    }
    if (once.main) {
      mainMs.push_back(*once.main);
    } else {
      ++mainTimeouts;
      std::fprintf(stderr, "%s: run %d showed no main window ready to play within %lld s\n",
                   kProgram, run, static_cast<long long>(kBound.count()));
    }
  }
  timing::PrintSpread("launcher start to the splash's first drawn frame", splashMs, splashTimeouts);
  timing::PrintSpread("launcher start to the main window ready to play (game current)", mainMs,
                      mainTimeouts);
  XCloseDisplay(display);
  return mainMs.empty() ? 1 : 0;
}
