// The trace's file as the settings name it (environment variables expanded), and a trace that
// cannot be written saying so where an administrator looks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fakes/fake_platform.h"
#include "support/trace.h"

namespace zet::test {
namespace {

using ::testing::HasSubstr;

// The key in which Visual Basic's SaveSetting and GetSetting keep the section Settings of
// ZETLOADER.
constexpr const char* kSettings = "Software\\VB and VBA Program Settings\\ZETLOADER\\Settings";

struct ExpansionCase {
  const char* setting;
  const char* file;
};

class TraceSettingTest : public ::testing::TestWithParam<ExpansionCase> {
 protected:
  // Runs once before the first case and changes the environment of the whole test process. _putenv
  // takes name and value in one string; setenv needs the 1 to replace a value already there.
  static void SetUpTestSuite() {
#ifdef _WIN32
    _putenv("ZET_TEST_LOGS=C:\\Logs");
#else
    setenv("ZET_TEST_LOGS", "C:\\Logs", 1);
#endif
  }
};

TEST_P(TraceSettingTest, EnvironmentVariablesAreExpandedAsWindowsExpandsThem) {
  testing::FakePlatform platform;
  platform.SetRegistryValue(kSettings, kTraceSetting, GetParam().setting);
  EXPECT_EQ(Trace::ConfiguredFile(platform), GetParam().file);
}

// A name is replaced only when a second % closes it and the variable exists. The closing % of an
// unknown name does not open the next one, so ZET_TEST_LOGS is still found behind ZET_NO_SUCH.
INSTANTIATE_TEST_SUITE_P(Settings, TraceSettingTest,
                         ::testing::Values(ExpansionCase{"%ZET_TEST_LOGS%\\zettrace.txt",
                                                         "C:\\Logs\\zettrace.txt"},
                                           ExpansionCase{"%ZET_TEST_LOGS%\\a-%ZET_TEST_LOGS%.txt",
                                                         "C:\\Logs\\a-C:\\Logs.txt"},
                                           // Unknown or incomplete names stay as written.
                                           ExpansionCase{"%ZET_NO_SUCH%\\%ZET_TEST_LOGS%\\t.txt",
                                                         "%ZET_NO_SUCH%\\C:\\Logs\\t.txt"},
                                           ExpansionCase{"C:\\100%\\t.txt", "C:\\100%\\t.txt"},
                                           ExpansionCase{"C:\\%%\\t.txt", "C:\\%%\\t.txt"}));

TEST(TraceFailure, ATraceThatCannotBeWrittenSaysWhyOnceInTheSettings) {
  testing::FakePlatform platform;
  platform.now = {2026, 12, 22, 9, 5, 7};
  platform.AddFolder("C:\\Logs");
  // The fake's list of failing files holds the path in capitals, although the trace is given it in
  // mixed case.
  platform.fail_writes.insert("C:\\LOGS\\ZETLOADER.LOG");
  Trace trace(platform, "C:\\Logs\\zetloader.log");
  trace.Line("first");
  // The failed write has switched the trace off, which is why the second line below is not even
  // tried.
  EXPECT_FALSE(trace.on());
  const auto note = platform.RegistryValue(kSettings, kTraceFailureSetting);
  ASSERT_TRUE(note.has_value());
  EXPECT_THAT(*note, HasSubstr("2026-12-22 09:05:07 C:\\Logs\\zetloader.log: "));
  // Clears the note so that a repeated report would show: it would fill the value again.
  platform.SetRegistryValue(kSettings, kTraceFailureSetting, "");
  trace.Line("second");
  EXPECT_EQ(platform.RegistryValue(kSettings, kTraceFailureSetting), "");
}

}  // namespace
}  // namespace zet::test
