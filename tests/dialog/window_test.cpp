// The window model: designed controls, the load step, the handlers and the user's actions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog/controls.h"
#include "dialog/dialog_test_support.h"
#include "dialog/f_main.h"
#include "support/error.h"

namespace zet::dialog::test {
namespace {

using ::testing::Return;

// Checks F_Main as a window model without a real window: its designed controls, what Load and
// Prepare fill in, what the handlers do, and how a view takes part. Most tests attach the form
// through the DialogTest fixture, act through UserClick, UserSelect or UserCloseBox, and then look
// at the controls, the control-state store and the fake platform's records. Facts are read from
// the store when they are made, so a test that stores a setting has to attach the form again
// before Load. The last tests use the controls and the view interface directly.
constexpr const char* kUpdateParamFile = "C:\\Install\\ZETLoader\\Intern_ZETUpdateParam.txt";
// Adding this file to the fake platform is what lets the updater start; without it the Update
// button reports that the updater is not installed.
constexpr const char* kUpdaterProgram = "C:\\Install\\ZET_Update\\ZET_Update.exe";

// An index of -1 marks a control that is not part of an array. Only the check-box template carries
// an index, 0.
struct DesignedControl {
  const char* name;
  int index;
  ControlKind kind;
  const char* container;
  int left, top, width, height;
  const char* caption;
  bool visible;
};

// Lets a failing case print the control's name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const DesignedControl& control) {
  return out << control.name;
}

class DesignedControlTest : public DialogTest,
                            public ::testing::WithParamInterface<DesignedControl> {};

TEST_P(DesignedControlTest, HasItsDesignedGeometryCaptionAndVisibility) {
  const auto& want = GetParam();
  platform.AddFile(kUpdateParamFile, "-w- -e\r\n");  // else the update controls are disabled
  form.Load();
  const Control* found = nullptr;
  // Name and index together identify a control, because the boxes of an array share one name.
  for (const Control* control : form.AllControls()) {
    if (control->name == want.name && control->index == want.index) found = control;
  }
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Kind(), want.kind);
  EXPECT_EQ(found->container, want.container);
  EXPECT_EQ(found->left, want.left);
  EXPECT_EQ(found->top, want.top);
  EXPECT_EQ(found->width, want.width);
  EXPECT_EQ(found->height, want.height);
  EXPECT_EQ(found->caption, want.caption);
  EXPECT_EQ(found->visible, want.visible);
  // Holds for each row of the table, including the controls that are not visible.
  EXPECT_TRUE(found->enabled);
  EXPECT_EQ(found->text_color, kColorButtonText);
}

// The window's height is its outer height: the designed client height 4065 plus the headless
// frame allowance.
INSTANTIATE_TEST_SUITE_P(
    Design, DesignedControlTest,
    ::testing::Values(
        DesignedControl{"F_Main", -1, ControlKind::Window, "", 0, 0, 8910, 4065 + 405, "ZETLoader",
                        false},
        DesignedControl{"Label3", -1, ControlKind::Label, "F_Main", 30, 120, 1215, 285,
                        "AutoCAD-Profil:", true},
        DesignedControl{"COMB_AutoCADProfile", -1, ControlKind::ComboBox, "F_Main", 1260, 60, 4665,
                        315, "", true},
        DesignedControl{"CHK_ReloadMenues_Auto", -1, ControlKind::CheckBox, "F_Main", 6450, 30,
                        2445, 375, "Applikationen automatisch bei Zeichnung oeffnen laden", false},
        DesignedControl{"FR_Applications", -1, ControlKind::Frame, "F_Main", 30, 420, 8865, 3045,
                        "Aktivierung von Applikationen", true},
        DesignedControl{"CHK_AutoLoadVorlage", 0, ControlKind::CheckBox, "FR_Applications", 60, 240,
                        8745, 255, "AutoLoadVorlage", false},
        DesignedControl{"FR_Update", -1, ControlKind::Frame, "F_Main", 30, 3350, 4515, 465, "",
                        true},
        DesignedControl{"COMB_UpdateProfile", -1, ControlKind::ComboBox, "FR_Update", 30, 120, 3495,
                        315, "", true},
        DesignedControl{"CMD_Install", -1, ControlKind::Button, "FR_Update", 3510, 130, 945, 285,
                        "Update", true},
        DesignedControl{"CMD_SetToAllProfiles", -1, ControlKind::Button, "F_Main", 4590, 3480, 3195,
                        315, "Aktiviertung von ZETLoader in allen Profilen", true},
        DesignedControl{"CMD_Exit", -1, ControlKind::Button, "F_Main", 7830, 3480, 1065, 315,
                        "Exit", true},
        DesignedControl{"StatusBar1", -1, ControlKind::StatusBar, "F_Main", 0, 3810, 8910, 255, "",
                        true}),
    [](const auto& info) {
      // Array members get their index in the test name, so the template appears as
      // CHK_AutoLoadVorlage0.
      return std::string(info.param.name) + (info.param.index >= 0 ? "0" : "");
    });

