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

// The view that shows F_Main when InitLoader is asked to. Null while the DLL has no window of
// its own: the core then closes the dialog as soon as it is shown.
std::unique_ptr<dialog::DialogView> MakeDialogView(platform::Platform& platform);

}  // namespace zet::com::server
