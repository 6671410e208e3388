#include "ports/platform.h"
#include "tools/zetloader/program_platform.h"
#include "tools/zetloader/tool_host.h"

namespace zet::tools {

ToolHost ChooseToolHost(platform::Platform& platform, const std::string& host_file,
                        const std::string& host_version) {
  if (host_file.empty()) return WorkstationHost(platform, host_version);
  ToolHost host;
  const auto text = ReadProgramFile(host_file, platform::kStateFileLimit);
  if (!text) {
    const auto why = "there is no host file " + host_file;
    host.source = {"the built-in test host (" + why + ")", why};
    return host;
  }
  host.state = host::sim::ParseStateText(*text, host_file);
  host.source.from = "the host file " + host_file;
  return host;
}

}  // namespace zet::tools
