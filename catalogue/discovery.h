#pragma once

#include <string>
#include <vector>

namespace zet::host {
class Application;
}
namespace zet::dialog {
class F_Main;
}
namespace zet::platform {
class Platform;
}

namespace zet::catalogue {

// Finds the application folders below `root` and appends their records to the loader's
// AppConfColl (reached through form.LoaderObject), then builds the dialog's check-box list,
// fills the profile list and reads the activation state. Catches nothing.
void FormInit(dialog::F_Main& form, host::Application& acad_app, const std::string& root);

// The paths (root, "\", name) of the root's sub-folders in the order discovery reads them: by
// name without regard to letter case. Throws when the root cannot be listed.
std::vector<std::string> CandidateFolders(platform::Platform& platform, const std::string& root);

}  // namespace zet::catalogue
