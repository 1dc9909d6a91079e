#pragma once
// StringHashIndex: unique text keys in the standard hash map, hashed with the library's text
// hash and compared byte by byte. A present key is refused. Its walk order is the map's own
// and runs forward only.
#include <unordered_map>

#include "Tabrix/table/KeyedIndex.h"

struct AStringHash {
  std::size_t operator()(const AString& key) const { return HashText(key.c_str()); }
};

class HashStringIndexRecordIt;

class StringHashIndex
    : public StdMapRecordIndex<StringHashIndex, AString,
                               std::unordered_map<AString, Auto<BaseRecord>, AStringHash>, false> {
 public:
  using It = HashStringIndexRecordIt;

  ~StringHashIndex() override;

  // The map has no last entry: the first one stands in, with a warning.
  Auto<RecordIt> GetLastRecordIt() override;
  bool IsStringHashIndex() override { return true; }
  long long GetNextGrowthKey() override;
  // The first record stands in, with an error line.
  Auto<BaseRecord> GetLastRecord() override;
};
TABRIX_TYPE_NAME(StringHashIndex, "class StringHashIndex");

class HashStringIndexRecordIt : public StdRecordIt<HashStringIndexRecordIt, StringHashIndex> {
 public:
  using StdRecordIt::StdRecordIt;
  // Forward only: stepping back is an assertion.
  bool operator--() override;
};
TABRIX_TYPE_NAME(HashStringIndexRecordIt, "class HashStringIndexRecordIt");
