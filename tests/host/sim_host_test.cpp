/*
 * Drives the simulated host and checks what calls leave behind. Each test fills a State, hands it
 * to MakeHost with a fake file system, calls members on the application or document object, then
 * reads the Host's state or its transcript. Refused calls are recorded as well, so the transcript
 * shows them beside those that succeeded. Files that a load needs must be in the fake file system
 * before the load is called.
 */
#include "host/sim/sim_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_platform.h"

namespace zet::host::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// GroupNames() and Members() use host_ unchecked, so MakeHost() has to come first. A second
// MakeHost() destroys the Host that an earlier returned reference points to.
class SimHost : public ::testing::Test {
 protected:
  Host& MakeHost(State state = State()) {
    host_ = std::make_unique<Host>(std::move(state), files_);
    return *host_;
  }
  std::vector<std::string> GroupNames() const {
    std::vector<std::string> names;
    for (const auto& group : host_->state().menu_groups) names.push_back(group.name);
    return names;
  }
  std::vector<std::string> Members() const {
    std::vector<std::string> members;
    for (const auto& call : host_->transcript()) members.push_back(call.member);
    return members;
  }

  // Declared before host_ and so destroyed after it, which keeps it alive for as long as the Host
  // that was built with it.
  zet::testing::FakePlatform files_;
  std::unique_ptr<Host> host_;
};

TEST_F(SimHost, ReadsAnswerFromTheState) {
  State state;
  state.version = "24.1s (LMS Tech)";
  state.profiles = {"<<Unnamed Profile>>", "Vorgabe"};
  state.active_profile = "Vorgabe";
  state.support_path = "C:\\Acad\\Support";
  state.menu_groups = {{"ACAD", "C:\\Acad\\acad.cui"}, {"ZET", "C:\\Zet\\zet.mns"}};
  state.vb_projects = {{"Tools", "C:\\Tools\\tools.dvb"}};
  auto app = MakeHost(state).Application();

  EXPECT_EQ(app->Version(), "24.1s (LMS Tech)");
  EXPECT_EQ(app->SupportPath(), "C:\\Acad\\Support");
  EXPECT_EQ(app->ActiveProfile(), "Vorgabe");
  EXPECT_THAT(app->GetAllProfileNames(), ElementsAre("<<Unnamed Profile>>", "Vorgabe"));
  const auto groups = app->MenuGroups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1]->Name(), "ZET");
  EXPECT_EQ(groups[1]->MenuFileName(), "C:\\Zet\\zet.mns");
  const auto projects = app->VBProjects();
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0]->Name(), "Tools");
  EXPECT_EQ(projects[0]->FileName(), "C:\\Tools\\tools.dvb");
}

TEST_F(SimHost, WalkedGroupsAreASnapshot) {
  files_.AddFile("C:\\Zet\\zet.mns");
  auto app = MakeHost().Application();
  // Taken before the load and kept: it must stay empty while a second MenuGroups() call returns
  // the new group. A caller that needs the current groups has to ask again.
  const auto before = app->MenuGroups();
  app->LoadMenuGroup("C:\\Zet\\zet.mns");
  EXPECT_THAT(before, IsEmpty());
  EXPECT_EQ(app->MenuGroups().size(), 1u);
}

TEST_F(SimHost, DocumentSharesTheStateWithItsApplication) {
  auto& host = MakeHost();
  auto doc = host.Document();
  auto app = doc->GetApplication();
  EXPECT_EQ(app, doc->GetApplication());
  EXPECT_EQ(app, host.Application());
  EXPECT_EQ(doc, host.Document());
  // A write through one application object must show in host.state() and through an application
  // fetched afterwards.
  app->SetSupportPath("C:\\New");
  EXPECT_EQ(host.state().support_path, "C:\\New");
  EXPECT_EQ(host.Application()->SupportPath(), "C:\\New");
}

TEST_F(SimHost, ObjectsOutliveTheHost) {
  auto doc = MakeHost().Document();
  // Destroys the Host while doc is still held, so the document must itself keep alive whatever
  // GetApplication() and Version() need.
  host_.reset();
  auto app = doc->GetApplication();
  EXPECT_EQ(app->Version(), "16.2s (LMS Tech)");
}

