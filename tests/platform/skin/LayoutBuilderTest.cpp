/*
 * Checks that a Window layout document becomes a live window: window attributes, attribute order,
 * Default lists, fonts, unknown elements, failed builds, container placement, and numbers at the
 * ends of the int range. Each test wraps its layout in a package with LayoutPackage and opens it
 * through SkinWindow. It then reads back controls found by name, the paint manager's state, or the
 * window's own rectangle. Built ties a window's lifetime to a test scope. The tests that inspect
 * failures or hook element creation drive SkinWindow directly and destroy their windows
 * themselves. Positions are compared only after a hit test through the paint manager has brought
 * the layout up to date.
 */
#include "platform/skin/UIDlgBuilder.h"

#include <gtest/gtest.h>

#include "platform/skin/UIButton.h"
#include "platform/skin/UIContainer.h"
#include "platform/skin/UILabel.h"
#include "platform/skin/UIManager.h"
#include "platform/skin/UIRichEdit.h"
#include "platform/window/WindowFrame.h"
#include "tests/platform/skin/SkinWindow.h"

namespace {

using skin_test::LayoutPackage;
using skin_test::SkinWindow;

// Builds a window from a Window element; the window stays open for the test.
struct Built {
  // Opens the window during construction, so hwnd is null when the build fails and tests check it
  // before use. The optional images become extra entries of the same package as the layout.
  explicit Built(const std::string& window, std::vector<testing_support::ZipEntry> images = {})
      : window(LayoutPackage(window, std::move(images))) {
    hwnd = this->window.Open();
  }
  // Destroys only a window that still exists, so a failed build or a window already closed is not
  // destroyed again.
  ~Built() {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
  CPaintManagerUI& pm() { return window.GetPaintManager(); }
  SkinWindow window;
  HWND hwnd;
};

// The rectangle starts zeroed. The tests read its right and bottom as the width and height, which
// holds for a window placed at the screen origin.
RECT Rect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

TEST(LayoutBuilder, WindowAttributesSizeTheWindowAndMakeItLayered) {
  // size sets the outer window rectangle, and a window with no layered attribute is not layered.
  Built plain(R"(<Window size="373,249"><Control/></Window>)");
  ASSERT_NE(plain.hwnd, nullptr);
  EXPECT_EQ(Rect(plain.hwnd).right, 373);
  EXPECT_EQ(Rect(plain.hwnd).bottom, 249);
  EXPECT_FALSE(plain.pm().IsLayered());

  // Any layered attribute turns layering on, whatever its value. Even layered="false" and an empty
  // layeredimage make the manager layered and set WS_EX_LAYERED on the window.
  for (const char* window : {R"(<Window layered="false"><Control/></Window>)",
                             R"(<Window layered="true"><Control/></Window>)",
                             R"(<Window layeredimage=""><Control/></Window>)"}) {
    Built layered(window);
    EXPECT_TRUE(layered.pm().IsLayered()) << window;
    EXPECT_NE(GetWindowLongPtrA(layered.hwnd, GWL_EXSTYLE) & WS_EX_LAYERED, 0) << window;
  }
  // layeredopacity on its own records the opacity without making the window layered.
  Built opacity(R"(<Window layeredopacity="255"><Control/></Window>)");
  EXPECT_FALSE(opacity.pm().IsLayered());
  EXPECT_EQ(opacity.pm().GetLayeredOpacity(), 255);
}

TEST(LayoutBuilder, AttributesApplyInDocumentOrder) {
  Built built(R"(<Window size="400,300"><VerticalLayout>
      <Label name="posAfterWidth" float="true" width="50" height="20" pos="10,10,0,0"/>
      <Label name="widthAfterPos" float="true" pos="10,10,0,0" width="50" height="20"/>
      <Label name="commaWidth" float="true" pos="0,0,0,0" width="305,125" height="1"/>
      <Label name="twice" mouse="false" mouse="false" text="a" extra="first" extra="second"/>
    </VerticalLayout></Window>)");
  auto* posAfterWidth = built.window.Find("posAfterWidth");
  ASSERT_NE(posAfterWidth, nullptr);
  EXPECT_EQ(posAfterWidth->GetFixedWidth(), 50);  // the negative size from pos is ignored
  EXPECT_EQ(posAfterWidth->GetFixedXY().cx, 10);
  // With pos first, the later width replaces whatever pos set, so both orders end at a width of
  // 50.
  EXPECT_EQ(built.window.Find("widthAfterPos")->GetFixedWidth(), 50);
  // Only the first number of a comma list counts for width: "305,125" gives 305.
  EXPECT_EQ(built.window.Find("commaWidth")->GetFixedWidth(), 305);
  // The attributes are repeated here. The custom attribute keeps its first value, and one never
  // given reads as null.
  CControlUI* twice = built.window.Find("twice");
  EXPECT_FALSE(twice->IsMouseEnabled());
  EXPECT_STREQ(twice->GetCustomAttribute("extra"), "first");
  EXPECT_EQ(twice->GetCustomAttribute("missing"), nullptr);
}

TEST(LayoutBuilder, DefaultListsComeBeforeTheElementsOwnAttributes) {
  // A Default's value is an attribute list, with &quot; unescaped to quotes. It applies to each
  // control of that element name before the control's own attributes, so own values win.
  Built built(R"(<Window>
      <Default name="Button" value="textcolor=&quot;#FF112233&quot; width=&quot;99&quot;"/>
      <Default name="VScrollBar" value="width=&quot;8&quot;"/>
      <HorizontalLayout>
        <Button name="plain"/>
        <Button name="own" width="40"/>
        <Label name="label"/>
      </HorizontalLayout></Window>)");
  auto* plain = built.window.Find<CButtonUI>("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetTextColor(), 0xFF112233u);
  EXPECT_EQ(plain->GetFixedWidth(), 99);
  // own's width of 40 is applied after the default's 99.
  EXPECT_EQ(built.window.Find("own")->GetFixedWidth(), 40);
  // Defaults go by element name only, so a Label gets nothing from the Button default and keeps
  // black text.
  EXPECT_EQ(built.window.Find<CLabelUI>("label")->GetTextColor(), 0xFF000000u);
  // A default for an element no control uses here is still stored, and it is returned with its
  // quotes as written.
  EXPECT_STREQ(built.pm().GetDefaultAttributeList("VScrollBar"), R"(width="8")");
}

TEST(LayoutBuilder, FontsNeedAnIdAndANameAndAreTwelvePixelsUnlessSized) {
  Built built(
      testing_support::U8(u8R"(<Window>
      <Font id="12" name="微软雅黑" size="12"/>
      <Font id="15" name="微软雅黑" size="14" bold="true"/>
      <Font id="131" name="微软雅黑" size="13" underline="true" italic="true"/>
      <Font id="20" name="微软雅黑"/>
      <Font name="nameless"/>
      <Font id="21"/>
      <Label name="l" font="131"/></Window>)"));
  const auto& pm = built.pm();
  EXPECT_EQ(pm.GetFontInfo(15).size, 14);
  EXPECT_TRUE(pm.GetFontInfo(15).bold);
  // bold, underline and italic are separate flags: font 131 sets two of them and leaves bold
  // false.
  EXPECT_TRUE(pm.GetFontInfo(131).underline);
  EXPECT_TRUE(pm.GetFontInfo(131).italic);
  EXPECT_FALSE(pm.GetFontInfo(131).bold);
  // A font with no size attribute is 12 pixels.
  EXPECT_EQ(pm.GetFontInfo(20).size, 12);
  EXPECT_EQ(pm.GetFontInfo(12).face, "微软雅黑");
  // Without id or name the font is ignored: id 21 is the default font.
  EXPECT_EQ(&pm.GetFontInfo(21), &pm.GetFontInfo(-1));
  // A control's font attribute holds the font id, 131, not the position of its Font element.
  EXPECT_EQ(built.window.Find<CLabelUI>("l")->GetFont(), 131);
}

TEST(LayoutBuilder, UnknownElementsGoToTheCallbackOrAreSkippedWithTheirSubtree) {
  SkinWindow window(LayoutPackage(R"(<Window><VerticalLayout name="root">
      <DRichEdit name="edit" multiline="true"/>
      <Flash name="Flash"><Label name="inside"/></Flash>
      <Label name="after"/></VerticalLayout></Window>)"));
  std::vector<std::string> asked;
  // The callback receives each element name the builder does not know, in document order. A
  // control it returns is given that element's attributes, as multiline shows, while null drops
  // the element.
  window.create = [&](const char* element) -> CControlUI* {
    asked.push_back(element);
    return std::string(element) == "DRichEdit" ? new CRichEditUI : nullptr;
  };
  HWND hwnd = window.Open();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"DRichEdit", "Flash"}));
  auto* edit = window.Find<CRichEditUI>("edit");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->IsMultiLine());
  // Dropping Flash drops its subtree, so inside is never built even though Label is a known
  // element. root ends with only edit and after.
  EXPECT_EQ(window.Find("Flash"), nullptr);
  EXPECT_EQ(window.Find("inside"), nullptr);
  EXPECT_NE(window.Find("after"), nullptr);
  EXPECT_EQ(window.Find<CContainerUI>("root")->GetCount(), 2);
  // The window was opened without Built, so the test destroys it itself.
  DestroyWindow(hwnd);
}

TEST(LayoutBuilder, BrokenLayoutsFailTheBuild) {
  // deep nests 64 VerticalLayouts and must fail with "deeper than 64", while deepest, one level
  // shallower, builds.
  std::string deep = "<Window>";
  for (int i = 0; i < 64; ++i) deep += "<VerticalLayout>";
  for (int i = 0; i < 64; ++i) deep += "</VerticalLayout>";
  deep += "</Window>";
  std::string deepest = "<Window>";
  for (int i = 0; i < 63; ++i) deepest += "<VerticalLayout>";
  for (int i = 0; i < 63; ++i) deepest += "</VerticalLayout>";
  deepest += "</Window>";
  const struct {
    const char* name;
    std::string window;
    const char* reason;
  } cases[] = {
      {"not XML", "<Window><Control></Window>", "XML error"},
      {"not a Window", "<Dialog><Control/></Dialog>", "not Window"},
      {"no control", "<Window><Font id=\"1\" name=\"a\"/></Window>", "no control"},
      {"too deep", deep, "deeper than 64"},
  };
  // Each case must fail to open and leave an error whose text contains the case's reason.
  for (const auto& c : cases) {
    SkinWindow window(LayoutPackage(c.window));
    EXPECT_EQ(window.Open(), nullptr) << c.name;
    EXPECT_NE(window.error.find(c.reason), std::string::npos) << c.name << ": " << window.error;
  }
  SkinWindow fits(LayoutPackage(deepest));
  HWND hwnd = fits.Open();
  EXPECT_NE(hwnd, nullptr) << fits.error;
  DestroyWindow(hwnd);

  // The second argument names a file the package lacks, so opening fails and the error names that
  // file.
  SkinWindow missing(LayoutPackage("<Window><Control/></Window>"), "other.xml");
  EXPECT_EQ(missing.Open(), nullptr);
  EXPECT_NE(missing.error.find("other.xml"), std::string::npos);
}

TEST(LayoutBuilder, ContainersStackTheirChildrenAndPlaceFloatingOnes) {
  Built built(R"(<Window size="300,200"><VerticalLayout name="root">
      <Control name="top" height="50"/>
      <HorizontalLayout name="row">
        <Control name="a" width="100"/>
        <Control name="b"/>
        <Control name="hidden" width="30" visible="false"/>
        <Control name="c"/>
        <Control name="narrow" width="20" height="10"/>
      </HorizontalLayout>
      <Control name="bottom" height="30" width="120"/>
      <Control name="float" float="true" pos="15,25,0,0" width="40" height="35"/>
    </VerticalLayout></Window>)");
  built.window.GetPaintManager().FindControl(POINT{0, 0});  // brings the layout up to date
  auto pos = [&](const char* name) {
    const RECT r = built.window.Find(name)->GetPos();
    return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
  };
  using V = std::vector<LONG>;
  // The root is 300 by 200. top takes 50 and bottom takes 30, so row gets the remaining 120, from
  // 50 to 170.
  EXPECT_EQ(pos("top"), (V{0, 0, 300, 50}));
  EXPECT_EQ(pos("row"), (V{0, 50, 300, 170}));
  // Inside row, a takes 100, narrow takes 20 and hidden takes nothing. b and c split the remaining
  // 300-100-20=180 into 90 each.
  EXPECT_EQ(pos("a"), (V{0, 50, 100, 170}));
  EXPECT_EQ(pos("b"), (V{100, 50, 190, 170}));
  EXPECT_EQ(pos("c"), (V{190, 50, 280, 170}));
  // narrow keeps its height of 10 instead of stretching to the row's 120, and it sits at the row's
  // top.
  EXPECT_EQ(pos("narrow"), (V{280, 50, 300, 60}));
  // bottom keeps its width of 120 instead of stretching to the column's 300.
  EXPECT_EQ(pos("bottom"), (V{0, 170, 120, 200}));
  // A floating control stays out of the stacking: pos puts its corner at 15,25, and width and
  // height give it 40 by 35.
  EXPECT_EQ(pos("float"), (V{15, 25, 55, 60}));

  // Hiding top frees its 50 pixels. row moves up to 0, and since bottom still takes 30, row grows
  // to 170.
  built.window.Find("top")->SetVisible(false);
  built.window.GetPaintManager().FindControl(POINT{0, 0});
  EXPECT_EQ(pos("row"), (V{0, 0, 300, 170}));
}

// Layouts whose numbers reach the ends of the int range lay out and paint: sums of places and
// sizes saturate instead of wrapping (the sanitizer build stops at any wrap), so what lies
// beyond the window stays beyond it.
TEST(LayoutBuilder, NumbersAtTheEndsOfTheIntRangeSaturate) {
  // An image description whose corner and source reach both ends of int. Only the padding case
  // uses it, as a bkimage.
  constexpr const char* kImage =
      "file='img.png' corner='2147483647,2147483647,2147483647,2147483647' "
      "source='-2147483648,-2147483648,2147483647,2147483647'";
  // In these cases a place pushed past the window comes to rest at 1<<20, or at -(1<<20), rather
  // than wrapping round. For example, two widths of 2147483647 leave probe at left 1<<20 with no
  // width.
  const struct {
    const char* name;
    std::string body;  // the root control; "probe" must end where expected
    std::vector<LONG> probe;
  } cases[] = {
      {"widths",
       R"(<HorizontalLayout><Control width="2147483647"/>
         <Control width="2147483647"/><Control name="probe"/></HorizontalLayout>)",
       {1 << 20, 0, 1 << 20, 200}},
      {"heights",
       R"(<VerticalLayout><Control height="2147483647"/>
         <Control height="2147483647"/><Control name="probe" height="5"/></VerticalLayout>)",
       {0, 1 << 20, 300, 1 << 20}},
      {"far float",
       R"(<Container><Control name="probe" float="true" bkcolor="#FFFF0000"
         pos="2147483647,2147483647,0,0" width="2147483647" height="2147483647"/></Container>)",
       {1 << 20, 1 << 20, 1 << 20, 1 << 20}},
      {"negative float",
       R"(<Container><Control name="probe" float="true" bkcolor="#FFFF0000"
         pos="-2147483648,-2147483648,2147483647,2147483647"/></Container>)",
       {-(1 << 20), -(1 << 20), 0, 0}},
      {"padding",
       R"(<Container><Label name="probe" text="words" multiline="true" bkimage=")" +
           std::string(kImage) +
           R"(" textpadding="-2147483648,-2147483648,2147483647,2147483647"/></Container>)",
       {0, 0, 300, 200}},
      {"font",
       R"(<Container><Label name="probe" font="1" text="words" align="center"/>
         <Text float="true" pos="-2147483648,0,0,0" width="2147483647" height="50" font="1"
         text="a b c"/></Container>)",
       {0, 0, 300, 200}},
      {"progress",
       R"(<Container><Progress name="probe" hor="true" min="-2147483648"
         max="2147483647" value="2147483647" foreimage="img.png"/></Container>)",
       {0, 0, 300, 200}},
      {"edit",
       R"(<Container><RichEdit name="probe" multiline="true" vscrollbar="true"
         textpadding="-2147483648,-2147483648,2147483647,2147483647" text="a&#10;b&#10;c"/>
         </Container>)",
       {0, 0, 300, 200}},
  };
  // Every case shares a font with id 1 at int max size and a 20x20 green img.png. Each must open,
  // and RenderWindow must return true.
  for (const auto& c : cases) {
    Built built(R"(<Window size="300,200"><Font id="1" name="a" size="2147483647"/>)" + c.body +
                    "</Window>",
                {{"img.png", testing_support::SolidPng(20, 20, 0xFF00FF00)}});
    ASSERT_NE(built.hwnd, nullptr) << c.name << ": " << built.window.error;
    EXPECT_TRUE(platform::window::RenderWindow(built.hwnd)) << c.name;
    const RECT r = built.window.Find("probe")->GetPos();
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), c.probe) << c.name;
  }
}

// The layout's window size is bounded like any window's (16384 a side).
TEST(LayoutBuilder, AWindowSizeBeyondTheWindowLimitIsClamped) {
  // 32767 and int max both come out at 16384 a side.
  for (const char* size : {"32767,32767", "2147483647,2147483647"}) {
    Built built(std::string(R"(<Window size=")") + size + R"("><Control/></Window>)");
    EXPECT_EQ(Rect(built.hwnd).right, 16384) << size;
    EXPECT_EQ(Rect(built.hwnd).bottom, 16384) << size;
  }
}

}  // namespace
