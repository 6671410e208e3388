#include "support/run_and_wait.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"
#include "support/error.h"

namespace zet {
namespace {

// Ends a wait that spins instead of polling: past its budget of UI passes the pump fails, which
// makes RunAndWait give up instead of hanging the test.
class BudgetedPlatform : public testing::FakePlatform {
 public:
  int pump_budget = 1000000;
  void PumpMessages() override {
    if (++pumps > pump_budget) throw Error("Too many UI passes.");
  }
};

class RunAndWaitTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kStart = 7 * 24 * 3600 * 1000LL;

  RunAndWaitTest() { platform.clock_ms = kStart; }
  void Script(std::int32_t exit_code, std::int64_t runs_ms) {
    platform.process_script = [=](const std::string&) {
      testing::ProcessScript script;
      script.exit_code = exit_code;
      script.runs_ms = runs_ms;
      return script;
    };
  }
  std::int64_t Elapsed() const { return platform.clock_ms - kStart; }

  BudgetedPlatform platform;
};

TEST_F(RunAndWaitTest, GivesTheExitCodeOnceTheProgramEnds) {
  Script(3, 1000);
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {"/x"}, 0, 5, 100), 3);
  ASSERT_EQ(platform.started.size(), 1u);
  EXPECT_EQ(platform.started[0].command_line, "tool.exe /x");
  EXPECT_EQ(platform.started[0].window_style, 0);
  // The end is noticed without waiting out a further interval.
  EXPECT_GE(Elapsed(), 1000);
  EXPECT_LT(Elapsed(), 1100);
}

TEST_F(RunAndWaitTest, LetsTheUiRunAtLeastOncePerInterval) {
  Script(0, 2000);
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, 5, 100), 0);
  EXPECT_GE(platform.pumps, 20);
}

TEST_F(RunAndWaitTest, GivesStillActiveWhenTheTimeRunsOut) {
  Script(0, 60000);
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, 5, 100), platform::kStillActive);
  // Stopped looking shortly after the limit, long before the program's end: it was left running.
  EXPECT_GT(Elapsed(), 5000);
  EXPECT_LE(Elapsed(), 5200);
}

TEST_F(RunAndWaitTest, AProgramEndingWith259ReadsAsRunningUntilTheLimit) {
  Script(platform::kStillActive, 1000);
  // After its end the program is still looked at once per interval, not in a busy loop.
  platform.pump_budget = 100;
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, 5, 100), platform::kStillActive);
  EXPECT_GT(Elapsed(), 5000);
  EXPECT_LE(Elapsed(), 5200);
}

TEST_F(RunAndWaitTest, NoLimitWaitsForTheEnd) {
  Script(7, 600000);
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, 0, 100), 7);
  EXPECT_GE(Elapsed(), 600000);
  Script(8, 30000);
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, -1, 100), 8);
}

TEST_F(RunAndWaitTest, AFractionalLimitIsKeptToTheMillisecond) {
  Script(0, 60000);
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, 0.25, 10), platform::kStillActive);
  EXPECT_GT(Elapsed(), 250);
  EXPECT_LE(Elapsed(), 260);
}

TEST_F(RunAndWaitTest, AProgramThatCannotBeStartedOrObservedIsAFailure) {
  platform.process_script = [](const std::string&) {
    testing::ProcessScript script;
    script.start_fails = true;
    return script;
  };
  EXPECT_EQ(RunAndWait(platform, "missing.exe", {}, 0, 5, 100), std::nullopt);

  platform.process_script = [](const std::string&) {
    testing::ProcessScript script;
    script.observe_fails = true;
    script.runs_ms = 1000;
    return script;
  };
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, 5, 100), std::nullopt);
  EXPECT_EQ(platform.started.size(), 1u);
}

}  // namespace
}  // namespace zet
