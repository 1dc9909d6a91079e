#pragma once
// Where the toolkit's own failures go (a package that is refused, an image that does not
// decode): one line each, through a handler set here, else as the rest of the platform layer's
// (platform/os/system/PlatformError.h: the program's error log once it has one).
namespace platform::skin {

using SkinErrorHandler = void (*)(const char* source, int line, const char* function,
                                  const char* message);

// Null restores the default. Messages are ANSI text.
void SetSkinErrorHandler(SkinErrorHandler handler);
void ReportSkinError(const char* source, int line, const char* function, const char* message);

}  // namespace platform::skin
