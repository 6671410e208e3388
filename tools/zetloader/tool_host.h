#pragma once

// The host that `activation` and `plan` look at, and where its profiles come from: a host file,
// the workstation's host through its own registry keys, or the built-in test host.

#include <string>

#include "host/sim/sim_host.h"

namespace zet::platform {
class Platform;
}

namespace zet::tools {

struct ProfileSource {
  // For people: "the host file …", "HKCU\Software\Autodesk\…\Profiles", "the built-in test host".
  std::string from;
  // Set when the profiles are not the workstation's host's and no host file was given: why not,
  // so that a --profile, which cannot be checked then, is refused with that reason.
  std::string unchecked_because;
};

struct ToolHost {
  host::sim::State state;
  ProfileSource source;
};

// The host as the workstation's registry holds it (below HKEY_CURRENT_USER, the same keys the
// dialog's "loader in all profiles" walks): `host_version`, or else the one host release whose
// keys are there, gives the release key; its products' Profiles keys give the profiles in
// registry order and the active profile (the key's default value). Where there is no such host
// (no release, several releases and no version, no profiles), the built-in test host with the
// version given, and the reason in `unchecked_because`. Nothing else of the host (its support
// path, menus, projects) is in the registry: those are the built-in host's.
ToolHost WorkstationHost(platform::Platform& platform, const std::string& host_version);

// The refusal of a --profile that `source` cannot check, with what to pass instead.
std::string UncheckedProfileText(const std::string& profile, const ProfileSource& source);

// The host of `host_file` (a path of this system) when one is given, else WorkstationHost.
ToolHost ChooseToolHost(platform::Platform& platform, const std::string& host_file,
                        const std::string& host_version);

}  // namespace zet::tools
