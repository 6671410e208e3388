// Which applications load: the user's choice per host profile in the store, the configuration's
// AUTOLOAD for the applications without a check box.

#include "catalogue/activation.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"

namespace zet::catalogue {
namespace {

constexpr const char* kSection = "Software\\VB and VBA Program Settings\\ZETLOADER\\1";

struct ActivationCase {
  const char* label;
  const char* auto_load;
  const char* stored;  // nullptr: nothing stored for the profile
  bool activated;
};

class ActivationDecision : public ::testing::TestWithParam<ActivationCase> {};

TEST_P(ActivationDecision, OfferedByTheChoiceOthersByTheirText) {
  testing::FakePlatform platform;
  Activation activation(platform);
  AppConfig record;
  record.AppName = "Plan";
  record.AutoLoad = GetParam().auto_load;
  if (GetParam().stored != nullptr) {
    platform.SetRegistryValue(kSection, "Profile(P)_App(PLAN)", GetParam().stored);
  }
  EXPECT_EQ(activation.IsActivated("P", record), GetParam().activated);
  // The record keeps its configuration text whatever the decision.
  EXPECT_EQ(record.AutoLoad, GetParam().auto_load);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationDecision,
    ::testing::Values(ActivationCase{"OfferedNothingStored", "1", nullptr, true},
                      ActivationCase{"OfferedChosen", "1", "1", true},
                      ActivationCase{"OfferedNotChosen", "2", "0", false},
                      ActivationCase{"OfferedOtherText", "1", "yes", false},
                      ActivationCase{"NeverLoaded", "0", "1", false},
                      ActivationCase{"AlwaysLoadedEmpty", "", "0", true},
                      ActivationCase{"AlwaysLoadedText", "0 never", "0", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Activation, ChoicesArePerProfileAndKeyedByTheUpperCasedName) {
  testing::FakePlatform platform;
  Activation activation(platform);
  AppConfig record;
  record.AppName = "Übersicht";
  record.AutoLoad = "1";
  activation.Choose("A", record, false);
  activation.Choose("B", record, true);
  EXPECT_EQ(platform.RegistryValue(kSection, "Profile(A)_App(ÜBERSICHT)"), "0");
  EXPECT_EQ(platform.RegistryValue(kSection, "Profile(B)_App(ÜBERSICHT)"), "1");
  EXPECT_FALSE(activation.IsActivated("A", record));
  EXPECT_TRUE(activation.IsActivated("B", record));
  // Reading a profile with nothing stored stores the default there.
  EXPECT_TRUE(activation.IsActivated("C", record));
  EXPECT_EQ(platform.RegistryValue(kSection, "Profile(C)_App(ÜBERSICHT)"), "1");
}

}  // namespace
}  // namespace zet::catalogue
