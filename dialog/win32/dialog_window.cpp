#include "dialog/win32/dialog_window.h"

#include "win32/windows_api.h"
// The window toolkit's headers come after <windows.h>.
#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialog/controls.h"
#include "dialog/win32/resources.h"
#include "win32/module.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace zet::dialog::win32 {
namespace {

using zet::win32::ModulePath;
using zet::win32::ThisModule;
using zet::win32::unique_actctx;
using zet::win32::unique_hfont;
using zet::win32::Widen;

// No WS_CLIPCHILDREN: the window paints the background beneath its frames, which paint only
// their borders.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;
constexpr UINT kTwipsPerInch = 1440;
constexpr UINT kDefaultDpi = 96;
// Rows the drop-down part of a list shows before it scrolls.
constexpr int kDroppedRows = 8;

// A caption as a button shows it: "&" would mark a mnemonic, so it is doubled.
std::wstring ButtonText(const std::string& utf8) {
  std::wstring text;
  for (const wchar_t c : Widen(utf8)) {
    text += c;
    if (c == L'&') text += L'&';
  }
  return text;
}

int Pixels(int twips, UINT dpi) { return MulDiv(twips, static_cast<int>(dpi), kTwipsPerInch); }

// The per-monitor DPI functions of Windows 10, looked up once; older systems fall back to the
// system DPI.
struct DpiFunctions {
  using SetThreadAwareness = HANDLE(WINAPI*)(HANDLE);
  using ForWindow = UINT(WINAPI*)(HWND);
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  using ParametersForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  using MetricsForDpi = int(WINAPI*)(int, UINT);
  using ForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

  SetThreadAwareness set_thread_awareness = nullptr;
  ForWindow for_window = nullptr;
  AdjustForDpi adjust_for_dpi = nullptr;
  ParametersForDpi parameters_for_dpi = nullptr;
  MetricsForDpi metrics_for_dpi = nullptr;
  ForMonitor for_monitor = nullptr;

  static const DpiFunctions& Get() {
    static const DpiFunctions functions;
    return functions;
  }

 private:
  template <typename F>
  static F Lookup(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    // GetProcAddress returns a generic function pointer; the types above are the documented
    // signatures.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }

  DpiFunctions() {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    set_thread_awareness = Lookup<SetThreadAwareness>(user32, "SetThreadDpiAwarenessContext");
    for_window = Lookup<ForWindow>(user32, "GetDpiForWindow");
    adjust_for_dpi = Lookup<AdjustForDpi>(user32, "AdjustWindowRectExForDpi");
    parameters_for_dpi = Lookup<ParametersForDpi>(user32, "SystemParametersInfoForDpi");
    metrics_for_dpi = Lookup<MetricsForDpi>(user32, "GetSystemMetricsForDpi");
    const HMODULE shcore = LoadLibraryW(L"shcore.dll");
    for_monitor = Lookup<ForMonitor>(shcore, "GetDpiForMonitor");
  }
};

// Windows created on this thread inside the scope are per-monitor DPI aware, whatever the
// host's own awareness is.
class PerMonitorDpiScope {
 public:
  PerMonitorDpiScope() {
    const auto set = DpiFunctions::Get().set_thread_awareness;
    if (set == nullptr) return;
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 (-4), else the first version (-3).
    previous_ = set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
    if (previous_ == nullptr) previous_ = set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3)));
  }
  ~PerMonitorDpiScope() {
    if (previous_ != nullptr) DpiFunctions::Get().set_thread_awareness(previous_);
  }
  PerMonitorDpiScope(const PerMonitorDpiScope&) = delete;
  PerMonitorDpiScope& operator=(const PerMonitorDpiScope&) = delete;

 private:
  HANDLE previous_ = nullptr;
};

UINT SystemDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

