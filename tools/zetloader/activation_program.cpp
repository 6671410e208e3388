#include "host/sim/sim_host.h"
#include "tools/zetloader/activation.h"
#include "tools/zetloader/program_platform.h"
#include "tools/zetloader/run.h"

namespace zet::tools {

int RunActivation(const ActivationOptions& options, std::ostream& out, std::ostream& notes) {
  ProgramHooks hooks;
  hooks.save_failure = [&](const std::string& reason) {
    notes << "zetloader: the settings could not be saved: " << reason << "\n";
  };
  const auto platform = MakeProgramPlatform(options.module_dir, std::move(hooks));
  host::sim::Host host(
      options.host_file.empty() ? host::sim::State{} : LoadHostFile(options.host_file), *platform);
  return RunActivation(*platform, *host.Application(), options.request, out, notes);
}

}  // namespace zet::tools
