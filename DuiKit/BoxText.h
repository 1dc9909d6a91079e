#pragma once
// A box's text as its multi-line label sets it: how much room it takes at the label's width,
// and, for a text taller than a box can grow on the screen, its first lines and how many more.
// The kit's box and the uninstaller's own share it.
#include <cstddef>
#include <string>

#include "platform/window/WinUser.h"

class CControlUI;
class CPaintManagerUI;

// The text's extent in one of the window's fonts, wrapped at the width as the label wraps it
// (lines at "\n", a final one adding an empty line); its width at most the given one. 0 x 0
// for an empty text, a width of none or no paint manager.
SIZE MeasureBoxText(const CPaintManagerUI* pm, int font, const std::string& text, LONG width);

struct BoxText {
  std::string text;  // what the label shows
  SIZE extent;       // as MeasureBoxText gives it
};

// How a box's text lists items: each line from firstItem on (0 the first line) is one item, and
// unlisted more items were never put in the text.
struct BoxList {
  std::size_t firstItem = 1;
  std::size_t unlisted = 0;
};

// The text whole (with a last line telling the unlisted items, if any) when it is no taller than
// the height; otherwise its leading lines (whole lines at "\n", as many as fit, those before the
// first item and the first item always) and a last line saying how many items were left out.
BoxText FitBoxText(const CPaintManagerUI* pm, int font, const std::string& text, LONG width,
                   LONG height, BoxList list = {});

// Sets the height of a control placed in its parent (a box's text), moving what stands below it
// there (the buttons) by as much.
void SetBoxTextHeight(CControlUI* text, LONG height);

// The most height a box's text area can take: its own in the layout plus what the window, of
// its layout's height, can grow by on the primary work area.
LONG BoxTextRoom(LONG areaHeight, LONG windowHeight);
