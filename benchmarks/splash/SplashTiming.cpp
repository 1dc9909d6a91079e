// How long the launcher takes from its start to the first frame of its splash on the screen:
// the built launcher is started as a process, in a fresh folder, on the X display that
// DISPLAY names (Xvfb: `xvfb-run -a splash_timing`), and the clock stops when its 540 x 400
// window first shows the splash's first picture. The median of ten, after one run that warms
// the caches.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "benchmarks/TimingProgram.h"
#include "platform/os/Resource.h"
#include "platform/skin/SkinPackage.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "splash_timing";
constexpr int kWidth = 540;
constexpr int kHeight = 400;
// Where the first picture shows alone: above the progress band, clear of the logo.
constexpr int kProbeX = 270;
constexpr int kProbeY = 150;
constexpr auto kBound = std::chrono::seconds(30);

// The colour the splash's first picture has at the probe, from the launcher's skin package.
std::optional<unsigned long> ExpectedColour() {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(135), "ZIPRES");
  if (found == nullptr) return std::nullopt;
  const auto package = platform::skin::SkinPackage::Open(
      LockResource(LoadResource(nullptr, found)), SizeofResource(nullptr, found));
  cairo_surface_t* picture = package != nullptr ? package->Image("splash_bk1.png") : nullptr;
  if (picture == nullptr) return std::nullopt;
  cairo_surface_flush(picture);
  const unsigned char* row = cairo_image_surface_get_data(picture) +
                             kProbeY * cairo_image_surface_get_stride(picture);
  uint32_t argb = 0;
  std::memcpy(&argb, row + 4 * kProbeX, sizeof argb);
  return argb & 0xFFFFFF;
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

// Starts the launcher in the folder (its own runtime folder there, so each run has its own
// single-instance lock); its output goes to the folder's "output" file.
pid_t Start(const std::filesystem::path& folder) {
  std::vector<std::string> settings;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) settings.emplace_back(*e);
  settings.push_back("XDG_RUNTIME_DIR=" + (folder / "runtime").string());
  std::vector<char*> env;
  for (std::string& s : settings) env.push_back(s.data());
  env.push_back(nullptr);
  const std::string program = (folder / "Playgate").string();
  const std::string output = (folder / "output").string();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// SIGTERM closes the launcher in order; one that does not end within ten seconds is killed.
void End(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    usleep(20000);
  }
}

// Milliseconds from the launcher's start to the splash's first frame; nullopt when none came
// within the bound. The splash window's damage tells when it was drawn on; its picture at
// the probe tells that the drawing was the splash's frame.
std::optional<double> TimeOneStart(Display* display, int damageEvents, unsigned long colour,
                                   const std::filesystem::path& folder) {
  const Window root = DefaultRootWindow(display);
  // Without a window manager the focus follows the pointer: kept away from the windows, it
  // takes no part.
  XWarpPointer(display, None, root, 0, 0, 0, 0, 0,
               DisplayHeight(display, DefaultScreen(display)) - 1);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);
  const auto start = Clock::now();
  const pid_t pid = Start(folder);
  if (pid <= 0) return std::nullopt;
  Window splash = None;
  Damage damage = None;
  std::optional<double> ms;
  const auto deadline = start + kBound;
  while (!ms && Clock::now() < deadline) {
    while (!ms && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && splash == None) {
        XWindowAttributes at;
        if (XGetWindowAttributes(display, event.xmap.window, &at) && at.width == kWidth &&
            at.height == kHeight && WindowPid(display, event.xmap.window) == pid) {
          splash = event.xmap.window;
          damage = XDamageCreate(display, splash, XDamageReportNonEmpty);
          XSync(display, False);
        }
      } else if (event.type == damageEvents + XDamageNotify) {
        XDamageSubtract(display, damage, None, None);
      }
      if (splash != None && PixelAt(display, splash, kProbeX, kProbeY) == colour)
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    if (ms) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::max<long long>(left, 0)));
  }
  if (damage != None) XDamageDestroy(display, damage);
  XSelectInput(display, root, NoEventMask);
  XSync(display, True);
  End(pid);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int exitCode = timing::ExitForArguments(
      kProgram,
      "Times the built launcher from its start to the first frame of its splash on the X\n"
      "display that DISPLAY names (run it under xvfb-run -a). Takes no options.\n",
      argc, argv);
  if (exitCode >= 0) return exitCode;
  const std::optional<unsigned long> colour = ExpectedColour();
  if (!colour) {
    std::fprintf(stderr, "%s: no splash picture in the skin package\n", kProgram);
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  int damageEvents = 0;
  int damageErrors = 0;
  int major = 1;
  int minor = 1;
  if (display == nullptr || !XDamageQueryExtension(display, &damageEvents, &damageErrors) ||
      !XDamageQueryVersion(display, &major, &minor)) {
    std::fprintf(stderr, "%s: no X display with the DAMAGE extension (set DISPLAY)\n",
                 kProgram);
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  timing::WorkFolder work(kProgram);
  if (!work.ok()) return 1;

  std::vector<double> ms;
  for (int run = 0; run <= 10; ++run) {
    const std::filesystem::path folder = work.path() / ("run" + std::to_string(run));
    std::filesystem::create_directories(folder / "runtime");
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
    std::filesystem::copy_file(PLAYGATE_PROGRAM, folder / "Playgate");
    std::filesystem::copy_file(DLBT_MODULE, folder / "DLBT.dll");
    const std::optional<double> once = TimeOneStart(display, damageEvents, *colour, folder);
    if (!once) {
      std::ifstream output(folder / "output");
      const std::string said{std::istreambuf_iterator<char>(output),
                             std::istreambuf_iterator<char>()};
      std::fprintf(stderr, "%s: no splash within %lld s; the launcher wrote:\n%s\n", kProgram,
                   static_cast<long long>(kBound.count()), said.c_str());
      return 1;
    }
    if (run > 0) ms.push_back(*once);  // the first run warms the caches
  }
  std::printf("launcher start to the splash's first drawn frame: median of 10 %.1f ms "
              "(%.1f-%.1f)\n",
              timing::Median(ms), *std::min_element(ms.begin(), ms.end()),
              *std::max_element(ms.begin(), ms.end()));
  XCloseDisplay(display);
  return 0;
}
