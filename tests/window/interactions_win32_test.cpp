// The dialog as a person uses it: `zetloader.exe run --show-form` on the test display, driven
// with real input through the X server (xdotool: keys, clicks and the wheel at the controls'
// places on the screen), read back from what the program reports (its --json transcript, its
// dialog report, the choices it stored) and photographed once per case for a person to look at
// (build/<preset>/artifacts/interactions/<case>.png).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/win32/dialog_window.h"
#include "window_test_support.h"

namespace zet::dialog::win32 {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr const wchar_t* kStoreKey = L"Software\\VB and VBA Program Settings\\ZETLOADER";
constexpr const wchar_t* kDesktopKey = L"Control Panel\\Desktop";
// How long the program and the machine's commands may take on a loaded machine.
constexpr int kPatience = 30000;

std::string Narrow(const std::wstring& wide) {
  std::string utf8(wide.size() * 3 + 1, '\0');
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(size > 0 ? static_cast<std::size_t>(size - 1) : 0);
  return utf8;
}

// A path of this machine's own file system as the program under Wine names it.
std::string WindowsPath(std::string unix_path) {
  for (char& c : unix_path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + unix_path;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Runs a command of the machine itself (xdotool, ImageMagick) and waits for its end: the helper
// beside the program (with_display.sh) carries out what is left in its queue.
bool RunOnMachine(const std::string& command) {
  static int count = 0;
  const char* queue = std::getenv("ZET_MACHINE_QUEUE");
  if (queue == nullptr) {
    ADD_FAILURE() << "no helper for the machine's commands (run through with_display.sh)";
    return false;
  }
  const std::filesystem::path folder(WindowsPath(queue));
  const std::string name = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
  const auto request = folder / (name + ".cmd");
  const auto done = folder / (name + ".done");
  std::ofstream(folder / (name + ".tmp"), std::ios::binary) << command << "\n";
  std::filesystem::rename(folder / (name + ".tmp"), request);
  const bool ended = WaitFor([&] { return std::filesystem::exists(done); }, kPatience);
  const std::string status = ended ? ReadText(done) : std::string();
  std::error_code ignored;
  std::filesystem::remove(done, ignored);
  EXPECT_TRUE(ended) << command;
  EXPECT_EQ(status.substr(0, 1), "0") << command;
  return ended && status.substr(0, 1) == "0";
}

struct Search {
  std::wstring text;
  HWND found = nullptr;
};
BOOL CALLBACK FindByText(HWND child, LPARAM search) {
  auto& wanted = *reinterpret_cast<Search*>(search);
  if (!IsWindowVisible(child) || WithoutAccessKey(TextOf(child)) != wanted.text) return TRUE;
  wanted.found = child;
  return FALSE;
}

// The control of the dialog that shows this caption (a box, a button, a label).
HWND ControlShowing(HWND dialog, const std::string& caption) {
  Search search{Wide(caption)};
  EnumChildWindows(dialog, FindByText, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

RECT ScreenRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

std::string At(POINT point) { return std::to_string(point.x) + " " + std::to_string(point.y); }
POINT Middle(const RECT& rect) {
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The close box: the point of the caption from its right end that the window calls its close box.
std::optional<POINT> CloseBox(HWND dialog) {
  const RECT rect = ScreenRect(dialog);
  RECT client{};
  GetClientRect(dialog, &client);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  const int y = (rect.top + origin.y) / 2;
  for (int x = rect.right - 1; x > rect.left; --x) {
    const auto hit = SendMessageW(dialog, WM_NCHITTEST, 0, MAKELPARAM(x, y));
    if (hit == HTCLOSE) return POINT{x - 4, y};
  }
  return std::nullopt;
}

// Whether a control of the application list shows whole within the list's visible part.
bool InViewOfTheList(HWND box) {
  const HWND list = GetParent(box);
  RECT shown{};
  GetClientRect(list, &shown);
  RECT rect = ScreenRect(box);
  MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&rect), 2);
  return rect.top >= 0 && rect.bottom <= shown.bottom;
}

// The message box of the loader owned by the dialog, null while none is open.
HWND LoaderMessageBox(HWND dialog) {
  HWND box = nullptr;
  while ((box = FindWindowExW(nullptr, box, L"#32770", kMessageTitle)) != nullptr) {
    if (GetWindow(box, GW_OWNER) == dialog) return box;
  }
  return nullptr;
}

struct Session;
using Step = std::function<void(Session&)>;

// One case of the table: the installation, the DPI the system runs with, what the person does
// and what the program must report.
struct Interaction {
  const char* label;
  int applications;  // 0: the sample installation
  int dpi;           // 0: as the system is set
  std::vector<Step> steps;
  // Choices stored afterwards, "key=value" ("key=-": nothing stored).
  std::vector<std::string> stored;
  // Lines of the --json transcript that must be there.
  std::vector<std::string> transcript;
};
std::ostream& operator<<(std::ostream& out, const Interaction& interaction) {
  return out << interaction.label;
}

// The program running with the dialog on the screen.
struct Session {
  const Interaction& interaction;
  PROCESS_INFORMATION process{};
  HWND dialog = nullptr;

  void Settle() const {
    WaitForInputIdle(process.hProcess, 2000);
    Sleep(300);
  }
  void Keys(const std::string& keys) {
    PointAtDialog();
    RunOnMachine("xdotool key --delay 120 " + keys);
    Settle();
  }
  void ClickAt(POINT point) {
    RunOnMachine("xdotool mousemove " + At(point) + " click 1");
    Settle();
  }
  void Click(const std::string& caption) {
    const HWND control = ControlShowing(dialog, caption);
    ASSERT_NE(control, nullptr) << "no control shows " << caption;
    ClickAt(Middle(ScreenRect(control)));
  }
  void Wheel(const std::string& over, int turns) {
    const HWND control = ControlShowing(dialog, over);
    ASSERT_NE(control, nullptr) << "no control shows " << over;
    RunOnMachine("xdotool mousemove " + At(Middle(ScreenRect(control))) + " click --repeat " +
                 std::to_string(turns) + " --delay 40 5");
    Settle();
  }
  // Keys go to the window under the pointer: the pointer rests on the dialog's status bar.
  void PointAtDialog() {
    const RECT rect = ScreenRect(dialog);
    RunOnMachine("xdotool mousemove " + At({rect.left + 20, rect.bottom - 6}));
  }
  void Photograph() {
    const std::string folder = std::string(ZET_BINARY_DIR) + "/artifacts/interactions";
    std::filesystem::create_directories(WindowsPath(folder));
    RECT rect = ScreenRect(dialog);
    if (const HWND box = LoaderMessageBox(dialog)) {
      const RECT over = ScreenRect(box);
      rect = {std::min(rect.left, over.left), std::min(rect.top, over.top),
              std::max(rect.right, over.right), std::max(rect.bottom, over.bottom)};
    }
    // The pointer off the controls, so that no tool tip covers them.
    RunOnMachine("xdotool mousemove " + At({rect.right + 40, rect.bottom + 40}));
    Sleep(600);  // painted
    RunOnMachine("import -window root -crop " + std::to_string(rect.right - rect.left) + "x" +
                 std::to_string(rect.bottom - rect.top) + "+" + std::to_string(rect.left) + "+" +
                 std::to_string(rect.top) + " +repage " + folder + "/" + interaction.label +
                 ".png");
  }
  bool Closed() const { return WaitForSingleObject(process.hProcess, 15000) == WAIT_OBJECT_0; }
};

// Steps of the table.
Step Keys(std::string keys) {
  return [keys](Session& session) { session.Keys(keys); };
}
Step Click(std::string caption) {
  return [caption](Session& session) { session.Click(caption); };
}
Step Photograph() {
  return [](Session& session) { session.Photograph(); };
}
Step Check(std::function<void(Session&)> check) { return check; }

// The stored choices of section 1 (loader version 1.x) in the user's real settings.
std::vector<std::string> StoredChoices(const std::vector<std::string>& keys) {
  std::vector<std::string> entries;
  HKEY section = nullptr;
  const bool open = RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kStoreKey) + L"\\1").c_str(), 0,
                                  KEY_READ, &section) == ERROR_SUCCESS;
  for (const auto& key : keys) {
    wchar_t value[256] = {};
    DWORD size = sizeof value;
    const bool found =
        open && RegQueryValueExW(section, Wide(key).c_str(), nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
    entries.push_back(key + "=" + (found ? Narrow(value) : "-"));
  }
  if (open) RegCloseKey(section);
  return entries;
}

// The system's DPI for the programs started while it lives (Wine reads LogPixels at a start).
class SystemDpi {
 public:
  explicit SystemDpi(int dpi) {
    if (dpi == 0) return;
    RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                    &key_, nullptr);
    DWORD size = sizeof previous_;
    had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr,
                            reinterpret_cast<BYTE*>(&previous_), &size) == ERROR_SUCCESS;
    const DWORD value = static_cast<DWORD>(dpi);
    RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
  }
  ~SystemDpi() {
    if (key_ == nullptr) return;
    if (had_) {
      RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_),
                     sizeof previous_);
    } else {
      RegDeleteValueW(key_, L"LogPixels");
    }
    RegCloseKey(key_);
  }
  SystemDpi(const SystemDpi&) = delete;
  SystemDpi& operator=(const SystemDpi&) = delete;

 private:
  HKEY key_ = nullptr;
  DWORD previous_ = 0;
  bool had_ = false;
};

