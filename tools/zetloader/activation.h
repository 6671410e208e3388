#pragma once

// `zetloader activation`: the stored activation choices per host profile, read and written
// exactly as the dialog reads and writes them, for administrators who preset workstations.

#include <iosfwd>
#include <optional>
#include <string>

#include "tools/zetloader/tool_host.h"

namespace zet::platform {
class Platform;
}
namespace zet::host {
class Application;
}

namespace zet::tools {

enum class ActivationAction { List, Set, Reset };

struct ActivationRequest {
  ActivationAction action = ActivationAction::List;
  std::string profile;            // empty: every profile the host knows
  std::string app;                // empty: every offered application (not for Set)
  std::optional<bool> activated;  // Set: on or off
  bool json = false;
  ProfileSource profiles;  // where the host's profiles come from
};

// Runs the request on the installation above the platform's module folder, for the host's
// version and profiles; prints where the profiles come from and the choices to `out`, problems
// to `notes`. Reset forgets every stored choice the request names, also those of profiles the
// host does not have and of applications the installation no longer offers. Returns 0, 1 when
// the changes could not be saved, or 2 for a request that names an unknown profile (or one
// that cannot be checked, see ProfileSource) or application, an application without a check
// box, or an installation that cannot be read.
int RunActivation(platform::Platform& platform, host::Application& acad_app,
                  const ActivationRequest& request, std::ostream& out, std::ostream& notes);

struct ActivationOptions {
  std::string module_dir;    // native; empty: the program's own folder
  std::string host_file;     // native; empty: the workstation's host (ChooseToolHost)
  std::string host_version;  // with no host file: the host release to read the profiles of
  ActivationRequest request;
};

// RunActivation on this system's platform and the host ChooseToolHost gives.
int RunActivation(const ActivationOptions& options, std::ostream& out, std::ostream& notes);

}  // namespace zet::tools