TEST_F(DialogTest, ToolTipsNameTheMakersWebAddress) {
  EXPECT_EQ(form.CHK_ReloadMenues_Auto().tool_tip,
            "wenn aktiviert, dann wird bei jedem Programmstart/Zeichnung oeffnen/neu "
            "ueberprueft, ob Applikationen und Menues geladen sind.");
  EXPECT_EQ(form.COMB_UpdateProfile().tool_tip,
            "Name des Profils fuer Update ueber Internet (www.zet-loader.example)");
  EXPECT_EQ(form.CMD_Install().tool_tip,
            "Sucht ueber Internetverbindung (www.zet-loader.example) nach Updates und "
            "installiert diese bei Bedarf");
}

struct VersionCase : Labelled {
  int major, minor, revision;
  const char* panel;
};

class LoadStepVersionTest : public DialogTest, public ::testing::WithParamInterface<VersionCase> {};

// The module's numbers have to be set before Load, which is the step that fills the panels.
TEST_P(LoadStepVersionTest, StatusBarShowsFileNameAndVersionWithTwoDigitNumbers) {
  platform.module.major = GetParam().major;
  platform.module.minor = GetParam().minor;
  platform.module.revision = GetParam().revision;
  platform.module.legal_notice = "(c) ZET GmbH";
  form.Load();
  const auto& panels = form.StatusBar1().panels;
  EXPECT_EQ(panels[0], GetParam().panel);
  EXPECT_EQ(panels[1], "");
  EXPECT_EQ(panels[2], "(c) ZET GmbH");
}

// Two digits are a minimum width and nothing is cut off: 1, 1, 131 shows as 01.01.131, and a
// revision of 5 shows as 05.
INSTANTIATE_TEST_SUITE_P(
    Versions, LoadStepVersionTest,
    ::testing::Values(VersionCase{{"Release"}, 1, 1, 131, "ZET_Loader (01.01.131)"},
                      VersionCase{{"Zeros"}, 12, 0, 5, "ZET_Loader (12.00.05)"},
                      VersionCase{{"LongNumber"}, 0, 10, 1234, "ZET_Loader (00.10.1234)"}),
    ByLabel());

