/*
 * Completes the multi-valued text index: the last entry and last record come from the map's end,
 * growth keys raise an assertion, and removal by key is logged before the shared removal runs.
 */
#include "Tabrix/table/MultipleStringIndex.h"

#include "Tabrix/core/Assertx.h"
#include "Tabrix/core/Log.h"

namespace {

constexpr const char* kSource = "Tabrix/MultipleStringIndex";

}  // namespace

STL_MultipleStringIndex::~STL_MultipleStringIndex() = default;

Auto<RecordIt> STL_MultipleStringIndex::GetLastRecordIt() {
  return mMap.empty() ? Auto<RecordIt>() : _iteratorAt(_last());
}

long long STL_MultipleStringIndex::GetNextGrowthKey() {
  AssertRaise(kSource, 129, "STL_MultipleStringIndex::GetNextGrowthKey", "0", "字符串不支持自增长");
}

Auto<BaseRecord> STL_MultipleStringIndex::GetLastRecord() {
  // rbegin is the greatest key's most recently filed entry.
  return mMap.empty() ? Auto<BaseRecord>() : mMap.rbegin()->second;
}

bool STL_MultipleStringIndex::_remove(const AString& key) {
  WarnLine(kSource, 70, "STL_MultipleStringIndex::RemoveRecord",
           "RemoveRecord 目前只移除第一个KEY值对应的记录");
  return StdMapRecordIndex::_remove(key);
}
