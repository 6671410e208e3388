#include "platform/posix/posix_platform.h"
#include "tools/zetloader/check.h"

namespace zet::tools {

int RunCheck(const CheckOptions& options, std::ostream& out, std::ostream& notes) {
  // A root given directly is read as the standard installation: the loader in its ZETLoader
  // folder.
  const auto module_dir =
      !options.root.empty()
          ? options.root + "/" + kLoaderFolderName
          : (options.module_dir.empty() ? platform::posix::ExecutableFolder() : options.module_dir);
  platform::posix::PosixPlatform platform({module_dir, std::nullopt});
  return RunCheck(platform, options.host_versions, options.json, out, notes);
}

}  // namespace zet::tools
