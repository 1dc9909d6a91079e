#pragma once
// A broken internal rule ends the process: the report goes to the error log and to the day's
// "./Log/assert_YYYY_MM_DD.log", then a memory fault hands over to the crash-dump writer.
#include <cstdarg>

#include "Tabrix/core/Log.h"

constexpr int kAssertTextSize = 1024;

// "[source][line][function][condition]>" and the message: at most 1022 characters, the rest
// of the buffer zero.
void FormatAssertText(char (&text)[kAssertTextSize], const char* source, int line,
                      const char* function, const char* condition, const char* message,
                      va_list args);

[[noreturn]] void AssertRaise(const char* source, int line, const char* function,
                              const char* condition, const char* message, ...) TABRIX_PRINTF(5, 6);

[[noreturn]] void __show__(const char* text);
