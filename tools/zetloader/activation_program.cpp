/*
 * Connects the command's options to the real platform and a simulated host, then hands over to the
 * other RunActivation; a failed save reports its reason through the hook set here.
 */
#include "host/sim/sim_host.h"
#include "tools/zetloader/activation.h"
#include "tools/zetloader/program_platform.h"
#include "tools/zetloader/tool_host.h"

namespace zet::tools {

int RunActivation(const ActivationOptions& options, std::ostream& out, std::ostream& notes) {
  ProgramHooks hooks;
  hooks.save_failure = [&](const std::string& reason) {
    notes << "zetloader: the settings could not be saved: " << reason << "\n";
  };
  const auto platform = MakeProgramPlatform(options.module_dir, std::move(hooks));
  auto tool_host = ChooseToolHost(*platform, options.host_file, options.host_version);
  host::sim::Host host(std::move(tool_host.state), *platform);
  // A copy, because the options are const and the profile source is known only now.
  auto request = options.request;
  request.profiles = std::move(tool_host.source);
  return RunActivation(*platform, *host.Application(), request, out, notes);
}

}  // namespace zet::tools