TEST_F(SimHost, SetVariableSetsTheVariableWhateverItsLetterCase) {
  State state;
  // nlohmann::json reads a brace list of pairs that start with a string as an object, so this is
  // {"ACADLSPASDOC": 0}.
  state.variables = {{"ACADLSPASDOC", 0}};
  auto doc = MakeHost(state).Document();
  // The lower-case name finds the existing entry and changes 0 to 1 under the stored spelling.
  // FILEDIA matches nothing and is added as written. A case-sensitive lookup would add a second
  // key and fail the comparison.
  doc->SetVariable("acadlspasdoc", 1);
  doc->SetVariable("FILEDIA", -1);
  EXPECT_EQ(host_->state().variables,
            nlohmann::json::parse(R"({"ACADLSPASDOC": 1, "FILEDIA": -1})"));
}

// The files and the Tools project exist so that the load and unload calls succeed. Fetching the
// document from the host is not recorded, so the first entry is the document's "Application".
TEST_F(SimHost, TranscriptKeepsCallOrderArgumentsAndWhetherACallActs) {
  files_.AddFile("C:\\Zet\\zet.mns");
  files_.AddFile("C:\\Zet\\zet.dvb");
  State state;
  state.vb_projects = {{"Tools", "C:\\Tools\\tools.dvb"}};
  auto& host = MakeHost(state);
  std::vector<Call> seen;
  host.OnCall([&](const Call& call) { seen.push_back(call); });

  auto doc = host.Document();
  auto app = doc->GetApplication();
  doc->SetVariable("ACADLSPASDOC", 1);
  doc->Prompt("ZET_Loader ready\n");
  app->Version();
  app->SupportPath();
  app->SetSupportPath("C:\\A;C:\\B");
  app->ActiveProfile();
  app->GetAllProfileNames();
  app->MenuGroups();
  app->LoadMenuGroup("C:\\Zet\\zet.mns");
  app->SendCommand("(load \"C:/Zet/zet.lsp\")\r");
  app->VBProjects();
  app->LoadDVB("C:\\Zet\\zet.dvb");
  app->UnloadDVB("C:\\Tools\\tools.dvb");

  struct Expected {
    const char* object;
    const char* member;
    nlohmann::json args;
    // True for calls that change or send something, false for reads. Reading and setting the
    // support path share one member text, so only args and acts tell them apart.
    bool acts;
  };
  const std::vector<Expected> expected = {
      {"document", "Application", nlohmann::json::array(), false},
      {"document", "SetVariable", nlohmann::json::array({"ACADLSPASDOC", 1}), true},
      {"document", "utility.prompt", nlohmann::json::array({"ZET_Loader ready\n"}), true},
      {"application", "Version", nlohmann::json::array(), false},
      {"application", "Preferences.Files.SupportPath", nlohmann::json::array(), false},
      {"application", "Preferences.Files.SupportPath", nlohmann::json::array({"C:\\A;C:\\B"}),
       true},
      {"application", "Preferences.Profiles.ActiveProfile", nlohmann::json::array(), false},
      {"application", "Preferences.Profiles.GetAllProfileNames", nlohmann::json::array(), false},
      {"application", "MenuGroups", nlohmann::json::array(), false},
      {"application", "MenuGroups.Load", nlohmann::json::array({"C:\\Zet\\zet.mns"}), true},
      {"application", "ActiveDocument.SendCommand",
       nlohmann::json::array({"(load \"C:/Zet/zet.lsp\")\r"}), true},
      {"application", "vbe.VBProjects", nlohmann::json::array(), false},
      {"application", "LoadDVB", nlohmann::json::array({"C:\\Zet\\zet.dvb"}), true},
      {"application", "UnloadDVB", nlohmann::json::array({"C:\\Tools\\tools.dvb"}), true},
  };
  const auto& transcript = host.transcript();
  ASSERT_EQ(transcript.size(), expected.size());
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(transcript[i].object, expected[i].object);
    EXPECT_EQ(transcript[i].member, expected[i].member);
    EXPECT_EQ(transcript[i].args, expected[i].args);
    EXPECT_EQ(transcript[i].acts, expected[i].acts);
    EXPECT_EQ(seen[i].member, expected[i].member);
    EXPECT_EQ(seen[i].args, expected[i].args);
  }
}

