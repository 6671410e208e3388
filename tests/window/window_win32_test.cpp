// The dialog as a real window (under Wine and Xvfb): shown by InitLoader with the sample
// installation, driven from another thread through its native controls as a person would use
// it, and read back from the native windows.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After <windows.h>.
#include <commctrl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialog/f_main.h"
#include "dialog/win32/dialog_window.h"
#include "fakes/fake_platform.h"
#include "host/sim/sim_host.h"
#include "loader/application.h"
#include "support/control_state.h"
#include "window_test_support.h"

namespace zet::dialog::win32 {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr const char* kRoot = "C:\\Install";
constexpr const char* kStoreSection = "Software\\VB and VBA Program Settings\\ZETLOADER\\1";

struct FoundControl {
  int id;
  HWND native;
};
BOOL CALLBACK FindById(HWND child, LPARAM found) {
  auto& wanted = *reinterpret_cast<FoundControl*>(found);
  if (GetDlgCtrlID(child) != wanted.id) return TRUE;
  wanted.native = child;
  return FALSE;
}

// The native control of a window id, at any depth (the application boxes are children of the
// list that scrolls them).
HWND ControlById(HWND window, int id) {
  FoundControl found{id, nullptr};
  EnumChildWindows(window, FindById, reinterpret_cast<LPARAM>(&found));
  return found.native;
}

// The sample installation (examples/install) and the sample host, in memory.
void AddSampleInstallation(testing::FakePlatform& platform) {
  const std::filesystem::path source = std::filesystem::path(ZET_SOURCE_DIR) / "examples/install";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
    std::string relative = std::filesystem::relative(entry.path(), source).u8string();
    for (char& c : relative) {
      if (c == '/') c = '\\';
    }
    const std::string path = std::string(kRoot) + "\\" + relative;
    if (entry.is_directory()) {
      platform.AddFolder(path);
    } else {
      std::ifstream file(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << file.rdbuf();
      platform.AddFile(path, bytes.str());
    }
  }
}

host::sim::State SampleHost() {
  std::ifstream file(std::filesystem::path(ZET_SOURCE_DIR) / "examples/host.json",
                     std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  std::string text = bytes.str();
  for (auto at = text.find("%INSTALL%"); at != std::string::npos; at = text.find("%INSTALL%")) {
    text.replace(at, 9, "C:\\\\Install");
  }
  return host::sim::ParseStateText(text, "examples/host.json");
}

// The host's main window, on the test's own thread (the thread that calls InitLoader).
class HostWindow {
 public:
  HostWindow() {
    static const bool registered = [] {
      WNDCLASSW window_class{};
      window_class.lpfnWndProc = DefWindowProcW;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.lpszClassName = L"ZET_Test.Host";
      window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
      return RegisterClassW(&window_class) != 0;
    }();
    EXPECT_TRUE(registered);
    window_ = CreateWindowExW(0, L"ZET_Test.Host", L"AutoCAD", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                              0, 1000, 740, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) {
      ADD_FAILURE() << "no window can be created: the tests need a display (Xvfb, see "
                       "scripts/test.sh)";
    }
    SetActiveWindow(window_);
  }
  ~HostWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// What the model showed when the window opened, copied on the window's thread.
struct ControlSnapshot {
  std::string name;
  int index = -1;
  ControlKind kind = ControlKind::Label;
  std::string caption;
  std::string tool_tip;
  int left = 0, top = 0, width = 0, height = 0;  // twips, in the window's client area
  bool visible = true;
  bool enabled = true;
  int value = 0;  // check box state
  std::vector<std::string> entries;
  int list_index = -1;
  std::array<std::string, 3> panels;
};

struct Snapshot {
  HWND window = nullptr;
  int frame_allowance = 0;
  std::vector<ControlSnapshot> controls;  // the model's order; the window first

  const ControlSnapshot& Named(const std::string& name, int index = -1) const {
    for (const auto& control : controls) {
      if (control.name == name && control.index == index) return control;
    }
    throw std::runtime_error("no control " + name);
  }
  // The native control of the model's n-th control.
  HWND Native(const std::string& name, int index = -1) const {
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i].name == name && controls[i].index == index) {
        return ControlById(window, kFirstControlId + static_cast<int>(i));
      }
    }
    return nullptr;
  }
};

