#include "loader/com/adapters.h"

#include "dialog/f_main.h"
#include "platform/win32/win32_platform.h"

namespace zet::com::server {

std::unique_ptr<platform::Platform> MakePlatform() {
  return std::make_unique<platform::win32::Win32Platform>();
}

std::unique_ptr<dialog::DialogView> MakeDialogView(platform::Platform& /*platform*/) {
  return nullptr;
}

}  // namespace zet::com::server
