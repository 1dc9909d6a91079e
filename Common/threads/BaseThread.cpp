#include "Common/threads/BaseThread.h"

#include <map>
#include <new>

#include "Tabrix/core/CsLock.h"
#include "Tabrix/core/Log.h"
#include "platform/os/threads/EngineSleep.h"
#include "platform/os/threads/Thread.h"

namespace {

constexpr const char* kSource = "Common/BaseThread";
constexpr uint32_t kPauseStepMs = 100;

struct ThreadRegistry {
  CsLock lock;
  int64_t counter = 0;
  std::map<int64_t, BaseThread*> jobs;
};

// Never destroyed: detached jobs may still be steered while statics are torn down at exit,
// and the map keeps every job reachable for the leak checker.
ThreadRegistry& Registry() {
  alignas(ThreadRegistry) static unsigned char storage[sizeof(ThreadRegistry)];
  static ThreadRegistry* registry = new (storage) ThreadRegistry();
  return *registry;
}

// Runs op on the job of id under the registry lock; id 0 and unknown ids do nothing.
template <class Op>
void WithJob(int64_t id, Op op) {
  if (id == 0) return;
  ThreadRegistry& registry = Registry();
  CsLockGuard guard(registry.lock);
  auto it = registry.jobs.find(id);
  if (it != registry.jobs.end()) op(*it->second);
}

}  // namespace

bool BaseThread::CheckPause() {
  if (stop_.load()) return true;
  if (!pause_.load()) return false;
  for (;;) {
    if (stop_.load()) return true;
    if (!pause_.load()) return false;
    platform::EngineSleep(kPauseStepMs);
  }
}

void BaseThread::Stop() { stop_.store(true); }
void BaseThread::Pause() { pause_.store(true); }
void BaseThread::Resume() { pause_.store(false); }
void BaseThread::Notify(const char*, int) {}

void InitThreadRegistry() { Registry(); }

int64_t StartThread(BaseThread* job) {
  if (job == nullptr) return 0;
  ThreadRegistry& registry = Registry();
  CsLockGuard guard(registry.lock);
  const int64_t id = ++registry.counter;
  job->id_.store(id);
  registry.jobs[id] = job;
  job->stop_.store(false);
  job->pause_.store(false);
  job->started_.store(true);
  HANDLE thread = BeginThreadEx(ThreadEntry, job, nullptr);
  if (thread == nullptr) {
    // Nobody may keep an id whose job never runs: a window holding it would wait for ever.
    registry.jobs.erase(id);
    job->started_.store(false);
    job->id_.store(0);
    ErrorLine(kSource, __LINE__, "StartThread", "start thread fail >[%lld]",
              static_cast<long long>(id));
    return 0;
  }
  CloseHandle(thread);
  return id;
}

unsigned ThreadEntry(void* job) {
  static_cast<BaseThread*>(job)->Run();
  return 0;
}

void StopThread(int64_t id) {
  WithJob(id, [](BaseThread& job) { job.Stop(); });
}

void PauseThread(int64_t id) {
  WithJob(id, [](BaseThread& job) { job.Pause(); });
}

void ResumeThread(int64_t id) {
  WithJob(id, [](BaseThread& job) { job.Resume(); });
}

void NotifyThread(int64_t id, const char* name, int value) {
  WithJob(id, [&](BaseThread& job) { job.Notify(name, value); });
}

BaseThread* FindThread(int64_t id) {
  BaseThread* found = nullptr;
  WithJob(id, [&](BaseThread& job) { found = &job; });
  return found;
}
