/*
 * Tests CMonitorList against monitors set through platform::window::SetMonitors: Refresh rebuilds
 * the records and GetAt copies one of them by index.
 */
#include "Common/device/MonitorList.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/window/Display.h"

namespace {

TEST(MonitorList, RecordsFollowTheMonitorsInOrder) {
  // Each monitor has two rectangles and a primary flag; width is right minus left and height
  // bottom minus top, e.g. 0 - (-1280) = 1280 and 1080 - 56 = 1024.
  platform::window::SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true},
                                 {{-1280, 56, 0, 1080}, {-1280, 56, 0, 1080}, false}});
  CMonitorList list;
  EXPECT_TRUE(list.Refresh());
  ASSERT_EQ(list.GetCount(), 2);
  MonitorRect r{};
  ASSERT_TRUE(list.GetAt(1, &r));
  EXPECT_EQ(r.left, -1280);  // left of the primary
  EXPECT_EQ(r.top, 56);
  EXPECT_EQ(r.width, 1280);
  EXPECT_EQ(r.height, 1024);
  EXPECT_EQ(r.reserved1, 0);
  EXPECT_EQ(r.reserved2, 0);

  platform::window::ResetMonitors();
  EXPECT_TRUE(list.Refresh());  // rebuilt, not appended
  ASSERT_EQ(list.GetCount(), 1);
  ASSERT_TRUE(list.GetAt(0, &r));
  EXPECT_EQ(r.width, 1920);
  EXPECT_EQ(r.height, 1080);
}

TEST(MonitorList, IndexesOutsideTheListLeaveTheRecordUntouched) {
  CMonitorList list;
  list.Refresh();
  const MonitorRect before{1, 2, 3, 4, 5, 6};
  // Both -1 and the count lie outside the list, and the record must stay unchanged byte for byte.
  for (int index : {-1, list.GetCount()}) {
    MonitorRect r = before;
    EXPECT_FALSE(list.GetAt(index, &r)) << index;
    EXPECT_EQ(std::memcmp(&r, &before, sizeof(r)), 0) << index;
  }
  EXPECT_FALSE(list.GetAt(0, nullptr));
}

}  // namespace
