#pragma once
// The uninstaller's skinned frame: loads the program's skin package (its SkinZip) as the
// process-wide one at creation, carries the program's icon (its WindowIcon), ends the thread's
// loop on its quit message, draws no frame of the system's and keeps Alt+F4 (and so a window
// manager's close) from closing it.
#include "Common/threads/WindowMessages.h"
#include "platform/app/FrameWnd.h"
#include "uninstaller/MfcDuiHost.h"
#include "uninstaller/UnInstallResources.h"

// WM_UNINSTALL_QUIT, posted to the window, ends the program's message loop.
// The program's skin package: its SkinZip resource.
constexpr int kUninstallSkinZip = uninstall_resources::kSkinZipId;
constexpr int kUninstallIcon = uninstall_resources::kWindowIconId;
// The program's title: its window's, and a box's that stands alone.
constexpr const char* kUninstallTitle = "Brannoc游戏";

class CMfcDuiFrameWnd : public CMfcDuiHost<CFrameWnd> {
 public:
  // Hands the program's resource of that id and its SkinZip type to the toolkit as the
  // process-wide skin package; false when there is none.
  static bool LoadSkinZip(int resourceId);
  // Gives the window the program's icon (its WindowIcon), for task bars and window switchers.
  static void SetProgramIcon(CWnd& window);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  int OnCreate() override;
};
