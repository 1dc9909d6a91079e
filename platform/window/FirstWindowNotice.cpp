#include "platform/window/FirstWindowNotice.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/window/GtkBackend.h"

namespace platform::window {
namespace {

constexpr const char* kVariable = "MORVANE_FIRST_WINDOW_FD";

// The started side's end of the pipe, taken at the start; -1 without one. The program's main
// thread alone reaches it.
int gNotice = -1;

struct Watch {
  HWND window;
  UINT message;
  WPARAM wParam;
};

// The pipe has become readable: its write end is closed everywhere (the program showed its
// window or ended). Nothing is ever written into it.
gboolean NoticeArrived(gint fd, GIOCondition, gpointer data) {
  const auto* watch = static_cast<const Watch*>(data);
  ::close(fd);
  PostMessage(watch->window, watch->message, watch->wParam, 0);  // a window gone: dropped
  delete watch;
  return G_SOURCE_REMOVE;
}

// The descriptor the variable names, when it is the write end of a pipe: anything else is
// left alone.
int NamedPipeEnd(const char* value) {
  if (value == nullptr || *value < '0' || *value > '9') return -1;
  char* end = nullptr;
  errno = 0;
  const long fd = std::strtol(value, &end, 10);
  if (*end != '\0' || errno != 0 || fd <= STDERR_FILENO || fd > 65535) return -1;
  struct stat st {};
  const int flags = ::fcntl(static_cast<int>(fd), F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_WRONLY || ::fstat(static_cast<int>(fd), &st) != 0 ||
      !S_ISFIFO(st.st_mode))
    return -1;
  return static_cast<int>(fd);
}

}  // namespace

BOOL ShellExecuteUntilShown(SHELLEXECUTEINFOA* info, HWND window, UINT message, WPARAM wParam) {
  int ends[2] = {-1, -1};
  // Without a display no window of the program will show; without a pipe nothing can tell.
  if (!GtkDisplayStarted() || ::pipe2(ends, O_CLOEXEC) != 0) {
    if (!ShellExecuteExA(info)) return FALSE;
    PostMessage(window, message, wParam, 0);
    return TRUE;
  }
  const InheritedDescriptor notice{ends[1], kVariable};
  const BOOL started = ShellExecuteInheriting(info, &notice);
  ::close(ends[1]);
  if (!started) {
    ::close(ends[0]);
    return FALSE;
  }
  // The display's thread (the caller's) waits in GLib's main context, which watches the pipe.
  g_unix_fd_add(ends[0], static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), NoticeArrived,
                new Watch{window, message, wParam});
  return TRUE;
}

void TakeFirstWindowNotice() {
  const char* value = std::getenv(kVariable);
  if (value == nullptr) return;
  gNotice = NamedPipeEnd(value);
  if (gNotice >= 0) ::fcntl(gNotice, F_SETFD, FD_CLOEXEC);
  unsetenv(kVariable);
}

void CloseFirstWindowNoticeWhenShown() {
  if (gNotice < 0) return;
  WhenFirstFrameShown([] {
    // The frame's drawing has reached the X server before the starter hears of it.
    GtkSyncDisplay();
    ::close(gNotice);
    gNotice = -1;
  });
}

}  // namespace platform::window
