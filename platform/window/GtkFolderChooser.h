#pragma once
// GTK's folder chooser, run modally for the GTK backend's folder browser.
#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace platform::window {

// The kernel path of the folder chosen; nothing when cancelled. parent may be null.
std::optional<std::string> RunGtkFolderChooser(GtkWindow* parent, const std::string& utf8Title);

}  // namespace platform::window
