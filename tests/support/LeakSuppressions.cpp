// LeakSanitizer suppressions of the test programs, built into each (a child process the tests
// start gets them too, with no environment to pass along). Each names a library whose objects
// live for the whole process by design; their stacks end inside the library (built without
// frame pointers), so the library is the narrowest name that matches.
extern "C" const char* __lsan_default_suppressions() {
  return
      // The patterns Pango resolves fonts to are kept by cairo's FreeType font-face cache and
      // Pango's font map until the process ends (freed only by debug resets).
      "leak:libfontconfig.so\n"
      // GTK's accessibility bridge opens a session-bus connection at start-up and keeps it
      // until the process ends.
      "leak:libdbus-1.so\n"
      // GLib and GTK keep their type registrations, quarks and default settings for the life
      // of the process.
      "leak:libglib-2.0.so\n"
      // GDK converts a window title outside Latin-1 (the launcher's are Chinese) to compound
      // text through Xlib for WM_NAME and never frees the converted bytes: a few per window.
      "leak:libX11.so\n"
      // WebKit's JavaScript engine keeps its per-process heap and thread data (made with the
      // first web view) until the process ends.
      "leak:libjavascriptcoregtk-4.1.so\n"
      // libpci asks udev's hardware database for an id its own list lacks; where the system
      // has no such database it makes a new udev handle at each question, dropping the last.
      "leak:libudev.so\n";
}
