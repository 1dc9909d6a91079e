/*
 * Loads a desktop entry file through GLib's GDesktopAppInfo and copies its fields into plain
 * strings, or launches it as a desktop would and returns its exit status. The launch leaves the
 * child unreaped so this process can collect it with waitpid, bounded by Eventually; on timeout it
 * kills and reaps the child.
 */
#include "tests/support/DesktopEntryReader.h"

#include <signal.h>
#include <sys/wait.h>

#include <gio/gdesktopappinfo.h>

#include <chrono>

#include "tests/support/Eventually.h"
#include "tests/support/ScopedEnv.h"

namespace testing_support {
namespace {

// GLib getters give null for absent keys; these become empty strings.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

DesktopEntry ReadDesktopEntry(const std::string& path) {
  DesktopEntry entry;
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (info == nullptr) return entry;
  GAppInfo* app = G_APP_INFO(info);
  entry.loaded = true;
  entry.name = Text(g_app_info_get_name(app));
  entry.comment = Text(g_app_info_get_description(app));
  GIcon* icon = g_app_info_get_icon(app);
  // Only an icon given as a file fills iconFile, while a themed icon name leaves it empty;
  // g_file_get_path returns a newly allocated copy, hence g_free.
  if (icon != nullptr && G_IS_FILE_ICON(icon)) {
    char* file = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
    entry.iconFile = Text(file);
    g_free(file);
  }
  entry.windowClass = Text(g_desktop_app_info_get_startup_wm_class(info));
  entry.categories = Text(g_desktop_app_info_get_categories(info));
  g_object_unref(info);
  return entry;
}

int RunDesktopEntry(const std::string& path, std::string* failure) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (info == nullptr) {
    *failure = "not loaded";
    return -1;
  }
  // GLib asks the session bus first; with no address it would start a bus of its own for the
  // X display, which would outlive the test.
  ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  // Not reaped by GLib: the program stays this process's child, to be waited for.
  GPid pid = 0;
  GError* error = nullptr;
  // G_SPAWN_DO_NOT_REAP_CHILD keeps the program waitable here; the capture-less lambda converts to
  // the C callback and stores the pid through the user-data pointer &pid.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
  const GDesktopAppLaunchCallback keepPid = [](GDesktopAppInfo*, GPid child, gpointer out) {
    *static_cast<GPid*>(out) = child;
  };
  const gboolean started = g_desktop_app_info_launch_uris_as_manager(
      info, nullptr, nullptr, flags, nullptr, nullptr, keepPid, &pid, &error);
  g_object_unref(info);
  if (!started || pid <= 0) {
    *failure = error != nullptr ? error->message : "not started";
    g_clear_error(&error);
    return -1;
  }
  int status = 0;
  // WNOHANG makes each check return at once; Eventually retries it about every millisecond for up
  // to 60 s.
  const auto ended = [&] { return ::waitpid(pid, &status, WNOHANG) == pid; };
  if (!Eventually(ended, std::chrono::seconds(60))) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    *failure = "did not end";
    return -1;
  }
  // A child killed by a signal gives -1, with the signal number in failure.
  if (!WIFEXITED(status)) {
    *failure = "ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace testing_support