// An installation of `count` applications with a check box, the loader's own folder last.
std::string MakeInstallation(const std::filesystem::path& root, int count) {
  std::filesystem::create_directories(root / "ZETLoader");
  std::ofstream(root / "ZETLoader" / "ZETLoad16.cfg", std::ios::binary)
      << "APPNAME = ZETLoader\r\nAUTOLOAD = 1\r\n";
  for (int i = 1; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "App%04d", i);
    std::filesystem::create_directories(root / name);
    std::ofstream(root / name / "ZETLoad16.cfg", std::ios::binary)
        << "APPNAME = " << name << "\r\nAUTOLOAD = 1\r\n";
  }
  return (root / "ZETLoader").string();
}

class InteractionTest : public ::testing::TestWithParam<Interaction> {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    work_ = std::filesystem::path(temp) /
            ("zet-interaction-" + std::to_string(GetCurrentProcessId()) + "-" + GetParam().label);
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
    RegDeleteTreeW(HKEY_CURRENT_USER, kStoreKey);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kStoreKey);
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
  }
  std::filesystem::path work_;
};

TEST_P(InteractionTest, ThePersonsActionsGiveWhatTheProgramReports) {
  const Interaction& interaction = GetParam();
  const std::string module_dir =
      interaction.applications == 0
          ? WindowsPath(std::string(ZET_SOURCE_DIR) + "/examples/install/ZETLoader")
          : MakeInstallation(work_ / "install", interaction.applications);
  std::ofstream(work_ / "host.json", std::ios::binary)
      << R"json({"Version": "16.2s (LMS Tech)", "Profiles": ["<<Unnamed Profile>>", "Vorgabe"],)json"
      << R"json( "ActiveProfile": "Vorgabe"})json";
  const auto transcript_path = work_ / "transcript.json";
  const auto report_path = work_ / "dialog.json";

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE output =
      CreateFileW(transcript_path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  std::wstring command = L"\"" + Wide(WindowsPath(ZETLOADER_PROGRAM)) +
                         L"\" run --show-form --json --no-save --module-dir \"" + Wide(module_dir) +
                         L"\" --host \"" + (work_ / "host.json").wstring() +
                         L"\" --dialog-json \"" + report_path.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  startup.hStdInput = nullptr;
  Session session{interaction};
  BOOL started = FALSE;
  {
    const SystemDpi dpi(interaction.dpi);
    started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &session.process);
    CloseHandle(output);
    ASSERT_TRUE(started);
    // The program has read the DPI once its window is there.
    WaitFor(
        [&] {
          session.dialog = FindWindowW(kWindowClass, nullptr);
          return session.dialog != nullptr && IsWindowVisible(session.dialog);
        },
        kPatience);
  }
  ASSERT_NE(session.dialog, nullptr) << "the dialog did not open";
  session.Settle();
  for (const Step& step : interaction.steps) {
    step(session);
    if (::testing::Test::HasFatalFailure()) break;
  }
  const bool closed = session.Closed();
  if (!closed) TerminateProcess(session.process.hProcess, 1);
  CloseHandle(session.process.hThread);
  CloseHandle(session.process.hProcess);
  EXPECT_TRUE(closed) << "the dialog stayed open";

  std::vector<std::string> lines;
  std::istringstream transcript(ReadText(transcript_path));
  for (std::string line; std::getline(transcript, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  EXPECT_THAT(lines, Contains(R"({"message":"","result":0})"));
  for (const auto& line : interaction.transcript) EXPECT_THAT(lines, Contains(line));
  const auto report = nlohmann::json::parse(ReadText(report_path), nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << "no dialog report";
  EXPECT_TRUE(report["closed"].get<bool>());

  std::vector<std::string> keys;
  for (const auto& entry : interaction.stored) keys.push_back(entry.substr(0, entry.find('=')));
  EXPECT_EQ(StoredChoices(keys), interaction.stored);
}

// Checks made while the dialog is open.
Step ProfileShown(std::string profile) {
  return Check([profile](Session& session) {
    const HWND list = ControlShowing(session.dialog, profile);
    EXPECT_NE(list, nullptr) << "the profile list does not show " << profile;
  });
}
Step Ticked(std::string caption, bool ticked) {
  return Check([caption, ticked](Session& session) {
    const HWND box = ControlShowing(session.dialog, caption);
    ASSERT_NE(box, nullptr) << caption;
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), ticked ? BST_CHECKED : BST_UNCHECKED)
        << caption;
  });
}
Step InView(std::string caption) {
  return Check([caption](Session& session) {
    const HWND box = ControlShowing(session.dialog, caption);
    ASSERT_NE(box, nullptr) << caption;
    EXPECT_TRUE(InViewOfTheList(box)) << caption << " is not in view";
  });
}
Step FitsTheWorkArea() {
  return Check([](Session& session) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(session.dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT rect = ScreenRect(session.dialog);
    EXPECT_GE(rect.top, monitor.rcWork.top);
    EXPECT_LE(rect.bottom, monitor.rcWork.bottom);
    const RECT exit = ScreenRect(ControlShowing(session.dialog, "Exit"));
    EXPECT_LE(exit.bottom, rect.bottom);
  });
}
Step Focused(std::string caption) {
  return Check([caption](Session& session) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(session.dialog, nullptr), &info);
    EXPECT_EQ(info.hwndFocus, ControlShowing(session.dialog, caption))
        << caption << " does not have the focus";
  });
}
Step ClickCloseBox() {
  return [](Session& session) {
    const auto point = CloseBox(session.dialog);
    ASSERT_TRUE(point.has_value()) << "no close box";
    session.ClickAt(*point);
  };
}
// Clicks into the application list's scroll bar just above its down arrow: a page down each.
Step ScrollBarPagesDown(std::string box_in_list, int pages) {
  return [box_in_list, pages](Session& session) {
    const HWND box = ControlShowing(session.dialog, box_in_list);
    ASSERT_NE(box, nullptr) << box_in_list;
    const RECT list = ScreenRect(GetParent(box));
    const POINT track{list.right - GetSystemMetrics(SM_CXVSCROLL) / 2,
                      list.bottom - GetSystemMetrics(SM_CYVSCROLL) - 4};
    for (int page = 0; page < pages; ++page) session.ClickAt(track);
  };
}
Step WheelDown(std::string over, int turns) {
  return [over, turns](Session& session) { session.Wheel(over, turns); };
}
Step MessageBoxOwnedByTheDialog(std::string text) {
  return Check([text](Session& session) {
    HWND box = nullptr;
    WaitFor([&] { return (box = LoaderMessageBox(session.dialog)) != nullptr; }, kPatience);
    ASSERT_NE(box, nullptr) << "no message box owned by the dialog";
    EXPECT_NE(ControlShowing(box, text), nullptr) << "the box does not say " << text;
  });
}

