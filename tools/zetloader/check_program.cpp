#include "tools/zetloader/check.h"
#include "tools/zetloader/program_platform.h"

namespace zet::tools {

int RunCheck(const CheckOptions& options, std::ostream& out, std::ostream& notes) {
  // A root given directly is read as the standard installation: the loader in its ZETLoader
  // folder. (The Win32 platform makes the "/" a "\" when it makes the folder absolute.)
  const auto module_dir =
      !options.root.empty() ? options.root + "/" + kLoaderFolderName : options.module_dir;
  const auto platform = MakeProgramPlatform(module_dir);
  if (!options.registry)
    return RunCheck(*platform, options.host_versions, options.json, out, notes);
  const auto registration = ReadRegistrationReport();
  return RunCheck(*platform, options.host_versions, options.json, out, notes, &registration);
}

}  // namespace zet::tools
