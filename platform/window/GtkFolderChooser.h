#pragma once
// GTK's folder chooser, run modally for the GTK backend's folder browser.
#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace platform::window {

// The kernel path of the folder chosen; nothing when cancelled. parent may be null. It opens at
// the start folder (a kernel path; empty: GTK's own choice), sized to sit well inside the work
// area of the parent's monitor.
std::optional<std::string> RunGtkFolderChooser(GtkWindow* parent, const std::string& utf8Title,
                                               const std::string& startFolder);

}  // namespace platform::window