Snapshot TakeSnapshot(const F_Main& form) {
  Snapshot snapshot;
  const auto all = form.AllControls();
  for (const Control* control : all) {
    ControlSnapshot copy;
    copy.name = control->name;
    copy.index = control->index;
    copy.kind = control->Kind();
    copy.caption = control->caption;
    copy.tool_tip = control->tool_tip;
    copy.left = control->left;
    copy.top = control->top;
    copy.width = control->width;
    copy.height = control->height;
    copy.visible = control->visible;
    copy.enabled = control->enabled;
    // Positions inside a frame are relative to it.
    for (const Control* container : all) {
      if (container->name == control->container && container->Kind() == ControlKind::Frame) {
        copy.left += container->left;
        copy.top += container->top;
      }
    }
    struct Details : ControlVisitor {
      ControlSnapshot& copy;
      explicit Details(ControlSnapshot& c) : copy(c) {}
      void Visit(const CheckBox& box) override { copy.value = box.Value(); }
      void Visit(const ComboBox& list) override {
        copy.entries = list.Entries();
        copy.list_index = list.ListIndex();
      }
      void Visit(const StatusBar& bar) override { copy.panels = bar.panels; }
    } details(copy);
    control->Accept(details);
    snapshot.controls.push_back(copy);
  }
  return snapshot;
}

// The real window, with a look at the model as the window opens, handed to a driver that runs
// on a thread of its own while the window's loop runs.
class DrivenWindow : public DialogView {
 public:
  using Driver = std::function<void(const Snapshot&)>;
  DrivenWindow(HWND owner, Driver driver) : window_(owner), driver_(std::move(driver)) {}
  ~DrivenWindow() override {
    if (thread_.joinable()) thread_.join();
  }

  std::int16_t FrameAllowance() override {
    frame_allowance_ = window_.FrameAllowance();
    return frame_allowance_;
  }
  void ShowModal(F_Main& form) override {
    Snapshot snapshot = TakeSnapshot(form);
    snapshot.frame_allowance = frame_allowance_;
    thread_ = std::thread([this, snapshot]() mutable {
      // The window exists once the loop runs.
      WaitFor([&] {
        snapshot.window = FindWindowW(kWindowClass, nullptr);
        return snapshot.window != nullptr && IsWindowVisible(snapshot.window);
      });
      if (snapshot.window == nullptr) {
        ADD_FAILURE() << "the dialog window did not open";
        return;
      }
      driver_(snapshot);
    });
    window_.ShowModal(form);
    was_closed_by_model = form.IsClosed();
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  bool was_closed_by_model = false;

 private:
  DialogWindow window_;
  Driver driver_;
  std::thread thread_;
  std::int16_t frame_allowance_ = 0;
};

// The same user's actions on the model alone.
class ScriptedView : public DialogView {
 public:
  using Script = std::function<void(F_Main&)>;
  explicit ScriptedView(Script script) : script_(std::move(script)) {}
  std::int16_t FrameAllowance() override { return kHeadlessFrameAllowance; }
  void ShowModal(F_Main& form) override { script_(form); }

 private:
  Script script_;
};

struct StartUp {
  StartUp() {
    AddSampleInstallation(platform);
    state = SampleHost();
  }
  std::int16_t Run(DialogView& view) {
    host = std::make_unique<host::sim::Host>(state, platform);
    loader = std::make_unique<loader::Application>(platform, &view);
    return loader->InitLoader(host->Document(), message, true);
  }
  std::vector<std::string> ActingCalls() const {
    std::vector<std::string> calls;
    for (const auto& call : host->transcript()) {
      if (call.acts) calls.push_back(call.member + " " + call.args.dump());
    }
    return calls;
  }
  // Every activation entry of the sample's applications in both profiles, and the reload flag.
  std::vector<std::string> Store() const {
    std::vector<std::string> entries;
    for (const char* profile : {"<<Unnamed Profile>>", "Vorgabe"}) {
      for (const char* app : {"ZETLOADER", "ARCHIV", "BEMASSUNG", "FLÄCHEN"}) {
        const std::string key = std::string("Profile(") + profile + ")_App(" + app + ")";
        entries.push_back(key + "=" + platform.RegistryValue(kStoreSection, key).value_or("-"));
      }
    }
    entries.push_back("CHK_ReloadMenues_Auto=" +
                      platform.RegistryValue(kStoreSection, "CHK_ReloadMenues_Auto").value_or("-"));
    return entries;
  }

