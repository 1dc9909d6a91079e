/*
 * Hands out fixed-size blocks from malloc'ed chunks and takes them back by the slot number written
 * in front of each block. newPtr tries the current chunk, then any chunk with a free block, then
 * an empty slot, then a new slot, and uses the general allocator once slots run out. deletePtr
 * pushes the block back and frees its chunk once every block has returned. The counters of empty
 * slots and of chunks with free blocks must follow each change, or the scans would be skipped
 * wrongly.
 */
#include "Tabrix/table/RecordMemPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Tabrix/core/Assertx.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/PoolAllocator.h"

namespace {

constexpr const char* kSource = "Tabrix/RecordMemPool";

// Free blocks hold the next free block's address in their first bytes, at any alignment.
unsigned char* NextFree(const unsigned char* block) {
  unsigned char* next;
  // memcpy is used because a block starts at any multiple of the block size, say 10 bytes, where a
  // pointer may be misaligned.
  std::memcpy(&next, block, sizeof(next));
  return next;
}

void SetNextFree(unsigned char* block, unsigned char* next) {
  std::memcpy(block, &next, sizeof(next));
}

void* AfterHeader(unsigned char* block, unsigned short slot) {
  std::memcpy(block, &slot, sizeof(slot));
  return block + RecordMemPool::kHeaderSize;
}

}  // namespace

int RecordMemPool::msChunkSize = 32;

RecordMemPool::~RecordMemPool() {
  _FreeAll();
  Log(0, "记录内存池[%u] Size[%llu = %llu] 分配[%d] 释放[%d], 系统分配[%llu]", mBlockSize,
      mBlockSize * mPooledBlocks, mPooledBlocks, static_cast<int>(mAllocCount),
      static_cast<int>(mReleaseCount), mHeapAllocCount);
  // _FreeAll releases no heap blocks, so any still out are reported here.
  if (mHeapBlocksOut > 0)
    ErrorLine(kSource, 72, "RecordMemPool::~RecordMemPool", "记录系统内存未完全释放 >[%u]",
              mHeapBlocksOut);
}

void* RecordMemPool::newPtr() {
  int slot = -1;
  if (mCurrent >= 0 && mCurrent < static_cast<int>(slotCount())) {
    slot = mCurrent;
    if (mAllocList[static_cast<unsigned int>(slot)].mpFreeHead == nullptr) {
      mCurrent = slot = _findChunkWithFreeBlock();
    }
  }
  if (slot < 0) {
    mCurrent = slot = _findEmptySlot();
    if (slot >= 0) {
      --mEmptySlots;
    } else {
      // Slot numbers must fit the 2-byte header below kHeapSlot, so 65,535 slots (0..65534) is the
      // limit.
      if (slotCount() >= kHeapSlot) return _newHeapPtr();
      if (!mAllocList.push_back(Chunk{})) return nullptr;
      mCurrent = slot = static_cast<int>(slotCount()) - 1;
    }
    Chunk chunk = _NewChunk();
    if (chunk.mpMemory == nullptr) {
      // Either way the slot is left without memory: a reused slot returns to the empty count, and
      // a freshly pushed one joins it.
      ++mEmptySlots;
      return nullptr;
    }
    mAllocList[static_cast<unsigned int>(slot)] = chunk;
    ++mChunksWithFreeBlocks;
  }
  Chunk& chunk = mAllocList[static_cast<unsigned int>(slot)];
  unsigned char* block = chunk.mpFreeHead;
  chunk.mpFreeHead = NextFree(block);
  --chunk.mFreeCount;
  // A chunk that gave away its last free block leaves the free-block count.
  if (chunk.mpFreeHead == nullptr) --mChunksWithFreeBlocks;
  ++mAllocCount;
  return AfterHeader(block, static_cast<unsigned short>(slot));
}

// Once every slot up to 0xFFFE holds a chunk, blocks come from the general allocator.
void* RecordMemPool::_newHeapPtr() {
  ++mHeapBlocksOut;
  // Warns on every hundredth heap block out, not on each one.
  if (mHeapBlocksOut % 100 == 0)
    WarnLine(kSource, 139, "RecordMemPool::newPtr",
             "WARN: [%u] Record memory pool count over 0xFFFF, then use system malloc, now system "
             "count >[%u]",
             mBlockSize - kHeaderSize, mHeapBlocksOut);
  auto* block = static_cast<unsigned char*>(PoolAllocator::Alloc(mBlockSize));
  if (block == nullptr) {
    --mHeapBlocksOut;
    return nullptr;
  }
  ++mAllocCount;
  ++mHeapAllocCount;
  return AfterHeader(block, kHeapSlot);
}

