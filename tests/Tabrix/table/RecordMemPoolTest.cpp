/*
 * Tests the fixed-size block pool that backs in-memory table records, and the schema class that
 * hands out record storage from it. Blocks are carved from chunks, 32 blocks to a chunk by
 * default. Each block is preceded by a header whose leading unsigned short holds the slot of its
 * chunk, and SlotOf reads that value back. Freed blocks are handed out again last-in first-out,
 * and once every slot is taken the pool falls back to the general allocator. The schema tests
 * check that released records are cached up to a limit, and that a layout change is allowed only
 * while no pool block is out. Death tests capture the assertion text through AssertReport.
 */
#include "Tabrix/table/RecordMemPool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Tabrix/core/PoolAllocator.h"
#include "Tabrix/model/AData.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/nicedata/NiceData.h"
#include "Tabrix/table/MemoryTableFieldIndex.h"
#include "tests/Tabrix/table/RecordFixtures.h"
#include "tests/support/AssertReport.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing::HasSubstr;
using namespace testing_support;

// Reads the slot number stored kHeaderSize bytes before a block. memcpy avoids an unaligned read.
// For a pooled block this is its chunk's slot; for a block from the general allocator it is
// kHeapSlot.
unsigned short SlotOf(const void* ptr) {
  unsigned short slot;
  std::memcpy(&slot, static_cast<const unsigned char*>(ptr) - RecordMemPool::kHeaderSize,
              sizeof(slot));
  return slot;
}

// Sets the process-wide chunk size for one scope.
class ChunkSize {
 public:
  // The old value is saved first, so the destructor restores it even when an ASSERT leaves the
  // test early.
  explicit ChunkSize(int size) : mOld(RecordMemPool::msChunkSize) {
    RecordMemPool::msChunkSize = size;
  }
  ~ChunkSize() { RecordMemPool::msChunkSize = mOld; }

 private:
  int mOld;
};

// The schema has no table, and its pool's block size follows from the columns given.
Auto<FieldIndex> PooledSchema(Columns columns) {
  return WithColumns(new MemoryTableFieldIndex(nullptr), columns);
}

// Precondition: the schema must really be a MemoryTableFieldIndex, because the pool is only
// reachable through that class.
MemoryTableFieldIndex& Pooled(const Auto<FieldIndex>& schema) {
  return *dynamic_cast<MemoryTableFieldIndex*>(schema.getPtr());
}

// The tests rely on a table made this way having a MemoryTableFieldIndex schema, so Pooled works
// on its GetField().
Auto<tBaseTable> PooledTable() {
  Auto<tBaseTable> table = NewSkipTable(true);
  table->AppendField("id", FIELD_INT);
  table->AppendField("name", FIELD_STRING);
  return table;
}

TEST(RecordMemPool, BlockSizeLeavesRoomForTheHeaderAndTheFreeLink) {
  const struct {
    unsigned int asked;
    unsigned int size;
  } cases[] = {{0, 8}, {2, 8}, {6, 8}, {7, 9}, {40, 42}};
  for (const auto& c : cases) {
    RecordMemPool pool;
    pool.setBlockSize(c.asked);
    EXPECT_EQ(pool.blockSize(), c.size) << c.asked;
  }
  Auto<FieldIndex> oneByte = PooledSchema({{"b", FIELD_BYTE}});
  // A single byte column still gets the minimum of 8.
  EXPECT_EQ(Pooled(oneByte).recordPool().blockSize(), 8u);
  Auto<FieldIndex> wider = PooledSchema({{"id", FIELD_INT}, {"s", FIELD_STRING}});
  EXPECT_EQ(Pooled(wider).recordPool().blockSize(), 4u + 9u + 1u + 2u);
}