// --- Fail list -------------------------------------------------------------------------------

struct FailingMember {
  const char* member;
  std::function<void(host::Document&, host::Application&)> call;
};

// SimHost is already a ::testing::Test, so only WithParamInterface is added; TestWithParam would
// bring in a second Test base.
class FailList : public SimHost, public ::testing::WithParamInterface<FailingMember> {};

// The member on the fail list must be recorded, throw and leave the state as it was. The files and
// the project are in place so that the call has no other cause to fail.
TEST_P(FailList, NamedMemberIsRecordedThenThrows) {
  files_.AddFile("C:\\Zet\\zet.mns");
  files_.AddFile("C:\\Zet\\zet.dvb");
  State state;
  state.vb_projects = {{"Tools", "C:\\Tools\\tools.dvb"}};
  state.fail = {GetParam().member};
  auto& host = MakeHost(state);
  auto doc = host.Document();
  auto app = host.Application();
  const auto before = StateToJson(host.state());
  try {
    GetParam().call(*doc, *app);
    FAIL() << "no error";
  } catch (const host::Error& e) {
    EXPECT_STREQ(e.what(), (std::string("Simulated failure of ") + GetParam().member).c_str());
  }
  ASSERT_EQ(host.transcript().size(), 1u);
  EXPECT_EQ(host.transcript().back().member, GetParam().member);
  EXPECT_EQ(StateToJson(host.state()), before) << "a failed call changed the state";
}

// Preferences.Files.SupportPath stands twice because its read and its write share one path, so a
// single entry in the fail list stops both.
INSTANTIATE_TEST_SUITE_P(
    Members, FailList,
    ::testing::Values(
        FailingMember{"Application", [](auto& doc, auto&) { doc.GetApplication(); }},
        FailingMember{"SetVariable", [](auto& doc, auto&) { doc.SetVariable("ACADLSPASDOC", 1); }},
        FailingMember{"utility.prompt", [](auto& doc, auto&) { doc.Prompt("x"); }},
        FailingMember{"Version", [](auto&, auto& app) { app.Version(); }},
        FailingMember{"Preferences.Files.SupportPath", [](auto&, auto& app) { app.SupportPath(); }},
        FailingMember{"Preferences.Files.SupportPath",
                      [](auto&, auto& app) { app.SetSupportPath("C:\\X"); }},
        FailingMember{"Preferences.Profiles.ActiveProfile",
                      [](auto&, auto& app) { app.ActiveProfile(); }},
        FailingMember{"Preferences.Profiles.GetAllProfileNames",
                      [](auto&, auto& app) { app.GetAllProfileNames(); }},
        FailingMember{"MenuGroups", [](auto&, auto& app) { app.MenuGroups(); }},
        FailingMember{"MenuGroups.Load",
                      [](auto&, auto& app) { app.LoadMenuGroup("C:\\Zet\\zet.mns"); }},
        FailingMember{
            "ActiveDocument.SendCommand",
            [](auto&, auto& app) { app.SendCommand("(command \"_.MenuUnload\" \"ZET\")\r"); }},
        FailingMember{"vbe.VBProjects", [](auto&, auto& app) { app.VBProjects(); }},
        FailingMember{"LoadDVB", [](auto&, auto& app) { app.LoadDVB("C:\\Zet\\zet.dvb"); }},
        FailingMember{"UnloadDVB",
                      [](auto&, auto& app) { app.UnloadDVB("C:\\Tools\\tools.dvb"); }}));

