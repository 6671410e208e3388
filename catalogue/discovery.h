#pragma once

#include <string>

namespace zet::host {
class Application;
}
namespace zet::dialog {
class F_Main;
}

namespace zet::catalogue {

// Finds the application folders below `root` and appends their records to the loader's
// AppConfColl (reached through form.LoaderObject), then builds the dialog's check-box list,
// fills the profile list and reads the activation state. Catches nothing.
void FormInit(dialog::F_Main& form, host::Application& acad_app, const std::string& root);

}  // namespace zet::catalogue