TEST(RecordMemPool, ChunksOf32AreMadeOnDemandAndFreedWhenEmpty) {
  RecordMemPool pool;
  pool.setBlockSize(11);
  std::vector<void*> blocks;
  // Thirty-three blocks: the first 32 fill slot 0 and the 33rd forces a second chunk into slot 1,
  // giving 2 slots and 64 pooled blocks.
  for (int i = 0; i < 33; ++i) blocks.push_back(pool.newPtr());
  EXPECT_EQ(pool.slotCount(), 2u);
  EXPECT_EQ(pool.pooledBlocks(), 64u);
  EXPECT_EQ(SlotOf(blocks[31]), 0);
  EXPECT_EQ(SlotOf(blocks[32]), 1);
  // Blocks within a chunk sit one block size apart: an asked size of 11 gives a stride of 13.
  EXPECT_EQ(static_cast<unsigned char*>(blocks[1]) - static_cast<unsigned char*>(blocks[0]), 13);

  // Freeing all 32 blocks of slot 0 empties that chunk, which releases it, leaving only the single
  // block of slot 1 out.
  for (int i = 0; i < 32; ++i) pool.deletePtr(blocks[i]);
  EXPECT_EQ(pool.blocksOut(), 1u);
  // The second chunk serves until it is full; the next chunk goes into the freed slot.
  for (int i = 0; i < 31; ++i) EXPECT_EQ(SlotOf(pool.newPtr()), 1);
  void* refill = pool.newPtr();
  EXPECT_EQ(SlotOf(refill), 0);
  EXPECT_EQ(pool.slotCount(), 2u);
  // pooledBlocks counts every chunk ever made, 3 × 32 = 96, although only 2 slots are live.
  EXPECT_EQ(pool.pooledBlocks(), 96u);
}

// The free list is last-in first-out: whichever block was freed last is returned by the next
// newPtr.
TEST(RecordMemPool, LastBlockGivenBackIsTheNextHandedOut) {
  RecordMemPool pool;
  void* a = pool.newPtr();
  void* b = pool.newPtr();
  pool.deletePtr(a);
  EXPECT_EQ(pool.newPtr(), a);
  pool.deletePtr(b);
  EXPECT_EQ(pool.newPtr(), b);
}

TEST(RecordMemPool, DestructionReportsTheUsage) {
  CapturedLogs logs;
  {
    RecordMemPool pool;
    pool.setBlockSize(6);
    // The asked size of 6 rounds up to 8, so the destructor's report shows block size 8, a chunk
    // of 256 = 32 × 8 bytes, one allocation, one free and no system blocks.
    pool.deletePtr(pool.newPtr());
  }
  ASSERT_EQ(logs.normal().size(), 1u);
  EXPECT_EQ(logs.normal()[0], "记录内存池[8] Size[256 = 32] 分配[1] 释放[1], 系统分配[0]");
  EXPECT_TRUE(logs.errors().empty());
}

TEST(RecordMemPool, PastTheLastSlotBlocksComeFromTheGeneralAllocator) {
  // With one block per chunk, each newPtr takes a new slot. kHeapSlot allocations therefore fill
  // slots 0 up to 0xFFFE, which is the slot of the last pooled block.
  ChunkSize single(1);
  CapturedLogs logs;
  std::vector<void*> heap;
  void* pooled = nullptr;
  {
    RecordMemPool pool;
    for (unsigned int i = 0; i < RecordMemPool::kHeapSlot; ++i) pooled = pool.newPtr();
    EXPECT_EQ(SlotOf(pooled), 0xFFFE);
    // Every allocation past the last slot comes from the general allocator and is tagged kHeapSlot
    // in its header.
    for (int i = 0; i < 100; ++i) heap.push_back(pool.newPtr());
    EXPECT_EQ(SlotOf(heap.back()), RecordMemPool::kHeapSlot);
    EXPECT_EQ(pool.heapBlocksOut(), 100u);
    // Only one warning is logged across the 100 heap allocations.
    ASSERT_EQ(logs.normal().size(), 1u);
    EXPECT_THAT(logs.normal()[0],
                HasSubstr("[139], [RecordMemPool::newPtr]\r\n   WARN: WARN: [6] Record memory "
                          "pool count over 0xFFFF, then use system malloc, now system count "
                          ">[100]"));
    // A chunk that empties frees its slot, and the slot serves again.
    pool.deletePtr(pooled);
    EXPECT_EQ(SlotOf(pool.newPtr()), 0xFFFE);
    pool.deletePtr(heap.back());
    heap.pop_back();
    EXPECT_EQ(pool.heapBlocksOut(), 99u);
  }
  // The destructor reports the 99 heap blocks still out as an error instead of freeing them.
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_THAT(
      logs.errors()[0],
      HasSubstr("[72], [RecordMemPool::~RecordMemPool]\r\n   X: 记录系统内存未完全释放 >[99]"));
  // The test frees the heap blocks itself, passing the start of each header, two bytes before the
  // block, to PoolAllocator::Free.
  for (void* block : heap) PoolAllocator::Free(static_cast<unsigned char*>(block) - 2);
}

