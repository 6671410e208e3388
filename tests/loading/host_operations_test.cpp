/*
 * Exercises the operations of a load sequence singly: menu groups, LISP and VLX files, VBA
 * projects and the registration of COM DLLs. The first three act on a TestHost, whose log keeps
 * the acting calls in order and whose state names the members that are to fail. Registration needs
 * just the fake platform with its files, started processes and scripted tool outcome. Failures
 * surface differently: menu and project operations swallow them, LISP loading lets them through,
 * and registration returns them as a result.
 */
#include "loading/host_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_platform.h"
#include "fakes/test_host.h"
#include "loading/host_contents.h"
#include "support/error.h"

namespace zet::loading {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zet::testing::TestHost;

constexpr const char* kMenu = "C:\\Apps\\Plan\\Plan.mns";

// A host of a release without the customisation-file rule, nothing loaded.
host::sim::State LoadingHost() {
  host::sim::State state;
  state.version = "23.1s (LMS Tech)";
  return state;
}

// Each operation against the host's contents as they stand at the call, as one load sequence
// of its own would find them.
void LoadMenuGroup(platform::Platform& platform, TestHost& host, const std::string& path) {
  // The version comes from the state and not through the host's Version member. Building the
  // contents anew for each call lets it see the groups and projects a test has just put into the
  // state.
  HostContents contents(host, host.state().version);
  loading::LoadMenuGroup(platform, contents, path);
}
void UnloadMenuGroup(TestHost& host, const std::string& path) {
  HostContents contents(host, host.state().version);
  loading::UnloadMenuGroup(contents, path);
}
void LoadDvbProject(TestHost& host, const std::string& path) {
  HostContents contents(host, host.state().version);
  loading::LoadDvbProject(contents, path);
}
void UnloadDvbProject(TestHost& host, const std::string& path) {
  HostContents contents(host, host.state().version);
  loading::UnloadDvbProject(contents, path);
}

// --- Menu groups ---------------------------------------------------------------------------

struct RecognitionCase {
  const char* name;
  const char* entry;
  const char* loaded_from;
  bool recognised;
};

class MenuRecognition : public ::testing::TestWithParam<RecognitionCase> {
 protected:
  zet::testing::FakePlatform platform;
  TestHost host{platform, LoadingHost()};
};

// A recognised file makes the load silent and lets the unload send its command with the group name
// PLAN; an unrecognised one is loaded, and the unload sends nothing. ACAD stands first, so the
// search has to go past a group that does not match.
TEST_P(MenuRecognition, LoadsOnlyWhatIsNotLoadedAndUnloadsByGroupName) {
  host.state().menu_groups = {{"ACAD", "C:\\Acad\\acad.cui"}, {"PLAN", GetParam().loaded_from}};
  LoadMenuGroup(platform, host, GetParam().entry);
  UnloadMenuGroup(host, GetParam().entry);
  if (GetParam().recognised) {
    EXPECT_THAT(host.log, ElementsAre("SendCommand (command \"_.MenuUnload\" \"PLAN\")\r"));
  } else {
    EXPECT_THAT(host.log, ElementsAre(std::string("Load ") + GetParam().entry));
  }
}

// An .mns entry is recognised by its .mns, .mnc or .cui form in the same folder, whatever the
// letter case, but not by .mnu. A .cui entry is not recognised even against its own path, so the
// load is sent although the group is there.
INSTANTIATE_TEST_SUITE_P(
    Files, MenuRecognition,
    ::testing::Values(RecognitionCase{"SameFile", kMenu, kMenu, true},
                      RecognitionCase{"OtherLetterCase", kMenu, "c:\\apps\\plan\\PLAN.MNS", true},
                      RecognitionCase{"CompiledMenu", kMenu, "C:\\Apps\\Plan\\Plan.mnc", true},
                      RecognitionCase{"CustomisationFile", kMenu, "C:\\APPS\\PLAN\\PLAN.CUI", true},
                      RecognitionCase{"OtherFolder", kMenu, "C:\\Apps\\Other\\Plan.mns", false},
                      RecognitionCase{"OtherExtension", kMenu, "C:\\Apps\\Plan\\Plan.mnu", false},
                      RecognitionCase{"CuiEntryNeverMatches", "C:\\Apps\\Plan\\Plan.cui",
                                      "C:\\Apps\\Plan\\Plan.cui", false}),
    [](const auto& info) { return info.param.name; });

struct VersionCase {
  const char* name;
  const char* version;
  bool cui_beside;
  // The path the host is handed, which is upper-cased only when the customisation file is chosen.
  const char* loaded;
};

class MenuLoadVersion : public ::testing::TestWithParam<VersionCase> {
 protected:
  zet::testing::FakePlatform platform;
  TestHost host{platform, LoadingHost()};
};

TEST_P(MenuLoadVersion, Release16_2PrefersTheCustomisationFile) {
  platform.AddFile(kMenu);
  if (GetParam().cui_beside) platform.AddFile("C:\\Apps\\Plan\\plan.cui");
  host.state().version = GetParam().version;
  LoadMenuGroup(platform, host, kMenu);
  EXPECT_THAT(host.log, ElementsAre(std::string("Load ") + GetParam().loaded));
}

// The rule is a plain prefix test on 16.2: 16.20 qualifies, 16.1s does not, and a blank in front
// of 16.2 already defeats it. Without a .cui file beside it the configured .mns is loaded even on
// 16.2.
INSTANTIATE_TEST_SUITE_P(
    Versions, MenuLoadVersion,
    ::testing::Values(VersionCase{"R16_2WithCui", "16.2s (LMS Tech)", true,
                                  "C:\\APPS\\PLAN\\PLAN.CUI"},
                      VersionCase{"R16_2AnythingAfter", "16.20", true, "C:\\APPS\\PLAN\\PLAN.CUI"},
                      VersionCase{"R16_2WithoutCui", "16.2s (LMS Tech)", false, kMenu},
                      VersionCase{"OtherRelease", "16.1s (LMS Tech)", true, kMenu},
                      VersionCase{"LeadingBlank", " 16.2", true, kMenu},
                      VersionCase{"CurrentRelease", "24.3s (LMS Tech)", true, kMenu}),
    [](const auto& info) { return info.param.name; });

struct GroupNameCase {
  const char* name;
  const char* group;
  const char* in_command;
};

class MenuUnloadCommand : public ::testing::TestWithParam<GroupNameCase> {};

TEST_P(MenuUnloadCommand, PutsTheGroupNameIntoALispString) {
  TestHost host{LoadingHost()};
  host.state().menu_groups = {{GetParam().group, kMenu}};
  UnloadMenuGroup(host, kMenu);
  EXPECT_THAT(host.log, ElementsAre(std::string("SendCommand (command \"_.MenuUnload\" \"") +
                                    GetParam().in_command + "\")\r"));
}

// A lone backslash is doubled and a pair already there is kept, so three in a row become four. A
// quote gets a backslash, since it would otherwise close the string and let the rest run as a
// command. A carriage return becomes the octal escape \015, because a raw one is what ends the
// command.
INSTANTIATE_TEST_SUITE_P(
    Names, MenuUnloadCommand,
    ::testing::Values(GroupNameCase{"Plain", "ZET_PLAN", "ZET_PLAN"},
                      GroupNameCase{"German", "Küche Möbel", "Küche Möbel"},
                      GroupNameCase{"OneBackslash", "ZET\\PLAN", "ZET\\\\PLAN"},
                      GroupNameCase{"TwoBackslashes", "ZET\\\\PLAN", "ZET\\\\PLAN"},
                      GroupNameCase{"ThreeBackslashes", "A\\\\\\B", "A\\\\\\\\B"},
                      GroupNameCase{"Quote", "ZET\" (command \"_.QUIT",
                                    "ZET\\\" (command \\\"_.QUIT"},
                      GroupNameCase{"LineEnd", "A\rB", "A\\015B"}),
    [](const auto& info) { return info.param.name; });

TEST(MenuGroups, UnloadSendsNothingForAGroupThatIsNotLoaded) {
  TestHost host{LoadingHost()};
  host.state().menu_groups = {{"OTHER", "C:\\Apps\\Other\\Other.mns"}};
  UnloadMenuGroup(host, kMenu);
  EXPECT_THAT(host.log, IsEmpty());
}

// The host's order decides, not the closeness of the match: the .mnc of FIRST wins over the exact
// .mns of SECOND.
TEST(MenuGroups, TakesTheFirstMatchingGroup) {
  TestHost host{LoadingHost()};
  host.state().menu_groups = {{"FIRST", "C:\\Apps\\Plan\\Plan.mnc"}, {"SECOND", kMenu}};
  UnloadMenuGroup(host, kMenu);
  EXPECT_THAT(host.log, ElementsAre("SendCommand (command \"_.MenuUnload\" \"FIRST\")\r"));
}

TEST(MenuGroups, HostFailuresAreIgnored) {
  zet::testing::FakePlatform platform;
  TestHost host{platform, LoadingHost()};
  host.state().menu_groups = {{"PLAN", kMenu}};

  host.state().fail = {"MenuGroups"};  // no group can be found: load is tried, unload does nothing
  LoadMenuGroup(platform, host, kMenu);
  UnloadMenuGroup(host, kMenu);
  EXPECT_THAT(host.log, ElementsAre(std::string("Load ") + kMenu));

  host.log.clear();
  host.state().fail = {"MenuGroups.MenuFileName", "Version", "MenuGroups.Load"};
  EXPECT_NO_THROW(LoadMenuGroup(platform, host, kMenu));
  // Replacing the set makes the file name readable again; otherwise the unload would find no group
  // and would not reach SendCommand.
  host.state().fail = {"ActiveDocument.SendCommand"};
  EXPECT_NO_THROW(UnloadMenuGroup(host, kMenu));
  // The refused calls were made; nothing of their failure escaped.
  EXPECT_THAT(host.log, ElementsAre(std::string("Load ") + kMenu,
                                    "SendCommand (command \"_.MenuUnload\" \"PLAN\")\r"));
}

// The unload command needs the group's name, so a group whose file matches but whose name fails is
// passed over by both operations, and the load goes ahead.
TEST(MenuGroups, AGroupWhoseNameCannotBeReadCountsAsNotLoaded) {
  zet::testing::FakePlatform platform;
  TestHost host{platform, LoadingHost()};
  host.state().menu_groups = {{"PLAN", kMenu}};
  host.state().fail = {"MenuGroups.name"};
  LoadMenuGroup(platform, host, kMenu);
  UnloadMenuGroup(host, kMenu);
  EXPECT_THAT(host.log, ElementsAre(std::string("Load ") + kMenu));
}

// --- LISP and VLX files --------------------------------------------------------------------

struct LispCase {
  const char* name;
  const char* path;
  // Empty for an unconditional load; otherwise the load is wrapped so that it runs only while this
  // symbol is nil.
  const char* symbol;
  const char* command;  // "" when nothing may be sent
};

class LispCommand : public ::testing::TestWithParam<LispCase> {};

TEST_P(LispCommand, SendsOneLoadCommandEndingInCarriageReturn) {
  TestHost host{LoadingHost()};
  LoadLispFile(host, GetParam().path, GetParam().symbol);
  if (*GetParam().command) {
    EXPECT_THAT(host.log, ElementsAre(std::string("SendCommand ") + GetParam().command + "\r"));
  } else {
    EXPECT_THAT(host.log, IsEmpty());
  }
}

// Backslashes turn into forward slashes, so \\srv\share becomes //srv/share. Quotes and line ends
// in the path are escaped, CR LF giving \015\012. The symbol stands outside the string, where such
// escapes do not help, so one holding a blank, tab, line end, parenthesis, quote, semicolon or bar
// sends nothing at all, not even a load without its condition.
INSTANTIATE_TEST_SUITE_P(
    Forms, LispCommand,
    ::testing::Values(LispCase{"Plain", "C:\\Apps\\Plan\\plan.lsp", "",
                               "(load \"C:/Apps/Plan/plan.lsp\")"},
                      LispCase{"Conditional", "C:\\Apps\\Plan\\plan.vlx", "c:plan",
                               "(if (not c:plan) (load \"C:/Apps/Plan/plan.vlx\"))"},
                      LispCase{"NetworkPath", "\\\\srv\\share\\Plan\\plan.lsp", "",
                               "(load \"//srv/share/Plan/plan.lsp\")"},
                      LispCase{"GermanPath", "C:\\Anwendungen\\Küche\\möbel.lsp", "*möbel*",
                               "(if (not *möbel*) (load \"C:/Anwendungen/Küche/möbel.lsp\"))"},
                      LispCase{"QuoteInPath", "C:\\Apps\\a\")(command \"_.QUIT.lsp", "",
                               "(load \"C:/Apps/a\\\")(command \\\"_.QUIT.lsp\")"},
                      LispCase{"LineEndsInPath", "C:\\Apps\\a\r\n(command).lsp", "",
                               "(load \"C:/Apps/a\\015\\012(command).lsp\")"},
                      LispCase{"SymbolWithBlank", "C:\\a.lsp", "x y", ""},
                      LispCase{"SymbolWithParenthesis", "C:\\a.lsp", "x) (command \"_.QUIT\"", ""},
                      LispCase{"SymbolWithQuote", "C:\\a.lsp", "'x", ""},
                      LispCase{"SymbolWithSemicolon", "C:\\a.lsp", "x;", ""},
                      LispCase{"SymbolWithBar", "C:\\a.lsp", "|x|", ""},
                      LispCase{"SymbolWithLineEnd", "C:\\a.lsp", "x\r", ""},
                      LispCase{"SymbolWithTab", "C:\\a.lsp", "x\ty", ""}),
    [](const auto& info) { return info.param.name; });

// Unlike the menu and project operations, this one does not swallow the host's error; it travels
// up and ends the start-up with the host's message.
TEST(LispFiles, AFailingSendCommandReachesTheCaller) {
  TestHost host{LoadingHost()};
  host.state().fail = {"ActiveDocument.SendCommand"};
  EXPECT_THROW(LoadLispFile(host, "C:\\a.lsp", ""), host::Error);
}

// --- VBA projects --------------------------------------------------------------------------

constexpr const char* kProject = "C:\\Apps\\Plan\\Plan.dvb";

// Projects are matched by file and without regard to letter case. Once a project is listed under
// another spelling of the same path, the load has to stay silent.
TEST(DvbProjects, LoadsAProjectOnlyWhenNoProjectCameFromItsFile) {
  TestHost host{LoadingHost()};
  host.state().vb_projects = {{"Other", "C:\\Apps\\Other\\Other.dvb"}};
  LoadDvbProject(host, kProject);
  EXPECT_THAT(host.log, ElementsAre(std::string("LoadDVB ") + kProject));

  host.log.clear();
  host.state().vb_projects.push_back({"Plan", "c:\\apps\\plan\\PLAN.DVB"});
  LoadDvbProject(host, kProject);
  EXPECT_THAT(host.log, IsEmpty());
}

// The host reports the file in upper case, but UnloadDVB gets the path as the caller wrote it.
TEST(DvbProjects, UnloadsByThePathAsBuiltOnlyWhenLoaded) {
  TestHost host{LoadingHost()};
  UnloadDvbProject(host, kProject);
  EXPECT_THAT(host.log, IsEmpty());

  host.state().vb_projects = {{"Plan", "C:\\APPS\\PLAN\\PLAN.DVB"}};
  UnloadDvbProject(host, kProject);
  EXPECT_THAT(host.log, ElementsAre(std::string("UnloadDVB ") + kProject));
}

TEST(DvbProjects, HostFailuresAreIgnored) {
  TestHost host{LoadingHost()};
  host.state().vb_projects = {{"Plan", kProject}};

  host.state().fail = {"vbe.VBProjects"};  // nothing can be found: load is tried, unload is not
  LoadDvbProject(host, kProject);
  UnloadDvbProject(host, kProject);
  EXPECT_THAT(host.log, ElementsAre(std::string("LoadDVB ") + kProject));

  host.log.clear();
  host.state().fail = {
      "vbe.VBProjects.filename"};  // a project that cannot tell its file matches nothing
  LoadDvbProject(host, kProject);
  EXPECT_THAT(host.log, ElementsAre(std::string("LoadDVB ") + kProject));

  host.log.clear();
  host.state().fail = {"LoadDVB", "UnloadDVB"};
  // A load is tried only while no project matches and an unload only when one does, so the list is
  // emptied for the first and filled for the second.
  host.state().vb_projects.clear();
  EXPECT_NO_THROW(LoadDvbProject(host, kProject));
  host.state().vb_projects = {{"Plan", kProject}};
  EXPECT_NO_THROW(UnloadDvbProject(host, kProject));
  // The refused calls were made; nothing of their failure escaped.
  EXPECT_THAT(host.log, ElementsAre(std::string("LoadDVB ") + kProject,
                                    std::string("UnloadDVB ") + kProject));
}

// --- COM DLL registration ------------------------------------------------------------------

constexpr const char* kDll = "C:\\Apps\\Tools\\tools.dll";
// The record lies beside the DLL and holds one NAME:stamp line per machine, so machines sharing
// the folder keep separate entries.
constexpr const char* kRecord = "C:\\Apps\\Tools\\tools.dll.zetreg";
// Year to minute of the modification time the fake platform gives a file added without one.
// Seconds are dropped: 2024-07-01 09:30:00 becomes 202407010930.
constexpr const char* kStamp = "202405061405";

class ComDllRegistration : public ::testing::Test {
 protected:
  ComDllRegistration() {
    platform.computer_name = "ws1";
    platform.AddFile(kDll, "MZ");
  }
  // Gives the same outcome to whatever is started, a second attempt included.
  void ToolBehaves(zet::testing::ProcessScript script) {
    platform.process_script = [script](const std::string&) { return script; };
  }
  zet::testing::FakePlatform platform;
};

// The /s switch and window style 0 keep the tool from showing anything. The record file is created
// if there is none, with the machine name in upper case.
TEST_F(ComDllRegistration, RunsTheToolSilentlyAndRecordsTheStamp) {
  EXPECT_TRUE(RegisterComDll(platform, kDll));
  ASSERT_EQ(platform.started.size(), 1u);
  EXPECT_EQ(platform.started[0].program, "regsvr32.exe");
  EXPECT_THAT(platform.started[0].arguments, ElementsAre("/s", kDll));
  EXPECT_EQ(platform.started[0].window_style, 0);
  EXPECT_EQ(platform.FileContent(kRecord), std::string("WS1:") + kStamp + "\r\n");
}

// The registration is current when this machine's line holds the DLL's present date. The line of
// WS2 is left untouched.
TEST_F(ComDllRegistration, SkipsTheToolWhenThisMachineRecordedTheCurrentStamp) {
  platform.AddFile(kRecord, std::string("WS2:190001010000\r\nWS1:") + kStamp + "\r\n");
  EXPECT_TRUE(RegisterComDll(platform, kDll));
  EXPECT_THAT(platform.started, IsEmpty());
  EXPECT_EQ(platform.FileContent(kRecord),
            std::string("WS2:190001010000\r\nWS1:") + kStamp + "\r\n");
}

// The new date no longer equals the recorded one. The old WS1 line is removed and the new one
// appended, so WS1 moves behind WS2 and keeps a single line.
TEST_F(ComDllRegistration, RegistersAReplacedDllAgain) {
  platform.AddFile(kRecord, "WS1:202001010000\r\nWS2:190001010000\r\n");
  platform.AddFile(kDll, "MZ2", {2024, 7, 1, 9, 30, 0});
  EXPECT_TRUE(RegisterComDll(platform, kDll));
  EXPECT_EQ(platform.started.size(), 1u);
  EXPECT_EQ(platform.FileContent(kRecord), "WS2:190001010000\r\nWS1:202407010930\r\n");
}

// XWS1:202405061405 contains the text WS1:202405061405, so the look-up has to compare from the
// start of a line; a plain search would skip the registration.
TEST_F(ComDllRegistration, AnotherMachinesStampDoesNotCountForThisOne) {
  platform.AddFile(kRecord, std::string("XWS1:") + kStamp + "\r\n");
  EXPECT_TRUE(RegisterComDll(platform, kDll));
  EXPECT_EQ(platform.started.size(), 1u);
}

TEST_F(ComDllRegistration, AMissingDllFailsWithoutRunningAnything) {
  platform.Remove(kDll);
  EXPECT_FALSE(RegisterComDll(platform, kDll));
  EXPECT_THAT(platform.started, IsEmpty());
  EXPECT_FALSE(platform.HasFile(kRecord));
}

struct ToolFailure {
  const char* name;
  // In order: whether the start fails, whether watching the tool fails, its exit code, and how
  // long it runs.
  zet::testing::ProcessScript script;
};

class ComDllToolFailure : public ComDllRegistration,
                          public ::testing::WithParamInterface<ToolFailure> {};

// The outdated stamp is what makes the tool run here. Leaving it in place means that a later start
// tries again.
TEST_P(ComDllToolFailure, FailsAndLeavesTheRecordUnchanged) {
  platform.AddFile(kRecord, "WS1:202001010000\r\n");
  ToolBehaves(GetParam().script);
  EXPECT_FALSE(RegisterComDll(platform, kDll));
  EXPECT_EQ(platform.FileContent(kRecord), "WS1:202001010000\r\n");
}

INSTANTIATE_TEST_SUITE_P(Tool, ComDllToolFailure,
                         ::testing::Values(ToolFailure{"ExitCode3", {false, false, 3, 1000}},
                                           ToolFailure{"StillRunningAfterTheLimit",
                                                       {false, false, 0, 30000}},
                                           ToolFailure{"CannotBeStarted", {true, false, 0, 0}},
                                           ToolFailure{"CannotBeObserved", {false, true, 0, 0}}),
                         [](const auto& info) { return info.param.name; });

// The retry for the current user is for a tool that ran to its end and reported failure. One that
// did not start, or has not ended, says nothing about rights, so lacked_rights stays false.
TEST_F(ComDllRegistration, WithoutRightsOnlyAToolThatEndedWithAFailureIsRetriedForTheUser) {
  platform.may_write_machine_classes = false;
  for (const auto& script : {zet::testing::ProcessScript{true, false, 0, 0},
                             zet::testing::ProcessScript{false, false, 0, 30000}}) {
    platform.started.clear();
    ToolBehaves(script);
    const auto registration = RegisterComDll(platform, kDll);
    EXPECT_FALSE(registration);
    EXPECT_FALSE(registration.lacked_rights);
    // A failed start is not entered in the list, hence 0; an unfinished tool appears once, which
    // shows that no retry followed.
    EXPECT_EQ(platform.started.size(), script.start_fails ? 0u : 1u);
  }
  // The tool now ends with exit code 5 in both runs. The second run adds /n and /i:user, which ask
  // the DLL to install itself for the user instead of registering for the machine.
  ToolBehaves({false, false, 5, 0});
  platform.started.clear();
  const auto registration = RegisterComDll(platform, kDll);
  EXPECT_TRUE(registration.lacked_rights);
  ASSERT_EQ(platform.started.size(), 2u);
  EXPECT_THAT(platform.started[1].arguments, ElementsAre("/s", "/n", "/i:user", kDll));
}

TEST_F(ComDllRegistration, ARecordThatCannotBeWrittenStillCountsAsRegistered) {
  platform.fail_writes.insert("C:\\APPS\\TOOLS\\TOOLS.DLL.ZETREG");
  EXPECT_TRUE(RegisterComDll(platform, kDll));
  // Without a record a later start registers the DLL again, but this registration did take place,
  // so the result is success.
  EXPECT_FALSE(platform.HasFile(kRecord));
}

class PlatformWithoutFileDates : public zet::testing::FakePlatform {
 public:
  platform::LocalTime ModificationTime(const std::string& path) override {
    throw Error("No date for " + path);
  }
};

// Without a date there is no stamp to compare, so the second call cannot be skipped and the tool
// runs twice. The error from reading the date does not escape.
TEST(ComDllRegistrationDate, ADllWhoseDateCannotBeReadIsRegisteredEveryTime) {
  PlatformWithoutFileDates platform;
  platform.AddFile(kDll, "MZ");
  EXPECT_TRUE(RegisterComDll(platform, kDll));
  EXPECT_TRUE(RegisterComDll(platform, kDll));
  EXPECT_EQ(platform.started.size(), 2u);
}

class PlatformWithSystemTool : public zet::testing::FakePlatform {
 public:
  std::string RegistrationToolPath() override {
    return "C:\\Program Files (x86)\\Sys\\regsvr32.exe";
  }
};

TEST(ComDllRegistrationTool, TakesTheToolThePlatformNames) {
  PlatformWithSystemTool platform;
  platform.AddFile(kDll, "MZ");
  EXPECT_TRUE(RegisterComDll(platform, kDll));
  ASSERT_EQ(platform.started.size(), 1u);
  EXPECT_EQ(platform.started[0].program, "C:\\Program Files (x86)\\Sys\\regsvr32.exe");
  EXPECT_THAT(platform.started[0].arguments, ElementsAre("/s", kDll));
}

// A quote in a DLL's name would end the tool's argument early and hand it further switches.
TEST(ComDllRegistrationTool, ADllPathHoldingAQuoteFailsWithoutRunningTheTool) {
  zet::testing::FakePlatform platform;
  const std::string dll = R"(C:\Apps\Tools\x" -u -i:evil "y.dll)";
  // The file exists, so the refusal comes from the quotes in its name and not from a missing DLL.
  platform.AddFile(dll, "MZ");
  EXPECT_FALSE(RegisterComDll(platform, dll));
  EXPECT_THAT(platform.started, IsEmpty());
  EXPECT_FALSE(platform.HasFile(dll + ".zetreg"));
}

}  // namespace
}  // namespace zet::loading