const char* const kUnnamedBemassung = "Profile(<<Unnamed Profile>>)_App(BEMASSUNG)";
const char* const kVorgabeBemassung = "Profile(Vorgabe)_App(BEMASSUNG)";

INSTANTIATE_TEST_SUITE_P(
    Dialog, InteractionTest,
    ::testing::Values(
        // The profile chosen with the keys in the open list, then a box unticked with the mouse:
        // the choice is filed under the profile the list shows.
        Interaction{
            "keyboard_profile_then_tick",
            0,
            0,
            {Keys("Tab"), Keys("alt+Down"), Keys("Up"), Keys("Return"),
             ProfileShown("<<Unnamed Profile>>"), Click("Bemassung"), Ticked("Bemassung", false),
             ProfileShown("<<Unnamed Profile>>"), Photograph(), Keys("Escape")},
            {std::string(kUnnamedBemassung) + "=0", std::string(kVorgabeBemassung) + "=1"},
            {}},
        Interaction{"enter_presses_exit", 0, 0, {Photograph(), Keys("Return")}, {}, {}},
        Interaction{"escape_closes",
                    0,
                    0,
                    {Keys("Tab Tab"), Keys("space"), Photograph(), Keys("Escape")},
                    {std::string(kVorgabeBemassung) + "=0"},
                    {}},
        Interaction{"alt_f4_closes", 0, 0, {Photograph(), Keys("alt+F4")}, {}, {}},
        // The label's access key takes the focus to its list, Exit's presses Exit.
        Interaction{
            "access_keys", 0, 0, {Keys("alt+a"), Focused("Vorgabe"), Keys("alt+x")}, {}, {}},
        Interaction{"close_box_closes", 0, 0, {Photograph(), ClickCloseBox()}, {}, {}},
        // Update without an updater: the loader's message box on the screen, owned by the dialog.
        Interaction{
            "update_message_box",
            0,
            0,
            {Click("Update"), MessageBoxOwnedByTheDialog("ZET_Update ist nicht installiert"),
             Photograph(), Keys("Return"), Keys("Escape")},
            {},
            {R"({"msgbox":"ZET_Update ist nicht installiert","title":"ZET_Loader"})"}},
        // 100 and 108 applications on a 1024-pixel screen: the window fits, the list scrolls.
        Interaction{"wheel_over_100",
                    100,
                    0,
                    {FitsTheWorkArea(), WheelDown("App0010", 40), InView("App0099"),
                     Click("App0099"), Ticked("App0099", false), Photograph(), Keys("Escape")},
                    {"Profile(Vorgabe)_App(APP0099)=0", "Profile(Vorgabe)_App(APP0001)=1"},
                    {}},
        Interaction{"scroll_bar_108",
                    108,
                    0,
                    {ScrollBarPagesDown("App0001", 4), InView("App0107"), Click("App0107"),
                     Ticked("App0107", false), Photograph(), Keys("Escape")},
                    {"Profile(Vorgabe)_App(APP0107)=0"},
                    {}},
        // The last box that a person can use, reached with the keys: Tab into the list, Up from
        // its first box wraps to its last (the loader's own box is locked).
        Interaction{"last_box_by_keys_108",
                    108,
                    0,
                    {FitsTheWorkArea(), Keys("Tab Tab"), Keys("Up"), InView("App0107"),
                     Keys("space"), Ticked("App0107", false), Photograph(), Keys("Escape")},
                    {"Profile(Vorgabe)_App(APP0107)=0", "Profile(Vorgabe)_App(APP0106)=1"},
                    {}},
        Interaction{"captions_at_120_dpi", 0, 120, {Photograph(), Keys("Return")}, {}, {}},
        Interaction{"captions_at_192_dpi", 0, 192, {Photograph(), Keys("Return")}, {}, {}}),
    [](const ::testing::TestParamInfo<Interaction>& info) { return info.param.label; });

}  // namespace
}  // namespace zet::dialog::win32