// The DPI of the monitor a window shows on (of the primary monitor for none).
UINT MonitorDpi(HWND window) {
  const auto& dpi = DpiFunctions::Get();
  if (dpi.for_monitor != nullptr) {
    const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    UINT x = 0;
    UINT y = 0;
    if (SUCCEEDED(dpi.for_monitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && y > 0) return y;
  }
  return SystemDpi();
}

UINT WindowDpi(HWND window) {
  const auto for_window = DpiFunctions::Get().for_window;
  const UINT dpi = for_window != nullptr ? for_window(window) : 0;
  return dpi > 0 ? dpi : SystemDpi();
}

// The outer size of a window of this style with the given client size.
SIZE OuterSize(int client_width, int client_height, UINT dpi) {
  RECT rect = {0, 0, client_width, client_height};
  const auto adjust = DpiFunctions::Get().adjust_for_dpi;
  if (adjust != nullptr) {
    adjust(&rect, kWindowStyle, FALSE, kWindowExStyle, dpi);
  } else {
    AdjustWindowRectEx(&rect, kWindowStyle, FALSE, kWindowExStyle);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// The message font at a DPI, as the system shows dialog texts.
HFONT CreateMessageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  const auto for_dpi = DpiFunctions::Get().parameters_for_dpi;
  bool got = false;
  if (for_dpi != nullptr) {
    got = for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != FALSE;
  }
  if (!got) {
    got = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != FALSE;
    if (got)
      metrics.lfMessageFont.lfHeight =
          MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), SystemDpi());
  }
  return got ? CreateFontIndirectW(&metrics.lfMessageFont) : nullptr;
}

// The activation context of the window's manifest: the common controls with visual styles.
// Without it (a module without the manifest resource) the controls are the plain ones.
unique_actctx CreateStylesContext() {
  const auto path = ModulePath(ThisModule());
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.hModule = ThisModule();
  context.lpSource = path.c_str();
  context.lpResourceName = MAKEINTRESOURCEW(ZET_DIALOG_MANIFEST);
  return unique_actctx(CreateActCtxW(&context));
}

class StylesScope {
 public:
  explicit StylesScope(const unique_actctx& context) {
    if (context && ActivateActCtx(context.get(), &cookie_)) active_ = true;
  }
  ~StylesScope() {
    if (active_) DeactivateActCtx(0, cookie_);
  }
  StylesScope(const StylesScope&) = delete;
  StylesScope& operator=(const StylesScope&) = delete;

 private:
  ULONG_PTR cookie_ = 0;
  bool active_ = false;
};

// Disables the owner while the window is open; enables it again however the window closes.
class OwnerDisabled {
 public:
  explicit OwnerDisabled(HWND owner) : owner_(owner) {
    if (owner_ != nullptr && IsWindowEnabled(owner_)) {
      EnableWindow(owner_, FALSE);
      disabled_ = true;
    }
  }
  ~OwnerDisabled() { Release(); }
  OwnerDisabled(const OwnerDisabled&) = delete;
  OwnerDisabled& operator=(const OwnerDisabled&) = delete;
  void Release() {
    if (disabled_) EnableWindow(owner_, TRUE);
    disabled_ = false;
  }

 private:
  HWND owner_;
  bool disabled_ = false;
};

// The window class and the style of the native control that shows a model control.
struct NativeKind {
  const wchar_t* window_class;
  DWORD style;
};

