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
  static constexpr double kStart = 12 * 3600.0;

  RunAndWaitTest() { platform.clock = kStart; }
  void Script(std::int32_t exit_code, double runs_seconds) {
    platform.process_script = [=](const std::string&) {
      testing::ProcessScript script;
      script.exit_code = exit_code;
      script.runs_seconds = runs_seconds;
      return script;
    };
  }
  double Elapsed() const { return platform.clock - kStart; }

  BudgetedPlatform platform;
};

TEST_F(RunAndWaitTest, GivesTheExitCodeOnceTheProgramEnds) {
  Script(3, 1.0);
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {"/x"}, 0, 5, 100), 3);
  ASSERT_EQ(platform.started.size(), 1u);
  EXPECT_EQ(platform.started[0].command_line, "tool.exe /x");
  EXPECT_EQ(platform.started[0].window_style, 0);
  // The end is noticed without waiting out a further interval.
  EXPECT_GE(Elapsed(), 1.0);
  EXPECT_LT(Elapsed(), 1.1);
}

TEST_F(RunAndWaitTest, LetsTheUiRunAtLeastOncePerInterval) {
  Script(0, 2.0);
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, 5, 100), 0);
  EXPECT_GE(platform.pumps, 20);
}

TEST_F(RunAndWaitTest, GivesStillActiveWhenTheTimeRunsOut) {
  Script(0, 60.0);
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, 5, 100), platform::kStillActive);
  // Stopped looking shortly after the limit, long before the program's end: it was left running.
  EXPECT_GT(Elapsed(), 5.0);
  EXPECT_LE(Elapsed(), 5.2);
}

TEST_F(RunAndWaitTest, AProgramEndingWith259ReadsAsRunningUntilTheLimit) {
  Script(platform::kStillActive, 1.0);
  // After its end the program is still looked at once per interval, not in a busy loop.
  platform.pump_budget = 100;
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, 5, 100), platform::kStillActive);
  EXPECT_GT(Elapsed(), 5.0);
  EXPECT_LE(Elapsed(), 5.2);
}

TEST_F(RunAndWaitTest, NoLimitWaitsForTheEnd) {
  Script(7, 600.0);
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, 0, 100), 7);
  EXPECT_GE(Elapsed(), 600.0);
  Script(8, 30.0);
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, -1, 100), 8);
}

TEST_F(RunAndWaitTest, TheLimitCountsAcrossMidnight) {
  platform.clock = 86400.0 - 1.0;
  Script(0, 60.0);
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, 5, 100), platform::kStillActive);
  EXPECT_GT(platform.clock, 86400.0 + 4.0);
  EXPECT_LE(platform.clock, 86400.0 + 4.2);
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
    script.runs_seconds = 1.0;
    return script;
  };
  EXPECT_EQ(RunAndWait(platform, "tool.exe", {}, 0, 5, 100), std::nullopt);
  EXPECT_EQ(platform.started.size(), 1u);
}

struct SecondsSinceCase {
  const char* name;
  double start;
  double now;
  double elapsed;
};

class SecondsSinceTest : public ::testing::TestWithParam<SecondsSinceCase> {};

TEST_P(SecondsSinceTest, MeasuresFromTheStart) {
  testing::FakePlatform platform;
  platform.clock = GetParam().now;
  EXPECT_DOUBLE_EQ(SecondsSince(platform, GetParam().start), GetParam().elapsed);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondsSinceTest,
                         ::testing::Values(SecondsSinceCase{"SameDay", 100.0, 102.5, 2.5},
                                           SecondsSinceCase{"AtOnce", 100.0, 100.0, 0.0},
                                           SecondsSinceCase{"AcrossMidnight", 86399.5, 0.5, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zet
