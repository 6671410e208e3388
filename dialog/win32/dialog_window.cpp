#include "dialog/win32/dialog_window.h"

#include "win32/windows_api.h"
// The window toolkit's headers come after <windows.h>.
#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <map>
#include <set>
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
// Rows of the application list that stay in view however small the screen is.
constexpr int kLeastRowsShown = 3;
// The height of one row of the application list in twips (the model's row distance).
constexpr int kRowTwips = 300;
// Edges of neighbouring controls that the designed twips make overlap by this many pixels or
// fewer are moved to meet.
constexpr int kEvenedPixels = 2;
// Sent to the window itself: a list that was open has closed, so what the model changed
// meanwhile can reach it now.
constexpr UINT kApplyDeferred = WM_APP + 1;
constexpr const wchar_t* kListClass = L"ZET_Loader.F_Main.Applications";

// Access keys of labels and buttons: a letter their captions already hold, marked where it first
// stands. Check boxes get none, so that an application's name is shown as it is.
struct AccessKey {
  const char* control;
  wchar_t key;
};
constexpr AccessKey kAccessKeys[] = {
    {"Label3", L'A'}, {"CMD_Install", L'U'}, {"CMD_SetToAllProfiles", L'Z'}, {"CMD_Exit", L'x'}};

// A caption as the control shows it: "&" marks an access key, so the caption's own ones are
// doubled, and the control's access key, if its caption holds the letter, is marked.
std::wstring DisplayText(const Control& control) {
  wchar_t key = 0;
  const bool takes_key =
      control.Kind() == ControlKind::Label || control.Kind() == ControlKind::Button;
  for (const auto& access : kAccessKeys) {
    if (takes_key && control.name == access.control) key = access.key;
  }
  std::wstring text;
  for (const wchar_t c : Widen(control.caption)) {
    if (c == key) {
      text += L'&';
      key = 0;
    }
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
  NativeKind kind{L"STATIC", SS_LEFT};
  void Visit(const Control& control) override {
    if (control.Kind() == ControlKind::Frame) kind = {L"BUTTON", BS_GROUPBOX};
  }
  // Three states shown, the state set by the model alone: the box does not toggle itself.
  void Visit(const CheckBox&) override { kind = {L"BUTTON", BS_3STATE | WS_TABSTOP}; }
  // Drawn here, so that the entry stands in the middle of a field of any height.
  void Visit(const ComboBox&) override {
    kind = {L"COMBOBOX",
            CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP};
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

// An entry of a list, in its field or in the open list: the text in the middle of its height.
void DrawListEntry(const DRAWITEMSTRUCT& draw, UINT dpi) {
  std::wstring text;
  if (draw.itemID != static_cast<UINT>(-1)) {
    const auto length = SendMessageW(draw.hwndItem, CB_GETLBTEXTLEN, draw.itemID, 0);
    if (length > 0) {
      text.assign(static_cast<std::size_t>(length) + 1, L'\0');
      SendMessageW(draw.hwndItem, CB_GETLBTEXT, draw.itemID, reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<std::size_t>(length));
    }
  }
  const HDC dc = draw.hDC;
  const bool selected = (draw.itemState & ODS_SELECTED) != 0;
  const bool disabled = (draw.itemState & ODS_DISABLED) != 0;
  RECT area = draw.rcItem;
  FillRect(dc, &area,
           GetSysColorBrush(disabled   ? COLOR_BTNFACE
                            : selected ? COLOR_HIGHLIGHT
                                       : COLOR_WINDOW));
  const auto font = reinterpret_cast<HFONT>(SendMessageW(draw.hwndItem, WM_GETFONT, 0, 0));
  const HGDIOBJ previous_font = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled   ? COLOR_GRAYTEXT
                               : selected ? COLOR_HIGHLIGHTTEXT
                                          : COLOR_WINDOWTEXT));
  RECT label = area;
  label.left += MulDiv(2, static_cast<int>(dpi), kDefaultDpi);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if ((draw.itemState & ODS_FOCUS) != 0 && (draw.itemState & ODS_NOFOCUSRECT) == 0) {
    DrawFocusRect(dc, &area);
  }
  SelectObject(dc, previous_font);
}

// A window class of this module on the dialog's background; true when it is there.
bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ThisModule();
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = name;
  return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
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

// The dialog window open on this thread, null when none is.
thread_local HWND open_window = nullptr;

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
  // The scrolling part of FR_Applications: the application check boxes are its children.
  HWND app_list = nullptr;
  UINT dpi = kDefaultDpi;
  unique_hfont font;
  // Smaller fonts for captions that the message font would cut, by pixel height.
  std::map<int, unique_hfont> fitted_fonts;
  bool closed = false;
  // Set while the view writes to the native controls, whose own notifications are then not
  // the user's.
  bool applying = false;
  HWND focus = nullptr;          // the control that had the focus when the window was deactivated
  HWND tracked_focus = nullptr;  // the focus as the view last saw it
  int default_id = 0;            // the button that Enter presses
  int wheel_rest = 0;            // a wheel turn too small for a row yet

  // The layout in pixels: how much less high than the model the window is (so that it fits
  // its monitor's work area), the application list's rectangle in the client area, the height
  // of all its rows and how far it is scrolled.
  int shortened = 0;
  RECT list_rect{};
  int list_content = 0;
  int scrolled = 0;

  std::vector<const Control*> controls;    // the model's controls, in the model's order
  std::map<const Control*, HWND> natives;  // and their native windows
  std::map<int, const Control*> by_id;
  std::set<const Control*> deferred;  // lists changed by the model while they were open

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

  const Control* Named(const char* name) const {
    for (const Control* control : controls) {
      if (control->name == name) return control;
    }
    return nullptr;
  }

  static bool InAppList(const Control& control) {
    return control.Kind() == ControlKind::CheckBox && control.container == "FR_Applications";
  }

  // Client coordinates of a control as the model places it: its containers' offsets added up.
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

  SIZE ModelClientSize() const {
    const Control& frame = *controls.front();
    return {Pixels(frame.width, dpi), Pixels(frame.height - frame_allowance, dpi)};
  }
  SIZE ClientSize() const {
    const SIZE model = ModelClientSize();
    return {model.cx, model.cy - shortened};
  }

  // The work area of the monitor the window shows on (of the owner's before it exists).
  RECT WorkArea() const {
    const HWND on = window != nullptr ? window : owner;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(on, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
      return monitor.rcWork;
    }
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
  }

  // Where the application list stands and how much shorter than the model the window must be
  // to fit the work area: the list then scrolls, and what lies below it moves up with the
  // window's bottom edge. A window that fits keeps the model's geometry.
  void ComputeLayout() {
    RECT rows{};
    bool any = false;
    for (const Control* control : controls) {
      if (!InAppList(*control) || control->index < 1) continue;
      const RECT rect = RectOf(*control);
      rows = any ? RECT{std::min(rows.left, rect.left), std::min(rows.top, rect.top),
                        std::max(rows.right, rect.right), std::max(rows.bottom, rect.bottom)}
                 : rect;
      any = true;
    }
    if (!any) {
      if (const Control* frame = Named("FR_Applications")) {
        const RECT rect = RectOf(*frame);
        rows = {rect.left, rect.top, rect.left, rect.top};
      }
    }
    list_content = rows.bottom - rows.top;
    const RECT work = WorkArea();
    const SIZE model = ModelClientSize();
    const SIZE outer = OuterSize(model.cx, model.cy, dpi);
    const int excess = outer.cy - (work.bottom - work.top);
    const int least = std::min(list_content, kLeastRowsShown * Pixels(kRowTwips, dpi));
    shortened = std::clamp(excess, 0, std::max(0, list_content - least));
    list_rect = rows;
    list_rect.bottom -= shortened;
    if (shortened > 0) {
      // The scroll bar stands inside the frame's right border, not over the boxes' text.
      if (const Control* frame = Named("FR_Applications")) {
        list_rect.right = std::max(list_rect.right, RectOf(*frame).right - 2);
      }
    }
    scrolled = std::clamp(scrolled, 0, std::max(0, list_content - ListHeight()));
  }

  int ListHeight() const { return list_rect.bottom - list_rect.top; }

  // Below the list: controls of the window (not of the list's frame) that start lower than the
  // frame; they keep their distance to the window's bottom edge.
  bool BelowList(const Control& control) const {
    const Control* frame = Named("FR_Applications");
    if (frame == nullptr || &control == frame || InAppList(control)) return false;
    return RectOf(control).top > RectOf(*frame).top;
  }

  RECT ShiftedRect(const Control& control) const {
    RECT rect = RectOf(control);
    if (BelowList(control)) OffsetRect(&rect, 0, -shortened);
    if (control.name == "FR_Applications") rect.bottom -= shortened;
    return rect;
  }

  // The control's rectangle in its parent window: the model's, moved up where the window is
  // shortened, in the list's own coordinates for a box of the list, with the edges that the
  // designed twips make overlap a neighbour by a pixel or two moved to meet it.
  RECT PlacedRect(const Control& control) const {
    RECT rect = ShiftedRect(control);
    if (InAppList(control)) {
      OffsetRect(&rect, -list_rect.left, -list_rect.top - scrolled);
      return rect;
    }
    for (const Control* other : controls) {
      if (other == &control || other->Kind() == ControlKind::Window || InAppList(*other) ||
          !other->visible || !control.visible) {
        continue;
      }
      const RECT next = ShiftedRect(*other);
      const bool rows_meet = rect.top < next.bottom && next.top < rect.bottom;
      const bool columns_meet = rect.left < next.right && next.left < rect.right;
      if (rows_meet && rect.left < next.left && rect.right > next.left &&
          rect.right - next.left <= kEvenedPixels && rect.right < next.right) {
        rect.right = next.left;
      }
      if (columns_meet && rect.top < next.top && rect.bottom > next.top &&
          rect.bottom - next.top <= kEvenedPixels && rect.bottom < next.bottom) {
        rect.bottom = next.top;
      }
    }
    return rect;
  }

  HWND ParentOf(const Control& control) const { return InAppList(control) ? app_list : window; }

  const Control* ControlOf(HWND native) const {
    for (const auto& [control, handle] : natives) {
      if (handle == native) return control;
    }
    return nullptr;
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
  void CreateAppList();
  HWND CreateNative(const Control& control, int id);
  void Apply(const Control& control);
  void ApplyGeometry(const Control& control);
  void ApplyToolTip(const Control& control, HWND native);
  void FitCaption(const Control& control, HWND native);
  void PlaceWindow(bool move);
  void OrderForTab();
  void Relayout(UINT new_dpi, const RECT* suggested);
  void ScrollListTo(int position);
  void FocusMoved();
  void MakeDefault(int id);
  void TakeListChoice(const Control& list);
  bool WheelOverList(const MSG& message);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleList(UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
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

LRESULT CALLBACK DialogWindow::Impl::ListProc(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (impl == nullptr || impl->form == nullptr || impl->app_list != window) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  try {
    return impl->HandleList(message, wparam, lparam);
  } catch (...) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT DialogWindow::Impl::HandleList(UINT message, WPARAM wparam, LPARAM lparam) {
  const int row = Pixels(kRowTwips, dpi);
  switch (message) {
    // The boxes' notifications are the window's.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      return SendMessageW(window, message, wparam, lparam);
    case WM_VSCROLL: {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_ALL;
      GetScrollInfo(app_list, SB_VERT, &info);
      int position = scrolled;
      switch (LOWORD(wparam)) {
        case SB_LINEUP:
          position -= row;
          break;
        case SB_LINEDOWN:
          position += row;
          break;
        case SB_PAGEUP:
          position -= ListHeight();
          break;
        case SB_PAGEDOWN:
          position += ListHeight();
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          position = info.nTrackPos;
          break;
        case SB_TOP:
          position = 0;
          break;
        case SB_BOTTOM:
          position = list_content;
          break;
        default:
          return 0;
      }
      ScrollListTo(position);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      UINT lines = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
      if (lines == WHEEL_PAGESCROLL) lines = static_cast<UINT>(std::max(1, ListHeight() / row));
      wheel_rest += GET_WHEEL_DELTA_WPARAM(wparam);
      const int rows = wheel_rest / WHEEL_DELTA * static_cast<int>(lines);
      wheel_rest %= WHEEL_DELTA;
      ScrollListTo(scrolled - rows * row);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(app_list, message, wparam, lparam);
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
      if (control.Kind() == ControlKind::ComboBox) {
        // The list tells of a choice (by keys or the mouse, open or closed): the model takes
        // the entry the list shows, so that its text, the ticks and the profile stored for are
        // one. What the model changed while the list was open reaches it once it has closed.
        if (code == CBN_SELCHANGE || code == CBN_SELENDOK || code == CBN_SELENDCANCEL ||
            code == CBN_CLOSEUP) {
          TakeListChoice(control);
          if (code == CBN_CLOSEUP) PostMessageW(window, kApplyDeferred, 0, 0);
          return 0;
        }
        break;
      }
      if (code == BN_CLICKED &&
          (control.Kind() == ControlKind::CheckBox || control.Kind() == ControlKind::Button)) {
        UserEvent([&] { form->UserClick(control.name, control.index); });
        return 0;
      }
      break;
    }
    case kApplyDeferred: {
      const auto lists = deferred;
      deferred.clear();
      for (const Control* list : lists) {
        if (!closed) Apply(*list);
      }
      return 0;
    }
    case DM_GETDEFID:
      return default_id != 0 ? MAKELRESULT(default_id, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      MakeDefault(static_cast<int>(wparam));
      return TRUE;
    case WM_NEXTDLGCTL: {
      // The dialog keys move the focus through here (Tab, the arrows, access keys).
      const HWND next = LOWORD(lparam) != 0
                            ? reinterpret_cast<HWND>(wparam)
                            : GetNextDlgTabItem(window, GetFocus(), wparam != 0 ? TRUE : FALSE);
      if (next != nullptr) SetFocus(next);
      FocusMoved();
      return 0;
    }
    case WM_CLOSE:  // the close box, Alt+F4
      UserEvent([this] { form->UserCloseBox(); });
      return 0;
    case WM_MEASUREITEM: {
      auto& measure = *reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
      if (measure.CtlType != ODT_COMBOBOX) break;
      // The open list's rows: the font's height and a little air.
      TEXTMETRICW metrics{};
      const HDC dc = GetDC(window);
      const HGDIOBJ previous = SelectObject(dc, font.get());
      GetTextMetricsW(dc, &metrics);
      SelectObject(dc, previous);
      ReleaseDC(window, dc);
      measure.itemHeight =
          static_cast<UINT>(metrics.tmHeight + MulDiv(4, static_cast<int>(dpi), kDefaultDpi));
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (draw.CtlType != ODT_COMBOBOX) break;
      DrawListEntry(draw, dpi);
      return TRUE;
    }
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

void DialogWindow::Impl::TakeListChoice(const Control& control) {
  const auto& list = static_cast<const ComboBox&>(control);
  const auto position = static_cast<int>(SendMessageW(natives[&control], CB_GETCURSEL, 0, 0));
  if (position >= 0 && position < list.ListCount() && position != list.ListIndex()) {
    UserEvent([&] { form->UserChoose(control.name, position); });
  }
  // The list shows what the model holds, also when the model refused the choice (an open list
  // is brought into step when it closes).
  if (!closed) Apply(control);
}

// Dialog boxes make the focused push button the default one, and Exit again once the focus is
// elsewhere; the focused box of the application list is brought into view and is the list's
// tab stop, so that Tab comes back to it.
void DialogWindow::Impl::FocusMoved() {
  const HWND now = GetFocus();
  if (now == tracked_focus || window == nullptr) return;
  tracked_focus = now;
  const Control* focused = ControlOf(now);
  if (focused != nullptr && InAppList(*focused)) {
    RECT rect{};
    GetWindowRect(now, &rect);
    MapWindowPoints(nullptr, app_list, reinterpret_cast<POINT*>(&rect), 2);
    if (rect.top < 0) {
      ScrollListTo(scrolled + rect.top);
    } else if (rect.bottom > ListHeight()) {
      ScrollListTo(scrolled + rect.bottom - ListHeight());
    }
    for (const auto& [control, native] : natives) {
      if (!InAppList(*control)) continue;
      const auto style = GetWindowLongPtrW(native, GWL_STYLE);
      SetWindowLongPtrW(native, GWL_STYLE,
                        native == now ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
    }
  }
  const Control* exit = Named("CMD_Exit");
  const Control* next_default =
      focused != nullptr && focused->Kind() == ControlKind::Button ? focused : exit;
  if (next_default != nullptr) MakeDefault(GetDlgCtrlID(natives[next_default]));
}

void DialogWindow::Impl::MakeDefault(int id) {
  default_id = id;
  for (const auto& [control, native] : natives) {
    if (control->Kind() != ControlKind::Button) continue;
    const bool is_default = GetDlgCtrlID(native) == id;
    const auto style = GetWindowLongPtrW(native, GWL_STYLE);
    const bool was_default = (style & 0xF) == BS_DEFPUSHBUTTON;
    if (is_default != was_default) {
      SendMessageW(native, BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
  }
}

void DialogWindow::Impl::ScrollListTo(int position) {
  if (app_list == nullptr) return;
  const int most = std::max(0, list_content - ListHeight());
  position = std::clamp(position, 0, most);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = std::max(0, list_content - 1);
  info.nPage = static_cast<UINT>(std::max(0, ListHeight()));
  info.nPos = position;
  SetScrollInfo(app_list, SB_VERT, &info, TRUE);
  if (position == scrolled) return;
  scrolled = position;
  for (const auto& [control, native] : natives) {
    if (InAppList(*control)) ApplyGeometry(*control);
  }
  InvalidateRect(app_list, nullptr, TRUE);
}

// The wheel scrolls the application list whenever the mouse is over it, wherever the focus is
// (a focused list would otherwise take the turn as a choice of another profile).
bool DialogWindow::Impl::WheelOverList(const MSG& message) {
  if (message.message != WM_MOUSEWHEEL || app_list == nullptr) return false;
  const POINT at{static_cast<short>(LOWORD(message.lParam)),
                 static_cast<short>(HIWORD(message.lParam))};
  const HWND under = WindowFromPoint(at);
  if (under != app_list && !IsChild(app_list, under)) return false;
  SendMessageW(app_list, WM_MOUSEWHEEL, message.wParam, message.lParam);
  return true;
}

HWND DialogWindow::Impl::CreateNative(const Control& control, int id) {
  NativeKindOf native;
  control.Accept(native);
  const RECT rect = PlacedRect(control);
  int height = rect.bottom - rect.top;
  // A drop-down list's window reaches down over its open list.
  if (control.Kind() == ControlKind::ComboBox) height *= kDroppedRows + 1;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | native.kind.style;
  // The boxes of the list are one stop of the tab order (the arrows move between them); a
  // stop of its own starts a group of the arrow keys.
  if (InAppList(control)) style &= ~WS_TABSTOP;
  if ((style & WS_TABSTOP) != 0 || control.Kind() == ControlKind::Label ||
      control.Kind() == ControlKind::StatusBar) {
    style |= WS_GROUP;
  }
  if (control.name == "CMD_Install" || control.name == "CMD_SetToAllProfiles" ||
      control.name == "CMD_Exit") {
    style &= ~WS_GROUP;  // the bottom row's buttons are one group with the update list
  }
  const HWND created = CreateWindowExW(
      0, native.kind.window_class, L"", style, rect.left, rect.top, rect.right - rect.left, height,
      ParentOf(control), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), nullptr);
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

void DialogWindow::Impl::CreateAppList() {
  static const bool registered = RegisterWindowClass(kListClass, &Impl::ListProc);
  if (!registered) throw std::runtime_error("Cannot register the application list's class");
  app_list = CreateWindowExW(WS_EX_CONTROLPARENT, kListClass, L"",
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL,
                             list_rect.left, list_rect.top, list_rect.right - list_rect.left,
                             ListHeight(), window, nullptr, ThisModule(), this);
  if (app_list == nullptr) throw std::runtime_error("Cannot create the application list");
}

// The window and the list at the layout: the window as high as fits, the list with its scroll
// bar only when it does not show all rows.
void DialogWindow::Impl::PlaceWindow(bool move) {
  const SIZE client = ClientSize();
  const SIZE outer = OuterSize(client.cx, client.cy, dpi);
  RECT now{};
  GetWindowRect(window, &now);
  const RECT work = WorkArea();
  // Kept inside the work area, so that the bottom row stays on the screen.
  const int left = std::clamp<int>(now.left, work.left, std::max(work.left, work.right - outer.cx));
  const int top = std::clamp<int>(now.top, work.top, std::max(work.top, work.bottom - outer.cy));
  SetWindowPos(window, nullptr, left, top, outer.cx, outer.cy,
               SWP_NOZORDER | SWP_NOACTIVATE | (move ? 0 : SWP_NOMOVE));
  if (app_list != nullptr) {
    ShowScrollBar(app_list, SB_VERT, shortened > 0 ? TRUE : FALSE);
    SetWindowPos(app_list, nullptr, list_rect.left, list_rect.top, list_rect.right - list_rect.left,
                 ListHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
    const int position = scrolled;
    scrolled = -1;  // places every box
    ScrollListTo(position);
  }
}

void DialogWindow::Impl::ApplyGeometry(const Control& control) {
  if (control.Kind() == ControlKind::Window) {
    ComputeLayout();
    PlaceWindow(true);
    for (const auto& [other, native] : natives) {
      if (!InAppList(*other)) ApplyGeometry(*other);
    }
    return;
  }
  const HWND native = natives[&control];
  const RECT rect = PlacedRect(control);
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

// A caption that the message font would cut gets the largest smaller font it fits in.
void DialogWindow::Impl::FitCaption(const Control& control, HWND native) {
  const auto kind = control.Kind();
  if (kind != ControlKind::Label && kind != ControlKind::Button && kind != ControlKind::Frame &&
      kind != ControlKind::CheckBox) {
    return;
  }
  const int px = static_cast<int>(dpi);
  RECT rect{};
  GetClientRect(native, &rect);
  // Room for the text: less the button's edges, the frame's corners, the box's glyph.
  const int margin = kind == ControlKind::Button     ? MulDiv(14, px, kDefaultDpi)
                     : kind == ControlKind::Frame    ? MulDiv(18, px, kDefaultDpi)
                     : kind == ControlKind::CheckBox ? MulDiv(20, px, kDefaultDpi)
                                                     : 0;
  const int room = rect.right - rect.left - margin;
  const std::wstring text = DisplayText(control);
  LOGFONTW design{};
  GetObjectW(font.get(), sizeof design, &design);
  const int full = std::abs(design.lfHeight);
  HFONT chosen = font.get();
  const HDC dc = GetDC(native);
  for (int height = full; height >= full * 2 / 3 && !text.empty(); --height) {
    HFONT candidate = chosen;
    if (height != full) {
      auto& fitted = fitted_fonts[height];
      if (!fitted) {
        LOGFONTW smaller = design;
        smaller.lfHeight = design.lfHeight < 0 ? -height : height;
        smaller.lfWidth = 0;
        fitted.reset(CreateFontIndirectW(&smaller));
      }
      candidate = fitted.get();
    }
    const HGDIOBJ previous = SelectObject(dc, candidate);
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), -1, &measured, DT_SINGLELINE | DT_CALCRECT);
    SelectObject(dc, previous);
    chosen = candidate;
    if (measured.right <= room) break;
  }
  ReleaseDC(native, dc);
  if (reinterpret_cast<HFONT>(SendMessageW(native, WM_GETFONT, 0, 0)) != chosen) {
    SendMessageW(native, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), FALSE);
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
  // An open list is neither moved nor refilled: it would close on the user, or keep showing
  // another entry than it has chosen.
  if (control.Kind() == ControlKind::ComboBox && SendMessageW(native, CB_GETDROPPEDSTATE, 0, 0)) {
    deferred.insert(&control);
    return;
  }
  applying = true;

  class State : public ControlVisitor {
   public:
    explicit State(HWND native) : native_(native) {}
    void Visit(const Control& control) override {
      SetWindowTextW(native_, DisplayText(control).c_str());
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
      if (SendMessageW(native_, CB_GETCURSEL, 0, 0) != list.ListIndex()) {
        SendMessageW(native_, CB_SETCURSEL, static_cast<WPARAM>(list.ListIndex()), 0);
      }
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
  FitCaption(control, native);
  ApplyToolTip(control, native);
  EnableWindow(native, control.enabled ? TRUE : FALSE);
  ShowWindow(native, control.visible ? SW_SHOWNA : SW_HIDE);
  InvalidateRect(native, nullptr, TRUE);
  applying = false;
}

// The tab order follows the window from top to bottom: the profile list, the application list
// (one stop: its first box that can take the focus), the update list, Update, the all-profiles
// button, Exit. The window's z-order is its tab order; the frames lie beneath what they hold.
void DialogWindow::Impl::OrderForTab() {
  std::vector<HWND> order;
  for (const Control* control : controls) {
    if (control->Kind() == ControlKind::Window || control->Kind() == ControlKind::Frame ||
        InAppList(*control)) {
      continue;
    }
    // The list's boxes stand where the frame's contents begin in the model's order.
    if (control->name == "COMB_UpdateProfile" && app_list != nullptr) order.push_back(app_list);
    order.push_back(natives[control]);
  }
  for (const Control* control : controls) {
    if (control->Kind() == ControlKind::Frame) order.push_back(natives[control]);
  }
  HWND after = HWND_TOP;
  for (const HWND native : order) {
    SetWindowPos(native, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = native;
  }
  // Inside the list the boxes stand in their order; the tab stop is on the first one a person
  // can use, unless the focus has put it elsewhere already.
  HWND first = nullptr;
  bool stop = false;
  after = HWND_TOP;
  for (const Control* control : controls) {
    if (!InAppList(*control)) continue;
    const HWND native = natives[control];
    SetWindowPos(native, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = native;
    if ((GetWindowLongPtrW(native, GWL_STYLE) & WS_TABSTOP) != 0) stop = true;
    if (first == nullptr && control->visible && control->enabled) first = native;
  }
  if (!stop && first != nullptr) {
    SetWindowLongPtrW(first, GWL_STYLE, GetWindowLongPtrW(first, GWL_STYLE) | WS_TABSTOP);
  }
}

void DialogWindow::Impl::Relayout(UINT new_dpi, const RECT* suggested) {
  dpi = new_dpi;
  // The fonts in use stay until every control has its new one.
  unique_hfont previous_font(font.release());
  font.reset(CreateMessageFont(dpi));
  std::map<int, unique_hfont> previous_fitted;
  previous_fitted.swap(fitted_fonts);
  ComputeLayout();
  if (suggested != nullptr) {
    SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
  }
  PlaceWindow(false);
  for (const auto& [control, native] : natives) {
    SendMessageW(native, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    Apply(*control);
  }
}

void DialogWindow::Impl::Create(F_Main& dialog) {
  static const bool registered = RegisterWindowClass(kWindowClass, &Impl::Proc);
  if (!registered) throw std::runtime_error("Cannot register the dialog's window class");

  form = &dialog;
  closed = dialog.IsClosed();
  controls = dialog.AllControls();
  scrolled = 0;
  const HWND owner_window = Owner();
  dpi = MonitorDpi(owner_window);
  font.reset(CreateMessageFont(dpi));
  ComputeLayout();

  const SIZE client = ClientSize();
  const SIZE outer = OuterSize(client.cx, client.cy, dpi);
  // Centred over the owner (over the work area without one), inside the work area.
  const RECT work = WorkArea();
  RECT over = work;
  if (owner_window != nullptr) GetWindowRect(owner_window, &over);
  const int left = std::clamp<int>(over.left + (over.right - over.left - outer.cx) / 2, work.left,
                                   std::max(work.left, work.right - outer.cx));
  const int top = std::clamp<int>(over.top + (over.bottom - over.top - outer.cy) / 2, work.top,
                                  std::max(work.top, work.bottom - outer.cy));
  if (CreateWindowExW(kWindowExStyle, kWindowClass, L"", kWindowStyle, left, top, outer.cx,
                      outer.cy, owner_window, nullptr, ThisModule(), this) == nullptr) {
    throw NoWindow{};
  }
  // The window may have come up on a monitor of another DPI (or work area) than the owner's.
  dpi = WindowDpi(window);
  font.reset(CreateMessageFont(dpi));
  ComputeLayout();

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

  CreateAppList();
  for (std::size_t i = 1; i < controls.size(); ++i) {
    CreateNative(*controls[i], kFirstControlId + static_cast<int>(i));
  }
  OrderForTab();
  Apply(*controls.front());
  if (const Control* exit = Named("CMD_Exit")) MakeDefault(GetDlgCtrlID(natives[exit]));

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
      if (InAppList(changed)) Apply(*controls.front());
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
      impl.app_list = nullptr;
      impl.tool_tips = nullptr;
      impl.form = nullptr;
      impl.natives.clear();
      impl.by_id.clear();
      impl.controls.clear();
      impl.deferred.clear();
      impl.fitted_fonts.clear();
      impl.focus = nullptr;
      impl.tracked_focus = nullptr;
      open_window = previous_open;
    }
    HWND previous_open = open_window;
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
  open_window = impl.window;
  for (const auto& [control, native] : impl.natives) {
    if (control->name == "CMD_Exit") SetFocus(native);
  }
  impl.FocusMoved();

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
    if (!impl.WheelOverList(message) && !IsDialogMessageW(impl.window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!impl.closed) impl.FocusMoved();
  }
}

HWND DialogWindow::Window() const { return impl_->window; }

HWND OpenDialogWindow() { return open_window; }

}  // namespace zet::dialog::win32
