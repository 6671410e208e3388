#include "win32/windows_api.h"
// The platform port has a member of that name.
#undef MessageBox

#include <iostream>

#include "dialog/win32/dialog_window.h"
#include "platform/win32/win32_platform.h"
#include "tools/zetloader/program_platform.h"
#include "win32/text.h"

namespace zet::tools {

std::unique_ptr<platform::Platform> MakeProgramPlatform(const std::string& module_dir,
                                                        ProgramHooks hooks) {
  platform::win32::Win32PlatformOptions options;
  if (!module_dir.empty()) options.module_folder = module_dir;
  // The program plays the loader's module (its prompt, its own folder's name), as on POSIX;
  // the version facts are its own VERSIONINFO, which is the loader's.
  options.module_file_name = "ZET_Loader";
  auto platform = std::make_unique<platform::win32::Win32Platform>(options);
  if (hooks.message_box) {
    // Every box goes to standard error and the transcript, as on POSIX; while the dialog is on
    // the screen the person in front of it sees the box too, owned by the dialog.
    platform->SetMessageBoxHandler([observer = std::move(hooks.message_box)](
                                       const std::string& text, const std::string& title) {
      std::cerr << title << ": " << text << std::endl;
      observer(text, title);
      if (const HWND dialog = dialog::win32::OpenDialogWindow()) {
        MessageBoxW(dialog, zet::win32::Widen(text).c_str(), zet::win32::Widen(title).c_str(),
                    MB_OK);
      }
    });
  }
  if (hooks.program_start) {
    platform->SetProgramStartObserver(
        [observer = std::move(hooks.program_start)](const platform::win32::ProgramStart& start) {
          observer({start.program, start.command_line, start.window_style, start.error});
        });
  }
  // The system's registry keeps every write at once: there is no save to fail.
  return platform;
}

std::optional<std::string> ReadProgramFile(const std::string& path, std::size_t max_bytes) {
  platform::win32::Win32Platform files;
  if (files.GetPathKind(path) == platform::PathKind::Missing) return std::nullopt;
  return files.ReadFile(path, max_bytes);
}

void WriteProgramFile(const std::string& path, const std::string& bytes) {
  platform::win32::Win32Platform().WriteFile(path, bytes);
}

void WriteProgramOutput(const std::string& path, const std::string& bytes) {
  WriteProgramFile(path, bytes);
}

std::vector<std::string> PrepareProgram(int, char**) {
  platform::win32::UseUtf8Console();
  return platform::win32::CommandLineArguments();
}

std::unique_ptr<dialog::DialogView> MakeDialogWindow() {
  return std::make_unique<dialog::win32::DialogWindow>();
}

}  // namespace zet::tools
