#pragma once
// Runs a launcher window modally as its owner does, with the user's actions played once the
// run starts; every message box it opens meanwhile is read and answered. A window the actions
// leave open is destroyed (and reported as such) so the run always ends.
#include <functional>
#include <string>
#include <vector>

#include "DuiKit/DuiMessageDlg.h"
#include "platform/skin/UIWindow.h"
#include "platform/window/WindowFrame.h"
#include "tests/support/SkinFixture.h"

namespace launcher_window_test {

// Plays the user's actions on a window whose modal run has begun, then makes sure the run
// ends: a window the actions leave open is destroyed. True when it had to be.
inline bool PlayModalRun(HWND hwnd, const std::function<void()>& actions) {
  platform::window::RenderWindow(hwnd);
  actions();
  testing_support::PumpPending();
  if (!IsWindow(hwnd)) return false;
  DestroyWindow(hwnd);
  return true;
}

class ModalScript {
 public:
  // "content|detail" of each box, in order.
  std::vector<std::string> boxes;
  // The button each box is answered with (1..3); 0 closes it.
  int boxAnswer = 1;
  bool stayedOpen = false;

  // Creates the window (title, WS_POPUP) and answers its modal result.
  template <class Window>
  UINT Run(Window& window, const std::function<void(Window&)>& actions) {
    bool first = true;
    platform::skin::SetModalRunHook([&](CWindowWnd& w) {
      if (!first) return AnswerBox(w);
      first = false;
      if (PlayModalRun(w.GetHWND(), [&] { actions(window); })) stayedOpen = true;
    });
    if (window.Create(nullptr, "test", WS_POPUP, 0) == nullptr) return 0xDEAD;
    const UINT code = window.ShowModal();
    platform::skin::SetModalRunHook(nullptr);
    return code;
  }

 private:
  void AnswerBox(CWindowWnd& w) {
    auto* box = dynamic_cast<DuiMessageDlg*>(&w);
    if (box == nullptr) {
      boxes.push_back("<not a box>");
      DestroyWindow(w.GetHWND());
      return;
    }
    platform::window::RenderWindow(w.GetHWND());  // lays the buttons out
    CPaintManagerUI& pm = box->GetPaintManager();
    boxes.push_back(pm.FindControl("LabelContent")->GetText() + "|" +
                    pm.FindControl("LabelDetail")->GetText());
    const HWND hwnd = w.GetHWND();
    if (boxAnswer == 0) {
      testing_support::PressKey(hwnd, VK_ESCAPE);
    } else {
      const RECT at = pm.FindControl(("Button" + std::to_string(boxAnswer)).c_str())->GetPos();
      testing_support::ClickAt(hwnd, POINT{(at.left + at.right) / 2, (at.top + at.bottom) / 2});
    }
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
};

// The centre of a control, in its window's client coordinates.
inline POINT CentreOf(CControlUI* control) {
  const RECT at = control->GetPos();
  return POINT{(at.left + at.right) / 2, (at.top + at.bottom) / 2};
}

}  // namespace launcher_window_test
