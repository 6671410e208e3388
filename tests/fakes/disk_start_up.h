#pragma once

// One whole start-up on disk, as `zetloader run --host FILE` makes it: the POSIX platform over
// an installation, the simulated host read from its state file, InitLoader, the host state
// written back. The loader reaches both ports through counting decorators. POSIX only.
#ifndef _WIN32

#include <filesystem>

#include "fakes/counting_ports.h"

namespace zet::testing {

struct StartUpOutcome {
  int result = 0;  // InitLoader's
  PortCounts counts;
};

// `root` holds the loader's folder "ZETLoader"; `state_folder` the registry file; a missing
// `host_file` is a host with nothing loaded.
StartUpOutcome RunStartUpOnDisk(const std::filesystem::path& root,
                                const std::filesystem::path& state_folder,
                                const std::filesystem::path& host_file);

}  // namespace zet::testing

#endif
