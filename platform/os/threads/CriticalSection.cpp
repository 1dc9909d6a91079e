#include "platform/os/threads/CriticalSection.h"

// The mutex is ready from construction; initialise and delete only mark the object's life.
void InitializeCriticalSection(CRITICAL_SECTION*) {}
void DeleteCriticalSection(CRITICAL_SECTION*) {}

void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.unlock(); }
bool TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->mutex.try_lock(); }
