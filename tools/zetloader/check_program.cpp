#include "tools/zetloader/check.h"
#include "tools/zetloader/program_platform.h"

namespace zet::tools {

int RunCheck(const CheckOptions& options, std::ostream& out, std::ostream& notes) {
  const auto platform = MakeProgramPlatform(options.module_dir);
  return RunCheck(*platform, options.host_version, options.json, out, notes);
}

}  // namespace zet::tools