TEST(MemoryTableFieldIndex, ReleasedRecordsAreKeptUpTo1001) {
  Auto<FieldIndex> schema = PooledSchema({{"id", FIELD_INT}, {"name", FIELD_STRING}});
  std::vector<Auto<BaseRecord>> records;
  // All 1002 records are released on clear. The schema keeps 1001 of them, each still holding its
  // pool block, and frees the last one.
  for (int i = 0; i < 1002; ++i) records.push_back(MakeRecord(schema));
  // Index 1000 is the last record the schema keeps, so it is the first one handed back out.
  const BaseRecord* lastKept = records[1000].getPtr();
  // A long text here lets the later empty read show that a kept record comes back reset.
  records[1000]->set(1, "a text longer than inline");
  records.clear();
  EXPECT_EQ(Pooled(schema).keptRecordCount(), 1001u);
  EXPECT_EQ(Pooled(schema).recordPool().blocksOut(), 1001u);

  // A reused record comes back with its data block but no schema link. It must be given a table
  // link before its fields can be read.
  auto* reused = dynamic_cast<IndexDBRecord*>(schema->_allotRecord());
  ASSERT_EQ(reused, lastKept);
  EXPECT_FALSE(reused->GetField().valid());
  EXPECT_NE(reused->getRecordData(), nullptr);
  EXPECT_EQ(Pooled(schema).keptRecordCount(), 1000u);
  reused->SetTablePtr(LinkTo(schema));
  Auto<BaseRecord> again = reused;
  EXPECT_STREQ(again[1].c_str(), "");
}

TEST(MemoryTableFieldIndex, TableHandsOutTheRecordReleasedLast) {
  Auto<tBaseTable> table = PooledTable();
  Auto<BaseRecord> first = table->CreateRecord(1, false);
  first->set(1, "released");
  const BaseRecord* released = first.getPtr();
  table->RemoveRecord(1);
  first.setNull();
  // NewRecord takes the cached record first, relinks it to this table, and clears its string
  // column.
  Auto<BaseRecord> again = table->NewRecord();
  EXPECT_EQ(again.getPtr(), released);
  EXPECT_EQ(again->GetTable(), table.getPtr());
  EXPECT_STREQ(again[1].c_str(), "");
}

// Releasing a record destroys its DB_NICE container; handed out again, it gets a new one.
TEST(MemoryTableFieldIndex, KeptRecordGetsANewIdContainer) {
  Auto<tBaseTable> table = NewSkipTable(true);
  table->AppendField("id", FIELD_INT);
  tFieldInfo* bag = table->AppendField("bag", FIELD_DB_NICE);
  Auto<BaseRecord> first = table->CreateRecord(1, false);
  AData one;
  one = 1;
  // Puts one entry into the first record's container so the fresh container can be told apart from
  // it.
  bag->getNiceData(first->getRecordData())->append(5, one, true);
  const BaseRecord* released = first.getPtr();
  table->RemoveRecord(1);
  first.setNull();

  Auto<BaseRecord> again = table->NewRecord();
  ASSERT_EQ(again.getPtr(), released);
  tNiceData* fresh = bag->getNiceData(again->getRecordData());
  ASSERT_NE(fresh, nullptr);
  // A count of 0 shows the old entry did not survive the release.
  EXPECT_EQ(fresh->count(), 0);
  EXPECT_TRUE(fresh->append(6, one, true));
}

TEST(MemoryTableFieldIndex, LayoutPassOnAnEmptyTableDropsEveryChunk) {
  Auto<tBaseTable> table = PooledTable();
  table->CreateRecord(1, false);
  table->CreateRecord(2, false);
  // ClearAll leaves both records cached in the schema, still holding pool blocks.
  table->ClearAll();
  Auto<FieldIndex> schema = table->GetField();
  EXPECT_EQ(Pooled(schema).keptRecordCount(), 2u);
  // Adding a column runs a layout pass. With an empty table, that pass drops the cached records,
  // frees every chunk and recomputes the block size for three columns.
  ASSERT_NE(table->AppendField("more", FIELD_INT), nullptr);
  EXPECT_EQ(Pooled(schema).keptRecordCount(), 0u);
  EXPECT_EQ(Pooled(schema).recordPool().slotCount(), 0u);
  EXPECT_EQ(Pooled(schema).recordPool().blocksOut(), 0u);
  EXPECT_EQ(Pooled(schema).recordPool().blockSize(), 4u + 9u + 4u + 1u + 2u);
}

