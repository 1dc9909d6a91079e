#pragma once
// Runs one call on several threads released together, to provoke first-use races; answers
// each thread's result in thread order.
#include <atomic>
#include <thread>
#include <vector>

namespace testing_support {

template <class Call>
auto OnThreadsAtOnce(int count, Call call) -> std::vector<decltype(call())> {
  std::vector<decltype(call())> results(count);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (!go.load()) std::this_thread::yield();
      results[i] = call();
    });
  }
  while (ready.load() < count) std::this_thread::yield();
  go = true;
  for (auto& t : threads) t.join();
  return results;
}

}  // namespace testing_support
