#include "tools/zetloader/tool_host.h"

#include <utility>
#include <vector>

#include "dialog/host_profiles.h"
#include "ports/platform.h"
#include "support/registry.h"
#include "support/text.h"

namespace zet::tools {
namespace {

constexpr const char* kBuiltIn = "the built-in test host";

std::string UserKey(const std::string& key) { return "HKCU\\" + key; }

std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : between) + part;
  return text;
}

ToolHost BuiltInHost(const std::string& host_version, std::string why) {
  ToolHost host;
  if (!host_version.empty()) host.state.version = host_version;
  host.source.from = std::string(kBuiltIn) + " (" + why + ")";
  host.source.unchecked_because = std::move(why);
  return host;
}

}  // namespace

ToolHost WorkstationHost(platform::Platform& platform, const std::string& host_version) {
  std::string version = host_version;
  if (version.empty()) {
    const auto releases = dialog::InstalledHostReleases(platform);
    const auto where = UserKey(dialog::kHostReleasesKey);
    if (releases.empty()) return BuiltInHost("", "no host release in " + where);
    if (releases.size() > 1) {
      std::vector<std::string> names;
      names.reserve(releases.size());
      for (const auto& release : releases) names.push_back("R" + release);
      return BuiltInHost("", "several host releases in " + where + " (" + Joined(names, ", ") +
                                 ") and no --host-version to choose one");
    }
    version = releases.front();
  }

  const auto release = dialog::FindProfilesReleaseKey(platform, version);
  if (!release.key) {
    std::vector<std::string> tried;
    for (const auto& key : release.tried) tried.push_back(UserKey(key));
    return BuiltInHost(version, "no profiles of host " + version +
                                    " in the registry: " + Joined(tried, " and ") +
                                    (tried.size() == 1 ? " is missing" : " are missing"));
  }

  ToolHost host;
  host.state.version = version;
  host.state.profiles.clear();
  host.state.active_profile.clear();
  std::vector<std::string> read_from;
  for (const auto& profiles_key : dialog::ProductProfilesKeys(platform, *release.key)) {
    const auto names = RegEnumSubKeys(platform, profiles_key);
    if (names.empty()) continue;
    read_from.push_back(UserKey(profiles_key));
    // The active profile is the Profiles key's default value; the first product that names
    // one of its own profiles gives it.
    const auto active =
        platform.RegistryRead(platform::RegistryRoot::CurrentUser, profiles_key, "");
    for (const auto& name : names) {
      if (host.state.active_profile.empty() && active && EqualsIgnoringCase(*active, name)) {
        host.state.active_profile = name;
      }
      bool listed = false;
      for (const auto& known : host.state.profiles)
        listed = listed || EqualsIgnoringCase(known, name);
      if (!listed) host.state.profiles.push_back(name);
    }
  }
  if (host.state.profiles.empty()) {
    return BuiltInHost(version, "no profiles below " + UserKey(*release.key));
  }
  host.source.from = Joined(read_from, " and ");
  if (host.state.active_profile.empty()) {
    host.state.active_profile = host.state.profiles.front();
    host.source.from += " (no active profile named there: the first one taken)";
  }
  return host;
}

std::string UncheckedProfileText(const std::string& profile, const ProfileSource& source) {
  return "the profile \"" + profile + "\" cannot be checked: " + source.unchecked_because +
         "; pass --host-version N for the host release whose profiles are in the registry, or "
         "--host FILE with a host's state";
}

}  // namespace zet::tools
