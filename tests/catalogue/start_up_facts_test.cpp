// The facts a start-up stands on, read once: the installation root (with the development
// override), the host's version, profiles and active profile, the "load at every start"
// setting, and which defaults the read stores.

#include "catalogue/start_up_facts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "catalogue/activation.h"
#include "fakes/fake_platform.h"
#include "fakes/test_host.h"

namespace zet::catalogue {
namespace {

using ::testing::ElementsAre;

// The two sections differ only in their last key, the loader version, so a value under "0" is one
// an older loader left behind.
constexpr const char* kSection = "Software\\VB and VBA Program Settings\\ZETLOADER\\1";
constexpr const char* kOldSection = "Software\\VB and VBA Program Settings\\ZETLOADER\\0";

class StartUpFactsTest : public ::testing::Test {
 protected:
  // The installation root is the parent of the module folder, so the tests that keep this value
  // expect "C:\Tools".
  StartUpFactsTest() { platform.module.folder = "C:\\Tools\\ZETLoader"; }

  // How often the read asked each host member.
  std::map<std::string, int> Asked() const {
    // A member that was not called has no entry at all, so comparing the whole map also proves
    // that the read asked nothing else of the host.
    std::map<std::string, int> asked;
    for (const auto& call : host.transcript()) ++asked[call.member];
    return asked;
  }