class NativeKindOf : public ControlVisitor {
 public:
  NativeKind kind{L"STATIC", SS_LEFT | SS_NOPREFIX};
  void Visit(const Control& control) override {
    if (control.Kind() == ControlKind::Frame) kind = {L"BUTTON", BS_GROUPBOX};
  }
  // Three states shown, the state set by the model alone: the box does not toggle itself.
  void Visit(const CheckBox&) override { kind = {L"BUTTON", BS_3STATE | WS_TABSTOP}; }
  void Visit(const ComboBox&) override {
    kind = {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
  }
  void Visit(const Button&) override { kind = {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP}; }
  void Visit(const StatusBar&) override {
    kind = {STATUSCLASSNAMEW, CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER};
  }
};

// With visual styles a check box ignores the text colour its window asks for, so a box whose
// text is not in the usual colour is drawn here: the themed glyph, its text in the colour.
bool DrawColouredCheckBox(const NMCUSTOMDRAW& draw, int text_color, int state) {
  if (draw.dwDrawStage != CDDS_PREPAINT || text_color == kColorButtonText) return false;
  const HTHEME theme = GetWindowTheme(draw.hdr.hwndFrom);
  if (theme == nullptr) return false;  // without styles the colour request works
  const HDC dc = draw.hdc;
  RECT area = draw.rc;
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  const bool disabled = (draw.uItemState & CDIS_DISABLED) != 0;
  int part_state = state == BST_CHECKED         ? CBS_CHECKEDNORMAL
                   : state == BST_INDETERMINATE ? CBS_MIXEDNORMAL
                                                : CBS_UNCHECKEDNORMAL;
  if (disabled) {
    part_state += 3;
  } else if ((draw.uItemState & CDIS_SELECTED) != 0) {
    part_state += 2;
  } else if ((draw.uItemState & CDIS_HOT) != 0) {
    part_state += 1;
  }
  SIZE glyph{13, 13};
  GetThemePartSize(theme, dc, BP_CHECKBOX, part_state, nullptr, TS_DRAW, &glyph);
  RECT box = {area.left, area.top + (area.bottom - area.top - glyph.cy) / 2, area.left + glyph.cx,
              area.top + (area.bottom - area.top - glyph.cy) / 2 + glyph.cy};
  DrawThemeBackground(theme, dc, BP_CHECKBOX, part_state, &box, nullptr);

  wchar_t text[512] = {};
  GetWindowTextW(draw.hdr.hwndFrom, text, 512);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(draw.hdr.hwndFrom, WM_GETFONT, 0, 0));
  const HGDIOBJ previous_font = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : text_color));
  RECT label = {box.right + glyph.cx / 3 + 1, area.top, area.right, area.bottom};
  RECT measured = label;
  DrawTextW(dc, text, -1, &measured, DT_SINGLELINE | DT_VCENTER | DT_CALCRECT);
  DrawTextW(dc, text, -1, &label, DT_SINGLELINE | DT_VCENTER);
  const auto ui_state = SendMessageW(draw.hdr.hwndFrom, WM_QUERYUISTATE, 0, 0);
  if ((draw.uItemState & CDIS_FOCUS) != 0 && (ui_state & UISF_HIDEFOCUS) == 0) {
    const int middle = (area.top + area.bottom) / 2;
    const int half = (measured.bottom - measured.top) / 2 + 1;
    RECT focus = {label.left - 1, middle - half, label.left + (measured.right - measured.left) + 1,
                  middle + half};
    DrawFocusRect(dc, &focus);
  }
  SelectObject(dc, previous_font);
  return true;
}

// A list takes no typing: the letters a user types do not choose entries.
LRESULT CALLBACK NoTypingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                              UINT_PTR /*id*/, DWORD_PTR /*data*/) {
  if (message == WM_CHAR) return 0;
  return DefSubclassProc(window, message, wparam, lparam);
}

}  // namespace

namespace {

BOOL CALLBACK FirstMainWindow(HWND window, LPARAM result) {
  if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
  *reinterpret_cast<HWND*>(result) = window;
  return FALSE;
}

}  // namespace