  testing::FakePlatform platform;
  host::sim::State state;
  std::unique_ptr<host::sim::Host> host;
  std::unique_ptr<loader::Application> loader;
  std::string message;
};

// The position of an entry in a native list, -1 when it is not there.
int EntryPosition(HWND list, const std::string& entry) {
  return static_cast<int>(SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(Wide(entry).c_str())));
}

// A person's choice in a closed list: the list's selection moves and the list tells its
// window, as a click into the open list does.
void ChooseEntry(const Snapshot& snapshot, const std::string& list_name, const std::string& entry) {
  const HWND list = snapshot.Native(list_name);
  SendMessageW(list, CB_SETCURSEL, EntryPosition(list, entry), 0);
  SendMessageW(snapshot.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

// A key pressed and released on the control that has the focus.
void PressKey(HWND window, WPARAM key) {
  const HWND focus = FocusOf(window);
  PostMessageW(focus, WM_KEYDOWN, key, 1);
  PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

std::string ApplicationWithName(const Snapshot& snapshot, const std::string& caption, int* index) {
  for (const auto& control : snapshot.controls) {
    if (control.name == "CHK_AutoLoadVorlage" && control.caption == caption) {
      *index = control.index;
      return control.name;
    }
  }
  ADD_FAILURE() << "no check box " << caption;
  return {};
}

TEST(DialogWindow, DrivenThroughItsControlsStoresAndLoadsWhatTheModelDoes) {
  // The user unticks Bemassung in the profile shown (the active one), looks at the other
  // profile and leaves with Exit.
  StartUp headless;
  ScriptedView script([](F_Main& form) {
    int bemassung = -1;
    for (const Control* control : form.AllControls()) {
      if (control->caption == "Bemassung") bemassung = control->index;
    }
    ASSERT_TRUE(form.UserClick("CHK_AutoLoadVorlage", bemassung));
    ASSERT_TRUE(form.UserSelect("COMB_AutoCADProfile", "<<Unnamed Profile>>"));
    ASSERT_TRUE(form.UserClick("CMD_Exit"));
  });
  ASSERT_EQ(headless.Run(script), loader::kResultDone) << headless.message;

  HostWindow host_window;
  ASSERT_NE(host_window.Handle(), nullptr);
  StartUp windowed;
  bool owner_disabled_while_open = false;
  bool box_unticked = false;
  bool box_ticked_for_other_profile = false;
  DrivenWindow window(host_window.Handle(), [&](const Snapshot& shown) {
    owner_disabled_while_open = !IsWindowEnabled(host_window.Handle());
    int bemassung = -1;
    ApplicationWithName(shown, "Bemassung", &bemassung);
    const HWND box = shown.Native("CHK_AutoLoadVorlage", bemassung);
    SendMessageW(box, BM_CLICK, 0, 0);
    box_unticked = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED;
    ChooseEntry(shown, "COMB_AutoCADProfile", "<<Unnamed Profile>>");
    // The other profile's activation (nothing stored: all ticked) reaches the box at once.
    box_ticked_for_other_profile = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SendMessageW(shown.Native("CMD_Exit"), BM_CLICK, 0, 0);
  });
  ASSERT_EQ(windowed.Run(window), loader::kResultDone) << windowed.message;
  window.Join();

  EXPECT_TRUE(owner_disabled_while_open);
  EXPECT_TRUE(box_unticked);
  EXPECT_TRUE(box_ticked_for_other_profile);
  EXPECT_TRUE(window.was_closed_by_model);
  EXPECT_EQ(FindWindowW(kWindowClass, nullptr), nullptr);
  EXPECT_TRUE(IsWindowEnabled(host_window.Handle()));
  EXPECT_EQ(GetActiveWindow(), host_window.Handle());

  EXPECT_THAT(windowed.Store(), ElementsAreArray(headless.Store()));
  EXPECT_THAT(windowed.Store(), ::testing::Contains("Profile(Vorgabe)_App(BEMASSUNG)=0"));
  EXPECT_THAT(windowed.ActingCalls(), ElementsAreArray(headless.ActingCalls()));
  EXPECT_EQ(host::sim::StateToJson(windowed.host->state()),
            host::sim::StateToJson(headless.host->state()));
}

// Read back from the native windows: texts, states, lists, positions and sizes as the model
// gives them in twips, at the DPI the system runs with (ZET_EXPECT_DPI, else 96).
void ExpectWindowMatchesTheModel(const Snapshot& shown, UINT dpi) {
  const auto pixels = [dpi](int twips) { return twips * static_cast<double>(dpi) / 1440.0; };
  RECT client{};
  GetClientRect(shown.window, &client);
  const ControlSnapshot& frame = shown.controls.front();
  EXPECT_NEAR(client.right, pixels(frame.width), 1.0);
  EXPECT_NEAR(client.bottom, pixels(frame.height - shown.frame_allowance), 1.0);
  EXPECT_EQ(TextOf(shown.window), Wide(frame.caption));
  RECT outer{};
  GetWindowRect(shown.window, &outer);
  // The frame allowance is the real window's frame.
  EXPECT_NEAR((outer.bottom - outer.top) - client.bottom, pixels(shown.frame_allowance), 1.0);

  // The dialog's tool tips.
  HWND tips = nullptr;
  while ((tips = FindWindowExW(nullptr, tips, TOOLTIPS_CLASSW, nullptr)) != nullptr) {
    if (GetWindow(tips, GW_OWNER) == shown.window) break;
  }
  ASSERT_NE(tips, nullptr);

  for (std::size_t i = 1; i < shown.controls.size(); ++i) {
    const ControlSnapshot& control = shown.controls[i];
    SCOPED_TRACE(control.name + "(" + std::to_string(control.index) + ")");
    const HWND native = ControlById(shown.window, kFirstControlId + static_cast<int>(i));
    ASSERT_NE(native, nullptr);
    RECT rect{};
    GetWindowRect(native, &rect);
    MapWindowPoints(nullptr, shown.window, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_NEAR(rect.left, pixels(control.left), 1.0);
    EXPECT_NEAR(rect.top, pixels(control.top), 1.0);
    // An edge that would overlap its neighbour by a pixel or two is moved to meet it.
    EXPECT_NEAR(rect.right - rect.left, pixels(control.width) - 1.0, 2.0);
    EXPECT_NEAR(rect.bottom - rect.top, pixels(control.height) - 1.0, 2.0);
    wchar_t tip[512] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = shown.window;
    tool.uId = reinterpret_cast<UINT_PTR>(native);
    tool.lpszText = tip;
    SendMessageW(tips, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(tip), Wide(control.tool_tip));
    EXPECT_EQ(IsWindowVisible(native) != FALSE, control.visible);
    EXPECT_EQ(IsWindowEnabled(native) != FALSE, control.enabled);
    switch (control.kind) {
      case ControlKind::ComboBox: {
        std::vector<std::string> entries;
        const auto count = SendMessageW(native, CB_GETCOUNT, 0, 0);
        ASSERT_EQ(count, static_cast<LRESULT>(control.entries.size()));
        for (int e = 0; e < count; ++e) {
          wchar_t text[512] = {};
          SendMessageW(native, CB_GETLBTEXT, e, reinterpret_cast<LPARAM>(text));
          EXPECT_EQ(text, Wide(control.entries[static_cast<std::size_t>(e)]));
        }
        EXPECT_EQ(SendMessageW(native, CB_GETCURSEL, 0, 0), control.list_index);
        break;
      }
      case ControlKind::StatusBar:
        EXPECT_EQ(SendMessageW(native, SB_GETPARTS, 0, 0), 3);
        for (int p = 0; p < 3; ++p) {
          wchar_t text[512] = {};
          SendMessageW(native, SB_GETTEXTW, p, reinterpret_cast<LPARAM>(text));
          EXPECT_EQ(text, Wide(control.panels[static_cast<std::size_t>(p)]));
        }
        break;
      case ControlKind::CheckBox:
        EXPECT_EQ(SendMessageW(native, BM_GETCHECK, 0, 0), control.value);
        // A box shows its application's name as it is: no access key.
        EXPECT_EQ(WithoutAccessKey(TextOf(native)), TextOf(native));
        EXPECT_EQ(TextOf(native), Wide(control.caption));
        break;
      default:
        EXPECT_EQ(WithoutAccessKey(TextOf(native)), Wide(control.caption));
        break;
    }
  }
}

UINT DpiOf(HWND window);

// What a person sees of the bottom row and the captions: neighbours do not overlap, and every
// caption fits its control in the font the control draws it with.
void ExpectNothingCutOrOverlapping(const Snapshot& shown) {
  const auto client_rect = [&](const char* name) {
    RECT rect{};
    GetWindowRect(shown.Native(name), &rect);
    MapWindowPoints(nullptr, shown.window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  EXPECT_LE(client_rect("COMB_UpdateProfile").right, client_rect("CMD_Install").left);
  EXPECT_LE(client_rect("FR_Update").bottom, client_rect("StatusBar1").top);
  EXPECT_LE(client_rect("CMD_SetToAllProfiles").right, client_rect("CMD_Exit").left);
  for (const char* name : {"Label3", "CMD_Install", "CMD_SetToAllProfiles", "CMD_Exit"}) {
    SCOPED_TRACE(name);
    const HWND native = shown.Native(name);
    RECT room{};
    GetClientRect(native, &room);
    const HDC dc = GetDC(native);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(native, WM_GETFONT, 0, 0)));
    RECT text{};
    const std::wstring caption = TextOf(native);
    DrawTextW(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
    SelectObject(dc, previous);
    ReleaseDC(native, dc);
    // Buttons keep their edges free.
    const int edges =
        std::string(name) == "Label3" ? 0 : 2 * 3 * static_cast<int>(DpiOf(shown.window)) / 96;
    EXPECT_LE(text.right, room.right - edges);
  }
}

UINT ExpectedDpi() {
  const char* dpi = std::getenv("ZET_EXPECT_DPI");
  return dpi != nullptr ? static_cast<UINT>(std::atoi(dpi)) : 96;
}

UINT DpiOf(HWND window) {
  using ForWindow = UINT(WINAPI*)(HWND);
  const auto for_window = reinterpret_cast<ForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  return for_window != nullptr ? for_window(window) : 0;
}

TEST(DialogWindow, ControlsStandWhereTheModelPutsThemAtTheSystemDpi) {
  HostWindow host_window;
  ASSERT_NE(host_window.Handle(), nullptr);
  StartUp startup;
  DrivenWindow window(host_window.Handle(), [&](const Snapshot& shown) {
    EXPECT_EQ(DpiOf(shown.window), ExpectedDpi());
    ExpectWindowMatchesTheModel(shown, ExpectedDpi());
    ExpectNothingCutOrOverlapping(shown);
    // The sample: the loader's own box ticked and locked, the host's profiles, the version.
    int own = -1;
    ApplicationWithName(shown, "ZETLoader", &own);
    EXPECT_FALSE(shown.Named("CHK_AutoLoadVorlage", own).enabled);
    EXPECT_EQ(shown.Named("CHK_AutoLoadVorlage", own).value, kChecked);
    EXPECT_EQ(shown.Named("COMB_AutoCADProfile").entries,
              (std::vector<std::string>{"<<Unnamed Profile>>", "Vorgabe"}));
    EXPECT_EQ(shown.Named("StatusBar1").panels[0], "ZET_Loader (01.01.131)");
    SendMessageW(shown.Native("CMD_Exit"), BM_CLICK, 0, 0);
  });
  ASSERT_EQ(startup.Run(window), loader::kResultDone) << startup.message;
}

// The same at the DPIs people run with: the system DPI is read when a process starts, so the test
// above runs in a process of its own with the registry's DPI set and restored afterwards.
class ControlsAtDpiTest : public ::testing::TestWithParam<int> {};

TEST_P(ControlsAtDpiTest, StandWhereTheModelPutsThemWithTheirCaptionsWhole) {
  HKEY desktop = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_READ | KEY_WRITE, nullptr, &desktop, nullptr),
            ERROR_SUCCESS);
  DWORD previous = 0;
  DWORD size = sizeof previous;
  const bool had_value =
      RegQueryValueExW(desktop, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&previous),
                       &size) == ERROR_SUCCESS;
  const DWORD dpi = static_cast<DWORD>(GetParam());
  RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                 sizeof dpi);

  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command =
      std::wstring(L"\"") + program +
      L"\" --gtest_filter=DialogWindow.ControlsStandWhereTheModelPutsThemAtTheSystemDpi";
  SetEnvironmentVariableW(L"ZET_EXPECT_DPI", std::to_wstring(GetParam()).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &process);
  DWORD exit_code = 1;
  if (started) {
    WaitForSingleObject(process.hProcess, 60000);
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  SetEnvironmentVariableW(L"ZET_EXPECT_DPI", nullptr);
  if (had_value) {
    RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous),
                   sizeof previous);
  } else {
    RegDeleteValueW(desktop, L"LogPixels");
  }
  RegCloseKey(desktop);
  ASSERT_TRUE(started);
  EXPECT_EQ(exit_code, 0u) << "the test at " << GetParam()
                           << " DPI failed (its output stands above)";
}

