#include "platform/window/FolderPicker.h"

#include <gtk/gtk.h>

#include <mutex>

#include "platform/os/CodePage.h"
#include "platform/window/GtkBackend.h"

namespace platform::window {

namespace {

std::mutex g_mutex;
FolderPicker* g_picker = nullptr;

std::optional<std::string> RunGtkDialog(const std::string& title) {
  if (!GtkDisplayStarted()) return std::nullopt;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
      GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
  std::optional<std::string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      if (gchar* utf8 = g_filename_to_utf8(name, -1, nullptr, nullptr, nullptr)) {
        chosen = utf8;
        g_free(utf8);
      }
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace

bool BrowseForFolder(HWND, const char* title, std::string* folder) {
  const std::string utf8Title = AnsiToUtf8(title != nullptr ? title : "");
  FolderPicker picker;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_picker != nullptr) picker = *g_picker;
  }
  const std::optional<std::string> chosen = picker ? picker(utf8Title) : RunGtkDialog(utf8Title);
  if (!chosen || chosen->empty()) return false;
  *folder = Utf8ToAnsi(*chosen);
  return true;
}

void SetFolderPicker(FolderPicker picker) {
  std::lock_guard<std::mutex> lock(g_mutex);
  delete g_picker;
  g_picker = picker ? new FolderPicker(std::move(picker)) : nullptr;
}

}  // namespace platform::window