// Load fills the window on its first call only. The designed captions are there from construction,
// while the window caption and the state of the reload box wait for that call.
TEST_F(DialogTest, LoadStepRunsOnceWhenTheDialogIsLoaded) {
  platform.module.product_name = "ZETLoader";
  // The designed controls are there before; reading them does no I/O.
  EXPECT_EQ(form.Label3().caption, "AutoCAD-Profil:");
  EXPECT_EQ(form.Window().caption, "");
  EXPECT_FALSE(Stored("CHK_ReloadMenues_Auto").has_value());

  form.Load();
  // Nothing stored: the default 1 is shown; storing it is the start-up's read, not the window's.
  EXPECT_EQ(form.CHK_ReloadMenues_Auto().Value(), kChecked);
  EXPECT_FALSE(Stored("CHK_ReloadMenues_Auto").has_value());
  EXPECT_EQ(form.Window().caption, "ZETLoader");

  Store("CHK_ReloadMenues_Auto", "0");
  form.Attach(records, activation, Facts());
  form.Load();
  // The store now holds 0 and the form was attached again, but the second Load does nothing, so
  // the box keeps its tick.
  EXPECT_EQ(form.CHK_ReloadMenues_Auto().Value(), kChecked);
}

struct ReloadCase : Labelled {
  const char* stored;
  int state;
};

// Showing a stored value must not count as a change. A write here would replace texts such as 5 or
// -1 with the state that was shown for them.
class LoadStepReloadTest : public DialogTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(LoadStepReloadTest, HiddenCheckBoxMirrorsTheStoredSettingWithoutRewritingIt) {
  Store("CHK_ReloadMenues_Auto", GetParam().stored);
  // The fixture attached the form before the value was stored, so the facts are read and attached
  // again here.
  form.Attach(records, activation, Facts());
  form.Load();
  EXPECT_EQ(form.CHK_ReloadMenues_Auto().Value(), GetParam().state);
  EXPECT_EQ(Stored("CHK_ReloadMenues_Auto"), GetParam().stored);
  EXPECT_EQ(platform.registry_writes, 0);
}

// Only 0 and 1 are ever stored by the program; what is no check-box state shows as unticked.
INSTANTIATE_TEST_SUITE_P(Stored, LoadStepReloadTest,
                         ::testing::Values(ReloadCase{{"Zero"}, "0", kUnchecked},
                                           ReloadCase{{"Two"}, "2", kGrayed},
                                           ReloadCase{{"Five"}, "5", kUnchecked},
                                           ReloadCase{{"MinusOne"}, "-1", kUnchecked}),
                         ByLabel());

// No parameter file exists, so the list of update profiles is empty. Disabled controls refuse the
// user's action, hence the false results and no started program.
TEST_F(DialogTest, WithoutUpdateProfilesTheUpdateControlsAreDisabled) {
  form.Load();
  EXPECT_FALSE(form.COMB_UpdateProfile().enabled);
  EXPECT_FALSE(form.CMD_Install().enabled);
  EXPECT_EQ(form.COMB_UpdateProfile().ListCount(), 0);
  EXPECT_FALSE(form.UserClick("CMD_Install"));
  EXPECT_FALSE(form.UserSelect("COMB_UpdateProfile", ""));
  EXPECT_TRUE(platform.started.empty());
  EXPECT_FALSE(form.IsClosed());
}

TEST_F(DialogTest, UpdateProfilesAreListedWithTheFirstSelected) {
  platform.AddFile(kUpdateParamFile, "-w- -e\r\n");
  form.Load();
  EXPECT_TRUE(form.COMB_UpdateProfile().enabled);
  EXPECT_TRUE(form.CMD_Install().enabled);
  // The profile's name is the part of the parameter file's name before the underscore:
  // Intern_ZETUpdateParam.txt gives Intern.
  EXPECT_EQ(form.COMB_UpdateProfile().Text(), "Intern");
}

// Needs both files: the parameter file enables the button, and the program file lets the start
// succeed. The window closes only after a successful start.
TEST_F(DialogTest, InstallClosesTheWindowWhenTheUpdaterStarted) {
  platform.AddFile(kUpdateParamFile, "-w- -e\r\n");
  platform.AddFile(kUpdaterProgram);
  form.Load();
  EXPECT_TRUE(form.UserClick("CMD_Install"));
  ASSERT_EQ(platform.started.size(), 1u);
  EXPECT_TRUE(form.IsClosed());
}