INSTANTIATE_TEST_SUITE_P(Dpi, ControlsAtDpiTest, ::testing::Values(120, 144, 168, 192));

TEST(DialogWindow, KeyboardWalksTogglesAndClosesAsUsersExpect) {
  HostWindow host_window;
  ASSERT_NE(host_window.Handle(), nullptr);
  StartUp startup;
  std::vector<std::string> walked;
  std::vector<std::string> expected;
  bool space_toggled = false;
  bool list_opened = false;
  bool typing_ignored = false;
  DrivenWindow window(host_window.Handle(), [&](const Snapshot& shown) {
    // CMD_Exit has the focus first; Tab then follows the window from top to bottom, with the
    // application list as one stop (its first box a person can use, Bemassung in the sample).
    int first_box = -1;
    ApplicationWithName(shown, "Bemassung", &first_box);
    expected = {"CMD_Exit",
                "COMB_AutoCADProfile",
                "CHK_AutoLoadVorlage" + std::to_string(first_box),
                "COMB_UpdateProfile",
                "CMD_Install",
                "CMD_SetToAllProfiles",
                "CMD_Exit"};
    const auto name_of = [&](HWND focus) -> std::string {
      for (std::size_t i = 1; i < shown.controls.size(); ++i) {
        const auto& control = shown.controls[i];
        if (ControlById(shown.window, kFirstControlId + static_cast<int>(i)) == focus) {
          return control.name + (control.index >= 0 ? std::to_string(control.index) : "");
        }
      }
      return "?";
    };
    WaitFor([&] { return FocusOf(shown.window) == shown.Native("CMD_Exit"); });
    walked.push_back(name_of(FocusOf(shown.window)));
    for (std::size_t step = 1; step < expected.size(); ++step) {
      const HWND before = FocusOf(shown.window);
      PressKey(shown.window, VK_TAB);
      WaitFor([&] { return FocusOf(shown.window) != before; });
      walked.push_back(name_of(FocusOf(shown.window)));
    }

    // Space on an application box toggles it, in the window and in the store.
    int bemassung = -1;
    ApplicationWithName(shown, "Bemassung", &bemassung);
    const HWND box = shown.Native("CHK_AutoLoadVorlage", bemassung);
    while (FocusOf(shown.window) != box) {
      const HWND before = FocusOf(shown.window);
      PressKey(shown.window, VK_TAB);
      if (!WaitFor([&] { return FocusOf(shown.window) != before; })) break;
    }
    PressKey(shown.window, VK_SPACE);
    space_toggled = WaitFor([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED; });

    // Alt+Down opens the profile list; letters typed into it choose nothing.
    const HWND list = shown.Native("COMB_AutoCADProfile");
    const auto chosen = SendMessageW(list, CB_GETCURSEL, 0, 0);
    PostMessageW(list, WM_CHAR, L'<', 1);
    PostMessageW(list, WM_SYSKEYDOWN, VK_DOWN, static_cast<LPARAM>(0x20000001));
    list_opened = WaitFor([&] { return SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) != 0; });
    typing_ignored = SendMessageW(list, CB_GETCURSEL, 0, 0) == chosen;
    SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);

    // Escape closes the window as the close box does.
    WaitFor([&] { return SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) == 0; });
    PressKey(shown.window, VK_ESCAPE);
  });
  ASSERT_EQ(startup.Run(window), loader::kResultDone) << startup.message;
  window.Join();
  EXPECT_THAT(walked, ElementsAreArray(expected));
  EXPECT_TRUE(space_toggled);
  EXPECT_EQ(startup.platform.RegistryValue(kStoreSection, "Profile(Vorgabe)_App(BEMASSUNG)"), "0");
  EXPECT_TRUE(list_opened);
  EXPECT_TRUE(typing_ignored);
  EXPECT_TRUE(window.was_closed_by_model);
  EXPECT_TRUE(IsWindowEnabled(host_window.Handle()));
}

