#include "platform/posix/posix_platform.h"
#include "tools/zetloader/check.h"

namespace zet::tools {

int RunCheck(const CheckOptions& options, std::ostream& out, std::ostream& notes) {
  platform::posix::PosixPlatform platform({
      options.module_dir.empty() ? platform::posix::ExecutableFolder() : options.module_dir,
      std::nullopt,
  });
  return RunCheck(platform, options.host_version, options.json, out, notes);
}

}  // namespace zet::tools
