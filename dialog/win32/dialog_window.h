#pragma once

// F_Main as a native Win32 window: every control of the dialog model created at run time at
// the model's geometry (twips at the window's DPI, per-monitor aware), kept in step with every
// change the model makes, and the user's clicks, selections and keys turned into the model's
// user events. The window is modal to the host's main window.

#include <cstdint>
#include <memory>
#include <string>

#include "dialog/f_main.h"

// The handle types as <windows.h> declares them (STRICT), so that this header needs no
// system headers.
struct HWND__;
using HWND = HWND__*;

namespace zet::dialog::win32 {

// The host's main window as seen from the calling thread (the host's own thread while it calls
// InitLoader): the root owner of the active window, else the thread's first visible top-level
// window; null when the thread has none.
HWND HostMainWindow();

// The dialog window that is open on the calling thread, null when none is: the owner for a
// message box that the loader shows meanwhile.
HWND OpenDialogWindow();

class DialogWindow : public DialogView {
 public:
  // Owned by the host's main window as HostMainWindow finds it when the window is shown.
  DialogWindow();
  // `owner` is disabled while the window is open and activated again when it closes; it may be
  // null (the window then has no owner).
  explicit DialogWindow(HWND owner);
  ~DialogWindow() override;
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // From the real frame of the window at the DPI of the owner's monitor.
  std::int16_t FrameAllowance() override;
  // Creates the window and its controls, runs the modal loop until the model closes the
  // window, and destroys the window again. An error of a handler is shown in a message box
  // and the window stays open. Where no window can be made at all (no desktop), it returns at
  // once, as a dialog without a view closes.
  void ShowModal(F_Main& form) override;

  // The open window, null when none is open. For tests and automation.
  HWND Window() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The window class of the dialog and the title of its message boxes.
inline constexpr const wchar_t* kWindowClass = L"ZET_Loader.F_Main";
inline constexpr const wchar_t* kMessageTitle = L"ZET_Loader";

// Window ids of the controls: the id of the model's n-th control (AllControls order) is
// kFirstControlId + n, so that tests and automation find a control by the model's order.
inline constexpr int kFirstControlId = 1000;

}  // namespace zet::dialog::win32
