#pragma once
// The process-wide small-block allocator: requests of up to 2040 bytes come from 255 size
// classes (8-byte steps) of recycled blocks, larger ones from the C heap. The byte in front of
// every address names its class (255: heap), so freeing needs no size.
//
// Every address handed out is 8-aligned (16 for heap blocks): each pooled block spends an
// 8-byte header whose last byte is the tag, instead of a bare tag byte that would misalign
// the objects placed behind it.
#include <cstddef>
#include <cstdint>

#include "Tabrix/core/CsLock.h"

// Floor of the base-2 logarithm; 0 for 0 and 1.
unsigned Log2(unsigned long long value);

// Fixed-size blocks carved from chunks taken from the C heap and never given back while the
// pool lives; freed blocks are reused last-in, first-out.
class BlockPool {
 public:
  explicit BlockPool(int block_size = 0, std::size_t initial_blocks = 0);
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  void setBlockSize(int block_size) { block_size_ = block_size; }
  int blockSize() const { return block_size_; }

  // Null only when the heap refuses a new chunk.
  void* alloc();
  void free(void* block);
  // Adds a chunk of count blocks (count is replaced by chunks * 512 once the pool has one).
  bool grow(std::size_t count);

  std::uint64_t chunkCount() const { return chunk_count_; }
  std::size_t chunkBytes(std::size_t i) const { return chunks_[i].bytes; }

 private:
  struct Chunk {
    void* address;
    std::size_t bytes;
  };

  void* Pop(void** list);
  void* ChainFree();

  // Free blocks, handed out in this order: those freed (last first), the newest chunk's blocks
  // not yet handed out (fresh_ up to fresh_end_, in address order), then those free before
  // that chunk came (rest_).
  void* free_list_ = nullptr;
  char* fresh_ = nullptr;
  char* fresh_end_ = nullptr;
  void* rest_ = nullptr;
  Chunk* chunks_ = nullptr;
  std::uint64_t chunk_count_ = 0;
  int block_size_;
  CsLock lock_;
};

class PoolAllocator {
 public:
  static constexpr int kClassCount = 255;
  static constexpr std::size_t kMaxPooled = 2040;
  static constexpr std::uint8_t kHeapTag = 255;
  static constexpr std::size_t kBlockHeader = 8;  // pooled: tag is the header's last byte
  static constexpr std::size_t kHeapHeader = 16;  // heap: keeps malloc's 16-byte alignment

  PoolAllocator();
  PoolAllocator(const PoolAllocator&) = delete;
  PoolAllocator& operator=(const PoolAllocator&) = delete;

  void* alloc(std::size_t n);
  void free(void* p);
  BlockPool& pool(int class_index) { return pools_[class_index]; }

  // The process-wide instance: built on first use and never destroyed, so late frees from
  // detached threads and other statics' destructors always find it.
  static PoolAllocator& Instance();
  static void* Alloc(std::size_t n) { return Instance().alloc(n); }
  static void Free(void* p) { Instance().free(p); }
  static void Free(void* p, std::size_t) { Instance().free(p); }

  // Class index for a request size, or -1 for the heap.
  static int ClassOf(std::size_t n);
  static std::uint8_t TagOf(const void* p) { return static_cast<const std::uint8_t*>(p)[-1]; }

 private:
  BlockPool pools_[kClassCount];
};

// The separate pool of 16-byte blocks behind the log holders' count blocks.
BlockPool& SmallBlockPool();
