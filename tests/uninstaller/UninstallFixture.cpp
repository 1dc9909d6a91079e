/*
 * Shared set-up for the uninstaller tests. The fixture points HOME at a temporary folder, unsets
 * the XDG folders and maps drive C to / and drive D to that home's "d" folder, so D:\Morvane
 * resolves to home/d/Morvane. It starts a local server answering /report, aims the report
 * singleton at /elsewhere, and installs a dialog hook that records each message box's text and
 * clicks its button. Install lays out a small installation with its settings, uninstall entry and
 * shortcuts, and UseConfigRow swaps the uninstaller's carried table for a one-row one built from
 * the launcher's. Reports waits for outstanding sends and parses what reached /report.
 */
#include "tests/uninstaller/UninstallFixture.h"

#include <sys/prctl.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Common/files/InstallNames.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "OutfitterDui/InstallShortcuts.h"
#include "platform/app/Dialog.h"
#include "platform/os/stores/Profile.h"
#include "platform/os/text/CodePage.h"
#include "platform/skin/UIControl.h"
#include "platform/window/WindowInput.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "uninstaller/MessageBox.h"
#include "uninstaller/UnInstallResources.h"

namespace uninstall_test {
namespace {

// Runs once during static initialization, before any fixture exists; the constructor only checks
// the result.
const bool kCurlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;

// The cells of one unquoted line.
std::vector<std::string> Cells(const std::string& line) {
  // Splits on commas with no quote handling; getline drops a trailing empty cell, so "a,b," gives
  // two cells.
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  return cells;
}

std::string Join(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i == 0 ? "" : ",") + cells[i];
  return line;
}

// The length counts the terminating NUL, so the stored string value ends with it.
void SetText(HKEY key, const char* name, const std::string& value) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

}  // namespace

// Uses only the launcher table's first two lines, the column types and the column names, with any
// trailing CR removed, and drops the fourth column from both; the one data row takes each named
// cell from the map, or "0" for a column whose type starts with INT and "" otherwise. For example,
// {"PlatID","42"} fills that column with 42 and an unnamed INT column gets 0.
std::string ConfigTable(const std::map<std::string, std::string>& cells) {
  std::ifstream in(LAUNCHER_CONFIG_TABLE);
  std::string types, names;
  std::getline(in, types);
  std::getline(in, names);
  for (std::string* line : {&types, &names})
    if (!line->empty() && line->back() == '\r') line->pop_back();
  std::vector<std::string> typeCells = Cells(types), nameCells = Cells(names);
  // Assumes the launcher table has at least four columns.
  typeCells.erase(typeCells.begin() + 3);
  nameCells.erase(nameCells.begin() + 3);
  std::vector<std::string> row;
  for (std::size_t i = 0; i < nameCells.size(); ++i) {
    const auto cell = cells.find(nameCells[i]);
    const bool number = typeCells[i].rfind("INT", 0) == 0;
    row.push_back(cell != cells.end() ? cell->second : number ? "0" : "");
  }
  // The id is forced to 1, the version type Install writes, so the window selects this row.
  row[0] = "1";
  return platform::Utf8ToAnsi(Join(typeCells) + "\n" + Join(nameCells) + "\n" + Join(row) + "\n");
}

// Polls /proc for up to 30 seconds for a numeric entry whose first argument equals the program
// path exactly; answers that pid, or 0 when none appears in time.
int FindProcess(const std::string& program) {
  int found = 0;
  testing_support::Eventually(
      [&] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
          const std::string name = entry.path().filename();
          if (name.find_first_not_of("0123456789") != std::string::npos) continue;
          const std::vector<std::string> arguments =
              testing_support::ProcessCommandLine(std::stoi(name));
          if (!arguments.empty() && arguments[0] == program) found = std::stoi(name);
          if (found != 0) return true;
        }
        return false;
      },
      std::chrono::seconds(30));
  return found;
}

// While one lives, orphaned descendants are reparented to the test process, so a process started
// by a child that has already exited can still be waited for.
Subreaper::Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
Subreaper::~Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

