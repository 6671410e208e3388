// `zetloader trace on|off|show`: the registry value the loader reads, and what show tells.

#include "tools/zetloader/trace_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "fakes/fake_platform.h"
#include "support/trace.h"

namespace zet::test {
namespace {

using ::testing::HasSubstr;
using tools::RunTrace;
using tools::TraceAction;

// Drives RunTrace through on, show and off against one fake registry, checking the stored value,
// the printed text and the returned status. The steps depend on their order, since each finds the
// setting the one before it left. Trace::ConfiguredFile reads the value back, which ties what the
// command writes to what the tracing code itself reads.
constexpr const char* kSettings = "Software\\VB and VBA Program Settings\\ZETLOADER\\Settings";

TEST(TraceCommand, OnOffAndShowWriteAndTellTheValueTheLoaderReads) {
  testing::FakePlatform platform;
  std::ostringstream out;
  std::ostringstream notes;
  // A leftover failure, so that the empty value expected below shows that turning the trace on
  // clears it.
  platform.SetRegistryValue(kSettings, kTraceFailureSetting, "an old failure");
  EXPECT_EQ(RunTrace(platform, TraceAction::On, "C:\\Logs\\t.txt", out, notes), 0);
  EXPECT_EQ(platform.RegistryValue(kSettings, kTraceSetting), "C:\\Logs\\t.txt");
  EXPECT_EQ(Trace::ConfiguredFile(platform), "C:\\Logs\\t.txt");
  EXPECT_EQ(platform.RegistryValue(kSettings, kTraceFailureSetting), "");
  EXPECT_GT(platform.registry_saves, 0);

  // Emptied so that the matches below cannot be met by text of the earlier call.
  out.str("");
  platform.SetRegistryValue(kSettings, kTraceFailureSetting,
                            "2026-12-22 09:05:07 C:\\Logs: denied");
  EXPECT_EQ(RunTrace(platform, TraceAction::Show, "", out, notes), 0);
  EXPECT_THAT(out.str(), HasSubstr("Trace on: HKEY_CURRENT_USER\\" + std::string(kSettings) +
                                   ", value Trace = C:\\Logs\\t.txt\n"));
  EXPECT_THAT(out.str(), HasSubstr("Last failure: 2026-12-22 09:05:07 C:\\Logs: denied\n"));

  // Without a file, On stores a default path with %TEMP% left unexpanded.
  EXPECT_EQ(RunTrace(platform, TraceAction::On, "", out, notes), 0);
  EXPECT_EQ(platform.RegistryValue(kSettings, kTraceSetting), "%TEMP%\\zettrace.txt");

  out.str("");
  EXPECT_EQ(RunTrace(platform, TraceAction::Off, "", out, notes), 0);
  EXPECT_EQ(Trace::ConfiguredFile(platform), "");
  EXPECT_EQ(RunTrace(platform, TraceAction::Show, "", out, notes), 0);
  EXPECT_THAT(out.str(), HasSubstr("Trace off: neither ZETLOADER_TRACE nor"));

  // Off with a file is refused with status 2, the reason going to the notes.
  EXPECT_EQ(RunTrace(platform, TraceAction::Off, "C:\\x", out, notes), 2);
  EXPECT_THAT(notes.str(), HasSubstr("a file goes with on"));
}

}  // namespace
}  // namespace zet::test
