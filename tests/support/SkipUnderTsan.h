#pragma once
// ThreadSanitizer holds back the signal that parks a suspended thread until the thread next
// enters its runtime, which a sleeping loop may never do: suspension cases skip there.
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
#define SKIP_SUSPEND_UNDER_TSAN() GTEST_SKIP() << "ThreadSanitizer holds back the suspend signal"
#else
#define SKIP_SUSPEND_UNDER_TSAN() static_cast<void>(0)
#endif
