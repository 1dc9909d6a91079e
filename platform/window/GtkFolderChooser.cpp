#include "platform/window/GtkFolderChooser.h"

#include <gtk/gtk.h>

#include <mutex>

#include "platform/window/GtkBackend.h"

namespace platform::window {
namespace {

// What the next chooser is answered with, for tests: a folder, or a cancel.
struct Script {
  bool set = false;
  std::optional<std::string> folder;
};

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
};

gboolean AnswerChooser(gpointer data) {
  auto* run = static_cast<ChooserRun*>(data);
  gtk_dialog_response(run->dialog, run->script.folder ? kScriptedChoice : GTK_RESPONSE_CANCEL);
  return G_SOURCE_REMOVE;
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

std::optional<std::string> RunGtkFolderChooser(GtkWindow* parent, const std::string& utf8Title) {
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
  ChooserRun run;
  run.dialog = GTK_DIALOG(dialog);
  g_signal_connect(dialog, "map", G_CALLBACK(OnShown), &run);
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
  NextScript() = Script{true, std::move(folder)};
}

}  // namespace platform::window