TEST_F(DialogTest, InstallLeavesTheWindowOpenWhenTheUpdaterDidNotStart) {
  platform.AddFile(kUpdateParamFile, "-w- -e\r\n");  // but no updater program
  form.Load();
  // The result says that the click reached the button, not that its work succeeded, so it is true
  // although no updater started.
  EXPECT_TRUE(form.UserClick("CMD_Install"));
  EXPECT_TRUE(platform.started.empty());
  ASSERT_EQ(platform.message_boxes.size(), 1u);
  EXPECT_EQ(platform.message_boxes[0].text, "ZET_Update ist nicht installiert");
  EXPECT_FALSE(form.IsClosed());
}

TEST_F(DialogTest, ExitAndTheCloseBoxCloseTheWindow) {
  EXPECT_TRUE(form.UserClick("CMD_Exit"));
  EXPECT_TRUE(form.IsClosed());

  // A second form is needed because the first one is already closed and takes no more actions.
  F_Main other(platform);
  other.UserCloseBox();
  EXPECT_TRUE(other.IsClosed());
}

// A false result means that the action was not delivered. Each refusal has its own reason: an
// unknown name, an invisible control, an index that does not exist, or a control of the wrong
// kind.
TEST_F(DialogTest, UserActionsReachOnlyKnownVisibleEnabledControlsOfAnOpenWindow) {
  Store("CHK_ReloadMenues_Auto", "0");
  form.Attach(records, activation, Facts());
  form.Load();
  EXPECT_FALSE(form.UserClick("CMD_Nothing"));
  EXPECT_FALSE(form.UserClick("CHK_AutoLoadVorlage", 0));  // the hidden template
  EXPECT_FALSE(form.UserClick("CHK_AutoLoadVorlage", 1));  // not created
  EXPECT_FALSE(form.UserClick("CMD_Exit", 1));             // not an array
  EXPECT_FALSE(form.UserSelect("CMD_Exit", "Exit"));       // not a list

  // The hidden reload box cannot be clicked; the stored setting stays.
  EXPECT_FALSE(form.UserClick("CHK_ReloadMenues_Auto"));
  EXPECT_EQ(form.CHK_ReloadMenues_Auto().Value(), kUnchecked);
  EXPECT_EQ(Stored("CHK_ReloadMenues_Auto"), "0");
  EXPECT_EQ(platform.registry_writes, 0);

  EXPECT_TRUE(form.UserClick("Label3"));  // delivered, nothing to do
  form.Close();
  // Exit worked as a button until Close; once the window is closed, even a visible and enabled
  // control refuses the click.
  EXPECT_FALSE(form.UserClick("CMD_Exit"));
}

// Each of a user's actions is a unit of work: what it changed is saved when it ends, even when
// its handler fails.
TEST_F(DialogTest, EveryUserActionSavesTheRegistry) {
  // Counted from here, because setting up the fixture may already have saved.
  const int before = platform.registry_saves;
  form.UserClick("Label3");
  form.UserSelect("COMB_AutoCADProfile", "no such profile");
  form.UserCloseBox();
  // One save for each action, even though the label has nothing to do and the chosen profile is
  // not in the list.
  EXPECT_EQ(platform.registry_saves, before + 3);
}

// Setting the box from code runs its click handler, and that handler writes the store. Load avoids
// this path when it mirrors the stored value.
TEST_F(DialogTest, ReloadBoxSetByCodeStoresItsState) {
  form.CHK_ReloadMenues_Auto().SetValue(kUnchecked);
  EXPECT_EQ(Stored("CHK_ReloadMenues_Auto"), "0");
  form.CHK_ReloadMenues_Auto().SetValue(kChecked);
  EXPECT_EQ(Stored("CHK_ReloadMenues_Auto"), "1");
}

