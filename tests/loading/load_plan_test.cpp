// The plan of the load sequence: its registration decisions and that it changes nothing.

#include "loading/load_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/activation.h"
#include "fakes/fake_platform.h"
#include "fakes/test_host.h"

namespace zet::loading::test {
namespace {

using ::testing::ElementsAre;

// The LISP entry is the same for each record, so a plan without a load step can only come from the
// DLL list ending the sequence early.
std::shared_ptr<catalogue::AppConfig> Record(const std::string& name, const std::string& dlls) {
  auto record = std::make_shared<catalogue::AppConfig>();
  record->AppName = name;
  record->AppDirName = "C:\\Install\\" + name;
  record->DLLRegister = dlls;
  record->LispLoad = "a.lsp";
  return record;
}

TEST(LoadPlan, SaysWhyEachDllIsRegisteredAndEndsWhereTheSequenceEnds) {
  zet::testing::FakePlatform platform;
  zet::testing::TestHost host(platform);
  for (const auto* dll : {"new.dll", "changed.dll", "current.dll", "undated.dll"}) {
    platform.AddFile(std::string("C:\\Install\\A\\") + dll);
  }
  // The text before the colon is the machine, the digits are the DLL's date. The fake dates its
  // files 202405061405, so this record differs and the one for current.dll matches.
  platform.AddFile("C:\\Install\\A\\changed.dll.zetreg", "WS1:200001010000\r\n");
  platform.AddFile("C:\\Install\\A\\current.dll.zetreg", "WS1:202405061405\r\n");
  // The entry is in upper case although the file was added in mixed case; the fake finds it under
  // the upper-cased path.
  platform.fail_times.insert("C:\\INSTALL\\A\\UNDATED.DLL");
  const catalogue::AppConfColl records = {
      Record("A", "new.dll; changed.dll; current.dll; undated.dll"), Record("B", "gone.dll"),
      Record("C", "")};
  catalogue::ActivationTable activation(platform, catalogue::StoreDefaults::Yes);
  // Taken after the table is built, so that writes made by its construction do not count against
  // the plan.
  const int writes = platform.registry_writes;

  const auto plan = PlanLoadApps(host, platform, records, activation, "<<Unnamed Profile>>",
                                 host.state().version);
  // B's gone.dll does not exist, which is certain failure and closes the plan. A's three
  // registrations only might fail, so the plan goes on past them.
  ASSERT_EQ(plan.size(), 2u);  // C never gets its turn
  std::vector<std::string> steps;
  for (const auto& step : plan[0].steps) steps.push_back(step.action + " " + step.reason);
  EXPECT_THAT(steps,
              ElementsAre("register no record for this machine (should the tool fail, the "
                          "sequence ends after this)",
                          "register the recorded date differs from the DLL's (should the tool "
                          "fail, the sequence ends after this)",
                          "leave registered: this machine's record holds the DLL's date",
                          "register the DLL's date cannot be read (should the tool fail, the "
                          "sequence ends after this)",
                          "load sent on every start"));
  EXPECT_EQ(plan[0].steps[0].call, "start");
  EXPECT_THAT(plan[0].steps[0].args, ElementsAre("regsvr32.exe", "/s", "C:\\Install\\A\\new.dll"));
  // The single step shows that B's a.lsp is not planned once its DLL has failed.
  ASSERT_EQ(plan[1].steps.size(), 1u);
  EXPECT_EQ(plan[1].steps[0].action, "fail");

  // Planning starts no process, calls nothing that the host logs and writes nothing to the
  // registry.
  EXPECT_TRUE(platform.started.empty());
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(platform.registry_writes, writes);
}

}  // namespace
}  // namespace zet::loading::test