  testing::FakePlatform platform;
  // The host is built on the platform and must therefore be declared after it.
  testing::TestHost host{platform};
};

TEST_F(StartUpFactsTest, EveryFactIsAskedOnceAndTheDefaultIsStored) {
  // The configuration name takes only the digits before the first dot: "17.1s (LMS Tech)" leads to
  // "ZETLoad17.cfg".
  host.state().version = "17.1s (LMS Tech)";
  host.HasProfiles({"Vorgabe", "Zeichnen", "Plot"}, "Zeichnen");
  const auto facts = ReadStartUp(platform, host, StoreDefaults::Yes);
  EXPECT_EQ(facts.root, "C:\\Tools");
  EXPECT_EQ(facts.module_file_name, platform.module.file_name);
  EXPECT_EQ(facts.host_version, "17.1s (LMS Tech)");
  EXPECT_EQ(facts.config_file_name, "ZETLoad17.cfg");
  EXPECT_THAT(facts.profiles, ElementsAre("Vorgabe", "Zeichnen", "Plot"));
  EXPECT_EQ(facts.active_profile, "Zeichnen");
  // reload_stored reports what was found before the default was written. It stays empty although
  // the section holds "1" afterwards, and LoadsAtEveryStart counts an empty value as yes.
  EXPECT_EQ(facts.reload_stored, std::nullopt);
  EXPECT_TRUE(facts.LoadsAtEveryStart());
  EXPECT_EQ(platform.RegistryValue(kSection, kReloadKey), "1");
  const std::map<std::string, int> once = {{"Version", 1},
                                           {"Preferences.Profiles.GetAllProfileNames", 1},
                                           {"Preferences.Profiles.ActiveProfile", 1}};
  EXPECT_EQ(Asked(), once);
}

// With nothing stored the answer is the same as for a storing read; the write counter shows that
// the default was only assumed.
TEST_F(StartUpFactsTest, ALookingReadStoresNothing) {
  const auto facts = ReadStartUp(platform, host, StoreDefaults::No);
  EXPECT_TRUE(facts.LoadsAtEveryStart());
  EXPECT_EQ(platform.registry_writes, 0);
}

TEST_F(StartUpFactsTest, AFailingHostMemberReachesTheCaller) {
  for (const char* member : {"Version", "Preferences.Profiles.GetAllProfileNames",
                             "Preferences.Profiles.ActiveProfile"}) {
    // The assignment replaces the previous entry, so exactly one member fails per round and each
    // of the three calls is tested by itself.
    host.state().fail = {member};
    EXPECT_THROW(ReadStartUp(platform, host, StoreDefaults::Yes), host::Error) << member;
  }
}

// A failing registry must not pass for a missing value, because a missing value means that the
// applications load at every start.
TEST_F(StartUpFactsTest, AStoreThatCannotBeReadReachesTheCaller) {
  platform.fail_registry_reads = true;
  EXPECT_ANY_THROW(ReadStartUp(platform, host, StoreDefaults::No));
}

struct ReloadCase {
  const char* label;
  const char* stored;      // in the current section; nullptr: nothing
  const char* old_stored;  // in the section of loader version 0; nullptr: nothing
  bool loads;
  const char* afterwards;  // the current section's value after a storing read
};

// Deriving from the fixture gives each case its own empty registry, so no stored value carries
// over to the next one.
class ReloadSettingTest : public StartUpFactsTest,
                          public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(ReloadSettingTest, OnlyAValueReadingAsOneLoadsAndItIsStoredAsTheRulesSay) {
  const auto& given = GetParam();
  // A null pointer leaves the key unset, which the read treats differently from a stored text.
  if (given.stored) platform.SetRegistryValue(kSection, kReloadKey, given.stored);
  if (given.old_stored) platform.SetRegistryValue(kOldSection, kReloadKey, given.old_stored);
  // The looking read has to come first, since the storing read may change the value. "1.5" does
  // not load, but it is rewritten as "1", and a look taken afterwards would say that it does.
  const auto looked = ReadStartUp(platform, host, StoreDefaults::No);
  const auto read = ReadStartUp(platform, host, StoreDefaults::Yes);
  EXPECT_EQ(looked.LoadsAtEveryStart(), given.loads);
  EXPECT_EQ(read.LoadsAtEveryStart(), given.loads);
  // The null case is mapped by hand because a std::string must not be built from a null pointer.
  EXPECT_EQ(platform.RegistryValue(kSection, kReloadKey),
            given.afterwards ? std::optional<std::string>(given.afterwards) : std::nullopt);
}

// Text that is no number stays as it is and does not load. A value found only in the older section
// decides the answer: "1" is also written to the current section, while "0" leaves that section
// without a value.
INSTANTIATE_TEST_SUITE_P(
    Values, ReloadSettingTest,
    ::testing::Values(ReloadCase{"NothingStored", nullptr, nullptr, true, "1"},
                      ReloadCase{"Zero", "0", nullptr, false, "0"},
                      ReloadCase{"OneWithAFraction", "1.0", nullptr, true, "1"},
                      // Read as the whole number 1 and so stored as 1, but compared as 1.5.
                      ReloadCase{"OneAndAHalf", "1.5", nullptr, false, "1"},
                      ReloadCase{"Text", "abc", nullptr, false, "abc"},
                      ReloadCase{"OnlyAnOlderVersionsZero", nullptr, "0", false, nullptr},
                      ReloadCase{"OnlyAnOlderVersionsOne", nullptr, "1", true, "1"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StartUpFactsTest, ANumberNoSixteenBitIntegerHoldsFailsTheStoringRead) {
  // A signed 16-bit integer ends at 32767. The looking read only compares 99999 with 1 and answers
  // no; the storing read also converts it to a whole number and throws there.
  platform.SetRegistryValue(kSection, kReloadKey, "99999");
  EXPECT_FALSE(ReadStartUp(platform, host, StoreDefaults::No).LoadsAtEveryStart());
  EXPECT_ANY_THROW(ReadStartUp(platform, host, StoreDefaults::Yes));
}

// With a host the support path replaces the root for a module in this development folder. With a
// null host there is no path to ask for, and the root is simply the parent of the module folder.
TEST_F(StartUpFactsTest, WithoutAHostTheDevelopmentOverrideIsNotApplied) {
  platform.module.folder = "C:\\Work\\Development\\AcadTools\\Loader";
  host.state().support_path = "E:\\AcadAppsBase";
  EXPECT_EQ(ReadStartUp(platform, host, StoreDefaults::No).root, "E:\\AcadAppsBase");
  EXPECT_EQ(InstallationRoot(platform, nullptr), "C:\\Work\\Development\\AcadTools");
}

}  // namespace
}  // namespace zet::catalogue