BOOL CALLBACK CollectText(HWND child, LPARAM text) {
  *reinterpret_cast<std::wstring*>(text) += TextOf(child) + L"|";
  return TRUE;
}

TEST(DialogWindow, AHandlersErrorIsShownAndTheWindowStaysOpen) {
  HostWindow host_window;
  ASSERT_NE(host_window.Handle(), nullptr);
  StartUp startup;
  std::wstring shown_error;
  bool still_open = false;
  DrivenWindow window(host_window.Handle(), [&](const Snapshot& shown) {
    // The store cannot be read from now on: choosing a profile whose choices were not read yet
    // fails. (Posted: the handler's message box waits for this thread.)
    startup.platform.fail_registry_reads = true;
    const HWND list = shown.Native("COMB_AutoCADProfile");
    SendMessageW(list, CB_SETCURSEL, EntryPosition(list, "<<Unnamed Profile>>"), 0);
    PostMessageW(shown.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    HWND box = nullptr;
    WaitFor([&] {
      box = FindWindowW(L"#32770", kMessageTitle);
      return box != nullptr;
    });
    if (box == nullptr) return;
    EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&shown_error));
    SendMessageW(box, WM_COMMAND, IDOK, 0);
    WaitFor([&] { return !IsWindow(box); });
    still_open = IsWindowVisible(shown.window) != FALSE;
    startup.platform.fail_registry_reads = false;
    SendMessageW(shown.Native("CMD_Exit"), BM_CLICK, 0, 0);
  });
  ASSERT_EQ(startup.Run(window), loader::kResultDone) << startup.message;
  window.Join();
  EXPECT_THAT(shown_error, HasSubstr(L"The registry cannot be read."));
  EXPECT_TRUE(still_open);
}

}  // namespace
}  // namespace zet::dialog::win32