HWND HostMainWindow() {
  if (const HWND active = GetActiveWindow(); active != nullptr) {
    return GetAncestor(active, GA_ROOTOWNER);
  }
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FirstMainWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// No window can be made at all here (no interactive desktop, as for a host run as a service
// or a console without a display).
struct NoWindow {};

struct DialogWindow::Impl {
  bool find_owner = false;
  HWND owner = nullptr;
  std::int16_t frame_allowance = 0;

  F_Main* form = nullptr;
  HWND window = nullptr;
  HWND tool_tips = nullptr;
  UINT dpi = kDefaultDpi;
  unique_hfont font;
  bool closed = false;
  // Set while the view writes to the native controls, whose own notifications are then not
  // the user's.
  bool applying = false;
  HWND focus = nullptr;  // the control that had the focus when the window was deactivated

  std::vector<const Control*> controls;    // the model's controls, in the model's order
  std::map<const Control*, HWND> natives;  // and their native windows
  std::map<int, const Control*> by_id;

  HWND Owner() {
    if (find_owner) owner = HostMainWindow();
    return owner;
  }

  const Control* ContainerOf(const Control& control) const {
    for (const Control* candidate : controls) {
      if (candidate->name == control.container && candidate->index == -1 &&
          candidate->Kind() != ControlKind::Window) {
        return candidate;
      }
    }
    return nullptr;
  }

  // Client coordinates of a control: its containers' offsets added up.
  RECT RectOf(const Control& control) const {
    int x = Pixels(control.left, dpi);
    int y = Pixels(control.top, dpi);
    for (const Control* container = ContainerOf(control); container != nullptr;
         container = ContainerOf(*container)) {
      x += Pixels(container->left, dpi);
      y += Pixels(container->top, dpi);
    }
    return {x, y, x + Pixels(control.width, dpi), y + Pixels(control.height, dpi)};
  }

  SIZE ClientSize() const {
    const Control& frame = *controls.front();
    return {Pixels(frame.width, dpi), Pixels(frame.height - frame_allowance, dpi)};
  }

  // Runs one of the model's user events; an error of a handler is shown, never passed on.
  template <typename Event>
  void UserEvent(Event&& event) {
    try {
      event();
    } catch (const std::exception& error) {
      ShowError(Widen(error.what()));
    } catch (...) {
      ShowError(L"Unbekannter Fehler");
    }
    if (form->IsClosed()) closed = true;
  }

  void ShowError(const std::wstring& text) const {
    MessageBoxW(window, text.c_str(), kMessageTitle, MB_OK | MB_ICONEXCLAMATION);
  }

  void Create(F_Main& dialog);
  HWND CreateNative(const Control& control, int id);
  void Apply(const Control& control);
  void ApplyGeometry(const Control& control);
  void ApplyToolTip(const Control& control, HWND native);
  void OrderForTab();
  void Relayout(UINT new_dpi, const RECT* suggested);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
};

LRESULT CALLBACK DialogWindow::Impl::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* impl = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl));
    impl->window = window;
  }
  auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (impl == nullptr || impl->form == nullptr) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // Nothing may leave a window procedure by an exception.
  try {
    return impl->Handle(message, wparam, lparam);
  } catch (...) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT DialogWindow::Impl::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      const int code = HIWORD(wparam);
      // Escape, through the dialog keys, closes the window as the close box does.
      if (id == IDCANCEL && lparam == 0) {
        UserEvent([this] { form->UserCloseBox(); });
        return 0;
      }
      const auto found = by_id.find(id);
      if (found == by_id.end() || applying) break;
      const Control& control = *found->second;
      if (control.Kind() == ControlKind::ComboBox && code == CBN_SELCHANGE) {
        const auto& list = static_cast<const ComboBox&>(control);
        const auto position = SendMessageW(natives[&control], CB_GETCURSEL, 0, 0);
        if (position >= 0 && position < list.ListCount()) {
          const std::string entry = list.Entries()[static_cast<std::size_t>(position)];
          UserEvent([&] { form->UserSelect(control.name, entry); });
        }
        // The list shows what the model holds, also when the model refused the choice.
        if (!closed) Apply(control);
        return 0;
      }
      if (code == BN_CLICKED &&
          (control.Kind() == ControlKind::CheckBox || control.Kind() == ControlKind::Button)) {
        UserEvent([&] { form->UserClick(control.name, control.index); });
        return 0;
      }
      break;
    }
    case WM_CLOSE:  // the close box, Alt+F4
      UserEvent([this] { form->UserCloseBox(); });
      return 0;
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lparam);
      if (header.code != NM_CUSTOMDRAW) break;
      const auto found = by_id.find(static_cast<int>(header.idFrom));
      if (found == by_id.end() || found->second->Kind() != ControlKind::CheckBox) break;
      const auto state = static_cast<int>(SendMessageW(header.hwndFrom, BM_GETCHECK, 0, 0));
      if (DrawColouredCheckBox(*reinterpret_cast<const NMCUSTOMDRAW*>(lparam),
                               found->second->text_color, state)) {
        return CDRF_SKIPDEFAULT;
      }
      return CDRF_DODEFAULT;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      const auto found = by_id.find(GetDlgCtrlID(reinterpret_cast<HWND>(lparam)));
      const HDC dc = reinterpret_cast<HDC>(wparam);
      if (found != by_id.end()) SetTextColor(dc, GetSysColor(found->second->text_color));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE:
      // The focus comes back to the control that had it when the window was left.
      if (LOWORD(wparam) == WA_INACTIVE) {
        focus = GetFocus();
      } else if (focus != nullptr && IsChild(window, focus)) {
        SetFocus(focus);
        return 0;
      }
      break;
    case WM_DPICHANGED:
      Relayout(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND DialogWindow::Impl::CreateNative(const Control& control, int id) {
  NativeKindOf native;
  control.Accept(native);
  const RECT rect = RectOf(control);
  int height = rect.bottom - rect.top;
  // A drop-down list's window reaches down over its open list.
  if (control.Kind() == ControlKind::ComboBox) height *= kDroppedRows + 1;
  const HWND created = CreateWindowExW(
      0, native.kind.window_class, L"", WS_CHILD | WS_CLIPSIBLINGS | native.kind.style, rect.left,
      rect.top, rect.right - rect.left, height, window,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), nullptr);
  if (created == nullptr) throw std::runtime_error("Cannot create the control " + control.name);
  SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  if (control.Kind() == ControlKind::ComboBox) {
    SetWindowSubclass(created, NoTypingProc, 1, 0);
  }
  natives[&control] = created;
  by_id[id] = &control;
  Apply(control);
  return created;
}

