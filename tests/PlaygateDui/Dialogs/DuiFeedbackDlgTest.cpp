// The feedback window on the headless backend against a report server on 127.0.0.1: mode,
// hints, the input checks, the server's answers, a transfer that fails, the account record
// and the contact page.
#include "PlaygateDui/Dialogs/DuiFeedbackDlg.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"
#include "platform/skin/UIRichEdit.h"
#include "platform/window/ShellOpen.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"
#include "tests/PlaygateDui/ModalScript.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using launcher_window_test::CentreOf;
using launcher_window_test::ModalScript;
using testing_support::U8;

constexpr const char* kMaintenance = "反馈服务器处于维护状态，请稍候再试|";

// The device reader handed to the report singleton. The tests expect the posts to carry plat 5,
// the dialog's own constructor argument, not this 7.
ReportDevice FeedbackDevice() {
  ReportDevice d;
  d.plat = 7;
  d.uuid = "42";
  return d;
}

// Points the report singleton at a local server that answers /game_post/ and roots the settings
// singleton in a temporary folder at version 1.0.1.0. It also replaces the URL opener with one
// that records each URL, so the contact button can be checked without opening anything.
class FeedbackDlgTest : public launcher_window_test::LauncherWindowTest {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    // The default answer is a success. The answer tests serve another body at the same path before
    // each Run.
    server_.ServeBytes("/game_post/", R"({"status":1})");
    ASSERT_TRUE(server_.Start());
    CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
    // The singleton outlives each test, so its address and reader are set again in every SetUp
    // with this test's server port.
    report.SetFeedbackAddress(server_.Url("/game_post/").c_str());
    report.SetDeviceReader(&FeedbackDevice);
    OptSetFile::GetInstance()->SetBaseFolder(root_.path().c_str());
    OptSetFile::GetInstance()->CreateResourcesDir();
    OptSetFile::GetInstance()->SetVerNo("1.0.1.0");
    // The lambda captures `this`, so TearDown clears the opener before the fixture and its opened_
    // list go away.
    platform::window::SetUrlOpener([this](const std::string& url) {
      opened_.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    platform::window::SetUrlOpener(nullptr);
    // Releasing the settings singleton means the next test builds a fresh one on its own temporary
    // folder.
    OptSetFile::ReleaseInstance();
    LauncherWindowTest::TearDown();
  }

  // The 5 given to the dialog comes back as "plat" in every post. The default service URL is the
  // first contact case. script_ runs the actions inside the dialog's modal loop and returns its
  // end code.
  UINT Run(const std::function<void(DuiFeedbackDlg&)>& actions,
           const char* serviceUrl = "http://127.0.0.1:8080/web/service.html?x=1") {
    DuiFeedbackDlg dlg(5, serviceUrl);
    return script_.Run<DuiFeedbackDlg>(dlg, actions);
  }
  template <class T = CControlUI>
  static T* Find(DuiFeedbackDlg& dlg, const char* name) {
    // dynamic_cast gives null both when no control has that name and when it has another type.
    return dynamic_cast<T*>(dlg.GetPaintManager().FindControl(name));
  }
  static void Click(DuiFeedbackDlg& dlg, const char* name) {
    // Rendering first gives the controls current positions, so CentreOf aims at where the control
    // is drawn now.
    platform::window::RenderWindow(dlg.GetHWND());
    testing_support::ClickAt(dlg.GetHWND(), CentreOf(Find(dlg, name)));
  }
  static void Type(DuiFeedbackDlg& dlg, const char* edit, const char* text) {
    auto* control = Find<CRichEditUI>(dlg, edit);
    dlg.GetPaintManager().SetFocus(control);
    // Select-all and then replace with true acts as a user edit, so the dialog's text-change
    // handling runs. Clearing the focus afterwards runs its focus-loss handling too.
    control->SetSel(0, -1);
    control->ReplaceSel(text, true);
    dlg.GetPaintManager().SetFocus(nullptr);
  }
  static void Fill(DuiFeedbackDlg& dlg, const char* content, const char* contact) {
    Type(dlg, "RichEditContent", content);
    Type(dlg, "RichEditPhone", contact);
  }
  // The posted feedback messages.
  std::vector<Json::Value> Posts() const {
    std::vector<Json::Value> posts;
    for (const auto& request : server_.Requests()) {
      // Only feedback posts are kept. A body that fails to parse is still added as a null value,
      // so the count stays true.
      if (request.path != "/game_post/") continue;
      Json::Value json;
      Json::Reader().parse(request.body, json);
      posts.push_back(json);
    }
    return posts;
  }
  void WriteAccount(const std::string& bytes) {
    // The same path under XDG_CONFIG_HOME that AccountFilePath is expected to return.
    const std::string folder = root_.path() + "/config/unity3d/vesk/Morvane";
    std::filesystem::create_directories(folder);
    testing_support::WriteFile(folder + "/AccountRecord.txt", bytes);
  }

  testing_support::TempDir root_;
  // Declared after root_ because its initializer reads root_.path(), and members are built in
  // declaration order.
  testing_support::ScopedEnv config_{"XDG_CONFIG_HOME", (root_.path() + "/config").c_str()};
  testing_support::LocalHttpServer server_;
  ModalScript script_;
  std::vector<std::string> opened_;
};

// A new dialog starts in mode 1 with the suggestion option set. Labels switch the mode. SetMode
// only stores the number and leaves the options as they were. Closing ends the dialog with 1.
TEST_F(FeedbackDlgTest, OpensAsASuggestionAndTheModeFollowsOptionsAndLabels) {
  EXPECT_EQ(Run([](DuiFeedbackDlg& d) {
              EXPECT_EQ(d.GetMode(), 1);
              EXPECT_TRUE(Find<COptionUI>(d, "OptionSuggest")->IsSelected());
              EXPECT_FALSE(Find<COptionUI>(d, "OptionBug")->IsSelected());
              EXPECT_EQ(Find<CRichEditUI>(d, "RichEditContent")->GetLineHeight(), 21);
              Click(d, "LabelBug");
              EXPECT_EQ(d.GetMode(), 2);
              EXPECT_FALSE(Find<COptionUI>(d, "OptionSuggest")->IsSelected());
              Click(d, "OptionBug");  // the chosen one stays chosen
              EXPECT_TRUE(Find<COptionUI>(d, "OptionBug")->IsSelected());
              Click(d, "LabelSuggest");
              EXPECT_EQ(d.GetMode(), 1);
              EXPECT_TRUE(Find<COptionUI>(d, "OptionSuggest")->IsSelected());
              d.SetMode(7);  // stored, options untouched
              EXPECT_EQ(d.GetMode(), 7);
              EXPECT_TRUE(Find<COptionUI>(d, "OptionSuggest")->IsSelected());
              Click(d, "ButtonClose");
            }),
            1u);
}

TEST_F(FeedbackDlgTest, HintsFollowTheFocusAndTheTexts) {
  Run([](DuiFeedbackDlg& d) {
    CPaintManagerUI& pm = d.GetPaintManager();
    auto* content = Find<CRichEditUI>(d, "RichEditContent");
    auto* phone = Find<CRichEditUI>(d, "RichEditPhone");
    CControlUI* hint = Find(d, "LabelContentHint");
    CControlUI* tip = Find(d, "LabelContentTip");
    CControlUI* phoneHint = Find(d, "LabelPhoneHint");
    EXPECT_FALSE(tip->IsVisible());
    // The click lands on the hint label but reaches the content edit and focuses it.
    Click(d, "LabelContentHint");  // the hint lets the click through to the edit
    EXPECT_EQ(pm.GetFocus(), content);
    EXPECT_FALSE(hint->IsVisible());
    pm.SetFocus(phone);
    // With the content empty and focus elsewhere, both the hint and the tip show. Once text is
    // typed, both hide.
    EXPECT_TRUE(hint->IsVisible());
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_FALSE(phoneHint->IsVisible());
    Type(d, "RichEditContent", "x");
    EXPECT_FALSE(hint->IsVisible());
    EXPECT_FALSE(tip->IsVisible());
    EXPECT_TRUE(phoneHint->IsVisible());
    Type(d, "RichEditPhone", "a@b.cn");
    EXPECT_FALSE(phoneHint->IsVisible());
    Click(d, "ButtonClose");
  });
}

// The cases are empty content, empty contact, a number beginning with 12, an address with an
// upper-case letter and a domain with two dots. Each is refused with a box before anything is
// sent, so no post exists at the end.
TEST_F(FeedbackDlgTest, InputIsCheckedBeforeAnythingIsSent) {
  const struct {
    const char* content;
    const char* contact;
    const char* box;
  } cases[] = {
      {"", "13800138000", "请您输入要反馈的内容|"},
      {"text", "", "你的邮件或手机号格式存在问题，无法反馈|"},
      {"text", "12800138000", "你的邮件或手机号格式存在问题，无法反馈|"},
      {"text", "a@B.cn", "你的邮件或手机号格式存在问题，无法反馈|"},
      {"text", "a@b.c.cn", "你的邮件或手机号格式存在问题，无法反馈|"},
  };
  for (const auto& c : cases) {
    // Boxes are cleared per case so each case's check sees only its own box.
    script_.boxes.clear();
    Run([&c](DuiFeedbackDlg& d) {
      Fill(d, c.content, c.contact);
      Click(d, "ButtonSubmit");
      Click(d, "ButtonClose");
    });
    EXPECT_EQ(script_.boxes, std::vector<std::string>{c.box}) << c.content << c.contact;
  }
  EXPECT_TRUE(Posts().empty());
}

// Statuses 1 and 5 count as accepted and choose their text by mode. 0 and a body that is not JSON
// both give the kMaintenance text. −3 gives its own box. Only accepted answers clear both fields
// and bring the hints back.
TEST_F(FeedbackDlgTest, TheServersAnswersDecideTheBoxAndWhetherTheTextsStay) {
  const struct {
    const char* reply;
    int mode;
    const char* box;
    bool cleared;
  } cases[] = {
      {R"({"status":1})", 1, "反馈成功！|策划同学已经收到了您的宝贵建议\r\n感谢您的参与", true},
      {R"({"status":1})", 2, "反馈成功！|程序同学已经收到您提交的BUG\r\n正在排查中", true},
      {R"({"status":5})", 1, "反馈成功！|策划同学已经收到了您的宝贵建议\r\n感谢您的参与", true},
      {R"({"status":0})", 1, kMaintenance, false},
      {R"({"status":-3})", 2, "相同内容重复提交或当日反馈过多|", false},
      {"<html>maintenance</html>", 1, kMaintenance, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    server_.ServeBytes("/game_post/", c.reply);
    script_.boxes.clear();
    Run([&c](DuiFeedbackDlg& d) {
      if (c.mode == 2) Click(d, "LabelBug");
      // Two blanks pass as content. The contact is a valid number, so every case reaches the
      // server.
      Fill(d, "  ", "13800138000");  // blanks are content
      Click(d, "ButtonSubmit");
      EXPECT_EQ(Find(d, "RichEditContent")->GetText(), c.cleared ? "" : "  ");
      EXPECT_EQ(Find(d, "RichEditPhone")->GetText(), c.cleared ? "" : "13800138000");
      if (c.cleared) {
        EXPECT_TRUE(Find(d, "LabelContentHint")->IsVisible());
        EXPECT_TRUE(Find(d, "LabelPhoneHint")->IsVisible());
      }
      Click(d, "ButtonClose");
    });
    EXPECT_EQ(script_.boxes, std::vector<std::string>{c.box});
    ASSERT_FALSE(Posts().empty());
    // The post's type is the mode minus one: a suggestion sends 0 and a bug sends 1.
    EXPECT_EQ(Posts().back()["type"].asInt(), c.mode - 1);
    EXPECT_EQ(Posts().back()["plat"].asInt(), 5);
    EXPECT_EQ(Posts().back()["version"].asString(), "1.0.1.0");
    EXPECT_EQ(Posts().back()["contact_way"].asString(), "13800138000");
  }
}

TEST_F(FeedbackDlgTest, AFailedTransferIsNoSuccessAndKeepsTheTexts) {
  int port = 0;
  {
    testing_support::LocalHttpServer closed;
    ASSERT_TRUE(closed.Start());
    port = closed.port();
  }
  CPlaygateActionReport::GetInstance().SetFeedbackAddress(
      ("http://127.0.0.1:" + std::to_string(port) + "/").c_str());
  Run([](DuiFeedbackDlg& d) {
    Fill(d, "text", "user@example.com");
    Click(d, "ButtonSubmit");
    EXPECT_EQ(Find(d, "RichEditContent")->GetText(), "text");
    EXPECT_EQ(Find(d, "RichEditPhone")->GetText(), "user@example.com");
    Click(d, "ButtonClose");
  });
  // The failed transfer shows the same box as a maintenance answer and leaves both texts in place.
  EXPECT_EQ(script_.boxes, std::vector<std::string>{kMaintenance});
}

// The account is taken only from a string or integer "Account" member of a JSON object. Reals,
// objects, arrays, null, a missing member, a root that is not an object, text that is not JSON, an
// empty file, nesting 5000 deep and a file over 64 KiB all give "".
TEST_F(FeedbackDlgTest, TheAccountComesFromTheGamesRecord) {
  const struct {
    const char* label;
    std::string file;  // empty: no file
    std::string account;
  } cases[] = {
      {"string", U8(u8R"({"Account":"玩家01","Zone":3})"), "玩家01"},
      {"integer", R"({"Account":1234567890123,"Zone":"a"})", "1234567890123"},
      {"negative", R"({"Account":-5})", "-5"},
      {"real", R"({"Account":1.5})", ""},
      {"object", R"({"Account":{"id":1}})", ""},
      {"array", R"({"Account":[1]})", ""},
      {"null", R"({"Account":null})", ""},
      {"missing member", R"({"Zone":1})", ""},
      {"array root", R"(["Account"])", ""},
      {"string root", R"("Account")", ""},
      {"not JSON", "Account=1", ""},
      {"empty", "", ""},
      {"deep", std::string(5000, '[') + std::string(5000, ']'), ""},
      {"over 64 KiB", R"({"Account":"big","Pad":")" + std::string(70000, 'x') + R"("})", ""},
  };
  for (const auto& c : cases) {
    WriteAccount(c.file);
    EXPECT_EQ(DuiFeedbackDlg::ReadAccount(DuiFeedbackDlg::AccountFilePath()), c.account) << c.label;
  }
  // Once the whole folder is gone the account reads as "", and the path is still built the same
  // way.
  std::filesystem::remove_all(root_.path() + "/config/unity3d");
  EXPECT_EQ(DuiFeedbackDlg::ReadAccount(DuiFeedbackDlg::AccountFilePath()), "");
  EXPECT_EQ(DuiFeedbackDlg::AccountFilePath(),
            root_.path() + "/config/unity3d/vesk/Morvane/AccountRecord.txt");

  // A real submission carries the recorded account as "account".
  WriteAccount(R"({"Account":"p-7"})");
  Run([](DuiFeedbackDlg& d) {
    Fill(d, "text", "13800138000");
    Click(d, "ButtonSubmit");
    Click(d, "ButtonClose");
  });
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_EQ(Posts()[0]["account"].asString(), "p-7");
}

// An http or https address keeps its scheme, host and port, drops any path, query and fragment,
// and gets "/svchat/" appended. An empty address, file:, mailto: and an address with user info
// open nothing.
TEST_F(FeedbackDlgTest, ContactOpensTheServicesChatPageOnlyForWebAddresses) {
  const struct {
    const char* service;
    const char* opened;  // empty: nothing opens
  } cases[] = {
      {"http://127.0.0.1:8080/web/service.html?x=1", "http://127.0.0.1:8080/svchat/"},
      {"https://kf.example.com", "https://kf.example.com/svchat/"},
      {"https://kf.example.com?q#f", "https://kf.example.com/svchat/"},
      {"", ""},
      {"file:///etc/passwd", ""},
      {"mailto:kf@example.com", ""},
      {"http://user@evil.example/", ""},
  };
  for (const auto& c : cases) {
    opened_.clear();
    Run(
        [](DuiFeedbackDlg& d) {
          Click(d, "ButtonContact");
          Click(d, "ButtonClose");
        },
        c.service);
    // An empty `opened` string in a case stands for no URL at all, so the expected list is empty.
    EXPECT_EQ(opened_,
              c.opened[0] ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
        << c.service;
  }
}

}  // namespace