TEST_F(DialogTest, SetToAllProfilesEnablesTheRootInTheHostsProfiles) {
  // The version has to be set before Facts reads it from the host. 16.2 has no key of its own
  // here, so the list under R16.0 is the one extended.
  host.state().version = "16.2s (LMS Tech)";
  form.Attach(records, activation, Facts("W:\\Apps"));
  const std::string general = "Software\\Autodesk\\AutoCAD\\R16.0\\ACAD-201\\Profiles\\P\\General";
  platform.SetRegistryValue(general, "ACAD", "C:\\A");

  EXPECT_TRUE(form.UserClick("CMD_SetToAllProfiles"));
  EXPECT_EQ(platform.RegistryValue(general, "ACAD"), "C:\\A;W:\\Apps;");
}

TEST_F(DialogTest, HandlerErrorsReachTheCaller) {
  AddRecord("Alpha", "1");
  BuildList();
  form.COMB_AutoCADProfile().AddItem("P");
  // Switched on only after the list is built, so that the failure falls into the selection's
  // handler and not into the set-up.
  platform.fail_registry_reads = true;
  EXPECT_THROW(form.UserSelect("COMB_AutoCADProfile", "P"), Error);

  // A dialog attached to nothing cannot store a choice.
  F_Main unattached(platform);
  EXPECT_THROW(unattached.UserClick("CMD_SetToAllProfiles"), Error);
}

// A view that redraws on these notices depends on getting one for each control that changes, and
// on getting none for the others.
TEST_F(DialogTest, AViewHearsOfEveryChangeOfAControl) {
  AddRecord("Alpha", "1");
  host.HasProfiles({"P"}, "P");
  std::vector<std::string> changed;
  // Array members are recorded with their index, as in CHK_AutoLoadVorlage(1), so that boxes
  // sharing a name can be told apart.
  form.SetChangeListener([&](const Control& control) {
    changed.push_back(control.index >= 0 ? control.name + "(" + std::to_string(control.index) + ")"
                                         : control.name);
  });
  // The listener is in place before this call, since the changes made during set-up are the ones
  // being collected.
  form.Prepare(records, activation, Facts());
  for (const char* name : {"F_Main", "StatusBar1", "CHK_ReloadMenues_Auto", "COMB_UpdateProfile",
                           "CMD_Install", "CHK_AutoLoadVorlage(1)", "FR_Applications", "FR_Update",
                           "CMD_Exit", "COMB_AutoCADProfile"}) {
    EXPECT_THAT(changed, ::testing::Contains(name));
  }

  changed.clear();
  EXPECT_TRUE(form.UserClick("CHK_AutoLoadVorlage", 1));
  // ElementsAre also fixes the number: one click gives exactly one notice, and it concerns the
  // clicked box only.
  EXPECT_THAT(changed, ::testing::ElementsAre("CHK_AutoLoadVorlage(1)"));
  changed.clear();
  form.Close();
  EXPECT_THAT(changed, ::testing::ElementsAre("F_Main"));
}

// Counts the controls by the class the visitor sees.
class KindCounter : public ControlVisitor {
 public:
  using ControlVisitor::Visit;
  // Also receives controls of classes that have no overload in this visitor, as the status bar
  // shows below. The using-declaration keeps the base class's other overloads visible, which the
  // overrides would otherwise hide.
  void Visit(const Control& /*plain*/) override { ++plain; }
  void Visit(const CheckBox& /*box*/) override { ++boxes; }
  void Visit(const ComboBox& /*list*/) override { ++lists; }
  void Visit(const Button& /*button*/) override { ++buttons; }
  int plain = 0, boxes = 0, lists = 0, buttons = 0;
};

// The counts add up to 14: the twelve designed controls and one box for each of the two
// applications.
TEST_F(DialogTest, EachControlIsVisitedAsItsClass) {
  AddRecord("Alpha", "1");
  AddRecord("Beta", "1");
  BuildList();
  KindCounter counter;
  for (const Control* control : form.AllControls()) control->Accept(counter);
  // Window, label and the two frames, and the status bar, which this visitor takes as plain.
  EXPECT_EQ(counter.plain, 5);
  EXPECT_EQ(counter.boxes, 4);  // the reload box, the template, two applications
  EXPECT_EQ(counter.lists, 2);
  EXPECT_EQ(counter.buttons, 3);
}

