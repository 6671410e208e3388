#pragma once

// What the program needs from the system it runs on, one implementation per system
// (program_platform_posix.cpp, program_platform_win32.cpp): the platform the loader runs on,
// with the transcript's view of message boxes and program starts, and the program's own files.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/platform.h"

namespace zet::dialog {
class DialogView;
}

namespace zet::tools {

// One program start as the transcript shows it.
struct ProgramStartRecord {
  std::string program;       // as the loader passed it
  std::string command_line;  // the same as a Windows command line; empty when none can carry it
  int window_style = 0;
  std::string error;  // empty when the program was started
};

struct ProgramHooks {
  // Message boxes are shown here instead of on the screen (and written to standard error).
  std::function<void(const std::string& text, const std::string& title)> message_box;
  std::function<void(const ProgramStartRecord&)> program_start;
  // Told the reason whenever the loader's settings cannot be saved.
  std::function<void(const std::string& reason)> save_failure;
};

// The system's platform with the loader's module in `module_dir` (a path of this system; empty:
// this program's own folder).
std::unique_ptr<platform::Platform> MakeProgramPlatform(const std::string& module_dir,
                                                        ProgramHooks hooks = {});

// The program's own files (host state, reports), paths of this system. A missing file reads as
// nullopt; anything but a regular file, or one above `max_bytes`, is refused. Writes replace
// the file as a whole.
std::optional<std::string> ReadProgramFile(const std::string& path, std::size_t max_bytes);
void WriteProgramFile(const std::string& path, const std::string& bytes);
// An output a person asked for (--dialog-json): a regular file or a new name is replaced as a
// whole; this program's own standard output or error (/dev/stdout, a link to it), a FIFO or a
// device is a stream the bytes are written into. Nothing else is replaced.
void WriteProgramOutput(const std::string& path, const std::string& bytes);

// The dialog as a window that a person works, where the system has one (Windows); null
// elsewhere. Where no window can be made (no display) it closes at once, as the scripted dialog
// without events does.
std::unique_ptr<dialog::DialogView> MakeDialogWindow();

// Sets the process up for the program and returns its arguments, program name first, in UTF-8.
std::vector<std::string> PrepareProgram(int argc, char** argv);

}  // namespace zet::tools
