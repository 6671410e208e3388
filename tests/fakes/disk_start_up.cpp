/*
 * Runs the loader once over real folders and a simulated host, and returns its result together
 * with the port counts.
 */
#ifndef _WIN32
#include "fakes/disk_start_up.h"

#include <string>

#include "host/sim/sim_host.h"
#include "loader/application.h"
#include "platform/posix/posix_platform.h"

namespace zet::testing {

StartUpOutcome RunStartUpOnDisk(const std::filesystem::path& root,
                                const std::filesystem::path& state_folder,
                                const std::filesystem::path& host_file, bool counted) {
  StartUpOutcome outcome;
  platform::posix::PosixPlatform platform({(root / "ZETLoader").string(), state_folder.string()});
  CountingPlatform counting_platform(platform, outcome.counts);
  // The host tests its files on its own, not through the loader.
  host::sim::Host host(host::sim::LoadStateFile(platform, host_file.string()), platform);
  {
    // The cast gives both branches the type Platform&, so the loader refers to one of the two
    // local objects and nothing is copied.
    loader::Application loader(counted ? static_cast<platform::Platform&>(counting_platform)
                                       : platform);
    std::string message;
    outcome.result = loader.InitLoader(
        counted ? CountingDocument(host.Document(), outcome.counts) : host.Document(), message);
  }
  // Comes after the block so that the loader is already destroyed; if InitLoader throws, this is
  // skipped.
  host::sim::SaveStateFile(platform, host_file.string(), host.state());
  return outcome;
}

}  // namespace zet::testing
#endif
