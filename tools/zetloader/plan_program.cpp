#include "host/sim/sim_host.h"
#include "tools/zetloader/plan.h"
#include "tools/zetloader/program_platform.h"
#include "tools/zetloader/run.h"

namespace zet::tools {

int RunPlan(const PlanOptions& options, std::ostream& out, std::ostream& notes) {
  const auto platform = MakeProgramPlatform(options.module_dir);
  host::sim::Host host(
      options.host_file.empty() ? host::sim::State{} : LoadHostFile(options.host_file), *platform);
  return RunPlan(*platform, *host.Application(), options.request, out, notes);
}

}  // namespace zet::tools
