#pragma once
// Where this layer's own failures go that no caller is told of (a file it reads for itself that
// cannot be read): one line each, through a handler the program installs; standard error until
// then.
namespace platform {

using PlatformErrorHandler = void (*)(const char* source, int line, const char* function,
                                      const char* message);

// Null restores the default; answers the handler it replaces. Messages are ANSI text.
PlatformErrorHandler SetPlatformErrorHandler(PlatformErrorHandler handler);
void ReportPlatformError(const char* source, int line, const char* function, const char* message);

}  // namespace platform
