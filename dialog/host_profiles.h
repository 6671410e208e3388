#pragma once

// The host's profiles as its own registry keys hold them, below HKEY_CURRENT_USER:
//   Software\Autodesk\AutoCAD\R<release>            a release key, its subkeys the products
//   ...\R<release>\<product>\Profiles               the product's profiles, one subkey each,
//                                                   its default value the active profile
// The dialog's "loader in all profiles" walks them, and the tools read the workstation's
// profiles from them.

#include <optional>
#include <string>
#include <vector>

namespace zet::platform {
class Platform;
}

namespace zet::dialog {

// The key whose subkeys are the host's releases ("Software\Autodesk\AutoCAD").
extern const char* const kHostReleasesKey;

struct ReleaseKeyLookup {
  std::optional<std::string> key;  // the release key found
  std::vector<std::string> tried;  // the keys looked for in vain, in that order
};

// The release key whose products hold the profiles of a host of this version: the running
// release's own ("16.2s" -> R16.2; hosts keep one per x.1 and x.2 release), else the whole
// release's (the version rounded to a whole number, at least two digits: R16.0).
ReleaseKeyLookup FindProfilesReleaseKey(platform::Platform& platform, const std::string& version);

// The Profiles key of each product of the release key, in registry order.
std::vector<std::string> ProductProfilesKeys(platform::Platform& platform,
                                             const std::string& release_key);

// The releases the registry holds keys for, as version texts in registry order: "R16.2" gives
// "16.2", "R09.0" gives "9.0"; other subkeys are passed over.
std::vector<std::string> InstalledHostReleases(platform::Platform& platform);

}  // namespace zet::dialog