void ClickControl(CPaintManagerUI& pm, const char* name) {
  pm.FindControl(POINT{0, 0});  // brings the layout up to date
  CControlUI* control = pm.FindControl(name);
  ASSERT_NE(control, nullptr) << name;
  const RECT& r = control->GetPos();
  // Presses and releases at the centre of the control's rectangle, delivered straight to the paint
  // window.
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  platform::window::DeliverMouse(pm.GetPaintWindow(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  platform::window::DeliverMouse(pm.GetPaintWindow(), WM_LBUTTONUP, 0, at);
}

// Sorted paths relative to the folder; the iterator's default options do not descend through
// directory links.
std::vector<std::string> Listing(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it)
    paths.push_back(it->path().lexically_relative(folder).string());  // a link named, not resolved
  std::sort(paths.begin(), paths.end());
  return paths;
}

void MakeKey(const char* path) {
  HKEY key = nullptr;
  // Creates the key under HKEY_CURRENT_USER or opens it if present; a failure fails the current
  // test.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

bool RegistryKeyExists(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Unsetting every XDG folder makes per-user paths fall back under the temporary HOME.
UninstallFixture::UninstallFixture()
    : homeEnv_("HOME", home_.path().c_str()),
      dataEnv_("XDG_DATA_HOME", nullptr),
      configEnv_("XDG_CONFIG_HOME", nullptr),
      cacheEnv_("XDG_CACHE_HOME", nullptr),
      stateEnv_("XDG_STATE_HOME", nullptr),
      drives_({{'C', "/"}, {'D', home_.file("d")}}) {
  EXPECT_TRUE(kCurlReady);
  std::filesystem::create_directories(home_.file("d"));
  EXPECT_TRUE(server_.Start());
  server_.ServeBytes("/report", "ok");
  CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
  // Until a configuration row supplies /report, reports go to /elsewhere, which the server does
  // not serve and Reports does not count.
  report.SetReportAddress(server_.Url("/elsewhere").c_str());
  report.SetSendStartVer(false);
  OptSetFile::GetInstance()->SetBaseFolder(kFolder);
  // Every box is read and closed as a user would.
  platform::SetDialogRunHook([this](CDialog& dialog) {
    auto* box = dynamic_cast<CMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr);
    CControlUI* text = box->GetPaintManager().FindControl("TextUI1");
    // A box without a TextUI1 control is recorded as "<no text>" so the count of boxes stays
    // right.
    boxTexts_.push_back(text != nullptr ? text->GetText() : "<no text>");
    ClickControl(box->GetPaintManager(), "ButtonUI1");
  });
}

UninstallFixture::~UninstallFixture() {
  platform::SetDialogRunHook(nullptr);
  CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
  // Reports still in flight get up to 10000 to finish before the address is cleared.
  report.WaitForReports(10000);
  report.SetReportAddress("");
}

std::string UninstallFixture::Home(const std::string& relative) const {
  return relative.empty() ? home_.path() : home_.file(relative);
}

std::string UninstallFixture::Installed(const std::string& relative) const {
  // With an empty argument this is home/d/Morvane, the folder the registry names D:\Morvane.
  return Home("d/Morvane") + (relative.empty() ? "" : "/" + relative);
}

// Writes a launcher, an uninstaller, a module and the game's files, then stores version type 1,
// channel code 7788 and process name MGame in the settings, the uninstall entry and the shortcuts.
void UninstallFixture::Install() {
  namespace fs = std::filesystem;
  fs::create_directories(Installed("uninstall"));
  fs::create_directories(Installed("Resources"));
  fs::create_directories(Installed("Trunk/Data/Levels"));
  testing_support::WriteFile(Installed("Playgate.exe"), "launcher");
  testing_support::WriteFile(Installed("uninstall/uninstall.exe"), "uninstaller");
  testing_support::WriteFile(Installed("DLBT.dll"), "module");
  testing_support::WriteFile(Installed("Trunk/MGame.exe"), "game");
  testing_support::WriteFile(Installed("Trunk/Data/a.pak"), "a");
  testing_support::WriteFile(Installed("Trunk/Data/Levels/b.pak"), "b");
  OptSetFile* settings = OptSetFile::GetInstance();
  settings->SetBaseFolder(kFolder);
  EXPECT_TRUE(settings->SetVerType(1));
  ChannelCodeRecord code;
  code.SetChannelCode("7788");
  EXPECT_TRUE(settings->SetChannelCode(code));
  EXPECT_TRUE(WritePrivateProfileStringA("GameProgresName", "ProgresName", "MGame",
                                         settings->SettingsPath().c_str()));

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Paths are written with drive letters and resolve through the fixture's drive table.
  SetText(key, "InstallLocation", "D:\\Morvane");
  SetText(key, "UninstallString", "\"D:\\Morvane\\uninstall\\uninstall.exe\"");
  SetText(key, "DisplayName", kProductTitle);
  RegCloseKey(key);
  CreateInstallShortcuts("D:\\Morvane", true, false, true);
}

// Stores the bytes exactly as given with no terminator added, so a caller that wants a terminated
// string appends '\0' itself.
void UninstallFixture::SetInstallLocation(DWORD type, const std::string& bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "InstallLocation", 0, type,
                           reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void UninstallFixture::UseConfigRow(const std::string& startPage) {
  // Holding the resource in table_ keeps the swapped table in place until the next call or the
  // fixture's end.
  table_ = std::make_unique<platform::ScopedResource>(
      uninstall_resources::kConfigTableType, uninstall_resources::kConfigTableId,
      ConfigTable({{"LocalPath", "Trunk"},
                   {"ExeName", "MGame"},
                   {"ActionReportUrl", server_.Url("/report")},
                   {"PlatID", "42"},
                   {"PlaygateWebUrl", startPage}}));
}

std::vector<testing_support::FormFields> UninstallFixture::Reports() const {
  // Waits for outstanding sends first, so requests still in flight are counted.
  CPlaygateActionReport::GetInstance().WaitForReports(10000);
  std::vector<testing_support::FormFields> reports;
  for (const auto& request : server_.Requests())
    if (request.path == "/report") reports.push_back(testing_support::ParseForm(request.body));
  return reports;
}

std::vector<std::string> UninstallFixture::ReportCodes() const {
  std::vector<std::string> codes;
  for (const auto& fields : Reports())
    for (const auto& field : fields)
      if (field.first == "ctype") codes.push_back(field.second);
  // Each report goes out on a thread of its own: the server may take them in any order.
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace uninstall_test
