#include "host/sim/sim_host.h"
#include "tools/zetloader/plan.h"
#include "tools/zetloader/program_platform.h"
#include "tools/zetloader/tool_host.h"

namespace zet::tools {

int RunPlan(const PlanOptions& options, std::ostream& out, std::ostream& notes) {
  const auto platform = MakeProgramPlatform(options.module_dir);
  auto tool_host = ChooseToolHost(*platform, options.host_file, options.host_version);
  host::sim::Host host(std::move(tool_host.state), *platform);
  auto request = options.request;
  request.profiles = std::move(tool_host.source);
  return RunPlan(*platform, *host.Application(), request, out, notes);
}

}  // namespace zet::tools