// Stands in for a real view, so a test can set the frame's height and act while the window is
// being shown.
class MockView : public DialogView {
 public:
  MOCK_METHOD(std::int16_t, FrameAllowance, (), (override));
  MOCK_METHOD(void, ShowModal, (F_Main&), (override));
};

// Without a view nobody could ever close the window, so Show has to return with the form closed
// instead of waiting.
TEST(DialogShowTest, WithoutAViewShowingClosesAtOnce) {
  zet::testing::FakePlatform platform;
  F_Main form(platform);
  form.Show();
  EXPECT_TRUE(form.IsClosed());
  EXPECT_FALSE(form.Window().visible);
}

TEST(DialogShowTest, TheViewShowsTheWindowModallyAndReportsItsFrame) {
  zet::testing::FakePlatform platform;
  MockView view;
  // Must be set before the form is constructed, because the constructor asks the view for its
  // frame. WillOnce also requires that it asks exactly once.
  EXPECT_CALL(view, FrameAllowance()).WillOnce(Return(std::int16_t{570}));
  F_Main form(platform, &view);
  EXPECT_EQ(form.Window().height, 4065 + 570);

  // The action runs inside Show, while the window is open. Closing it here is what the user would
  // do before the modal call returns.
  EXPECT_CALL(view, ShowModal(::testing::Ref(form))).WillOnce([](F_Main& shown) {
    EXPECT_TRUE(shown.Window().visible);
    EXPECT_FALSE(shown.IsClosed());
    shown.UserCloseBox();
  });
  form.Show();
  EXPECT_TRUE(form.IsClosed());
  EXPECT_FALSE(form.Window().visible);
}

// The click handler runs on each assignment, even when the value stays the same: three calls on
// the box make three clicks although the second changes nothing. Code that sets a control has to
// expect the handler's side effects.
TEST(ControlsTest, SettingFromCodeRunsTheClickHandlerEveryTime) {
  CheckBox box;
  ComboBox list;
  int box_clicks = 0;
  int list_clicks = 0;
  box.on_click = [&] { ++box_clicks; };
  list.on_click = [&] { ++list_clicks; };
  list.AddItem("A");
  list.AddItem("B");

  box.SetValue(kChecked);
  box.SetValue(kChecked);
  box.SetValue(kGrayed);
  list.SetListIndex(1);
  list.SetListIndex(1);
  EXPECT_EQ(box_clicks, 3);
  EXPECT_EQ(box.Value(), kGrayed);
  EXPECT_EQ(list_clicks, 2);
  EXPECT_EQ(list.Text(), "B");

  // Clearing drops the selection as well, leaving index -1 and an empty text.
  list.Clear();  // no click
  EXPECT_EQ(list_clicks, 2);
  EXPECT_EQ(list.ListIndex(), -1);
  EXPECT_EQ(list.Text(), "");
}

// With one item the only valid position is 0, so 1 is already out of range. A refused value must
// leave the previous state in place, which the last two checks confirm.
TEST(ControlsTest, ValuesOutsideTheControlsRangeAreRefused) {
  CheckBox box;
  ComboBox list;
  list.AddItem("A");
  EXPECT_THROW(box.SetValue(3), Error);
  EXPECT_THROW(box.SetValue(-1), Error);
  EXPECT_THROW(list.SetListIndex(1), Error);
  EXPECT_THROW(list.SetListIndex(-2), Error);
  EXPECT_EQ(box.Value(), kUnchecked);
  EXPECT_EQ(list.ListIndex(), -1);
}

}  // namespace
}  // namespace zet::dialog::test
