/*
 * Covers a screen rectangle with a logo taken from the program's resources, in a layered,
 * click-through, topmost window that is never activated. Show loads the logo once, checks desktop
 * composition to choose a transparent or black surround, and creates the window; later calls only
 * move and resize it. HandleMessage sends WM_PAINT to Paint, which fills the client area and draws
 * the logo centred. Hide destroys the window.
 */
#include "PlaygateDui/Game/GameCoverDlg.h"

#include <string_view>

#include "Common/files/ResourceHelper.h"
#include "PlaygateDui/PlaygateResources.h"
#include "Tabrix/core/Log.h"

namespace {

constexpr const char* kSource = "PlaygateDui/GameCoverDlg";
// Nearly opaque: 200 % clamped to 100 %, times 2.55, truncated.
constexpr BYTE kLogoOpacity = 254;
constexpr DWORD kTransparent = 0x00000000;
constexpr DWORD kBlack = 0xFF000000;
// Layered and click-through, above every other window, out of the taskbar and never active.
constexpr DWORD kCoverStyle =
    WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;

}  // namespace

// On a missing resource or bytes that do not decode as a PNG, it returns 0 and leaves image as it
// was.
int LoadResourceImage(int id, const char* type, std::unique_ptr<platform::window::Picture>* image) {
  DWORD size = 0;
  const void* bytes = CResourceHelper::GetInstance()->LoadResourceData(id, type, size);
  if (bytes == nullptr) return 0;
  auto picture =
      platform::window::Picture::FromPng(std::string_view(static_cast<const char*>(bytes), size));
  if (picture == nullptr) return 0;
  *image = std::move(picture);
  return 1;
}

GameCoverDlg::GameCoverDlg() = default;
GameCoverDlg::~GameCoverDlg() = default;

bool GameCoverDlg::Show(HWND owner, const RECT& rect) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // An existing window is only repositioned; the logo is already loaded.
  if (m_hWnd != nullptr) {
    // A new size repaints the whole window; a move keeps the picture.
    SetWindowPos(m_hWnd, HWND_TOPMOST, rect.left, rect.top, width, height, SWP_NOACTIVATE);
    return true;
  }
  // The logo is loaded on the first Show and kept across Hide, so it is read only once.
  if (m_pLogo == nullptr && LoadResourceImage(playgate_resources::kGameLogoId,
                                              playgate_resources::kGameLogoType, &m_pLogo) == 0) {
    ErrorLine(kSource, __LINE__, "GameCoverDlg::Show", "logo %d missing: the game stays uncovered",
              playgate_resources::kGameLogoId);
    return false;
  }
  BOOL composited = FALSE;
  // Checked only at creation. A transparent surround needs both a successful call and composition
  // turned on.
  m_bTransparentAround = SUCCEEDED(DwmIsCompositionEnabled(&composited)) && composited;
  if (Create(owner, "Morvane", WS_POPUP, kCoverStyle, rect.left, rect.top, width, height) ==
      nullptr)
    return false;
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  return true;
}

void GameCoverDlg::Hide() {
  if (m_hWnd != nullptr) DestroyWindow(m_hWnd);
}

LRESULT GameCoverDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_PAINT) {
    Paint();
    return 0;
  }
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// The logo unscaled in the middle: a cover smaller than the logo shows its centre part.
void GameCoverDlg::Paint() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(m_hWnd, &paint);
  RECT client{0, 0, 0, 0};
  GetClientRect(m_hWnd, &client);
  platform::window::FillFrame(dc, client, m_bTransparentAround ? kTransparent : kBlack);
  // The logo is centred by halving the leftover space: a client 800 wide and a logo 300 wide give
  // x = 250. A logo wider than the client gets a negative offset.
  m_pLogo->draw(dc, (client.right - m_pLogo->width()) / 2, (client.bottom - m_pLogo->height()) / 2,
                kLogoOpacity);
  EndPaint(m_hWnd, &paint);
}
