#pragma once

// Host operations on one file (M01_Acad).

#include <string>

namespace zet::platform {
class Platform;
}
namespace zet::host {
class Application;
}

namespace zet::loading {

// Guarded: host failures are ignored.
void LoadMenuGroup(platform::Platform& platform, host::Application& acad_app,
                   const std::string& path);
void UnloadMenuGroup(host::Application& acad_app, const std::string& path);
// Not guarded: a failing SendCommand reaches the caller.
void LoadLispFile(host::Application& acad_app, const std::string& path, const std::string& symbol);
void LoadDvbProject(host::Application& acad_app, const std::string& path);
void UnloadDvbProject(host::Application& acad_app, const std::string& path);
// True when the DLL is registered or needed no registration.
bool RegisterComDll(platform::Platform& platform, const std::string& dll_path);

}  // namespace zet::loading
