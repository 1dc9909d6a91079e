#include "Common/threads/WindowMessages.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

namespace {

// A window dispatches these by number, so within one program no two may share one, and none
// may fall below WM_USER among the system's messages. Programs may overlap: the installer's
// WM_INSTALL_REPORT is the launcher's WM_DIALOG_REPLY.
TEST(WindowMessages, EachProgramsPrivateMessagesAreDistinctAndAboveTheSystemRange) {
  const struct {
    const char* program;
    std::initializer_list<UINT> messages;
  } programs[] = {
      {"launcher",
       {WM_DIALOG_REPLY, WM_TRAY_ICON, WM_UPDATESTART_REPORT, WM_UPDATEGAME_REPORT,
        WM_JS_START_GAME, WM_SPLASH_REPORT, WM_GAME_OVERLAY, WM_ACTIVATE_RUNNING}},
      {"installer", {WM_VERSION_SIZE_REPORT, WM_INSTALL_REPORT}},
      {"uninstaller", {WM_UNINSTALL_QUIT}},
  };
  for (const auto& p : programs) {
    std::set<UINT> distinct;
    for (UINT m : p.messages) {
      EXPECT_GE(m, WM_USER) << p.program << " " << m;
      EXPECT_TRUE(distinct.insert(m).second) << p.program << " " << m;
    }
  }
  EXPECT_EQ(WM_ACTIVATE_RUNNING, 3027u);  // a second launcher's hand-over speaks this number
}

}  // namespace
