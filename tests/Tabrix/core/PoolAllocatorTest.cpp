/*
 * Tests PoolAllocator, which sorts requests into size classes, and the BlockPool chunks behind
 * those classes. TagOf reads a block's class tag back from its address. Sizes round up to
 * multiples of 8 per tag, and the largest requests share tag 255. Requests above kMaxPooled must
 * be 16-byte aligned and all others 8-byte aligned. Freed blocks are handed out again
 * last-in-first-out within their class, and a BlockPool grows by chunks whose sizes the tests pin
 * down. The static Alloc and Free entry points use one process-wide instance, which
 * MemBase-derived objects also draw from and which four threads share in the concurrency test.
 */
#include "Tabrix/core/PoolAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Tabrix/core/MemBase.h"

namespace {

// Tests the address modulo the alignment; a must not be zero.
bool Aligned(const void* p, std::uintptr_t a) {
  return reinterpret_cast<std::uintptr_t>(p) % a == 0;
}

struct SizeClassCase {
  std::size_t size;
  int tag;
};

TEST(PoolAllocator, RequestSizesMapToTheirClassTag) {
  // The tags follow (size + 7) / 8 - 1: 8 gives 0, 9 gives 1, 17 gives 2 and 2040 gives 254; 2041
  // and every larger size share tag 255.
  const SizeClassCase cases[] = {{1, 0},  {8, 0},      {9, 1},      {16, 1},
                                 {17, 2}, {2040, 254}, {2041, 255}, {100000, 255}};
  auto allocator = std::make_unique<PoolAllocator>();
  for (const auto& c : cases) {
    void* p = allocator->alloc(c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PoolAllocator::TagOf(p), c.tag) << "size " << c.size;
    std::memset(p, 0xAB, c.size);  // the whole request is usable
    allocator->free(p);
  }
}

TEST(PoolAllocator, FreedBlockIsTheNextOneHandedOut) {
  auto allocator = std::make_unique<PoolAllocator>();
  void* a = allocator->alloc(24);
  void* b = allocator->alloc(24);
  allocator->free(a);
  allocator->free(b);
  // The class list returns the block freed last first, so b comes back before a.
  EXPECT_EQ(allocator->alloc(24), b);
  EXPECT_EQ(allocator->alloc(24), a);
  EXPECT_NE(allocator->alloc(32), a);  // another class never reuses it
}

TEST(PoolAllocator, EveryAddressIsAligned) {
  auto allocator = std::make_unique<PoolAllocator>();
  std::vector<void*> blocks;
  // Sizes step by 7 from 1 to 2094, so they pass through many classes and run past 2040 into the
  // largest one. Three blocks are taken per size, so each class hands out more than one.
  for (std::size_t n = 1; n <= 2100; n += 7) {
    for (int k = 0; k < 3; ++k) {
      void* p = allocator->alloc(n);
      EXPECT_TRUE(Aligned(p, n > PoolAllocator::kMaxPooled ? 16 : 8)) << "size " << n;
      blocks.push_back(p);
    }
  }
  // Nothing is freed until the end, so every alignment check sees a block that no earlier
  // allocation has released.
  for (void* p : blocks) allocator->free(p);
}

// A null free leaves the free lists alone: the block freed before it is still the next one
// handed out, and no null block ever is.
TEST(PoolAllocator, FreeOfNullDoesNothing) {
  auto allocator = std::make_unique<PoolAllocator>();
  void* a = allocator->alloc(12);
  ASSERT_NE(a, nullptr);
  allocator->free(a);
  allocator->free(nullptr);
  EXPECT_EQ(allocator->alloc(12), a);
  EXPECT_NE(allocator->alloc(12), nullptr);
  // The process instance's entry points answer the same way.
  PoolAllocator::Free(nullptr);
  // The two-argument Free takes the same null path.
  PoolAllocator::Free(nullptr, 12);
  void* b = PoolAllocator::Alloc(12);
  EXPECT_NE(b, nullptr);
  PoolAllocator::Free(b);
}

TEST(PoolAllocator, ProcessInstanceServesMemBaseObjects) {
  struct Pooled : MemBase {
    double value = 1.5;
  };
  auto* o = new Pooled;
  // An object derived from MemBase is served by the process instance, so the test expects its
  // address to carry a pooled tag below kHeapTag.
  EXPECT_LT(PoolAllocator::TagOf(o), PoolAllocator::kHeapTag);
  EXPECT_TRUE(Aligned(o, 8));
  delete o;
}

TEST(PoolAllocator, ConcurrentThreadsKeepTheirBlocksApart) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // Each thread fills its blocks with its own value, t + 1, and checks them before freeing. A
    // block handed to two threads at once would show another thread's value.
    threads.emplace_back([t, &failures] {
      std::vector<std::pair<unsigned char*, std::size_t>> held;
      for (int i = 0; i < kRounds; ++i) {
        // Sizes run from 1 to 300 and differ per thread; for example, thread 1 at round 2 asks for
        // 1 + (74 + 11) % 300 = 86 bytes.
        std::size_t n = 1 + static_cast<std::size_t>((i * 37 + t * 11) % 300);
        auto* p = static_cast<unsigned char*>(PoolAllocator::Alloc(n));
        std::memset(p, t + 1, n);
        held.emplace_back(p, n);
        // Every third round the thread checks and frees the three blocks it holds, so blocks go
        // back to the shared lists while other threads are allocating.
        if (i % 3 == 2) {
          for (auto& [q, m] : held) {
            for (std::size_t k = 0; k < m; ++k)
              if (q[k] != t + 1) ++failures[t];
            PoolAllocator::Free(q);
          }
          held.clear();
        }
      }
      // With 2000 rounds, the last check comes at round 1997, so rounds 1998 and 1999 leave two
      // blocks that are freed without a check.
      for (auto& [q, m] : held) PoolAllocator::Free(q);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(BlockPool, GrowsBy256Then512ThenMultiplesOf512) {
  auto pool = std::make_unique<BlockPool>(24);
  std::vector<void*> blocks;
  auto take = [&](int n) {
    for (int i = 0; i < n; ++i) blocks.push_back(pool->alloc());
  };
  // The first 256 blocks fill chunk 0 exactly; the 257th alloc adds a 512-block chunk, and once
  // 511 more blocks fill it, the next alloc adds a 1024-block chunk.
  take(256);
  ASSERT_EQ(pool->chunkCount(), 1u);
  EXPECT_EQ(pool->chunkBytes(0), 256u * 24);
  take(1);
  ASSERT_EQ(pool->chunkCount(), 2u);
  EXPECT_EQ(pool->chunkBytes(1), 512u * 24);
  take(511 + 1);
  ASSERT_EQ(pool->chunkCount(), 3u);
  EXPECT_EQ(pool->chunkBytes(2), 1024u * 24);
  for (void* p : blocks) pool->free(p);
}

TEST(BlockPool, ChunkBlocksComeInAddressOrder) {
  auto pool = std::make_unique<BlockPool>(16);
  auto* a = static_cast<char*>(pool->alloc());
  auto* b = static_cast<char*>(pool->alloc());
  // Blocks of a fresh chunk come out one block size apart, lowest address first.
  EXPECT_EQ(b - a, 16);
  pool->free(a);
  pool->free(b);
}

// A chunk added while blocks are free comes first, in address order; then the freed blocks,
// last first, then the rest of the older chunk.
TEST(BlockPool, ANewChunkComesBeforeWhatWasFree) {
  auto pool = std::make_unique<BlockPool>(24);
  auto* a = static_cast<char*>(pool->alloc());
  auto* b = static_cast<char*>(pool->alloc());
  auto* c = static_cast<char*>(pool->alloc());
  pool->free(a);
  pool->free(c);
  // The chunk added by grow is the pool's second chunk, so it gets the 512-block size of a second
  // chunk.
  ASSERT_TRUE(pool->grow(1));
  ASSERT_EQ(pool->chunkBytes(1), 512u * 24);
  std::vector<char*> taken;
  for (int i = 0; i < 512; ++i) taken.push_back(static_cast<char*>(pool->alloc()));
  for (int i = 1; i < 512; ++i) ASSERT_EQ(taken[i] - taken[i - 1], 24) << i;
  EXPECT_EQ(pool->alloc(), c);
  EXPECT_EQ(pool->alloc(), a);
  // After c and a comes the fourth block of chunk 0, which was never handed out, two blocks past
  // b. The count stays 2 because no further chunk was needed.
  EXPECT_EQ(pool->alloc(), b + 2 * 24);
  EXPECT_EQ(pool->chunkCount(), 2u);
}

TEST(BlockPool, SmallBlockPoolStartsWith2048Blocks) {
  // SmallBlockPool is a shared pool of 16-byte blocks whose first chunk holds 2048 blocks, not the
  // 256 a new BlockPool starts with.
  BlockPool& pool = SmallBlockPool();
  ASSERT_GE(pool.chunkCount(), 1u);
  EXPECT_EQ(pool.blockSize(), 16);
  EXPECT_EQ(pool.chunkBytes(0), 2048u * 16);
}

TEST(Log2, IsTheFloorOfTheBinaryLogarithm) {
  const std::pair<unsigned long long, unsigned> cases[] = {
      {0, 0}, {1, 0}, {2, 1}, {3, 1}, {8, 3}, {1023, 9}, {1024, 10}, {~0ULL, 63}};
  for (auto [v, r] : cases) EXPECT_EQ(Log2(v), r) << v;
}

}  // namespace
