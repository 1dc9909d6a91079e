/*
 * Checks what skin controls paint by reading pixels back from real windows. It covers image
 * stretching, tiling, source rectangles, nine-part corners, masks, missing images, progress fill,
 * button state images, layered transparency, text alignment and wrapping, and text measurement.
 * Images builds small PNGs from solid colours and quadrants, packaged alongside each layout.
 * Picture puts one control named c at the window's top-left over a white container, so any pixel
 * the control leaves unpainted reads as white and at() can be compared directly against colour
 * constants.
 */
#include <gtest/gtest.h>

#include "platform/skin/SkinText.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UIProgress.h"
#include "platform/window/WindowInput.h"
#include "tests/platform/skin/SkinWindow.h"

namespace {

using skin_test::LayoutPackage;
using skin_test::SkinWindow;
using testing_support::QuadrantPng;
using testing_support::SkinErrors;
using testing_support::SolidPng;
using testing_support::U8;
using testing_support::WindowPixel;

// Opaque colours as 0xAARRGGBB, the form the tests compare WindowPixel values with.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kMagenta = 0xFFFF00FF;

std::vector<testing_support::ZipEntry> Images() {
  // Quadrant colours go top-left, top-right, bottom-left, bottom-right, as the stretch test reads
  // them. half.png is red on top and colour 0, alpha included, below.
  return {{"quad.png", QuadrantPng(10, 10, kRed, kGreen, kBlue, kYellow)},
          {"quad20.png", QuadrantPng(20, 20, kRed, kGreen, kBlue, kYellow)},
          {"keyed.png", QuadrantPng(10, 10, kMagenta, kGreen, kBlue, kYellow)},
          {"blue.png", SolidPng(4, 4, kBlue)},
          {"red.png", SolidPng(4, 4, kRed)},
          {"half.png", QuadrantPng(8, 8, kRed, kRed, 0, 0)}};
}

// A window of white background with one control at (0,0) of the given size and attributes.
class Picture {
 public:
  // The control floats at 0,0 with the given width and height. attributes are pasted into the XML
  // unchanged, so they must already be valid attribute text.
  Picture(const std::string& element, const std::string& attributes, int width, int height)
      : window_(LayoutPackage("<Window size=\"200,100\"><Container bkcolor=\"#FFFFFFFF\"><" +
                                  element + " name=\"c\" float=\"true\" pos=\"0,0,0,0\" width=\"" +
                                  std::to_string(width) + "\" height=\"" + std::to_string(height) +
                                  "\" " + attributes + "/></Container></Window>",
                              Images())) {
    hwnd_ = window_.Open();
  }
  ~Picture() { DestroyWindow(hwnd_); }
  uint32_t at(int x, int y) const { return WindowPixel(hwnd_, x, y); }
  HWND hwnd() const { return hwnd_; }
  template <class T>
  T* control() {
    return window_.Find<T>("c");
  }

