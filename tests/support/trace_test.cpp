// The start-up's trace: off unless a file is named, one line per decision and host call with
// the failures the start-up passes over, appended, and bounded in size.

#include "support/trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fakes/fake_platform.h"
#include "host/sim/sim_host.h"
#include "loader/application.h"
#include "ports/platform.h"

namespace zet::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSettings = "Software\\VB and VBA Program Settings\\ZETLOADER\\Settings";
constexpr const char* kTraceFile = "C:\\Logs\\zetloader.log";

// An installation whose folders each lead to a different decision: Menus holds an application, the
// file in Leer names none, and Alt has no file at all.
class TraceTest : public ::testing::Test {
 protected:
  TraceTest() {
    platform.AddFolder("C:\\Logs");
    // The second line holds the unknown key LISPLAOD, which the trace has to report with its line
    // number. Without AUTOLOAD the application is loaded without a check box.
    platform.AddFile(
        "C:\\Install\\Menus\\ZETLoad16.cfg",
        "APPNAME = Menus\r\nLISPLAOD = m.lsp\r\nMENULOAD = m.mns\r\nDVBLOAD = m.dvb\r\n");
    platform.AddFile("C:\\Install\\Menus\\m.mns");
    platform.AddFile("C:\\Install\\Menus\\m.dvb");
    platform.AddFile("C:\\Install\\Leer\\ZETLoad16.cfg", "APPDESCRIPTION = nichts\r\n");
    platform.AddFolder("C:\\Install\\Alt");
    // Makes the host refuse the menu file, so that the trace has a failure to tell which the
    // start-up passes over.
    host.state().fail.insert("MenuGroups.Load");
    // A fixed time lets the tests compare the start of a line literally.
    platform.now = {2026, 12, 22, 9, 5, 7};
  }

  // The loader lives only for this call, while platform and host stay. A second call is therefore
  // a new start-up in a host that already has the project loaded.
  void StartUp() {
    loader::Application loader(platform);
    std::string message;
    loader.InitLoader(host.Document(), message);
  }

  // Must stay declared before host, which is built with it; members are initialised in the order
  // of their declaration.
  testing::FakePlatform platform;
  host::sim::Host host{host::sim::State{}, platform};
};

TEST_F(TraceTest, OffByDefaultAndNothingIsWritten) {
  EXPECT_EQ(Trace::ConfiguredFile(platform), "");
  StartUp();
  EXPECT_FALSE(platform.HasFile(kTraceFile));
  EXPECT_EQ(CurrentTrace(), nullptr);
  bool built = false;
  // The text comes from a function so that it costs nothing while no trace is on; the flag shows
  // that the function was not called.
  Traced([&] {
    built = true;
    return std::string("x");
  });
  EXPECT_FALSE(built);
}

TEST_F(TraceTest, TellsEachDecisionAndWhatTheHostRefused) {
  platform.SetRegistryValue(kSettings, "Trace", kTraceFile);
  StartUp();
  const auto text = platform.FileContent(kTraceFile);
  // Each line is searched for on its own, so their order is not checked. The line end in the text
  // makes sure that nothing follows.
  for (const auto* expected : {
           "2026-12-22 09:05:07 InitLoader: root C:\\Install, host version 16.2s (LMS Tech), "
           "configuration files ZETLoad16.cfg\r\n",
           "folder C:\\Install\\Alt: no ZETLoad16.cfg, no application\r\n",
           "folder C:\\Install\\Leer: ZETLoad16.cfg names no application\r\n",
           "C:\\Install\\Menus\\ZETLoad16.cfg line 2: ignored, unknown key \"LISPLAOD\"\r\n",
           "folder C:\\Install\\Menus: application Menus (AUTOLOAD \"\")\r\n",
           "Menus: activated (no check box, no AUTOLOAD: always loaded)\r\n",
           "LoadDVB C:\\Install\\Menus\\m.dvb: done\r\n",
           "MenuGroups.Load C:\\Install\\Menus\\m.mns: refused: Simulated failure of "
           "MenuGroups.Load\r\n",
           "InitLoader: result 0 \r\n",
       }) {
    EXPECT_THAT(text, HasSubstr(expected));
  }

  // Appended: a second start-up adds its lines after the first one's.
  const auto first = text.size();
  StartUp();
  const auto both = platform.FileContent(kTraceFile);
  EXPECT_EQ(both.substr(0, first), text);
  EXPECT_THAT(both.substr(first), HasSubstr("project C:\\Install\\Menus\\m.dvb: already loaded"));
}

// At most 40 bytes are left below the limit. A new line takes 32, namely 20 for date, time and
// blank and 12 for its text and line end, so the first still fits and the second begins the new
// file.
TEST_F(TraceTest, PastTheLimitTheFileBecomesTheOlderOneAndANewOneIsBegun) {
  std::string old;
  for (int i = 0; old.size() < kTraceLimit - 40; ++i)
    old += "old line " + std::to_string(i) + "\r\n";
  platform.AddFile(kTraceFile, old);
  Trace trace(platform, kTraceFile);
  for (int i = 0; i < 10; ++i) trace.Line("new line " + std::to_string(i));
  const auto older = platform.FileContent(std::string(kTraceFile) + ".old");
  EXPECT_LE(older.size(), kTraceLimit);
  EXPECT_EQ(older.substr(0, old.size()), old);
  EXPECT_EQ(older.substr(older.size() - 12), "new line 0\r\n");  // the last that fitted
  const auto text = platform.FileContent(kTraceFile);
  EXPECT_EQ(text.find("new line 1\r\n"), 20u);  // behind its date and time
  EXPECT_EQ(text.substr(text.size() - 12), "new line 9\r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
}

TEST_F(TraceTest, ATraceThatCannotBeWrittenSaysSoOnceAndDoesNotStopTheStartUp) {
  platform.SetRegistryValue(kSettings, "Trace", kTraceFile);
  platform.fail_writes.insert("C:\\LOGS\\ZETLOADER.LOG");
  loader::Application loader(platform);
  std::string message;
  ::testing::internal::CaptureStderr();
  // Neither the result nor the message to the user may change because of the trace; the failure
  // goes to the error stream only.
  EXPECT_EQ(loader.InitLoader(host.Document(), message), loader::kResultDone);
  const auto said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(message, "");
  EXPECT_THAT(said, HasSubstr("ZET_Loader: no trace: "));
  // Searches again behind the first hit, since the start-up writes many lines but may complain
  // only once.
  EXPECT_EQ(said.find("no trace", said.find("no trace") + 1), std::string::npos) << said;
}

}  // namespace
}  // namespace zet::test