void DialogWindow::Impl::ApplyGeometry(const Control& control) {
  if (control.Kind() == ControlKind::Window) {
    const SIZE client = ClientSize();
    const SIZE outer = OuterSize(client.cx, client.cy, dpi);
    SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  const HWND native = natives[&control];
  const RECT rect = RectOf(control);
  const int height = rect.bottom - rect.top;
  if (control.Kind() == ControlKind::ComboBox) {
    // The closed list is as high as the model says: its selection field is sized through the
    // field's item height, measured against the field the toolkit then makes.
    SetWindowPos(native, nullptr, rect.left, rect.top, rect.right - rect.left,
                 height * (kDroppedRows + 1), SWP_NOZORDER | SWP_NOACTIVATE);
    // How the field's height follows the item height differs between toolkits (and the item
    // height read back need not be the one set): a few rounds of setting settle it.
    int item = static_cast<int>(SendMessageW(native, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    for (int round = 0; round < 3; ++round) {
      RECT field{};
      GetWindowRect(native, &field);
      const int missing = height - (field.bottom - field.top);
      if (missing == 0 || item + missing <= 0) break;
      item += missing;
      SendMessageW(native, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item);
    }
    return;
  }
  SetWindowPos(native, nullptr, rect.left, rect.top, rect.right - rect.left, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (control.Kind() == ControlKind::StatusBar) {
    // Three panels: the program and its version, an empty one, the legal notice.
    const int width = rect.right - rect.left;
    int edges[3] = {width * 2 / 5, width * 3 / 5, -1};
    SendMessageW(native, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
  }
}

void DialogWindow::Impl::ApplyToolTip(const Control& control, HWND native) {
  if (tool_tips == nullptr) return;
  std::wstring text = Widen(control.tool_tip);
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window;
  tool.uId = reinterpret_cast<UINT_PTR>(native);
  tool.lpszText = text.data();
  const bool known = SendMessageW(tool_tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool));
  tool.lpszText = text.data();
  if (text.empty()) {
    if (known) SendMessageW(tool_tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  } else if (known) {
    SendMessageW(tool_tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    SendMessageW(tool_tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// Brings one native control into the state of its model control.
void DialogWindow::Impl::Apply(const Control& control) {
  if (control.Kind() == ControlKind::Window) {
    SetWindowTextW(window, Widen(control.caption).c_str());
    ApplyGeometry(control);
    // The model hides the window when it closes; the modal loop then ends.
    if (form != nullptr && form->IsClosed()) closed = true;
    return;
  }
  const auto found = natives.find(&control);
  if (found == natives.end()) return;
  const HWND native = found->second;
  applying = true;

  class State : public ControlVisitor {
   public:
    explicit State(HWND native) : native_(native) {}
    void Visit(const Control& control) override {
      const std::wstring text = control.Kind() == ControlKind::Label ? Widen(control.caption)
                                                                     : ButtonText(control.caption);
      SetWindowTextW(native_, text.c_str());
    }
    void Visit(const CheckBox& box) override {
      Visit(static_cast<const Control&>(box));
      const WPARAM state = box.Value() == kChecked  ? BST_CHECKED
                           : box.Value() == kGrayed ? BST_INDETERMINATE
                                                    : BST_UNCHECKED;
      SendMessageW(native_, BM_SETCHECK, state, 0);
    }
    void Visit(const ComboBox& list) override {
      // Refilled whenever the entries differ; choosing an entry by code sends no notification.
      bool same = SendMessageW(native_, CB_GETCOUNT, 0, 0) == list.ListCount();
      for (int i = 0; same && i < list.ListCount(); ++i) {
        const auto length = SendMessageW(native_, CB_GETLBTEXTLEN, i, 0);
        std::wstring entry(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, L'\0');
        SendMessageW(native_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data()));
        entry.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
        same = entry == Widen(list.Entries()[static_cast<std::size_t>(i)]);
      }
      if (!same) {
        SendMessageW(native_, CB_RESETCONTENT, 0, 0);
        for (const auto& entry : list.Entries()) {
          SendMessageW(native_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(entry).c_str()));
        }
      }
      SendMessageW(native_, CB_SETCURSEL, static_cast<WPARAM>(list.ListIndex()), 0);
    }
    void Visit(const Button& button) override { Visit(static_cast<const Control&>(button)); }
    void Visit(const StatusBar& bar) override {
      for (std::size_t i = 0; i < bar.panels.size(); ++i) {
        SendMessageW(native_, SB_SETTEXTW, i,
                     reinterpret_cast<LPARAM>(Widen(bar.panels[i]).c_str()));
      }
    }

   private:
    HWND native_;
  };
  // Geometry first: the status bar takes its panels' texts once it has its panels.
  ApplyGeometry(control);
  State state(native);
  control.Accept(state);
  ApplyToolTip(control, native);
  EnableWindow(native, control.enabled ? TRUE : FALSE);
  ShowWindow(native, control.visible ? SW_SHOWNA : SW_HIDE);
  InvalidateRect(native, nullptr, TRUE);
  applying = false;
}

// Tab order as the model orders the controls, CMD_Exit first; the window's z-order is its tab
// order. Frames lie beneath the controls they hold.
void DialogWindow::Impl::OrderForTab() {
  std::vector<HWND> order;
  for (const Control* control : controls) {
    if (control->name == "CMD_Exit") order.push_back(natives[control]);
  }
  for (const Control* control : controls) {
    if (control->Kind() != ControlKind::Window && control->name != "CMD_Exit" &&
        control->Kind() != ControlKind::Frame) {
      order.push_back(natives[control]);
    }
  }
  for (const Control* control : controls) {
    if (control->Kind() == ControlKind::Frame) order.push_back(natives[control]);
  }
  HWND after = HWND_TOP;
  for (const HWND native : order) {
    SetWindowPos(native, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = native;
  }
}

void DialogWindow::Impl::Relayout(UINT new_dpi, const RECT* suggested) {
  dpi = new_dpi;
  font.reset(CreateMessageFont(dpi));
  for (const auto& [control, native] : natives) {
    SendMessageW(native, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    Apply(*control);
  }
  const SIZE client = ClientSize();
  const SIZE outer = OuterSize(client.cx, client.cy, dpi);
  const int left = suggested != nullptr ? suggested->left : 0;
  const int top = suggested != nullptr ? suggested->top : 0;
  SetWindowPos(window, nullptr, left, top, outer.cx, outer.cy,
               SWP_NOZORDER | SWP_NOACTIVATE | (suggested != nullptr ? 0 : SWP_NOMOVE));
}

void DialogWindow::Impl::Create(F_Main& dialog) {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &Impl::Proc;
    window_class.hInstance = ThisModule();
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) throw std::runtime_error("Cannot register the dialog's window class");

  form = &dialog;
  closed = dialog.IsClosed();
  controls = dialog.AllControls();
  const HWND owner_window = Owner();
  dpi = MonitorDpi(owner_window);
  font.reset(CreateMessageFont(dpi));

  const SIZE client = ClientSize();
  const SIZE outer = OuterSize(client.cx, client.cy, dpi);
  // Centred over the owner (over the primary screen without one).
  RECT over{};
  if (owner_window == nullptr || !GetWindowRect(owner_window, &over)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
  }
  const int left = std::max<int>(0, over.left + (over.right - over.left - outer.cx) / 2);
  const int top = std::max<int>(0, over.top + (over.bottom - over.top - outer.cy) / 2);
  if (CreateWindowExW(kWindowExStyle, kWindowClass, L"", kWindowStyle, left, top, outer.cx,
                      outer.cy, owner_window, nullptr, ThisModule(), this) == nullptr) {
    throw NoWindow{};
  }
  // The window may have come up on a monitor of another DPI than the owner's.
  dpi = WindowDpi(window);
  font.reset(CreateMessageFont(dpi));

  const auto metrics = DpiFunctions::Get().metrics_for_dpi;
  const int small_icon = metrics != nullptr ? metrics(SM_CXSMICON, dpi) : 16;
  const int big_icon = metrics != nullptr ? metrics(SM_CXICON, dpi) : 32;
  const auto icon = [](int size) {
    return reinterpret_cast<LPARAM>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(ZET_DIALOG_ICON),
                                               IMAGE_ICON, size, size, LR_SHARED));
  };
  SendMessageW(window, WM_SETICON, ICON_SMALL, icon(small_icon));
  SendMessageW(window, WM_SETICON, ICON_BIG, icon(big_icon));

  tool_tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window,
                              nullptr, ThisModule(), nullptr);
  if (tool_tips != nullptr) {
    // Long tips wrap at about four inches.
    SendMessageW(tool_tips, TTM_SETMAXTIPWIDTH, 0, MulDiv(400, static_cast<int>(dpi), 96));
  }

  for (std::size_t i = 1; i < controls.size(); ++i) {
    CreateNative(*controls[i], kFirstControlId + static_cast<int>(i));
  }
  OrderForTab();
  Apply(*controls.front());

  // Every later change of the model reaches its control at once; elements of the check-box
  // array that the model creates from now on get a control of their own.
  dialog.SetChangeListener([this](const Control& changed) {
    if (natives.count(&changed) != 0 || changed.Kind() == ControlKind::Window) {
      Apply(changed);
      return;
    }
    const auto all = form->AllControls();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] != &changed) continue;
      controls = all;
      CreateNative(changed, kFirstControlId + static_cast<int>(i));
      OrderForTab();
    }
  });
}

DialogWindow::DialogWindow() : impl_(std::make_unique<Impl>()) { impl_->find_owner = true; }

DialogWindow::DialogWindow(HWND owner) : impl_(std::make_unique<Impl>()) { impl_->owner = owner; }

DialogWindow::~DialogWindow() = default;

std::int16_t DialogWindow::FrameAllowance() {
  // Measured as a per-monitor aware window at the owner monitor's DPI, as the window will be.
  const PerMonitorDpiScope per_monitor;
  const UINT dpi = MonitorDpi(impl_->Owner());
  const int client_height = 100;
  const SIZE outer = OuterSize(100, client_height, dpi);
  impl_->frame_allowance =
      static_cast<std::int16_t>(MulDiv(outer.cy - client_height, kTwipsPerInch, dpi));
  return impl_->frame_allowance;
}

void DialogWindow::ShowModal(F_Main& form) {
  auto& impl = *impl_;
  if (impl.frame_allowance == 0) FrameAllowance();
  const PerMonitorDpiScope per_monitor;
  static const unique_actctx styles = CreateStylesContext();
  const StylesScope styled(styles);
  INITCOMMONCONTROLSEX common{sizeof common,
                              ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&common);

  // Whatever ends the loop, the window goes, the model stops reporting to it and the owner is
  // enabled and active again.
  struct Teardown {
    Impl& impl;
    F_Main& form;
    OwnerDisabled& owner;
    ~Teardown() {
      form.SetChangeListener(nullptr);
      owner.Release();
      if (impl.window != nullptr) DestroyWindow(impl.window);
      if (impl.owner != nullptr && IsWindow(impl.owner)) SetActiveWindow(impl.owner);
      impl.window = nullptr;
      impl.tool_tips = nullptr;
      impl.form = nullptr;
      impl.natives.clear();
      impl.by_id.clear();
      impl.controls.clear();
      impl.focus = nullptr;
    }
  };
  OwnerDisabled owner(impl.Owner());
  const Teardown teardown{impl, form, owner};
  try {
    impl.Create(form);
  } catch (const NoWindow&) {
    // Nobody could see the window: it closes at once, as without a view, and the start-up goes
    // on with the stored choices.
    return;
  }

  ShowWindow(impl.window, SW_SHOW);
  UpdateWindow(impl.window);
  for (const auto& [control, native] : impl.natives) {
    if (control->name == "CMD_Exit") SetFocus(native);
  }

  while (!impl.closed) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // The host is quitting: the window closes as by its close box, and the host's own loop
      // sees the quit message too.
      impl.UserEvent([&form] { form.UserCloseBox(); });
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got == -1) break;
    if (!IsDialogMessageW(impl.window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

HWND DialogWindow::Window() const { return impl_->window; }

}  // namespace zet::dialog::win32