// The schema forgets its table when the table dies: a later layout pass must not ask it.
TEST(MemoryTableFieldIndex, OutlivesItsTable) {
  Auto<tBaseTable> table = PooledTable();
  Auto<FieldIndex> schema = table->GetField();
  Auto<BaseRecord> record = table->CreateRecord(1, false);
  table.setNull();
  // The record's link to its table turns null once the table is gone.
  EXPECT_EQ(record->GetTable(), nullptr);
  record.setNull();
  EXPECT_NE(schema->setFieldByType("more", FIELD_INT, 2), nullptr);
}

// A record held outside the table keeps a block of the pool: the consistency check, which
// changes nothing, passes.
TEST(MemoryTableFieldIndex, LayoutPassWithoutChangeLeavesHeldBlocksAlone) {
  Auto<tBaseTable> table = PooledTable();
  Auto<BaseRecord> held = table->CreateRecord(1, false);
  held->set(1, "kept safe");
  table->RemoveRecord(1);
  EXPECT_TRUE(table->GetField()->check());
  EXPECT_STREQ(held[1].c_str(), "kept safe");
}

using MemoryTableFieldIndexDeathTest = testing::Test;

TEST_F(MemoryTableFieldIndexDeathTest, ForeignBlockIsAnAssertion) {
  AssertReport report;
  RecordMemPool pool;
  pool.newPtr();
  unsigned char foreign[16] = {5, 0};
  // The fake header sits two bytes before the pointer, and its bytes name a slot the pool never
  // made, so deletePtr fails its range assertion.
  EXPECT_DEATH(pool.deletePtr(foreign + 2), "");
  EXPECT_THAT(report.text(), HasSubstr("[Tabrix/RecordMemPool][197][RecordMemPool::deletePtr]"
                                       "[index>=0 && index<mAllocList.size()]>必定在分配列表中"));
}

TEST_F(MemoryTableFieldIndexDeathTest, OversizedBlockIsAnAssertion) {
  AssertReport report;
  Auto<FieldIndex> schema = PooledSchema({{"id", FIELD_INT}});
  // The message carries the asked size and the pool's configured size.
  EXPECT_DEATH(schema->_allotRecordData(7), "");
  EXPECT_THAT(
      report.text(),
      HasSubstr("[Tabrix/MemoryTableFieldIndex][49][MemoryTableFieldIndex::_allotRecordData]"
                "[0]>分配空间[7]超过记录池设定大小[6]"));
}

TEST_F(MemoryTableFieldIndexDeathTest, LayoutChangeWithRecordsInTheTableIsAnAssertion) {
  AssertReport report;
  Auto<tBaseTable> table = PooledTable();
  table->CreateRecord(1, false);
  // The record is still in the table, so _updateInfo refuses the layout change.
  EXPECT_DEATH(table->AppendField("more", FIELD_INT), "");
  EXPECT_THAT(report.text(), HasSubstr("[Tabrix/MemoryTableFieldIndex][61]"
                                       "[MemoryTableFieldIndex::_updateInfo]"
                                       "[mpTable==NULL || mpTable->GetRecordCount()<=0]>"
                                       "Clear record data error : table exist record"));
}

TEST_F(MemoryTableFieldIndexDeathTest, LayoutChangeWhileRecordsAreHeldElsewhereIsAnAssertion) {
  AssertReport report;
  Auto<tBaseTable> table = PooledTable();
  Auto<BaseRecord> held = table->CreateRecord(1, false);
  table->RemoveRecord(1);
  // The record is out of the table but still held, so one pool block is out and the layout cannot
  // change.
  EXPECT_DEATH(table->AppendField("more", FIELD_INT), "");
  EXPECT_THAT(report.text(), HasSubstr("[mRecordPool.blocksOut()==0]>Record pool still has [1] "
                                       "blocks out, layout cannot change"));
}

}  // namespace
