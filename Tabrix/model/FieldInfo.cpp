/*
 * Holds the behaviour every field type shares: the saturating text-to-int reading, the refusal by
 * non-table types of sub-table column forms, and the name-then-flags entry that begins each type's
 * binary schema entry.
 */
#include "Tabrix/model/FieldInfo.h"

#include <climits>
#include <cstdlib>

#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/Log.h"

namespace {

constexpr const char* kSource = "Tabrix/FieldInfo";

}  // namespace

int TextToInt(const char* text) {
  if (text == nullptr) return 0;
  // strtoll already clamps to the long long range and stops at the first non-digit; the checks
  // below narrow that to int, so "3000000000" gives INT_MAX.
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool tFieldInfo::SaveDataToDB(tBaseTable* table, DataStream& stream) {
  ErrorLine(kSource, 118, "tFieldInfo::SaveDataToDB", "%s not can use SaveDataToDB",
            getName().c_str());
  return false;
}

bool tFieldInfo::RestoreFromDB(DataStream& stream, tBaseTable* table) {
  ErrorLine(kSource, 119, "tFieldInfo::RestoreFromDB", "%s not can use RestoreFromDB",
            getName().c_str());
  return false;
}

bool BaseFieldInfo::saveToData(DataStream& stream) const {
  // The && stops after a failed name write, so the flags never follow a broken name.
  return stream.writeString(mName) && stream.write(mAttribute);
}

// A name read before a failure stays.
bool BaseFieldInfo::restoreFromData(DataStream& stream) {
  if (!stream.readString(mName)) return false;
  unsigned short flags;
  if (!stream.read(flags)) {
    WarnLine(kSource, 454, "BaseFieldInfo::restoreFromData", "Read data fail");
    return false;
  }
  mAttribute = flags;
  return true;
}
