#include "platform/window/GtkFolderChooser.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "platform/window/GtkBackend.h"

namespace platform::window {
namespace {

// What the next chooser is answered with, for tests: a folder, a cancel, or its own accept
// (after the inspection has seen it).
struct Script {
  bool set = false;
  std::optional<std::string> folder;
  bool accept = false;
  std::function<void(unsigned long xid)> inspect;
};

// The chooser's size: ample for the folder list, and within two thirds of the work area so that
// it never fills a small screen.
constexpr int kChooserWidth = 800;
constexpr int kChooserHeight = 560;

std::mutex& ScriptLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

Script& NextScript() {
  static auto* script = new Script;
  return *script;
}

// One run of the chooser. A scripted choice answers with a response of its own: the chooser
// holds back an accept while it has not read the folder yet.
constexpr int kScriptedChoice = 100;

struct ChooserRun {
  GtkDialog* dialog = nullptr;
  Script script;
  int width = 0;  // the size it shows at
  int height = 0;
  bool responded = false;  // a response got through: the run ends
};

gboolean AnswerChooser(gpointer data) {
  auto* run = static_cast<ChooserRun*>(data);
  if (run->script.accept) {
    if (run->script.inspect)
      run->script.inspect(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(run->dialog))));
    gtk_dialog_response(run->dialog, GTK_RESPONSE_ACCEPT);
    // A chooser with no folder to take (its recent files) holds the accept back: cancelled,
    // the run ends and says so.
    if (!run->responded) gtk_dialog_response(run->dialog, GTK_RESPONSE_CANCEL);
  } else {
    gtk_dialog_response(run->dialog, run->script.folder ? kScriptedChoice : GTK_RESPONSE_CANCEL);
  }
  return G_SOURCE_REMOVE;
}

// The work area of the parent's monitor (without a parent: the primary one).
GdkRectangle WorkArea(GtkWindow* parent) {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* window = parent != nullptr ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
  GdkMonitor* monitor = window != nullptr ? gdk_display_get_monitor_at_window(display, window)
                                          : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, kChooserWidth, kChooserHeight};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// Asked for once the dialog has read its saved size, which would take the place of any
// asked for before.
void OnRealized(GtkWidget* dialog, gpointer data) {
  auto* run = static_cast<ChooserRun*>(data);
  gtk_window_resize(GTK_WINDOW(dialog), run->width, run->height);
}

// The dialog resizes itself to its folder view's default size (from the font: nearly a whole
// screen of 800 lines) as that view maps; without that handler it keeps the size asked for.
void KeepAskedSize(GtkWidget* widget, gpointer dialog) {
  if (GTK_IS_FILE_CHOOSER_WIDGET(widget)) {
    const guint resized = g_signal_lookup("default-size-changed", G_TYPE_FROM_INSTANCE(widget));
    if (resized != 0)
      g_signal_handlers_disconnect_matched(
          widget, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), resized,
          0, nullptr, nullptr, dialog);
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_foreach(GTK_CONTAINER(widget), KeepAskedSize, dialog);
  }
}

void OnShown(GtkWidget*, gpointer data) {
  auto* run = static_cast<ChooserRun*>(data);
  {
    std::lock_guard<std::mutex> lock(ScriptLock());
    run->script = NextScript();
    NextScript() = Script();
  }
  if (run->script.set) g_idle_add(AnswerChooser, run);
}

}  // namespace

std::optional<std::string> RunGtkFolderChooser(GtkWindow* parent, const std::string& utf8Title,
                                               const std::string& startFolder) {
  // GTK takes UTF-8; the project's narrow literals are GBK.
  const auto utf8 = [](const char8_t* text) { return reinterpret_cast<const char*>(text); };
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      utf8Title.empty() ? utf8(u8"浏览文件夹") : utf8Title.c_str(), parent,
      GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, utf8(u8"取消"), GTK_RESPONSE_CANCEL, utf8(u8"确定"),
      GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Opened at the folder the window shows, the chooser's accept takes it at once; left to GTK
  // it shows the recent files, where nothing can be accepted.
  if (!startFolder.empty()) gtk_file_chooser_set_current_folder(chooser, startFolder.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  const GdkRectangle work = WorkArea(parent);
  ChooserRun run;
  run.dialog = GTK_DIALOG(dialog);
  run.width = std::min(kChooserWidth, work.width * 2 / 3);
  run.height = std::min(kChooserHeight, work.height * 2 / 3);
  KeepAskedSize(dialog, dialog);
  g_signal_connect_after(dialog, "realize", G_CALLBACK(OnRealized), &run);
  g_signal_connect(dialog, "map", G_CALLBACK(OnShown), &run);
  g_signal_connect_after(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer data) {
                           static_cast<ChooserRun*>(data)->responded = true;
                         }),
                         &run);
  std::optional<std::string> folder;
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  if (response == kScriptedChoice) {
    folder = run.script.folder;
  } else if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      folder = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return folder;
}

void GtkScriptFolderChooser(std::optional<std::string> folder) {
  std::lock_guard<std::mutex> lock(ScriptLock());
  NextScript() = Script{true, std::move(folder), false, nullptr};
}

void GtkAcceptNextFolderChooser(std::function<void(unsigned long xid)> inspect) {
  std::lock_guard<std::mutex> lock(ScriptLock());
  NextScript() = Script{true, std::nullopt, true, std::move(inspect)};
}

}  // namespace platform::window