// "Load" ends "MenuGroups.Load" and "Preferences" begins "Preferences.Files.SupportPath", yet
// neither may stop the longer member. "MenuGroups" is a whole path too, so it stops MenuGroups()
// but not LoadMenuGroup().
TEST_F(SimHost, FailListMatchesTheWholeMemberPathOnly) {
  files_.AddFile("C:\\Zet\\zet.mns");
  State state;
  state.fail = {"MenuGroups", "Load", "Preferences", "ActiveDocument", "prompt"};
  auto& host = MakeHost(state);
  auto app = host.Application();
  EXPECT_NO_THROW(app->LoadMenuGroup("C:\\Zet\\zet.mns"));
  EXPECT_NO_THROW(app->SupportPath());
  EXPECT_NO_THROW(app->SendCommand("x\r"));
  EXPECT_NO_THROW(host.Document()->Prompt("x"));
  EXPECT_THROW(app->MenuGroups(), host::Error);
}

// --- Menu groups and projects ----------------------------------------------------------------

TEST_F(SimHost, LoadAddsAGroupNamedAfterTheFile) {
  files_.AddFile("C:\\Zet\\Apps\\ZET_Menu.MNS");
  auto app = MakeHost().Application();
  // The file is found although the letter case differs. The group's name is the last path part
  // without its extension, spelled as in the argument: "zet_menu", not "ZET_Menu".
  app->LoadMenuGroup("c:\\zet\\apps\\zet_menu.mns");
  ASSERT_EQ(host_->state().menu_groups.size(), 1u);
  EXPECT_EQ(host_->state().menu_groups[0].name, "zet_menu");
  EXPECT_EQ(host_->state().menu_groups[0].menu_file_name, "c:\\zet\\apps\\zet_menu.mns");
}

TEST_F(SimHost, LoadOfAMissingFileOrAFolderThrowsAndAddsNothing) {
  // A folder with a menu file's name: existing is not enough, the path must lead to a file.
  files_.AddFolder("C:\\Zet\\menu.mns");
  auto app = MakeHost().Application();
  EXPECT_THROW(app->LoadMenuGroup("C:\\Zet\\missing.mns"), host::Error);
  EXPECT_THROW(app->LoadMenuGroup("C:\\Zet\\menu.mns"), host::Error);
  EXPECT_THAT(GroupNames(), IsEmpty());
  EXPECT_THAT(Members(), ElementsAre("MenuGroups.Load", "MenuGroups.Load"));
}

TEST_F(SimHost, LoadOfAGroupThatIsLoadedAlreadyIsRefused) {
  files_.AddFile("C:\\Zet\\zet.mns");
  // Folder and extension differ, but the name taken from this path is "ZET", which equals the
  // loaded "zet" apart from letter case.
  files_.AddFile("D:\\Other\\ZET.cui");
  auto app = MakeHost().Application();
  app->LoadMenuGroup("C:\\Zet\\zet.mns");
  EXPECT_THROW(app->LoadMenuGroup("D:\\Other\\ZET.cui"), host::Error);
  EXPECT_THAT(GroupNames(), ElementsAre("zet"));
}

TEST_F(SimHost, LoadDVBAddsAProjectAndRefusesMissingOrLoadedFiles) {
  files_.AddFile("C:\\Zet\\Tools.dvb");
  auto app = MakeHost().Application();
  EXPECT_THROW(app->LoadDVB("C:\\Zet\\missing.dvb"), host::Error);
  EXPECT_THAT(host_->state().vb_projects, IsEmpty());
  app->LoadDVB("C:\\Zet\\Tools.dvb");
  ASSERT_EQ(host_->state().vb_projects.size(), 1u);
  EXPECT_EQ(host_->state().vb_projects[0].name, "Tools");
  EXPECT_EQ(host_->state().vb_projects[0].filename, "C:\\Zet\\Tools.dvb");
  EXPECT_THROW(app->LoadDVB("c:\\zet\\TOOLS.DVB"), host::Error);
  EXPECT_EQ(host_->state().vb_projects.size(), 1u);
}

