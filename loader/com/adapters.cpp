#include "loader/com/adapters.h"

#include <utility>

#include "dialog/f_main.h"
#include "dialog/win32/dialog_window.h"
#include "platform/win32/win32_platform.h"

namespace zet::com::server {

std::unique_ptr<platform::Platform> MakePlatform(ProgramStartSink on_program_start) {
  auto platform = std::make_unique<platform::win32::Win32Platform>();
  platform->SetProgramStartObserver(
      [sink = std::move(on_program_start)](const platform::win32::ProgramStart& start) {
        sink(start.program, start.command_line, start.window_style, start.error);
      });
  return platform;
}

std::unique_ptr<dialog::DialogView> MakeDialogView(platform::Platform& /*platform*/) {
  // Owned by the host's main window as found when the dialog opens.
  return std::make_unique<dialog::win32::DialogWindow>();
}

}  // namespace zet::com::server
