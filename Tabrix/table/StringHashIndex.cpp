/*
 * Completes the unique text hash index: the last entry and the last record both fall back to the
 * map's first entry, and growth keys and stepping back raise assertions.
 */
#include "Tabrix/table/StringHashIndex.h"

#include "Tabrix/core/Assertx.h"
#include "Tabrix/core/Log.h"

namespace {

constexpr const char* kSource = "Tabrix/StringHashIndex";

}  // namespace

StringHashIndex::~StringHashIndex() = default;

Auto<RecordIt> StringHashIndex::GetLastRecordIt() {
  WarnLine(kSource, 61, "StringHashIndex::GetLastRecordIt",
           "std::unordered_map not exist last value, and last value like begin value, so return "
           "begin");
  return mMap.empty() ? Auto<RecordIt>() : GetRecordIt();
}

long long StringHashIndex::GetNextGrowthKey() {
  AssertRaise(kSource, 116, "StringHashIndex::GetNextGrowthKey", "0", "字符串不支持自增长");
}

Auto<BaseRecord> StringHashIndex::GetLastRecord() {
  ErrorLine(kSource, 122, "StringHashIndex::GetLastRecord",
            "StringHashIndex GetLastRecord is begin record");
  // begin of an unordered map is whichever entry its bucket order puts first, not the earliest or
  // the smallest key.
  return mMap.empty() ? Auto<BaseRecord>() : mMap.begin()->second;
}

bool HashStringIndexRecordIt::operator--() {
  AssertRaise(kSource, 203, "HashStringIndexRecordIt::operator --", "0", "Cannot call --");
}