TEST_F(SimHost, UnloadDVBMatchesTheFileNameWithoutRegardToCase) {
  State state;
  state.vb_projects = {{"A", "C:\\Zet\\a.dvb"}, {"Größe", "C:\\Zet\\Größe.dvb"}};
  auto app = MakeHost(state).Application();
  // The letter Ö in the argument must match ö in the stored path, so folding only ASCII letters
  // would not do. ß is the same on both sides.
  app->UnloadDVB("c:\\ZET\\GRÖßE.DVB");
  ASSERT_EQ(host_->state().vb_projects.size(), 1u);
  EXPECT_EQ(host_->state().vb_projects[0].name, "A");
  // The project is gone by now, so unloading it again fails. The next path lacks the extension of
  // a.dvb and matches nothing.
  EXPECT_THROW(app->UnloadDVB("C:\\Zet\\Größe.dvb"), host::Error);
  EXPECT_THROW(app->UnloadDVB("C:\\Zet\\a"), host::Error);
  EXPECT_EQ(host_->state().vb_projects.size(), 1u);
}

// --- SendCommand -----------------------------------------------------------------------------

struct SentCommand {
  const char* text;
  std::vector<std::string> groups_left;
};

class MenuUnloadCommand : public SimHost, public ::testing::WithParamInterface<SentCommand> {};

TEST_P(MenuUnloadCommand, RemovesOnlyTheGroupItNames) {
  State state;
  // The last two names contain a backslash and quotes, which need escapes inside a Lisp string.
  // Unloading ZET must leave ZET\Sub, which merely begins with it.
  state.menu_groups = {{"ACAD", "C:\\Acad\\acad.cui"},
                       {"ZET", "C:\\Zet\\zet.mns"},
                       {"ZET\\Sub", "C:\\Zet\\sub.mns"},
                       {"Say \"Hi\"", "C:\\Zet\\hi.mns"}};
  auto app = MakeHost(state).Application();
  app->SendCommand(GetParam().text);
  EXPECT_EQ(GroupNames(), GetParam().groups_left);
  ASSERT_EQ(host_->transcript().size(), 1u);
  EXPECT_EQ(host_->transcript()[0].args, nlohmann::json::array({GetParam().text}));
}

// Has to repeat, in order, the names that RemovesOnlyTheGroupItNames puts in its state; texts that
// unload nothing leave this list.
const std::vector<std::string> kAllGroups = {"ACAD", "ZET", "ZET\\Sub", "Say \"Hi\""};

// An unload needs one exact form: a single space between the parts, closed quotes and one carriage
// return at the end. Command and group name ignore letter case. ZET\\Sub sent with two backslashes
// names the group ZET\Sub; sent with one it reads as ZETSub, which is no group. Missing has the
// right form but names no group, and raises no error.
INSTANTIATE_TEST_SUITE_P(
    Texts, MenuUnloadCommand,
    ::testing::Values(
        SentCommand{"(command \"_.MenuUnload\" \"ZET\")\r", {"ACAD", "ZET\\Sub", "Say \"Hi\""}},
        SentCommand{"(command \"_.MENUUNLOAD\" \"zet\")\r", {"ACAD", "ZET\\Sub", "Say \"Hi\""}},
        SentCommand{"(command \"_.MenuUnload\" \"ZET\\\\Sub\")\r", {"ACAD", "ZET", "Say \"Hi\""}},
        SentCommand{"(command \"_.MenuUnload\" \"Say \\\"Hi\\\"\")\r", {"ACAD", "ZET", "ZET\\Sub"}},
        // Not the unload form: recorded only.
        SentCommand{"(command \"_.MenuUnload\" \"ZET\\Sub\")\r", kAllGroups},  // \S is "S"
        SentCommand{"(command \"_.MenuUnload\" \"ZET\")", kAllGroups},
        SentCommand{"(command \"_.MenuUnload\" \"ZET\")\r\r", kAllGroups},
        SentCommand{"(command \"_.MenuUnload\"  \"ZET\")\r", kAllGroups},
        SentCommand{"(command \"_.MenuUnload\" \"ZET)\r", kAllGroups},
        SentCommand{"(command \"_.MenuLoad\" \"ZET\")\r", kAllGroups},
        SentCommand{"(command \"_.MenuUnload\" \"Missing\")\r", kAllGroups},
        SentCommand{"(load \"C:/Zet/ZET.lsp\")\r", kAllGroups}));

}  // namespace
}  // namespace zet::host::sim