 private:
  SkinWindow window_;
  HWND hwnd_ = nullptr;
};

TEST(Render, ImagesStretchToTheControlUnlessASourceOrTilingSaysOtherwise) {
  Picture stretched("Control", "bkimage=\"quad.png\"", 100, 60);
  EXPECT_EQ(stretched.at(10, 10), kRed);
  EXPECT_EQ(stretched.at(90, 10), kGreen);
  EXPECT_EQ(stretched.at(10, 50), kBlue);
  EXPECT_EQ(stretched.at(90, 50), kYellow);
  EXPECT_EQ(stretched.at(150, 50), kWhite);  // nothing outside the control

  // quad.png is 10 wide, so a 40-wide control repeats it from 0, 10, 20 and 30. x=22 falls 2
  // pixels into the third repeat (red), and x=37 falls 7 pixels into the fourth (green).
  Picture tiled("Control", "bkimage=\"file='quad.png' xtiled='true'\"", 40, 10);
  EXPECT_EQ(tiled.at(22, 2), kRed);  // the third repeat, not the stretched right half
  EXPECT_EQ(tiled.at(37, 2), kGreen);

  // source 5,0,10,5 is the green top-right quadrant, stretched over the whole 30x30 control.
  Picture source("Control", "bkimage=\"file='quad.png' source='5,0,10,5'\"", 30, 30);
  EXPECT_EQ(source.at(2, 2), kGreen);
  EXPECT_EQ(source.at(27, 27), kGreen);
}

TEST(Render, NinePartCornersKeepTheirSize) {
  // Corners of 10 take each quadrant whole; edges and middle have nothing left to stretch.
  Picture nine("Control", "bkimage=\"file='quad20.png' corner='10,10,10,10'\"", 100, 60);
  EXPECT_EQ(nine.at(5, 5), kRed);
  EXPECT_EQ(nine.at(95, 5), kGreen);
  EXPECT_EQ(nine.at(5, 55), kBlue);
  EXPECT_EQ(nine.at(95, 55), kYellow);
  EXPECT_EQ(nine.at(15, 15), kWhite);
  EXPECT_EQ(nine.at(50, 30), kWhite);

  // A corner of 5 leaves a middle that stretches over the rest.
  Picture middle("Control", "bkimage=\"file='quad20.png' corner='5,5,5,5'\"", 100, 60);
  EXPECT_EQ(middle.at(2, 2), kRed);
  // Corners of 5 leave the image's middle, pixels 5..15, split evenly between the quadrants.
  // Stretched over the control's middle, 5..95 by 5..55, the split falls at 50,30: 30,20 reads red
  // and 70,45 reads yellow.
  EXPECT_EQ(middle.at(30, 20), kRed);
  EXPECT_EQ(middle.at(70, 45), kYellow);

  // Corners wider than the image read nothing beyond it: each corner takes the image whole and
  // the parts between them find no pixels.
  Picture wide("Control", "bkimage=\"file='quad20.png' corner='40,30,40,30'\"", 100, 60);
  EXPECT_EQ(wide.at(5, 5), kRed);
  // The top-left corner box is 40 by 30 and shows the whole 20x20 image stretched, so 35,25 lands
  // in its yellow bottom-right.
  EXPECT_EQ(wide.at(35, 25), kYellow);
  EXPECT_EQ(wide.at(95, 5), kGreen);
  EXPECT_EQ(wide.at(50, 30), kWhite);
  // Here every corner spans the control; the bottom-right one, drawn last, covers the rest.
  Picture far("Control", "bkimage=\"file='quad20.png' corner='99999,99999,99999,99999'\"", 100, 60);
  EXPECT_EQ(far.at(50, 30), kYellow);
}

TEST(Render, AMaskedColourAndAMissingImageDrawNothing) {
  SkinErrors errors;
  // mask drops the magenta top-left quadrant, letting the white background show, while the green
  // quadrant still draws.
  Picture masked("Control", "bkimage=\"file='keyed.png' mask='#FFFF00FF'\"", 40, 40);
  EXPECT_EQ(masked.at(5, 5), kWhite);
  EXPECT_EQ(masked.at(35, 5), kGreen);

  // A file the package lacks draws no image, leaving bkcolor's blue visible.
  Picture missing("Control", "bkcolor=\"#FF0000FF\" bkimage=\"missing.png\"", 40, 40);
  EXPECT_EQ(missing.at(5, 5), kBlue);
  // An unknown key in an image description draws nothing.
  Picture misspelt("Control", "bkimage=\"fil='quad.png'\"", 40, 40);
  EXPECT_EQ(misspelt.at(5, 5), kWhite);
  // Neither the missing file nor the misspelt key logs an error.
  EXPECT_TRUE(errors.lines().empty());
}

TEST(Render, ProgressShowsItsForeImageOverTheFilledPartOnly) {
  Picture bar("Progress",
              "bkimage=\"blue.png\" foreimage=\"red.png\" min=\"0\" max=\"200\" value=\"50\"", 100,
              10);
  // A value of 50 out of 0..200 fills a quarter of 100 pixels, so red covers x<25 and blue shows
  // from 25.
  EXPECT_EQ(bar.at(10, 5), kRed);
  EXPECT_EQ(bar.at(24, 5), kRed);
  EXPECT_EQ(bar.at(26, 5), kBlue);
  bar.control<CProgressUI>()->SetValue(200);
  // At the maximum the fill reaches the last column.
  EXPECT_EQ(bar.at(99, 5), kRed);
  bar.control<CProgressUI>()->SetValue(-5);
  // A value below min leaves no red even at the left edge.
  EXPECT_EQ(bar.at(1, 5), kBlue);
}

TEST(Render, ButtonsShowTheImageOfTheirState) {
  Picture button(
      "Button", "normalimage=\"blue.png\" hotimage=\"red.png\" disabledimage=\"quad.png\"", 40, 40);
  EXPECT_EQ(button.at(20, 20), kBlue);
  // Moving the mouse over the button makes it hot. The pump lets that message be handled before
  // the pixel is read.
  platform::window::DeliverMouse(button.hwnd(), WM_MOUSEMOVE, 0, POINT{20, 20});
  testing_support::PumpPending();
  EXPECT_EQ(button.at(20, 20), kRed);
  // disabledimage takes over when the button is disabled and is stretched, so its quadrants show
  // at the corners.
  button.control<CButtonUI>()->SetEnabled(false);
  EXPECT_EQ(button.at(5, 5), kRed);  // quad.png's red quadrant
  EXPECT_EQ(button.at(35, 35), kYellow);
}

TEST(Render, LayeredWindowsAreTransparentWhereTheirBackgroundIs) {
  SkinWindow window(LayoutPackage(
      "<Window size=\"20,20\" layeredimage=\"half.png\"><Control/></Window>", Images()));
  HWND hwnd = window.Open();
  EXPECT_EQ(WindowPixel(hwnd, 5, 5), kRed);
  // Only the alpha of the lower half is checked: half.png is transparent there, and the window
  // keeps that transparency.
  EXPECT_EQ(WindowPixel(hwnd, 5, 15) >> 24, 0u);
  DestroyWindow(hwnd);

  SkinWindow faded(LayoutPackage(
      "<Window size=\"20,20\" layeredimage=\"red.png\" layeredopacity=\"128\"><Control/></Window>",
      Images()));
  hwnd = faded.Open();
  // layeredopacity 128 brings the opaque red image's alpha down to 128.
  EXPECT_EQ(WindowPixel(hwnd, 5, 5) >> 24, 128u);
  DestroyWindow(hwnd);

  SkinWindow opaque(LayoutPackage("<Window size=\"20,20\"><Control/></Window>"));
  hwnd = opaque.Open();
  // Without layered attributes, an unpainted pixel reads as opaque black.
  EXPECT_EQ(WindowPixel(hwnd, 5, 5), 0xFF000000u);
  DestroyWindow(hwnd);
}

// The columns and rows of a window's area that hold the colour (text pixels are blended at
// their edges, so only strongly red ones count).
RECT RedExtent(HWND hwnd, const RECT& area) {
  // Starts inverted, with left at area.right and right at area.left, so any hit pulls both inward.
  // With no hit, left stays at or above right, which the caller's ASSERT_LT detects.
  RECT found{area.right, area.bottom, area.left, area.top};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const uint32_t p = WindowPixel(hwnd, x, y);
      // Blending with white raises green and blue together, so the green limit filters out pale
      // edge pixels; blue is not checked.
      if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 100) {
        found.left = std::min<LONG>(found.left, x);
        found.right = std::max<LONG>(found.right, x + 1);
        found.top = std::min<LONG>(found.top, y);
        found.bottom = std::max<LONG>(found.bottom, y + 1);
      }
    }
  }
  return found;
}

