#pragma once

// What the server plugs into the core: the Win32 platform, and the window that shows the
// dialog inside the host.

#include <functional>
#include <memory>
#include <string>

namespace zet::platform {
class Platform;
}
namespace zet::dialog {
class DialogView;
}

namespace zet::com::server {

// Told of each program the loader starts, right after the attempt: `command_line` is empty
// when no command line can carry the words, `error` is empty when the program was started.
using ProgramStartSink =
    std::function<void(const std::string& program, const std::string& command_line,
                       int window_style, const std::string& error)>;

std::unique_ptr<platform::Platform> MakePlatform(ProgramStartSink on_program_start);

// The view that shows F_Main when InitLoader is asked to: the dialog as a window modal to the
// host's main window (closed at once where no window can be made).
std::unique_ptr<dialog::DialogView> MakeDialogView(platform::Platform& platform);

}  // namespace zet::com::server
