/*
 * Runs Application::InitLoader against a simulated host and a fake platform, and judges a start-up
 * by its return code, its message, the host calls that act, and what is left in the registry and
 * the support path. The fixture keeps one platform and one host state; tests change these first
 * and then call Run, which builds host and loader from them. The two parameterised suites build
 * everything per case instead, to cover root derivation and the SHX entry.
 */
#include "loader/application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "dialog/f_main.h"
#include "fakes/fake_platform.h"
#include "host/sim/sim_host.h"
#include "support/control_state.h"

namespace zet::loader {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Keeps only the transcript entries marked as acting, so a test can compare the whole list without
// naming the reads in between. JSON doubles a backslash and the C++ literal doubles it again, so
// C:\Tools is written C:\\\\Tools in an expectation.
std::vector<std::string> ActingCalls(const host::sim::Host& host) {
  std::vector<std::string> calls;
  for (const auto& call : host.transcript()) {
    if (call.acts) calls.push_back(call.member + " " + call.args.dump());
  }
  return calls;
}

class InitLoaderTest : public ::testing::Test {
 protected:
  InitLoaderTest() {
    platform.module.folder = "C:\\Tools\\ZETLoader";
    platform.AddFolder("C:\\Tools\\ZETLoader");
    state.support_path = "C:\\Acad\\Support";
  }

  // Replaces host and loader, so the transcript covers the latest run alone, while files, registry
  // values and save counts carry over in the shared platform.
  std::int16_t Run(bool show_form = false, dialog::DialogView* view = nullptr) {
    host = std::make_unique<host::sim::Host>(state, platform);
    loader = std::make_unique<Application>(platform, view);
    // Starts out non-empty, so an empty message afterwards shows that InitLoader cleared it.
    message = "stale text";
    return loader->InitLoader(host->Document(), message, show_form);
  }