TEST(Render, TextFollowsTheAlignRuleAndTextControlsWrap) {
  // The two %s take the element name and extra attributes. open then splices text in before "/>"
  // and a 14-pixel Font with id 14 in before the Container, matching font="14".
  const std::string label =
      "<Window size=\"200,60\"><Container bkcolor=\"#FFFFFFFF\"><%s name=\"c\" float=\"true\" "
      "pos=\"0,0,0,0\" width=\"200\" height=\"60\" textcolor=\"#FFFF0000\" font=\"14\" %s/>"
      "</Container></Window>";
  auto open = [&](const char* element, const char* attributes, const std::u8string& text) {
    // snprintf cuts anything past 512 bytes, which the short attributes used here stay within.
    char xml[512];
    std::snprintf(xml, sizeof xml, label.c_str(), element, attributes);
    std::string body = xml;
    body.insert(body.find("/>"), " text=\"" + U8(text.c_str()) + "\"");
    body.insert(body.find("<Container"),
                "<Font id=\"14\" name=\"" + U8(u8"微软雅黑") + "\" size=\"14\"/>");
    return std::make_unique<SkinWindow>(LayoutPackage(body));
  };
  auto left = open("Label", "align=\"left\"", u8"启动器");
  auto centred = open("Label", "align=\"centerwrap\"", u8"启动器");
  HWND l = left->Open();
  HWND c = centred->Open();
  const RECT area{0, 0, 200, 60};
  const RECT atLeft = RedExtent(l, area);
  const RECT atCentre = RedExtent(c, area);
  ASSERT_LT(atLeft.left, atLeft.right) << "no text drawn";
  // Left-aligned text starts within 3 pixels of the edge, and centred text's middle lies within 3
  // of 100. Both runs have the same width, so only their placement differs.
  EXPECT_LT(atLeft.left, 3);
  EXPECT_NEAR((atCentre.left + atCentre.right) / 2.0, 100.0, 3.0);
  EXPECT_EQ(atLeft.right - atLeft.left, atCentre.right - atCentre.left);
  DestroyWindow(l);
  DestroyWindow(c);

  auto wrapped =
      open("Text", "align=\"centerwrap\" width=\"60\"", u8"可以开始游戏了来体验壮阔的大陆吧");
  HWND w = wrapped->Open();
  const RECT lines = RedExtent(w, area);
  EXPECT_GT(lines.bottom - lines.top, 30);  // more than one line of a 14-pixel font
  EXPECT_LE(lines.right, 60);
  DestroyWindow(w);
}

TEST(Render, MeasuredTextDropsCarriageReturnsAndGrowsWithTheFont) {
  platform::skin::FontInfo twelve;
  platform::skin::FontInfo fourteen;
  // fourteen differs from the default FontInfo only in size.
  fourteen.size = 14;
  const SIZE one = platform::skin::MeasureText(twelve, "Morvane 启动器");
  EXPECT_GT(one.cx, 0);
  // A trailing carriage return adds no width.
  EXPECT_EQ(platform::skin::MeasureText(twelve, "Morvane 启动器\r").cx, one.cx);
  const SIZE two = platform::skin::MeasureText(twelve, "Morvane\r\n启动器");
  // "\r\n" breaks the line, so the height is exactly two line heights.
  EXPECT_EQ(two.cy, 2 * platform::skin::LineHeight(twelve));
  EXPECT_GT(platform::skin::MeasureText(fourteen, "Morvane 启动器").cx, one.cx);
  // Empty text measures zero wide.
  EXPECT_EQ(platform::skin::MeasureText(twelve, "").cx, 0);
}

}  // namespace