int RecordMemPool::_findChunkWithFreeBlock() const {
  if (mChunksWithFreeBlocks == 0) return -1;
  for (unsigned int slot = 0; slot < slotCount(); ++slot)
    if (std::as_const(mAllocList)[slot].mpFreeHead != nullptr) return static_cast<int>(slot);
  return -1;
}

int RecordMemPool::_findEmptySlot() const {
  if (mEmptySlots == 0) return -1;
  for (unsigned int slot = 0; slot < slotCount(); ++slot)
    if (std::as_const(mAllocList)[slot].mpMemory == nullptr) return static_cast<int>(slot);
  return -1;
}

RecordMemPool::Chunk RecordMemPool::_NewChunk() {
  // Clamped to 1..65535 so the count fits mFreeCount; the default 32 with 10-byte blocks takes 320
  // bytes.
  const auto count = static_cast<unsigned int>(std::clamp(msChunkSize, 1, 0xFFFF));
  auto* memory = static_cast<unsigned char*>(std::malloc(std::size_t{count} * mBlockSize));
  if (memory == nullptr) return Chunk{};
  for (unsigned int i = 0; i < count; ++i) {
    unsigned char* block = memory + std::size_t{i} * mBlockSize;
    // Links the blocks in address order, with the last one ending the list.
    SetNextFree(block, i + 1 < count ? block + mBlockSize : nullptr);
  }
  mPooledBlocks += count;
  return Chunk{memory, memory, count, static_cast<unsigned short>(count)};
}

bool RecordMemPool::deletePtr(void* ptr) {
  unsigned char* block = static_cast<unsigned char*>(ptr) - kHeaderSize;
  unsigned short slot;
  std::memcpy(&slot, block, sizeof(slot));
  if (slot == kHeapSlot) {
    --mHeapBlocksOut;
    PoolAllocator::Free(block);
    ++mReleaseCount;
    return true;
  }
  if (!_holds(slot, block))
    AssertRaise(kSource, 197, "RecordMemPool::deletePtr", "index>=0 && index<mAllocList.size()",
                "必定在分配列表中");
  Chunk& chunk = mAllocList[slot];
  // A chunk that had no free block gets one back, so it rejoins the count before the push.
  if (chunk.mpFreeHead == nullptr) ++mChunksWithFreeBlocks;
  SetNextFree(block, chunk.mpFreeHead);
  chunk.mpFreeHead = block;
  // When the last block returns, the chunk is freed and its slot counted empty; mCurrent may still
  // name it, and newPtr then finds its free head null and searches.
  if (++chunk.mFreeCount == chunk.mBlockCount) _freeChunk(chunk);
  ++mReleaseCount;
  return true;
}

// A block names a live chunk of this pool, lies on a block boundary inside it, and the chunk
// still has blocks out; anything else is a foreign or stale block.
bool RecordMemPool::_holds(unsigned short slot, const unsigned char* block) const {
  if (slot >= slotCount()) return false;
  const Chunk& chunk = std::as_const(mAllocList)[slot];
  // mFreeCount equal to mBlockCount means every block is already free, so none can be given back.
  if (chunk.mpMemory == nullptr || block < chunk.mpMemory || chunk.mFreeCount >= chunk.mBlockCount)
    return false;
  const auto offset = static_cast<std::size_t>(block - chunk.mpMemory);
  return offset < std::size_t{chunk.mBlockCount} * mBlockSize && offset % mBlockSize == 0;
}

void RecordMemPool::_freeChunk(Chunk& chunk) {
  std::free(chunk.mpMemory);
  chunk = Chunk{};
  --mChunksWithFreeBlocks;
  ++mEmptySlots;
}

void RecordMemPool::_FreeAll() {
  for (unsigned int slot = 0; slot < slotCount(); ++slot)
    std::free(std::as_const(mAllocList)[slot].mpMemory);
  // With the list cleared no slot remains, so both scan counters and mCurrent go back to none.
  mAllocList.clear(false);
  mCurrent = -1;
  mEmptySlots = 0;
  mChunksWithFreeBlocks = 0;
}
