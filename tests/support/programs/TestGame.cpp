// A stand-in game client, started by the launcher's game start in the tests. It is steered by
// its environment (the launcher gives it only its own arguments):
//   TEST_GAME_RECORD     folder that receives "argv" (each argument after the program's name,
//                        ended by a NUL), "cwd", "pid", the inflated data files of its working
//                        folder as "data/<name>" (a file that does not inflate as
//                        "data/<name>.bad"), and last "ready"
//   TEST_GAME_WINDOW_MS  on an X display: maps a window of class "UnityWndClass" after that
//                        many milliseconds and writes its id to "window" in the record folder;
//                        the window says what it is, the version in its working folder's
//                        "data/version.txt" and its arguments
//   TEST_GAME_LIFE_MS    stays that long (default: until ended when it maps a window, else 0)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Written beside and renamed, so a reader never sees half a file.
void Put(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder + "/" + name;
  {
    std::ofstream out(path + ".part", std::ios::binary);
    out << bytes;
  }
  std::rename((path + ".part").c_str(), path.c_str());
}

bool Inflate(const std::string& packed, std::string* text) {
  for (uLongf size = 4096; size <= (64u << 20); size *= 4) {
    text->assign(size, '\0');
    uLongf length = size;
    const int result = uncompress(reinterpret_cast<Bytef*>(text->data()), &length,
                                  reinterpret_cast<const Bytef*>(packed.data()), packed.size());
    if (result == Z_OK) {
      text->resize(length);
      return true;
    }
    if (result != Z_BUF_ERROR) return false;
  }
  return false;
}

void Record(const std::string& folder, int argc, char** argv) {
  std::string args;
  for (int i = 1; i < argc; ++i) {
    args += argv[i];
    args += '\0';
  }
  Put(folder, "argv", args);
  char cwd[4096] = {};
  Put(folder, "cwd", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "");
  Put(folder, "pid", std::to_string(getpid()));
  std::string data = folder + "/data";
  mkdir(data.c_str(), 0755);
  for (const char* name : {"SV.data", "DI.data", "CI.data", "RDL.data"}) {
    std::ifstream in(name, std::ios::binary);
    if (!in) continue;
    const std::string packed((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    std::string text;
    if (Inflate(packed, &text)) {
      Put(data, name, text);
    } else {
      Put(data, std::string(name) + ".bad", packed);
    }
  }
  Put(folder, "ready", "");
}

constexpr unsigned long kBackground = 0x306090;

// What a viewer of the window reads: which program this is, the version its folder holds and
// what it was started with.
std::vector<std::string> Caption(int argc, char** argv) {
  std::vector<std::string> lines{"Morvane - the stand-in game client"};
  std::ifstream version("data/version.txt");
  std::string text;
  if (std::getline(version, text) && !text.empty()) lines.push_back("version " + text);
  text = "arguments:";
  for (int i = 1; i < argc; ++i) text += std::string(" ") + argv[i];
  lines.push_back(text);
  return lines;
}

// The caption drawn once into the window's background, which the server repaints by itself:
// the program keeps no event loop. As large as the screen, whatever size the window is given.
void DrawCaption(Display* display, Window window, const std::vector<std::string>& lines) {
  const int screen = DefaultScreen(display);
  const unsigned width = static_cast<unsigned>(DisplayWidth(display, screen));
  const unsigned height = static_cast<unsigned>(DisplayHeight(display, screen));
  const unsigned depth = static_cast<unsigned>(DefaultDepth(display, screen));
  const Pixmap background = XCreatePixmap(display, window, width, height, depth);
  const GC gc = XCreateGC(display, background, 0, nullptr);
  XSetForeground(display, gc, kBackground);
  XFillRectangle(display, background, gc, 0, 0, width, height);
  XFontStruct* font = XLoadQueryFont(display, "-*-helvetica-bold-r-normal--24-*-*-*-*-*-iso8859-1");
  if (font == nullptr) font = XLoadQueryFont(display, "fixed");
  if (font != nullptr) XSetFont(display, gc, font->fid);
  const int lineHeight = font != nullptr ? font->ascent + font->descent + 8 : 20;
  XSetForeground(display, gc, 0xffffff);
  int y = 24 + lineHeight;
  for (const std::string& line : lines) {
    XDrawString(display, background, gc, 24, y, line.data(), static_cast<int>(line.size()));
    y += lineHeight;
  }
  XSetWindowBackgroundPixmap(display, window, background);
  XFreeGC(display, gc);
  XFreePixmap(display, background);
  if (font != nullptr) XFreeFont(display, font);
}

// A top-level window as the game's engine makes it: class, process id and a title.
void ShowWindow(const std::string& folder, const std::vector<std::string>& caption) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 40, 640, 480, 0, 0, kBackground);
  DrawCaption(display, window, caption);
  XClassHint hint;
  hint.res_name = const_cast<char*>("Morvane");
  hint.res_class = const_cast<char*>("UnityWndClass");
  XSetClassHint(display, window, &hint);
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XStoreName(display, window, "Game Window");
  XMapWindow(display, window);
  XSync(display, False);
  if (!folder.empty()) Put(folder, "window", std::to_string(window));
  // The connection stays open: the window lives as long as the program.
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = Env("TEST_GAME_RECORD");
  if (!folder.empty()) Record(folder, argc, argv);
  const std::string windowMs = Env("TEST_GAME_WINDOW_MS");
  long life = std::atol(Env("TEST_GAME_LIFE_MS").c_str());
  if (!windowMs.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(windowMs.c_str())));
    ShowWindow(folder, Caption(argc, argv));
    if (life <= 0) life = 10 * 60 * 1000;
  }
  if (life > 0) std::this_thread::sleep_for(std::chrono::milliseconds(life));
  return 0;
}
