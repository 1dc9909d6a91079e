#pragma once
// Fixed-size record blocks of one schema, carved from chunks of chunk-size blocks and
// threaded on a per-chunk free list; a chunk goes back to the heap as soon as all its blocks
// are back. Each block carries a 2-byte header naming its chunk slot (0xFFFF: taken from the
// general allocator once 65,535 slots exist); callers get the address behind it.
#include "Tabrix/core/Array.h"

class RecordMemPool {
 public:
  static constexpr unsigned short kHeapSlot = 0xFFFF;
  static constexpr unsigned int kHeaderSize = 2;
  // Room for the free-list link of a free block, header included.
  static constexpr unsigned int kMinBlockSize = 8;

  // Blocks per new chunk, process-wide.
  static int msChunkSize;

  RecordMemPool() = default;
  ~RecordMemPool();
  RecordMemPool(const RecordMemPool&) = delete;
  RecordMemPool& operator=(const RecordMemPool&) = delete;

  void* newPtr();
  // A block that names no slot of this pool is an assertion.
  bool deletePtr(void* ptr);
  // Blocks of n bytes for the caller (n + 2 with the header, at least 8).
  void setBlockSize(unsigned int n) { mBlockSize = BlockSizeFor(n); }
  static unsigned int BlockSizeFor(unsigned int n) {
    return n + kHeaderSize > kMinBlockSize ? n + kHeaderSize : kMinBlockSize;
  }
  // Frees every chunk; the slot storage and the counters stay.
  void _FreeAll();

  unsigned int blockSize() const { return mBlockSize; }
  unsigned int slotCount() const { return mAllocList.size(); }
  // Blocks handed out and not yet given back, from chunks and from the general allocator.
  unsigned long long blocksOut() const { return mAllocCount - mReleaseCount; }
  unsigned int heapBlocksOut() const { return mHeapBlocksOut; }
  unsigned long long pooledBlocks() const { return mPooledBlocks; }

 private:
  struct Chunk {
    unsigned char* mpFreeHead;
    unsigned char* mpMemory;
    unsigned int mBlockCount;
    unsigned short mFreeCount;
  };

  Chunk _NewChunk();
  void* _newHeapPtr();
  int _findChunkWithFreeBlock() const;
  int _findEmptySlot() const;
  void _freeChunk(Chunk& chunk);
  bool _holds(unsigned short slot, const unsigned char* block) const;

  Array<Chunk> mAllocList;
  unsigned int mBlockSize = kMinBlockSize;
  int mCurrent = -1;
  unsigned int mHeapBlocksOut = 0;
  unsigned long long mAllocCount = 0;
  unsigned long long mReleaseCount = 0;
  unsigned long long mPooledBlocks = 0;
  unsigned long long mHeapAllocCount = 0;
  // Slots without memory and chunks with a free block: the scans for either run only when
  // one exists, so a growing pool never walks its slots.
  unsigned int mEmptySlots = 0;
  unsigned int mChunksWithFreeBlocks = 0;
};
