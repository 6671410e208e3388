#pragma once

// One whole start-up on disk, as `zetloader run --host FILE` makes it: the POSIX platform over
// an installation, the simulated host read from its state file, InitLoader, the host state
// written back. The loader reaches both ports through counting decorators unless told
// otherwise. POSIX only.
#ifndef _WIN32

#include <filesystem>

#include "fakes/counting_ports.h"

namespace zet::testing {

struct StartUpOutcome {
  int result = 0;  // InitLoader's
  PortCounts counts;
};

// `root` holds the loader's folder "ZETLoader"; `state_folder` the registry file; a missing
// `host_file` is a host with nothing loaded. Without `counted` the loader reaches the ports
// directly (for timing: the decorators cost time of their own) and the counts stay 0.
StartUpOutcome RunStartUpOnDisk(const std::filesystem::path& root,
                                const std::filesystem::path& state_folder,
                                const std::filesystem::path& host_file, bool counted = true);

}  // namespace zet::testing

#endif
