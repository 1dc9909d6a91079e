#pragma once
// Recursive critical sections, as the system's locks expect them: the owning thread may
// enter again and must leave as often as it entered.
#include <mutex>

struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
bool TryEnterCriticalSection(CRITICAL_SECTION* cs);
