#pragma once

// What the server plugs into the core: the Win32 platform, and the window that shows the
// dialog inside the host.

#include <memory>

namespace zet::platform {
class Platform;
}
namespace zet::dialog {
class DialogView;
}

namespace zet::com::server {

std::unique_ptr<platform::Platform> MakePlatform();

// The view that shows F_Main when InitLoader is asked to: the dialog as a window modal to the
// host's main window (closed at once where no window can be made).
std::unique_ptr<dialog::DialogView> MakeDialogView(platform::Platform& platform);

}  // namespace zet::com::server
