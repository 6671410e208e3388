#pragma once

// `zetloader plan`: what InitLoader would do on a host for a profile, and why, changing nothing.

#include <iosfwd>
#include <string>

#include "tools/zetloader/tool_host.h"

namespace zet::platform {
class Platform;
}
namespace zet::host {
class Application;
}

namespace zet::tools {

struct PlanRequest {
  std::string profile;  // empty: the host's active profile, as the start-up takes it
  bool json = false;
  ProfileSource profiles;  // where the host's profiles come from
};

// Plans the start-up on the installation above the platform's module folder (without the
// development override of the root, which needs the running host). Reads the host, the store
// and the files; writes, loads and starts nothing. Returns 0, or 2 for an unknown profile or an
// installation that cannot be read, or a profile that cannot be checked (see ProfileSource).
int RunPlan(platform::Platform& platform, host::Application& acad_app, const PlanRequest& request,
            std::ostream& out, std::ostream& notes);

struct PlanOptions {
  std::string module_dir;    // native; empty: the program's own folder
  std::string host_file;     // native; empty: the workstation's host (ChooseToolHost)
  std::string host_version;  // with no host file: the host release to read the profiles of
  PlanRequest request;
};

// RunPlan on this system's platform and the host ChooseToolHost gives (a host file is never
// written).
int RunPlan(const PlanOptions& options, std::ostream& out, std::ostream& notes);

}  // namespace zet::tools
