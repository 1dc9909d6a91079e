/*
 * Keeps a single notice window in g_pNotifyDlg. GetNotifyDlg hands out the existing window or
 * creates a hidden, self-deleting one. The pointer is cleared on close, on the final message and
 * in the destructor, so the next call builds a fresh window. PlaceInCorner puts the window flush
 * with the bottom-right of the work area at creation and again on every resize. Answer posts the
 * reply and only hides the window, so the same object serves the next notice.
 */
#include "PlaygateDui/Dialogs/DuiNotifyDlg.h"

#include "PlaygateDui/PlaygateResources.h"
#include "platform/window/Display.h"

namespace {

// Only the UI thread reaches it.
DuiNotifyDlg* g_pNotifyDlg = nullptr;

}  // namespace

DuiNotifyDlg::DuiNotifyDlg(const char* content, const char* detail)
    : DuiMessageDlg(content, detail,
                    Shape{"notify.xml", 347, true, playgate_resources::kWindowIconId, true}) {}

DuiNotifyDlg::~DuiNotifyDlg() {
  if (g_pNotifyDlg == this) g_pNotifyDlg = nullptr;
}

LRESULT DuiNotifyDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (DuiMessageDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0) return -1;
  PlaceInCorner();
  return 0;
}

LRESULT DuiNotifyDlg::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  PlaceInCorner();
  return DuiMessageDlg::OnSize(uMsg, wParam, lParam, bHandled);
}

void DuiNotifyDlg::PlaceInCorner() {
  RECT work{0, 0, 0, 0};
  RECT window{0, 0, 0, 0};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(m_hWnd, &window);
  // The window keeps its size and is moved so its right and bottom edges meet the work area's. For
  // example, a 400 by 200 window on a work area ending at (1920, 1040) lands at (1520, 840).
  SetWindowPos(m_hWnd, nullptr, work.right - (window.right - window.left),
               work.bottom - (window.bottom - window.top), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT DuiNotifyDlg::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Cleared before the window goes: whatever runs meanwhile asks for a new notice.
  if (g_pNotifyDlg == this) g_pNotifyDlg = nullptr;
  return DuiMessageDlg::OnClose(uMsg, wParam, lParam, bHandled);
}

void DuiNotifyDlg::OnFinalMessage(HWND hWnd) {
  if (g_pNotifyDlg == this) g_pNotifyDlg = nullptr;  // destroyed without a close
  DuiMessageDlg::OnFinalMessage(hWnd);
}

void DuiNotifyDlg::Answer(int code) {
  PostReply(code);
  // The window is hidden, not closed, so g_pNotifyDlg still points here and GetNotifyDlg returns
  // this same window.
  ShowWindow(false);
}

DuiNotifyDlg* GetNotifyDlg() {
  if (g_pNotifyDlg != nullptr) return g_pNotifyDlg;
  auto* notice = new DuiNotifyDlg("", "");
  notice->SetAutoDelete(true);  // a refused window takes the object along
  // On failure the global stays null, so every later call tries again.
  if (notice->Create(nullptr, "提示", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST) == nullptr)
    return nullptr;
  g_pNotifyDlg = notice;
  return notice;
}
