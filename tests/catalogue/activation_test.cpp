// Which applications load: the user's choice per host profile in the store, the configuration's
// AUTOLOAD for the applications without a check box.

#include "catalogue/activation.h"

#include <gtest/gtest.h>

#include <memory>

#include "fakes/counting_ports.h"
#include "fakes/fake_platform.h"

namespace zet::catalogue {
namespace {

constexpr const char* kSection = "Software\\VB and VBA Program Settings\\ZETLOADER\\1";
constexpr const char* kOldSection = "Software\\VB and VBA Program Settings\\ZETLOADER\\0";

AppConfig Offered(const std::string& name) {
  AppConfig record;
  record.AppName = name;
  record.AutoLoad = "1";
  return record;
}

struct ActivationCase {
  const char* label;
  const char* auto_load;
  const char* stored;  // nullptr: nothing stored for the profile
  bool activated;
};

class ActivationDecision : public ::testing::TestWithParam<ActivationCase> {};

TEST_P(ActivationDecision, OfferedByTheChoiceOthersByTheirText) {
  testing::FakePlatform platform;
  ActivationTable activation(platform, StoreDefaults::Yes);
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
  ActivationTable activation(platform, StoreDefaults::Yes);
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

TEST(ActivationTable, EachKeyIsReadOnceAndItsDefaultStoredWhereTheRulesSay) {
  testing::FakePlatform platform;
  ActivationTable table(platform, StoreDefaults::Yes);
  const auto plan = Offered("Plan");
  platform.SetRegistryValue(kOldSection, "Profile(Q)_App(PLAN)", "1");
  platform.SetRegistryValue(kSection, "Profile(R)_App(PLAN)", "0");
  EXPECT_TRUE(table.IsActivated("P", plan));   // nothing stored: "1" stored
  EXPECT_TRUE(table.IsActivated("Q", plan));   // an older version's "1": copied
  EXPECT_FALSE(table.IsActivated("R", plan));  // "0": nothing written
  EXPECT_EQ(platform.RegistryValue(kSection, "Profile(P)_App(PLAN)"), "1");
  EXPECT_EQ(platform.RegistryValue(kSection, "Profile(Q)_App(PLAN)"), "1");
  EXPECT_EQ(platform.registry_writes, 2);

  // Asked again, the table answers: the store is neither read nor written.
  platform.fail_registry_reads = true;
  EXPECT_TRUE(table.IsActivated("P", plan));
  EXPECT_FALSE(table.IsActivated("R", plan));
  EXPECT_EQ(platform.registry_writes, 2);
  // The grounds are those found before the defaults were stored.
  EXPECT_EQ(table.Read("P", plan).stored, std::nullopt);
  EXPECT_EQ(ActivationGrounds(table.Read("P", plan), plan, "P"),
            "nothing stored for profile \"P\", so activated");
  EXPECT_EQ(table.Read("Q", plan).stored, "1");
}

TEST(ActivationTable, ReadingAllChoicesAsksEachSectionOnceAndStoresTheDefaultsInOneRequest) {
  testing::FakePlatform platform;
  platform.SetRegistryValue(kSection, "Profile(P)_App(STORED)", "1");
  platform.SetRegistryValue(kOldSection, "Profile(P)_App(OLDER)", "1");
  platform.SetRegistryValue(kSection, "Profile(P)_App(OFF)", "0");
  AppConfColl records;
  for (const char* name : {"Fresh", "Stored", "Older", "Off", "FRESH"}) {
    records.push_back(std::make_shared<AppConfig>(Offered(name)));
  }
  records.push_back(std::make_shared<AppConfig>(Offered("Fixed")));
  records.back()->AutoLoad = "immer";

  testing::PortCounts counts;
  testing::CountingPlatform counting(platform, counts);
  ActivationTable table(counting, StoreDefaults::Yes);
  table.ReadChoices("P", records);
  // Two sections read whole, the two missing defaults written with one request; the "1" that
  // stands in the current section already is not written again.
  EXPECT_EQ(counts.registry, 3);
  EXPECT_EQ(platform.registry_writes, 2);
  EXPECT_EQ(platform.RegistryValue(kSection, "Profile(P)_App(FRESH)"), "1");
  EXPECT_EQ(platform.RegistryValue(kSection, "Profile(P)_App(OLDER)"), "1");
  EXPECT_EQ(platform.RegistryValue(kSection, "Profile(P)_App(OFF)"), "0");

  // The answers are those a table that asks record by record gives, from memory now.
  testing::FakePlatform same_store;
  same_store.SetRegistryValue(kSection, "Profile(P)_App(STORED)", "1");
  same_store.SetRegistryValue(kOldSection, "Profile(P)_App(OLDER)", "1");
  same_store.SetRegistryValue(kSection, "Profile(P)_App(OFF)", "0");
  ActivationTable one_by_one(same_store, StoreDefaults::Yes);
  platform.fail_registry_reads = true;
  for (const auto& record : records) {
    const auto expected = one_by_one.Read("P", *record);
    const auto reading = table.Read("P", *record);
    EXPECT_EQ(reading.activated, expected.activated) << record->AppName;
    EXPECT_EQ(reading.stored, expected.stored) << record->AppName;
  }
  EXPECT_EQ(counts.registry, 3);
}

TEST(ActivationTable, ALookingTableStoresNothing) {
  testing::FakePlatform platform;
  ActivationTable table(platform, StoreDefaults::No);
  EXPECT_TRUE(table.IsActivated("P", Offered("Plan")));
  EXPECT_EQ(platform.registry_writes, 0);
}

TEST(ActivationTable, AChoiceIsWrittenThroughAndSharedByNamesThatDifferInCaseOnly) {
  testing::FakePlatform platform;
  ActivationTable table(platform, StoreDefaults::Yes);
  const auto lower = Offered("SampleApp");
  const auto upper = Offered("SAMPLEAPP");
  EXPECT_TRUE(table.IsActivated("P", upper));
  table.Choose("P", lower, false);
  EXPECT_EQ(platform.RegistryValue(kSection, "Profile(P)_App(SAMPLEAPP)"), "0");
  EXPECT_FALSE(table.IsActivated("P", upper));
  EXPECT_EQ(ActivationGrounds(table.Read("P", upper), upper, "P"),
            "stored choice \"0\" for profile \"P\"");

  // A store that refuses the choice loses it for later start-ups, not for this one.
  platform.fail_registry_writes = true;
  table.Choose("P", lower, true);
  EXPECT_TRUE(table.IsActivated("P", lower));
  EXPECT_EQ(platform.RegistryValue(kSection, "Profile(P)_App(SAMPLEAPP)"), "0");
}

}  // namespace
}  // namespace zet::catalogue
