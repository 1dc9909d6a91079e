// The launcher's own skin package (built from skins/Playgate and tools/skinart, carried here
// as the launcher's SkinZip): every layout builds with the size, background and fonts its window
// needs and every control its window looks up, and every image the code names is in the package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <tuple>

#include <cairo.h>

#include "PlaygateDui/PlaygateResources.h"
#include "platform/os/process/Resource.h"
#include "platform/skin/SkinText.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UICombo.h"
#include "platform/skin/UIContainer.h"
#include "platform/skin/UIRichEdit.h"
#include "platform/skin/WebBrowser.h"
#include "platform/window/WindowFrame.h"
#include "tests/platform/skin/SkinWindow.h"
#include "tests/support/ScreenDriver.h"

namespace {

using skin_test::SkinWindow;

// Declared ahead so LauncherPackage can call it.
std::string ResourceBytes(const char* type, int id);

std::shared_ptr<platform::skin::SkinPackage> LauncherPackage() {
  // The zipped skin travels in the program's own resources; ResourceBytes returns an empty string
  // if it is missing.
  const std::string zip =
      ResourceBytes(playgate_resources::kSkinZipType, playgate_resources::kSkinZipId);
  return platform::skin::SkinPackage::Open(zip.data(), zip.size());
}

// One window's expected build: the package file, the window's pixel size, whether it is layered,
// and the layered-image string, which must come back verbatim. That string may be empty or carry
// file= and corner= attributes. The last member lists the control names that must be found.
struct LayoutCase {
  const char* file;
  SIZE size;
  bool layered;
  const char* background;  // the layered image
  std::vector<const char*> controls;
};

// Each option of the settings window has a label beside it, named alike.
std::vector<const char*> SetupControls() {
  // Static, so the c_str pointers returned below stay valid after this function returns.
  static const std::vector<std::string> pairs = [] {
    std::vector<std::string> names;
    for (const char* pair :
         {"AutoStart", "CloseMin", "CloseExit", "StartMin", "StartShow", "AutoUpdate",
          "UpdateEnterGame", "DownUnlimit", "ComputeHigh", "ComputeMiddle", "ComputeLow",
          "ComputeVeryLow", "WindowFullScreen", "WindowCustom", "WindowMax"}) {
      // Each entry adds an Option name and a Label name; 15 entries give 30 names, which with the
      // 16 fixed ones make 46.
      names.push_back(std::string("Option") + pair);
      names.push_back(std::string("Label") + pair);
    }
    return names;
  }();
  std::vector<const char*> names = {
      "ButtonClose",   "OptionStart",     "OptionDown",        "OptionGame",
      "LayoutStart",   "LayoutDown",      "LayoutGame",        "LabelInstallPath",
      "ButtonBrowser", "LabelDriverSize", "RichEditDownLimit", "ComboResolution",
      "ButtonDefault", "ButtonOk",        "ButtonCancel",      "OptionDownLimit"};
  for (const std::string& name : pairs) names.push_back(name.c_str());
  return names;
}

std::string ResourceBytes(const char* type, int id) {
  // A null module means the running program; MAKEINTRESOURCEA turns the numeric id into a resource
  // name.
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
  if (found == nullptr) return std::string();
  // Builds the string from an explicit length, so zero bytes inside the resource are kept.
  return std::string(static_cast<const char*>(LockResource(LoadResource(nullptr, found))),
                     SizeofResource(nullptr, found));
}

const std::vector<LayoutCase>& Layouts() {
  // Built once; callers get a reference to the same vector.
  static const std::vector<LayoutCase> cases = {
      {"main.xml",
       {1075, 602},
       true,
       "main_bk.png",
       {"ButtonMusic",
        "ButtonMenu",
        "ButtonMin",
        "ButtonClose",
        "ButtonOperate",
        "ButtonPause",
        "ButtonRepair",
        "ButtonExperience",
        "ButtonPerfect",
        "ButtonExperienceOperate",
        "LabelGameNewVersionValue",
        "LabelGameCurVersionValue",
        "LabelVersion",
        "LabelQuestion",
        "ControlProgressBk",
        "ControlProgressFg",
        "ControlProgressLight",
        "LabelProgressNum1",
        "LabelProgressNum2",
        "LabelProgressNum3",
        "LabelProgressNum4",
        "LabelProgressNum5",
        "LayoutDownInfo",
        "LabelSpeedTitle",
        "LabelSpeedValue",
        "LabelDownloadSizeTitle",
        "LabelDownloadSizeValue",
        "LabelDownloadTimeTitle",
        "LabelDownloadTimeValue",
        "LabelShowInfo",
        "LayoutMusicTip",
        "LayoutExperience",
        "ControlExperienceTip"}},
      {"splash.xml",
       {540, 400},
       false,
       "",
       {"ControlBack1", "ControlBack2", "ButtonMin", "ButtonClose", "LabelProgressTip",
        "LabelProgressValue", "ControlProgressBk", "ControlProgressFg", "ControlProgressLight"}},
      {"message.xml",
       {373, 249},
       true,
       "file='message_bk.png' corner='12,46,12,63'",
       {"ButtonClose", "Button1", "Button2", "Button3", "LabelContent", "LabelDetail"}},
      {"notify.xml",
       {329, 170},
       true,
       "file='notify_bk.png' corner='12,12,12,60'",
       {"ButtonClose", "Button1", "Button2", "Button3", "LabelContent", "LabelDetail"}},
      {"setup.xml", {462, 404}, false, "", SetupControls()},
      {"feedback.xml",
       {462, 404},
       true,
       "feedback_bk.png",
       {"ButtonClose", "OptionSuggest", "LabelSuggest", "OptionBug", "LabelBug", "LabelContentTip",
        "RichEditContent", "LabelContentHint", "RichEditPhone", "LabelPhoneHint", "ButtonContact",
        "ButtonSubmit"}},
      {"menu.xml", {109, 26}, false, "", {"LayoutMenuList"}},
      {"tip.xml", {40, 36}, true, "", {"LabelTip"}},
      {"desktop.xml", {241, 109}, true, "desktop_bk.png", {}},
  };
  return cases;
}

// The kind each looked-up control must be, by its name's prefix.
bool OfItsKind(const std::string& name, CControlUI* control) {
  // rfind(prefix, 0) == 0 is a prefix test.
  if (name.rfind("Button", 0) == 0) return dynamic_cast<CButtonUI*>(control) != nullptr;
  if (name.rfind("Option", 0) == 0) return dynamic_cast<COptionUI*>(control) != nullptr;
  if (name.rfind("RichEdit", 0) == 0) return dynamic_cast<CRichEditUI*>(control) != nullptr;
  if (name.rfind("Combo", 0) == 0) return dynamic_cast<CComboUI*>(control) != nullptr;
  // Always true, so a Layout name passes here even when null; the EXPECT_NE before this call still
  // catches that case.
  if (name.rfind("Layout", 0) == 0) return true;  // a container, or a control shown and hidden
  if (name.rfind("Label", 0) == 0) return dynamic_cast<CLabelUI*>(control) != nullptr;
  // Names with no known prefix, such as "ControlProgressBk", only need to exist.
  return control != nullptr;
}

class LauncherSkin : public ::testing::Test {
 protected:
  // The package is opened once for the whole suite and released after its last case.
  static void SetUpTestSuite() { package_ = LauncherPackage(); }
  static void TearDownTestSuite() { package_.reset(); }
  static std::shared_ptr<platform::skin::SkinPackage> package_;
  std::unique_ptr<testing_support::ScreenDriver> screen = testing_support::MakeScreenDriver();
};

std::shared_ptr<platform::skin::SkinPackage> LauncherSkin::package_;

TEST_F(LauncherSkin, EveryLayoutBuildsWithEveryControlItsWindowLooksUp) {
  ASSERT_NE(package_, nullptr);
  // Collects skin errors raised while it is in scope; the list must be empty at the end.
  testing_support::SkinErrors errors;
  const std::filesystem::path shots = MORVANE_SCREENSHOT_DIR;
  std::filesystem::create_directories(shots);
  for (const LayoutCase& c : Layouts()) {
    SkinWindow window(package_, c.file);
    // A "DRichEdit" element becomes a CRichEditUI; any other element the callback is asked about
    // gets null.
    window.create = [](const char* element) -> CControlUI* {
      return std::string(element) == "DRichEdit" ? new CRichEditUI : nullptr;
    };
    // Created hidden with WS_POPUP and shown only after the checks.
    HWND hwnd = window.Open(nullptr, WS_POPUP);
    ASSERT_NE(hwnd, nullptr) << c.file << ": " << window.error;
    RECT at;
    GetWindowRect(hwnd, &at);
    EXPECT_EQ(at.right - at.left, c.size.cx) << c.file;
    EXPECT_EQ(at.bottom - at.top, c.size.cy) << c.file;
    CPaintManagerUI& pm = window.GetPaintManager();
    EXPECT_EQ(pm.IsLayered(), c.layered) << c.file;
    EXPECT_EQ(pm.GetLayeredImage(), c.background) << c.file;
    // Every layout must carry the same font entries, each looked up by its id.
    EXPECT_EQ(pm.GetFontInfo(15).size, 14) << c.file;
    EXPECT_EQ(pm.GetFontInfo(131).size, 13) << c.file;
    EXPECT_TRUE(pm.GetFontInfo(131).underline) << c.file;
    EXPECT_EQ(pm.GetFontInfo(12).face, "微软雅黑") << c.file;
    for (const char* name : c.controls) {
      CControlUI* control = pm.FindControl(name);
      EXPECT_NE(control, nullptr) << c.file << ": " << name;
      EXPECT_TRUE(OfItsKind(name, control)) << c.file << ": " << name;
    }
    // Shown without taking activation, then saved as one PNG per layout, such as main.xml.png.
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    EXPECT_TRUE(screen->shown(hwnd)) << c.file;
    EXPECT_TRUE(platform::window::SaveWindowScreenshot(
        hwnd, (shots / (std::string(c.file) + ".png")).string()));
    // Destroyed before the next layout is built.
    DestroyWindow(hwnd);
  }
  EXPECT_EQ(errors.lines(), std::vector<std::string>{});
}

TEST_F(LauncherSkin, SetupStartsOnItsFirstPageAndTheMainWindowsStartPageHidden) {
  SkinWindow setup(package_, "setup.xml");
  // Here the callback makes a CRichEditUI for any element it is asked about.
  setup.create = [](const char*) -> CControlUI* { return new CRichEditUI; };
  ASSERT_NE(setup.Open(), nullptr);
  EXPECT_TRUE(setup.Find("LayoutStart")->IsVisible());
  EXPECT_FALSE(setup.Find("LayoutDown")->IsVisible());
  EXPECT_FALSE(setup.Find("LayoutGame")->IsVisible());
  // 255 means fully opaque.
  EXPECT_EQ(setup.GetPaintManager().GetLayeredOpacity(), 255);

  // The start page's control stays hidden until a page has loaded.
  SkinWindow main(package_, "main.xml");
  ASSERT_NE(main.Open(), nullptr);
  ASSERT_NE(main.Find<CWebBrowserUI>("WebBrowser"), nullptr);
  EXPECT_FALSE(main.Find("WebBrowser")->IsVisible());
  EXPECT_FALSE(main.Find("ButtonRepair")->IsVisible());

  SkinWindow feedback(package_, "feedback.xml");
  ASSERT_NE(feedback.Open(), nullptr);  // without a callback the edits are skipped
  EXPECT_EQ(feedback.Find("RichEditContent"), nullptr);
  EXPECT_FALSE(feedback.Find("LabelContentHint")->IsMouseEnabled());
}

TEST_F(LauncherSkin, EveryImageTheCodeAndTheLayoutsNameIsInThePackage) {
  std::vector<std::string> names = {"main_bk.png",
                                    "message_bk.png",
                                    "notify_bk.png",
                                    "feedback_bk.png",
                                    "desktop_bk.png",
                                    "splash_bk1.png",
                                    "splash_bk2.png",
                                    "tip_bk.png",
                                    "menu_bk_top.png",
                                    "menu_bk_mid.png",
                                    "menu_bk_bottom.png",
                                    "menu_bk_hover.png",
                                    "main_progress_dot.png",
                                    "setup_bk.png",
                                    "common_logo.png",
                                    "common_title.png",
                                    "main_experience_tip.png",
                                    "main_music_tip.png",
                                    "setup_combo_normal.png",
                                    "setup_combo_disable.png"};
  // Appends stem_state.png for each state; for example, ("main_btn_pause", {"normal", "hover"})
  // adds main_btn_pause_normal.png and main_btn_pause_hover.png.
  const auto pair = [&](const std::string& stem, std::initializer_list<const char*> states) {
    for (const char* state : states) names.push_back(stem + "_" + state + ".png");
  };
  for (const char* stem : {"common_btn_ok",         "common_btn_cancel",
                           "common_btn_text",       "common_btn_restart",
                           "common_btn_retry",      "common_btn_see",
                           "common_btn_update",     "common_btn_update_delay",
                           "common_btn_enter_game", "common_btn_close",
                           "common_btn_min",        "main_btn_start",
                           "main_btn_download",     "main_btn_update",
                           "main_btn_pause",        "main_btn_resume",
                           "main_btn_muisc",        "main_btn_music_close",
                           "main_btn_menu",         "main_btn_experience_operate",
                           "setup_btn_ok",          "setup_btn_cancel",
                           "setup_btn_default",     "setup_btn_browse",
                           "feedback_btn_submit"})
    pair(stem, {"normal", "hover"});
  for (const char* stem : {"main_btn_experience", "main_btn_perfect"})
    pair(stem, {"normal", "hover", "disable"});
  for (const char* stem :
       {"common_check", "common_radio", "setup_tab_start", "setup_tab_down", "setup_tab_game"})
    pair(stem, {"normal", "selected"});
  for (const char* stem : {"main_progress", "splash_progress"}) pair(stem, {"bk", "fg", "light"});
  // Four busy states times four frames, from main_btn_checking_disable0.png to
  // main_btn_repairing_disable3.png.
  for (const char* busy : {"checking", "downloading", "updating", "repairing"})
    for (int frame = 0; frame < 4; ++frame)
      names.push_back(std::string("main_btn_") + busy + "_disable" + std::to_string(frame) +
                      ".png");
  // One picture per digit, 0 to 9.
  for (int digit = 0; digit <= 9; ++digit)
    names.push_back("main_progress_num" + std::to_string(digit) + ".png");
  // Catches any error the image lookups below report.
  testing_support::SkinErrors errors;
  for (const std::string& name : names) {
    EXPECT_NE(package_->Image(name), nullptr) << name;
  }
  EXPECT_EQ(errors.lines(), std::vector<std::string>{});
  // The window icon and the game logo ride beside the package.
  for (const auto& [type, id, width, height] :
       {std::tuple{playgate_resources::kWindowIconType, playgate_resources::kWindowIconId, 48, 48},
        std::tuple{playgate_resources::kGameLogoType, playgate_resources::kGameLogoId, 720, 404}}) {
    // Each standalone resource is wrapped in a one-entry zip, so the package's own loader decodes
    // it, and its pixel size is then checked.
    const std::string zip = testing_support::MakeZip({{"resource.png", ResourceBytes(type, id)}});
    auto holder = platform::skin::SkinPackage::Open(zip.data(), zip.size());
    cairo_surface_t* image = holder->Image("resource.png");
    ASSERT_NE(image, nullptr) << type;
    EXPECT_EQ(cairo_image_surface_get_width(image), width);
    EXPECT_EQ(cairo_image_surface_get_height(image), height);
  }
}

// WCAG relative luminance of an opaque RGB colour.
double Luminance(uint32_t rgb) {
  // Takes one 8-bit channel and linearises it with the sRGB curve, giving 0 for 0x00 and 1 for
  // 0xFF.
  const auto channel = [rgb](int shift) {
    const double c = ((rgb >> shift) & 0xFF) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // Green counts most and blue least in the weighted sum.
  return 0.2126 * channel(16) + 0.7152 * channel(8) + 0.0722 * channel(0);
}

double Contrast(uint32_t a, uint32_t b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // Gives a ratio from 1, for equal colours, up to 21, for black against white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A premultiplied pixel over an opaque ground.
uint32_t Over(uint32_t pixel, uint32_t ground) {
  // Premultiplied, so the colour channels already carry alpha, and the ground adds only its (255 -
  // alpha)/255 share. Alpha 0 therefore gives the ground, and alpha 255 gives the pixel's own
  // colour.
  const uint32_t alpha = pixel >> 24;
  uint32_t rgb = 0;
  for (int shift : {16, 8, 0}) {
    const uint32_t c = ((pixel >> shift) & 0xFF) + ((ground >> shift) & 0xFF) * (255 - alpha) / 255;
    // Clamped to 255 in case a channel exceeds alpha.
    rgb |= std::min<uint32_t>(c, 255) << shift;
  }
  return rgb;
}

// The menu's words are brown (0xFF874900, font 14, padded 10 at the sides, one line centred in
// the 26-pixel item): every pixel under them, on each item picture, contrasts 4.5:1 or more.
TEST_F(LauncherSkin, MenuWordsStandOutFromEveryMenuPicture) {
  constexpr uint32_t kWords = 0x874900;
  constexpr uint32_t kMenuGround = 0x142030;  // menu.xml's colour behind the items
  platform::skin::FontInfo font;
  font.size = 14;
  // The height one line of the words' font takes.
  const int line = platform::skin::LineHeight(font);
  for (const char* name :
       {"menu_bk_top.png", "menu_bk_mid.png", "menu_bk_bottom.png", "menu_bk_hover.png"}) {
    cairo_surface_t* image = package_->Image(name);
    ASSERT_NE(image, nullptr) << name;
    ASSERT_EQ(cairo_image_surface_get_width(image), 109) << name;
    ASSERT_EQ(cairo_image_surface_get_height(image), 26) << name;
    // Starts at 21, the highest possible ratio, so std::min keeps the worst pixel.
    double worst = 21;
    // Rows cover one line centred in the 26-pixel item, and columns run from 10 to 98, inside a
    // 10-pixel pad on each side of the 109-pixel width.
    for (int y = (26 - line) / 2; y < (26 - line) / 2 + line; ++y)
      for (int x = 10; x < 99; ++x)
        worst = std::min(
            worst, Contrast(kWords, Over(testing_support::PixelAt(image, x, y), kMenuGround)));
    EXPECT_GE(worst, 4.5) << name;
  }
}

// The light riding on a progress bar's head fades to nothing at every edge of its picture, or
// it shows as a box on the window.
TEST_F(LauncherSkin, ProgressGlowsFadeToNothingAtTheirEdges) {
  for (const char* name : {"main_progress_light.png", "splash_progress_light.png"}) {
    cairo_surface_t* image = package_->Image(name);
    ASSERT_NE(image, nullptr) << name;
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    uint32_t edge = 0;
    uint32_t brightest = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The top byte is the pixel's alpha.
        const uint32_t alpha = testing_support::PixelAt(image, x, y) >> 24;
        brightest = std::max(brightest, alpha);
        // Only border pixels feed edge, so any visible border shows as a nonzero maximum.
        if (x == 0 || y == 0 || x == width - 1 || y == height - 1) edge = std::max(edge, alpha);
      }
    }
    EXPECT_EQ(edge, 0u) << name;
    EXPECT_GT(brightest, 200u) << name;  // and it still shines
  }
}

}  // namespace