  testing::FakePlatform platform;
  host::sim::State state;
  std::unique_ptr<host::sim::Host> host;
  std::unique_ptr<Application> loader;
  std::string message;
};

// The null document is refused before the default of the reload setting is stored, which is why
// the registry write count stays at zero.
TEST_F(InitLoaderTest, WithoutADocumentReportsItAndTouchesNothing) {
  Application app(platform);
  std::string msg = "old";
  EXPECT_EQ(app.InitLoader(nullptr, msg), kResultFailed);
  EXPECT_EQ(msg, "ZET_Loader.InitLoader: No AcadDocument defined");
  EXPECT_EQ(app.ZETRootPath, "");
  EXPECT_EQ(app.AppConfColl, nullptr);
  EXPECT_EQ(platform.registry_writes, 0);
}

// The list also fixes the order: variable, support path, prompt. The support path call appears
// because the SHX folder exists under the root C:\Tools, which is the module folder without its
// last part.
TEST_F(InitLoaderTest, ARunWithoutTheDialogPreparesTheHostAndLoads) {
  platform.AddFolder("C:\\Tools\\SHX");
  ASSERT_EQ(Run(), kResultDone);
  EXPECT_EQ(message, "");
  EXPECT_EQ(loader->ZETRootPath, "C:\\Tools");
  EXPECT_THAT(
      ActingCalls(*host),
      ElementsAre("SetVariable [\"ACADLSPASDOC\",1]",
                  "Preferences.Files.SupportPath [\"C:\\\\Acad\\\\Support;C:\\\\Tools\\\\SHX\"]",
                  "utility.prompt [\"\\r\\nZET_Loader loading ZET-Applications\\r\\n\"]"));
  // Everything built for the call is released with it.
  EXPECT_EQ(loader->AcadApp, nullptr);
  EXPECT_EQ(loader->AppConfColl, nullptr);
  // Reading the reload setting while nothing was stored stores the default.
  EXPECT_EQ(platform.RegistryValue("Software\\VB and VBA Program Settings\\ZETLOADER\\1",
                                   "CHK_ReloadMenues_Auto"),
            "1");
  // ... and saves the registry once, at the end of the start-up.
  EXPECT_EQ(platform.registry_saves, 1);
}

// NoBackslash has no parent folder to serve as root, so the first run fails, yet the save still
// happens. In the second run only the save fails, and neither result nor message shows it.
TEST_F(InitLoaderTest, TheRegistryIsSavedAfterAFailedStartUpAndAFailedSaveChangesNoResult) {
  platform.module.folder = "NoBackslash";
  EXPECT_EQ(Run(), kResultFailed);
  EXPECT_EQ(platform.registry_saves, 1);

  platform.module.folder = "C:\\Tools\\ZETLoader";
  platform.fail_registry_saves = true;
  EXPECT_EQ(Run(), kResultDone);
  EXPECT_EQ(message, "");
}

// A stored 0 leaves out the loading prompt but not the preparing SetVariable call, and the run
// still counts as done.
TEST_F(InitLoaderTest, TheStoredReloadSettingZeroSuppressesLoadingWithoutTheDialog) {
  platform.SetRegistryValue("Software\\VB and VBA Program Settings\\ZETLOADER\\1",
                            "CHK_ReloadMenues_Auto", "0");
  ASSERT_EQ(Run(), kResultDone);
  EXPECT_THAT(ActingCalls(*host), ElementsAre("SetVariable [\"ACADLSPASDOC\",1]"));
}

class RecordingView : public dialog::DialogView {
 public:
  std::int16_t FrameAllowance() override { return dialog::kHeadlessFrameAllowance; }
  void ShowModal(dialog::F_Main& form) override {
    ++shown;
    form.Close();
  }
  int shown = 0;
};

// The stored 0 is the same as in the test without the dialog, but here the prompt follows: once
// the dialog has been shown, the setting no longer holds loading back.
TEST_F(InitLoaderTest, TheDialogIsShownOnRequestAndLoadingFollowsWhateverIsStored) {
  platform.SetRegistryValue("Software\\VB and VBA Program Settings\\ZETLOADER\\1",
                            "CHK_ReloadMenues_Auto", "0");
  RecordingView view;
  ASSERT_EQ(Run(true, &view), kResultDone);
  EXPECT_EQ(view.shown, 1);
  EXPECT_THAT(ActingCalls(*host), ElementsAre("SetVariable [\"ACADLSPASDOC\",1]",
                                              "utility.prompt [\"\\r\\nZET_Loader loading "
                                              "ZET-Applications\\r\\n\"]"));
}

// Separates the configured text from the activation in force. The registry name holds the
// application in upper case, so OFF applies to the record Off and turns its configured 1 into a
// shown 0. On has no stored value and keeps 1.
TEST_F(InitLoaderTest, TheRecordsShowTheActivationTheSequenceActsOn) {
  platform.AddFile("C:\\Tools\\Off\\ZETLoad16.cfg", "APPNAME=Off\r\nAUTOLOAD=1\r\n");
  platform.AddFile("C:\\Tools\\On\\ZETLoad16.cfg", "APPNAME=On\r\nAUTOLOAD=1\r\n");
  platform.AddFile("C:\\Tools\\Fixed\\ZETLoad16.cfg", "APPNAME=Fixed\r\nAUTOLOAD=yes\r\n");
  state.profiles = {"Other", "Vorgabe"};
  state.active_profile = "Vorgabe";
  platform.SetRegistryValue("Software\\VB and VBA Program Settings\\ZETLOADER\\1",
                            "Profile(Vorgabe)_App(OFF)", "0");
  // Run would replace the loader, but the collection has to be picked up before InitLoader, which
  // leaves AppConfColl null when it returns.
  host = std::make_unique<host::sim::Host>(state, platform);
  loader = std::make_unique<Application>(platform);
  // A client holds the collection across the call, as script clients do.
  const auto records = loader->AppConfColl;
  ASSERT_EQ(loader->InitLoader(host->Document(), message), kResultDone);

  std::map<std::string, std::pair<std::string, std::string>> shown;  // AutoLoad, shown
  for (const auto& record : *records) {
    shown[record->AppName] = {record->AutoLoad, record->activation_shown};
  }
  EXPECT_EQ(shown["Off"], std::make_pair(std::string("1"), std::string("0")));
  EXPECT_EQ(shown["On"], std::make_pair(std::string("1"), std::string("1")));
  // Without a check box the configuration's text is what the record shows.
  EXPECT_EQ(shown["Fixed"], std::make_pair(std::string("yes"), std::string()));
}

// LISPLOAD makes the start-up send a command, and a failure there is not guarded: the host's text
// becomes the message. The release has to happen on this path too.
TEST_F(InitLoaderTest, AnErrorDuringLoadingIsReportedAndEverythingIsReleased) {
  platform.AddFile("C:\\Tools\\App\\ZETLoad16.cfg", "APPNAME=App\r\nLISPLOAD=a.lsp\r\n");
  state.fail.insert("ActiveDocument.SendCommand");
  ASSERT_EQ(Run(), kResultFailed);
  EXPECT_EQ(message, "Simulated failure of ActiveDocument.SendCommand");
  EXPECT_EQ(loader->AcadApp, nullptr);
  EXPECT_EQ(loader->AppConfColl, nullptr);
}

TEST_F(InitLoaderTest, AHostFailureBeforeTheDialogEndsTheSequenceThere) {
  state.fail.insert("SetVariable");
  ASSERT_EQ(Run(), kResultFailed);
  EXPECT_EQ(message, "Simulated failure of SetVariable");
  // The failed call is the last one made: no support path, no prompt.
  EXPECT_THAT(ActingCalls(*host), ElementsAre("SetVariable [\"ACADLSPASDOC\",1]"));
}

// The first call leaves AppConfColl null, so the second needs a collection of its own before it
// can record App.
TEST_F(InitLoaderTest, ASecondCallOnTheSameObjectStartsWithANewCollection) {
  platform.AddFile("C:\\Tools\\App\\ZETLoad16.cfg", "APPNAME=App\r\n");
  ASSERT_EQ(Run(), kResultDone);
  std::string second_message;
  ASSERT_EQ(loader->InitLoader(host->Document(), second_message), kResultDone);
  EXPECT_EQ(second_message, "");
}

TEST_F(InitLoaderTest, AModuleFolderWithoutABackslashFails) {
  platform.module.folder = "ZETLoader";
  ASSERT_EQ(Run(), kResultFailed);
  EXPECT_FALSE(message.empty());
  EXPECT_THAT(ActingCalls(*host), IsEmpty());
}

// The number before the dot chooses the file: 17.1s reads ZETLoad17.cfg, and a bare 18 reads
// ZETLoad18.cfg. Both files exist in both runs, so the negative checks carry weight.
TEST_F(InitLoaderTest, TheHostsMajorVersionPicksTheConfigurationFiles) {
  platform.AddFile("C:\\Tools\\App\\ZETLoad17.cfg", "APPNAME=App\r\nLISPLOAD=seventeen.lsp\r\n");
  platform.AddFile("C:\\Tools\\App\\ZETLoad18.cfg", "APPNAME=App\r\nLISPLOAD=eighteen.lsp\r\n");
  state.version = "17.1s (LMS Tech)";
  ASSERT_EQ(Run(), kResultDone);
  EXPECT_THAT(ActingCalls(*host), Contains(HasSubstr("seventeen.lsp")));
  EXPECT_THAT(ActingCalls(*host), Not(Contains(HasSubstr("eighteen.lsp"))));
  state.version = "18";
  ASSERT_EQ(Run(), kResultDone);
  EXPECT_THAT(ActingCalls(*host), Contains(HasSubstr("eighteen.lsp")));
  EXPECT_THAT(ActingCalls(*host), Not(Contains(HasSubstr("seventeen.lsp"))));
}

struct RootCase {
  const char* module_folder;
  const char* support_path;
  const char* expected_root;
};

class RootDerivation : public ::testing::TestWithParam<RootCase> {};

TEST_P(RootDerivation, FollowsTheModuleFolderOrTheDevelopmentSupportPath) {
  testing::FakePlatform platform;
  platform.module.folder = GetParam().module_folder;
  host::sim::State state;
  state.support_path = GetParam().support_path;
  host::sim::Host host(state, platform);
  Application app(platform);
  std::string message;
  ASSERT_EQ(app.InitLoader(host.Document(), message), kResultDone) << message;
  EXPECT_EQ(app.ZETRootPath, GetParam().expected_root);
}

// Outside a Development\AcadTools folder the root is the module folder's parent, so D:\ZETLoader
// gives D: without a backslash. Inside one, whatever its letter case or in the short form, the
// first support path entry ending in AcadAppsBase wins: D:\Src\MyAcadAppsBase comes before
// E:\AcadAppsBase. An entry with a trailing backslash does not match, and without a match the
// parent is used.
INSTANTIATE_TEST_SUITE_P(
    Folders, RootDerivation,
    ::testing::Values(
        RootCase{"C:\\Tools\\ZETLoader", "", "C:\\Tools"}, RootCase{"D:\\ZETLoader", "", "D:"},
        RootCase{"C:\\Work\\Development\\AcadTools\\Loader",
                 "C:\\A;D:\\Src\\MyAcadAppsBase;E:\\AcadAppsBase", "D:\\Src\\MyAcadAppsBase"},
        RootCase{"c:\\work\\development\\acadtools\\Loader", "C:\\A;x:\\acadappsbase",
                 "x:\\acadappsbase"},
        RootCase{"C:\\WORK\\DEVELO~1\\ACADTO~1\\Loader", "C:\\AcadAppsBase", "C:\\AcadAppsBase"},
        RootCase{"C:\\Work\\Development\\AcadTools\\Loader", "C:\\A;D:\\AcadAppsBase\\",
                 "C:\\Work\\Development\\AcadTools"},
        RootCase{"C:\\Work\\Development\\AcadTools\\Loader", "C:\\A",
                 "C:\\Work\\Development\\AcadTools"},
        RootCase{"C:\\Other\\ZETLoader", "D:\\AcadAppsBase", "C:\\Other"}));

// The module folder's SHX folder exists unless the case says otherwise.
struct SupportPathCase {
  const char* before;
  const char* module_folder;
  const char* after;
};

class SupportPathEntry : public ::testing::TestWithParam<SupportPathCase> {};

TEST_P(SupportPathEntry, IsAppendedOnlyWhenMissing) {
  testing::FakePlatform platform;
  platform.module.folder = GetParam().module_folder;
  platform.AddFolder("D:\\Tools\\SHX");
  host::sim::State state;
  state.support_path = GetParam().before;
  host::sim::Host host(state, platform);
  Application app(platform);
  std::string message;
  ASSERT_EQ(app.InitLoader(host.Document(), message), kResultDone) << message;
  EXPECT_EQ(host.state().support_path, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SupportPathEntry,
    ::testing::Values(SupportPathCase{"C:\\Acad\\Support;D:\\Tools\\shx\\", "D:\\TOOLS\\ZETLoader",
                                      "C:\\Acad\\Support;D:\\Tools\\shx\\"},
                      SupportPathCase{"C:\\Acad\\Support", "D:\\Tools\\ZETLoader",
                                      "C:\\Acad\\Support;D:\\Tools\\SHX"},
                      SupportPathCase{" D:\\Tools\\SHX", "D:\\Tools\\ZETLoader",
                                      " D:\\Tools\\SHX;D:\\Tools\\SHX"},
                      SupportPathCase{"", "D:\\Tools\\ZETLoader", ";D:\\Tools\\SHX"},
                      SupportPathCase{"D:\\Tools\\SHX;C:\\A;D:\\Tools\\SHX", "D:\\Tools\\ZETLoader",
                                      "D:\\Tools\\SHX;C:\\A;D:\\Tools\\SHX"},
                      // The folder does not exist: nothing changes.
                      SupportPathCase{"C:\\Acad\\Support", "E:\\Elsewhere\\ZETLoader",
                                      "C:\\Acad\\Support"}));

// A failed read is swallowed and nothing is written, since a write without the old value would
// lose its entries. A failing SetVariable, by contrast, ends the run.
TEST_F(InitLoaderTest, AFailingSupportPathReadChangesNothingAndTheStartUpGoesOn) {
  platform.AddFolder("C:\\Tools\\SHX");
  state.fail.insert("Preferences.Files.SupportPath");
  ASSERT_EQ(Run(), kResultDone) << message;
  EXPECT_EQ(host->state().support_path, "C:\\Acad\\Support");
}

}  // namespace
}  // namespace zet::loader
