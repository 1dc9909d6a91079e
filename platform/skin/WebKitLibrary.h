#pragma once
// WebKitGTK, opened when the first web view is made instead of when the program starts: with
// JavaScriptCore, GStreamer and the rest it pulls in, binding it costs more than everything
// else before the launcher's first window. The engine's calls go through stubs of the same
// names (WebKitLibrary.cpp); a function the engine starts to call needs its stub there.
#include <string>

namespace platform::skin {

// True once WebKitGTK is loaded with every function the engine calls; otherwise false with
// the reason, for the whole run.
bool LoadWebKitLibrary(std::string* error);

}  // namespace platform::skin
