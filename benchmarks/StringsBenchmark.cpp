// AString and EasyHash against std::string and std::unordered_map on the same work.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/EasyHash.h"

namespace {

// Six characters per append, so Arg 256 builds a 1,536-character text.
const char kPiece[] = "piece,";
// Forty characters is longer than the small-string buffer of common std::string implementations,
// so the std::string copy allocates.
const char kLongText[] = "a forty character text held in a block..";

std::vector<std::string> MakeKeys(int n) {
  std::vector<std::string> keys;
  keys.reserve(n);
  // Gives key_0, key_7919, key_15838 and so on; 65535 * 7919 is about 519 million, under the int
  // limit, so every key is distinct.
  for (int i = 0; i < n; ++i) keys.push_back("key_" + std::to_string(i * 7919));
  return keys;
}

std::vector<AString> MakeTextKeys(int n) {
  std::vector<AString> keys;
  keys.reserve(n);
  // Made from the std::string keys, so both containers work on the same texts.
  for (const std::string& key : MakeKeys(n)) keys.emplace_back(key.c_str());
  return keys;
}

// Building a text piece by piece: AString allocates exactly, std::string grows geometrically.
void AStringAppend(benchmark::State& state) {
  for (auto _ : state) {
    AString s;
    for (int i = 0; i < state.range(0); ++i) s += kPiece;
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(AStringAppend)->Arg(16)->Arg(256);

void StdStringAppend(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < state.range(0); ++i) s += kPiece;
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(StdStringAppend)->Arg(16)->Arg(256);

// A copy of a 40-character text: AString shares its block, std::string copies the bytes.
void AStringCopy(benchmark::State& state) {
  AString source(kLongText);
  for (auto _ : state) {
    AString copy(source);
    benchmark::DoNotOptimize(copy.c_str());
  }
}
BENCHMARK(AStringCopy);

void StdStringCopy(benchmark::State& state) {
  std::string source(kLongText);
  for (auto _ : state) {
    std::string copy(source);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(StdStringCopy);

void EasyHashInsert(benchmark::State& state) {
  // Keys are built outside the timed loop, and each iteration fills a fresh, empty hash.
  std::vector<AString> keys = MakeTextKeys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    EasyHash<AString, int> hash;
    for (int i = 0; i < state.range(0); ++i) hash.insert(keys[i], i);
    benchmark::DoNotOptimize(hash.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EasyHashInsert)->Arg(1024)->Arg(65536);

void UnorderedMapInsert(benchmark::State& state) {
  std::vector<std::string> keys = MakeKeys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<std::string, int> map;
    // operator[] inserts a default value and then assigns it; because the keys are unique, every
    // call adds an entry.
    for (int i = 0; i < state.range(0); ++i) map[keys[i]] = i;
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(UnorderedMapInsert)->Arg(1024)->Arg(65536);

void EasyHashFind(benchmark::State& state) {
  std::vector<AString> keys = MakeTextKeys(static_cast<int>(state.range(0)));
  EasyHash<AString, int> hash;
  for (int i = 0; i < state.range(0); ++i) hash.insert(keys[i], i);
  for (auto _ : state) {
    long long sum = 0;
    // The find result is dereferenced with no check, since every key was inserted beforehand.
    for (const AString& key : keys) sum += *hash.find(key);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EasyHashFind)->Arg(1024)->Arg(65536);

void UnorderedMapFind(benchmark::State& state) {
  std::vector<std::string> keys = MakeKeys(static_cast<int>(state.range(0)));
  std::unordered_map<std::string, int> map;
  for (int i = 0; i < state.range(0); ++i) map[keys[i]] = i;
  for (auto _ : state) {
    long long sum = 0;
    // Every key is present, so the iterator returned by find is never end here.
    for (const std::string& key : keys) sum += map.find(key)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(UnorderedMapFind)->Arg(1024)->Arg(65536);

}  // namespace
