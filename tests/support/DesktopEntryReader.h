#pragma once
// Desktop entries as GLib's reader takes them (g_desktop_app_info_new_from_filename, which GTK
// and GNOME desktops load them with), and started the way a desktop starts them.
#include <string>

namespace testing_support {

struct DesktopEntry {
  bool loaded = false;  // false: a desktop says "Unable to load application information"
  std::string name;
  std::string comment;
  std::string iconFile;  // the file an icon given as a path names; empty for none or a theme name
  std::string windowClass;  // StartupWMClass
  std::string categories;
};

DesktopEntry ReadDesktopEntry(const std::string& path);
// Starts the entry's program with no files, as a desktop starts it, and waits for it to end
// (within 60 s, then it is ended): its exit status; -1, with what went wrong in failure, when
// it could not be started or did not end.
int RunDesktopEntry(const std::string& path, std::string* failure);

}  // namespace testing_support