namespace zet::dialog::win32 {
namespace {

// Run by screenshot.sh, which takes the picture: the dialog with the sample installation stays
// open until the picture is taken.
TEST(DialogWindow, DISABLED_Screenshot) {
  const char* ready = std::getenv("ZET_SCREENSHOT_READY");
  const char* taken = std::getenv("ZET_SCREENSHOT_TAKEN");
  ASSERT_NE(ready, nullptr);
  ASSERT_NE(taken, nullptr);
  HostWindow host_window;
  ASSERT_NE(host_window.Handle(), nullptr);
  StartUp startup;
  bool photographed = false;
  DrivenWindow window(host_window.Handle(), [&](const Snapshot& shown) {
    RECT rect{};
    GetWindowRect(shown.window, &rect);
    Sleep(300);  // painted
    {
      std::ofstream out(ready + std::string(".part"));
      out << rect.left << " " << rect.top << " " << rect.right - rect.left << " "
          << rect.bottom - rect.top << "\n";
    }
    MoveFileA((ready + std::string(".part")).c_str(), ready);
    for (int i = 0; i < 600 && !photographed; ++i) {
      photographed = GetFileAttributesA(taken) != INVALID_FILE_ATTRIBUTES;
      Sleep(100);
    }
    SendMessageW(shown.Native("CMD_Exit"), BM_CLICK, 0, 0);
  });
  ASSERT_EQ(startup.Run(window), loader::kResultDone) << startup.message;
  window.Join();
  EXPECT_TRUE(photographed);
}

}  // namespace
}  // namespace zet::dialog::win32
