#include "Tabrix/core/PoolAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Tabrix/core/NeverDestroyed.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Blocks resting in a pool are poisoned so that the sanitizer build still catches reads of
// freed library memory.
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

unsigned Log2(unsigned long long value) {
  unsigned r = 0;
  while (value > 1) {
    value >>= 1;
    ++r;
  }
  return r;
}

BlockPool::BlockPool(int block_size, std::size_t initial_blocks) : block_size_(block_size) {
  if (initial_blocks > 0) grow(initial_blocks);
}

BlockPool::~BlockPool() {
  for (std::uint64_t i = 0; i < chunk_count_; ++i) std::free(chunks_[i].address);
  std::free(chunks_);
}

void* BlockPool::alloc() {
  CsLockGuard guard(lock_);
  if (free_list_ == nullptr && fresh_ == fresh_end_ && rest_ == nullptr && !grow(256))
    return nullptr;
  if (free_list_ != nullptr) return Pop(&free_list_);
  if (fresh_ != fresh_end_) {
    void* block = fresh_;
    fresh_ += block_size_;
    return block;
  }
  return Pop(&rest_);
}

void BlockPool::free(void* block) {
  CsLockGuard guard(lock_);
  std::memcpy(block, &free_list_, sizeof(void*));
  free_list_ = block;
}

void* BlockPool::Pop(void** list) {
  void* block = *list;
  std::memcpy(list, block, sizeof(void*));
  return block;
}

// The free blocks as one chain, in the order they are handed out: the freed ones, the rest
// of the newest chunk, then what was free before that chunk came.
void* BlockPool::ChainFree() {
  void* chain = rest_;
  const std::size_t size = static_cast<std::size_t>(block_size_);
  for (char* block = fresh_end_; block != fresh_;) {
    block -= size;
    std::memcpy(block, &chain, sizeof(void*));
    chain = block;
  }
  if (free_list_ == nullptr) return chain;
  void* last = free_list_;
  for (;;) {
    void* next = nullptr;
    std::memcpy(&next, last, sizeof(void*));
    if (next == nullptr) break;
    last = next;
  }
  std::memcpy(last, &chain, sizeof(void*));
  return free_list_;
}

bool BlockPool::grow(std::size_t count) {
  if (chunk_count_ > 0) count = static_cast<std::size_t>(chunk_count_) * 512;
  const std::size_t size = static_cast<std::size_t>(block_size_);
  char* chunk = static_cast<char*>(std::malloc(count * size));
  if (chunk == nullptr) return false;
  auto* list = static_cast<Chunk*>(std::realloc(chunks_, (chunk_count_ + 1) * sizeof(Chunk)));
  if (list == nullptr) {
    std::free(chunk);
    return false;
  }
  chunks_ = list;
  chunks_[chunk_count_++] = Chunk{chunk, count * size};

  // The chunk's blocks come next in address order, then what was free. They are carved off
  // one at a time rather than chained at once: chaining would touch every page of the chunk,
  // most of which a class seldom uses.
  rest_ = ChainFree();
  free_list_ = nullptr;
  fresh_ = chunk;
  fresh_end_ = chunk + count * size;
  return true;
}

PoolAllocator::PoolAllocator() {
  for (int i = 0; i < kClassCount; ++i)
    pools_[i].setBlockSize(static_cast<int>(8 * (i + 1) + kBlockHeader));
}

int PoolAllocator::ClassOf(std::size_t n) {
  if (n > kMaxPooled) return -1;
  std::size_t rounded = (n + 7) & ~std::size_t{7};
  int c = static_cast<int>(rounded >> Log2(8)) - 1;
  return c < 0 ? 0 : c;  // a 0-byte request is served from the smallest class
}

void* PoolAllocator::alloc(std::size_t n) {
  int c = ClassOf(n);
  if (c < 0) {
    auto* block = static_cast<std::uint8_t*>(std::malloc(n + kHeapHeader));
    if (block == nullptr) return nullptr;
    block[kHeapHeader - 1] = kHeapTag;
    return block + kHeapHeader;
  }
  auto* block = static_cast<std::uint8_t*>(pools_[c].alloc());
  if (block == nullptr) return nullptr;
  POOL_UNPOISON(block + kBlockHeader, 8 * (c + 1));
  block[kBlockHeader - 1] = static_cast<std::uint8_t>(c);
  return block + kBlockHeader;
}

void PoolAllocator::free(void* p) {
  if (p == nullptr) return;
  std::uint8_t tag = TagOf(p);
  auto* bytes = static_cast<std::uint8_t*>(p);
  if (tag == kHeapTag) {
    std::free(bytes - kHeapHeader);
    return;
  }
  POOL_POISON(p, 8 * (tag + 1));
  pools_[tag].free(bytes - kBlockHeader);
}

PoolAllocator& PoolAllocator::Instance() {
  static NeverDestroyed<PoolAllocator> instance;
  return instance.get();
}

BlockPool& SmallBlockPool() {
  static NeverDestroyed<BlockPool> pool(16, 2048);
  return pool.get();
}
