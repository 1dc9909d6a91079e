#pragma once
// The one sleep of the update engine: pause checks, retry waits and polls go through it so
// tests can run them faster while every step count stays the same.
#include <cstdint>

namespace platform {

void EngineSleep(uint32_t milliseconds);
// How long a bounded wait standing for milliseconds lasts now: scaled like EngineSleep, so a
// condition wait that replaces a poll keeps the poll's bound in tests too.
uint32_t EngineWaitMs(uint32_t milliseconds);
// Every later EngineSleep lasts milliseconds / divisor (at least 1 ms when milliseconds is
// not 0); 1 restores real time.
void SetEngineSleepDivisor(uint32_t divisor);

}  // namespace platform
