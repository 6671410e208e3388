// The workstation's host as the tools read it from the host's own registry keys: which release,
// which profiles, which one is active, and what they say when there is no such host.

#include "tools/zetloader/tool_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_platform.h"

namespace zet::tools::test {
namespace {

using ::testing::ElementsAreArray;

// Fills a fake registry with profile keys, asks WorkstationHost for the host they describe and
// compares the version, the profiles, the active profile and the two texts on where they came
// from. Each situation is a row of data that goes through the one parameterised test body, so a
// new situation needs only a new row. The rows give their keys relative to this constant, while
// the expected texts spell out the full HKCU path. Where no single release can be read, the
// expected result is the built-in test host together with the reason.
constexpr const char* kReleases = "Software\\Autodesk\\AutoCAD";

struct HostCase {
  // Becomes the last part of the test's name, so it must be unique among the rows and hold only
  // letters, digits and underscores.
  const char* name;
  // The part after the last backslash is the profile, what stands before it the product key.
  std::vector<std::string> profile_keys;  // below kReleases: "R16.2\ACAD-4001:407\Vorgabe"
  std::vector<std::pair<std::string, std::string>> active;  // product key below kReleases, name
  // Passed to WorkstationHost as it is; the rows without a version leave it empty.
  const char* host_version;
  // The host read; an empty `unchecked` means the workstation's own.
  const char* version;
  // Compared in order and number, so a profile listed twice or out of order fails.
  std::vector<std::string> profiles;
  const char* active_profile;
  // Where the built-in host stands in, this text holds the reason of `unchecked` again, in
  // parentheses.
  const char* from;
  const char* unchecked;
};

class WorkstationHostTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(WorkstationHostTest, ReadsTheHostsProfilesOrSaysWhyNot) {
  const auto& c = GetParam();
  zet::testing::FakePlatform platform;
  for (const auto& key : c.profile_keys) {
    // "R16.2\ACAD-4001:407\Vorgabe" splits into the product "R16.2\ACAD-4001:407" and the profile
    // "Vorgabe", which gives the key ...\ACAD-4001:407\Profiles\Vorgabe\General. A profile name
    // with a backslash of its own would be split in the wrong place.
    const auto slash = key.rfind('\\');
    // The value is there to bring the profile's key into being; its content is not compared.
    platform.SetRegistryValue(std::string(kReleases) + "\\" + key.substr(0, slash) +
                                  "\\Profiles\\" + key.substr(slash + 1) + "\\General",
                              "ACAD", "C:\\Support");
  }
  // The active name is stored on the product's Profiles key itself, one level above the profiles,
  // and need not match any of them.
  for (const auto& [product, name] : c.active) {
    platform.SetRegistryValue(std::string(kReleases) + "\\" + product + "\\Profiles", "", name);
  }
  const auto host = WorkstationHost(platform, c.host_version);
  EXPECT_EQ(host.state.version, c.version);
  EXPECT_THAT(host.state.profiles, ElementsAreArray(c.profiles));
  EXPECT_EQ(host.state.active_profile, c.active_profile);
  EXPECT_EQ(host.source.from, c.from);
  EXPECT_EQ(host.source.unchecked_because, c.unchecked);
}

// Expected by the three rows that end at the built-in test host.
const std::vector<std::string> kBuiltInProfiles = {"<<Unnamed Profile>>"};

// The rows fix the matching rules. "MÜLLER" finds "Müller", umlaut included, and the key's
// spelling is reported. Version 16.1 without a key R16.1 reads R16.0, yet stays 16.1, and R24.1 is
// passed over. "Vorgabe" and "vorgabe" in two products count once, in the first spelling, and
// R09.0 is reported as 9.0. An active name without a key, "Gelöscht", gives way to the first
// profile. A given version is kept even when the built-in host supplies the profiles, as with
// 24.1.
INSTANTIATE_TEST_SUITE_P(
    Registry, WorkstationHostTest,
    ::testing::Values(
        HostCase{"TheOneReleaseWithItsActiveProfile",
                 {"R16.2\\ACAD-4001:407\\Vorgabe", "R16.2\\ACAD-4001:407\\Müller"},
                 {{"R16.2\\ACAD-4001:407", "MÜLLER"}},
                 "",
                 "16.2",
                 {"Vorgabe", "Müller"},
                 "Müller",
                 "HKCU\\Software\\Autodesk\\AutoCAD\\R16.2\\ACAD-4001:407\\Profiles",
                 ""},
        HostCase{"TheVersionGivenFallsBackToTheWholeRelease",
                 {"R16.0\\ACAD-201:407\\Vorgabe", "R24.1\\ACAD-5101:407\\Neu"},
                 {{"R16.0\\ACAD-201:407", "Vorgabe"}},
                 "16.1",
                 "16.1",
                 {"Vorgabe"},
                 "Vorgabe",
                 "HKCU\\Software\\Autodesk\\AutoCAD\\R16.0\\ACAD-201:407\\Profiles",
                 ""},
        HostCase{"TwoProductsGiveEveryProfileOnce",
                 {"R09.0\\ACAD-1:407\\Vorgabe", "R09.0\\ACADM-2:407\\vorgabe",
                  "R09.0\\ACADM-2:407\\Mech"},
                 {{"R09.0\\ACADM-2:407", "Mech"}},
                 "",
                 "9.0",
                 {"Vorgabe", "Mech"},
                 "Mech",
                 "HKCU\\Software\\Autodesk\\AutoCAD\\R09.0\\ACAD-1:407\\Profiles and "
                 "HKCU\\Software\\Autodesk\\AutoCAD\\R09.0\\ACADM-2:407\\Profiles",
                 ""},
        HostCase{"NoActiveProfileNamedTakesTheFirst",
                 {"R16.2\\ACAD-4001:407\\Vorgabe", "R16.2\\ACAD-4001:407\\Zweit"},
                 {{"R16.2\\ACAD-4001:407", "Gelöscht"}},
                 "",
                 "16.2",
                 {"Vorgabe", "Zweit"},
                 "Vorgabe",
                 "HKCU\\Software\\Autodesk\\AutoCAD\\R16.2\\ACAD-4001:407\\Profiles (no active "
                 "profile named there: the first one taken)",
                 ""},
        HostCase{"NoRelease",
                 {},
                 {},
                 "",
                 "16.2s (LMS Tech)",
                 kBuiltInProfiles,
                 "<<Unnamed Profile>>",
                 "the built-in test host (no host release in HKCU\\Software\\Autodesk\\AutoCAD)",
                 "no host release in HKCU\\Software\\Autodesk\\AutoCAD"},
        HostCase{"SeveralReleasesAndNoVersion",
                 {"R16.2\\ACAD-4001:407\\Vorgabe", "R24.1\\ACAD-5101:407\\Neu"},
                 {},
                 "",
                 "16.2s (LMS Tech)",
                 kBuiltInProfiles,
                 "<<Unnamed Profile>>",
                 "the built-in test host (several host releases in "
                 "HKCU\\Software\\Autodesk\\AutoCAD (R16.2, R24.1) and no --host-version to "
                 "choose one)",
                 "several host releases in HKCU\\Software\\Autodesk\\AutoCAD (R16.2, R24.1) and "
                 "no --host-version to choose one"},
        HostCase{"NoKeyOfTheVersionGiven",
                 {"R16.2\\ACAD-4001:407\\Vorgabe"},
                 {},
                 "24.1",
                 "24.1",
                 kBuiltInProfiles,
                 "<<Unnamed Profile>>",
                 "the built-in test host (no profiles of host 24.1 in the registry: "
                 "HKCU\\Software\\Autodesk\\AutoCAD\\R24.1 and "
                 "HKCU\\Software\\Autodesk\\AutoCAD\\R24.0 are missing)",
                 "no profiles of host 24.1 in the registry: "
                 "HKCU\\Software\\Autodesk\\AutoCAD\\R24.1 and "
                 "HKCU\\Software\\Autodesk\\AutoCAD\\R24.0 are missing"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zet::tools::test
