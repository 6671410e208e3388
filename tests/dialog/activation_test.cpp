// Activation per host profile, and the profile list that chooses the profile shown.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog/controls.h"
#include "dialog/dialog_test_support.h"
#include "dialog/f_main.h"
#include "ports/host.h"
#include "support/error.h"

namespace zet::dialog::test {
namespace {

// Two offered applications and one that is always loaded, the list built, nothing stored.
class ActivationTest : public DialogTest {
 protected:
  // The write count is taken last, after the list is built, so that WritesSinceSetUp() leaves out
  // whatever building it wrote.
  ActivationTest() {
    alpha = AddRecord("Alpha", "1");
    fixed = AddRecord("Fixed", "0 never");  // reads as 0: no check box
    beta = AddRecord("Beta", "1");
    BuildList();
    writes_before = platform.registry_writes;
  }

  // Finds the box through the record's FormIndex, so it is meant for alpha and beta after
  // BuildList(); fixed has no box to ask for.
  int Box(const std::shared_ptr<catalogue::AppConfig>& record) {
    return form.CHK_AutoLoadVorlage(record->FormIndex).Value();
  }
  int WritesSinceSetUp() const { return platform.registry_writes - writes_before; }

  // Shows `profile` in the list without running its click handler.
  void ShowProfile(const std::string& profile) {
    // The handler is set aside because selecting an entry from code runs it, which would read the
    // profile's activation before a test has stored its values.
    ComboBox& list = form.COMB_AutoCADProfile();
    auto handler = std::move(list.on_click);
    // Moving from a callable need not leave it empty, so it is cleared explicitly before the
    // selection changes.
    list.on_click = nullptr;
    list.AddItem(profile);
    // The added entry is taken to be the last one, so in an empty list the index becomes 1 - 1 =
    // 0.
    list.SetListIndex(list.ListCount() - 1);
    // Later UserSelect and UserClick calls need the dialog wired as usual, so the handler goes
    // back.
    list.on_click = std::move(handler);
  }

  std::shared_ptr<catalogue::AppConfig> alpha, fixed, beta;
  int writes_before = 0;
};

TEST_F(ActivationTest, NothingStoredMeansActivatedAndTheDefaultIsStored) {
  // A missing entry counts as "1" and is written back under the record's name in capitals, so
  // "Alpha" in profile P becomes Profile(P)_App(ALPHA). The record without a box gets no entry and
  // keeps its own AutoLoad text.
  form.ReadActivation("P");
  EXPECT_EQ(Box(alpha), kChecked);
  EXPECT_EQ(Box(beta), kChecked);
  EXPECT_EQ(fixed->AutoLoad, "0 never");
  EXPECT_EQ(Stored("Profile(P)_App(ALPHA)"), "1");
  EXPECT_EQ(Stored("Profile(P)_App(BETA)"), "1");
  EXPECT_FALSE(Stored("Profile(P)_App(FIXED)").has_value());
}

// The label sits in the Labelled base, which is why each case below starts with an inner pair of
// braces; ByLabel() takes the test names from it.
struct StoredCase : Labelled {
  const char* text;
  bool activated;
};

class StoredActivationTest : public ActivationTest,
                             public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredActivationTest, OnlyTheExactTextOneActivates) {
  Store("Profile(P)_App(ALPHA)", GetParam().text);
  // Beta always holds "0", so its box shows whether alpha's text affects any record but its own.
  Store("Profile(P)_App(BETA)", "0");
  form.ReadActivation("P");
  EXPECT_EQ(Box(alpha), GetParam().activated ? kChecked : kUnchecked);
  EXPECT_EQ(Box(beta), kUnchecked);
  // Filling the boxes stores nothing: no choice, and the store's default "1" stands in the
  // current section already wherever it applies.
  EXPECT_EQ(WritesSinceSetUp(), 0);
  // The text is kept as found: " 1" reads as not activated but is not rewritten to "0".
  EXPECT_EQ(Stored("Profile(P)_App(ALPHA)"), GetParam().text);
  EXPECT_EQ(Stored("Profile(P)_App(BETA)"), "0");
}

INSTANTIATE_TEST_SUITE_P(Texts, StoredActivationTest,
                         ::testing::Values(StoredCase{{"One"}, "1", true},
                                           StoredCase{{"Zero"}, "0", false},
                                           StoredCase{{"LeadingZero"}, "01", false},
                                           StoredCase{{"BlankBefore"}, " 1", false},
                                           StoredCase{{"BlankAfter"}, "1 ", false},
                                           StoredCase{{"Word"}, "yes", false}),
                         ByLabel());

TEST_F(ActivationTest, AnEmptyNameMeansTheProfileTheListShows) {
  ShowProfile("Mein (Profil) 2");
  // The profile name goes into the key unescaped, with its own blanks and parentheses.
  Store("Profile(Mein (Profil) 2)_App(ALPHA)", "0");
  form.ReadActivation("");
  EXPECT_EQ(Box(alpha), kUnchecked);
  EXPECT_EQ(Stored("Profile(Mein (Profil) 2)_App(BETA)"), "1");
}

// "SampleApp" and "SAMPLEAPP" both lead to App(SAMPLEAPP), so a single stored "0" unticks both
// boxes. "Übersicht" needs capitals beyond ASCII: if its key missed the stored entry, the default
// "1" would be written, the box ticked and the write count raised.
TEST_F(DialogTest, NamesDifferingOnlyInLetterCaseShareOneEntry) {
  auto mixed = AddRecord("SampleApp", "1");
  auto upper = AddRecord("SAMPLEAPP", "1", "SampleCopy");
  auto umlaut = AddRecord("Übersicht", "1");
  BuildList();
  const int writes = platform.registry_writes;
  Store("Profile(Vorgabe)_App(SAMPLEAPP)", "0");
  Store("Profile(Vorgabe)_App(ÜBERSICHT)", "0");
  form.ReadActivation("Vorgabe");
  EXPECT_EQ(form.CHK_AutoLoadVorlage(mixed->FormIndex).Value(), kUnchecked);
  EXPECT_EQ(form.CHK_AutoLoadVorlage(umlaut->FormIndex).Value(), kUnchecked);
  EXPECT_EQ(form.CHK_AutoLoadVorlage(upper->FormIndex).Value(), kUnchecked);
  EXPECT_EQ(platform.registry_writes, writes);
}

TEST_F(ActivationTest, AGreyedBoxIsStoredAsNotActivated) {
  ShowProfile("P");
  // ShowProfile() has read nothing, so both boxes are set by hand; only kChecked is stored as "1".
  form.CHK_AutoLoadVorlage(alpha->FormIndex).SetValue(kGrayed);
  form.CHK_AutoLoadVorlage(beta->FormIndex).SetValue(kChecked);
  form.WriteActivation();
  EXPECT_EQ(Stored("Profile(P)_App(ALPHA)"), "0");
  EXPECT_EQ(Stored("Profile(P)_App(BETA)"), "1");
  EXPECT_EQ(fixed->AutoLoad, "0 never");
}

TEST_F(ActivationTest, AUsersClickStoresEveryBoxForTheProfileShown) {
  ShowProfile("P");
  form.ReadActivation("");  // both ticked, "1" stored
  // A value that is neither "0" nor "1" makes the rewrite visible: beta's box is still ticked, so
  // the click on alpha must replace this text with "1".
  Store("Profile(P)_App(BETA)", "stale");

  EXPECT_TRUE(form.UserClick("CHK_AutoLoadVorlage", alpha->FormIndex));
  EXPECT_EQ(Box(alpha), kUnchecked);
  EXPECT_EQ(alpha->activation_shown, "0");
  EXPECT_EQ(Stored("Profile(P)_App(ALPHA)"), "0");
  EXPECT_EQ(Stored("Profile(P)_App(BETA)"), "1");  // the box's state, not only the clicked one
  // An entry here would mean the empty name had been used in the key as it stands, not replaced by
  // the profile shown.
  EXPECT_FALSE(Stored("Profile()_App(ALPHA)").has_value());
}

struct ToggleCase : Labelled {
  int before;
  int after;
};

class UserToggleTest : public ActivationTest, public ::testing::WithParamInterface<ToggleCase> {};

// The box changes before its state is stored, so the entry holds the new value: a greyed box
// becomes ticked and "1" is stored, not the "0" that grey itself would give.
TEST_P(UserToggleTest, AClickTogglesAsTheToolkitDoes) {
  ShowProfile("P");
  form.CHK_AutoLoadVorlage(alpha->FormIndex).SetValue(GetParam().before);
  form.UserClick("CHK_AutoLoadVorlage", alpha->FormIndex);
  EXPECT_EQ(Box(alpha), GetParam().after);
  EXPECT_EQ(Stored("Profile(P)_App(ALPHA)"), GetParam().after == kChecked ? "1" : "0");
}

INSTANTIATE_TEST_SUITE_P(States, UserToggleTest,
                         ::testing::Values(ToggleCase{{"Unticked"}, kUnchecked, kChecked},
                                           ToggleCase{{"Ticked"}, kChecked, kUnchecked},
                                           ToggleCase{{"Greyed"}, kGrayed, kChecked}),
                         ByLabel());

TEST_F(ActivationTest, SelectingAnotherProfileShowsItsStatesAndStoresNoChoice) {
  Store("Profile(P)_App(ALPHA)", "0");
  Store("Profile(P)_App(BETA)", "1");
  Store("Profile(Q)_App(ALPHA)", "1");
  // Selecting "P" while filling runs the list's handler, so the boxes are already read here
  // without a call to ReadActivation().
  form.FillProfileList({"P", "Q"}, "P");
  EXPECT_EQ(Box(alpha), kUnchecked);
  EXPECT_EQ(Box(beta), kChecked);
  // The records show the activation of the profile shown; the one without a box shows none.
  EXPECT_EQ(alpha->activation_shown, "0");
  EXPECT_EQ(beta->activation_shown, "1");
  EXPECT_EQ(fixed->activation_shown, "");

  // Q has no entry for beta, so its tick comes from the default. P's entries must stay as they
  // were, since changing the boxes for Q is not a user's choice.
  EXPECT_TRUE(form.UserSelect("COMB_AutoCADProfile", "Q"));
  EXPECT_EQ(form.COMB_AutoCADProfile().Text(), "Q");
  EXPECT_EQ(Box(alpha), kChecked);
  EXPECT_EQ(alpha->activation_shown, "1");
  EXPECT_EQ(Box(beta), kChecked);
  EXPECT_EQ(Stored("Profile(P)_App(ALPHA)"), "0");
  EXPECT_EQ(Stored("Profile(P)_App(BETA)"), "1");
  EXPECT_EQ(Stored("Profile(Q)_App(ALPHA)"), "1");
  EXPECT_EQ(Stored("Profile(Q)_App(BETA)"), "1");  // the default that reading writes

  // The list holds only P and Q, so a name outside it is refused.
  EXPECT_FALSE(form.UserSelect("COMB_AutoCADProfile", "R"));
}

TEST_F(ActivationTest, AChoiceByPositionIsTheEntryAtThatPositionAndItsChoicesAreFiledUnderIt) {
  // A window reports the position a person chose; a name listed twice is still the second.
  form.FillProfileList({"P", "Q", "P"}, "Q");
  // Position 2 is the second "P". Reading it ticks alpha by default, so the click below unticks it
  // and stores "0" under P, while Q keeps the "1" written when it was selected first.
  EXPECT_TRUE(form.UserChoose("COMB_AutoCADProfile", 2));
  EXPECT_EQ(form.COMB_AutoCADProfile().ListIndex(), 2);
  EXPECT_TRUE(form.UserClick("CHK_AutoLoadVorlage", alpha->FormIndex));
  EXPECT_EQ(Stored("Profile(P)_App(ALPHA)"), "0");
  EXPECT_EQ(Stored("Profile(Q)_App(ALPHA)"), "1");
  // Valid positions run from 0 to 2; a refused choice leaves the selection at 2.
  EXPECT_FALSE(form.UserChoose("COMB_AutoCADProfile", 3));
  EXPECT_FALSE(form.UserChoose("COMB_AutoCADProfile", -1));
  EXPECT_EQ(form.COMB_AutoCADProfile().ListIndex(), 2);
}

TEST_F(ActivationTest, AfterClosingOnlyTheRecordsFollowTheStore) {
  ShowProfile("P");
  form.ReadActivation("");  // both ticked
  form.Close();
  Store("Profile(Q)_App(ALPHA)", "0");

  // Once closed, the box keeps the tick it had for P while the record takes Q's "0", so the two
  // differ on purpose.
  form.ReadActivation("Q");
  EXPECT_EQ(Box(alpha), kChecked);
  EXPECT_EQ(alpha->activation_shown, "0");

  // Counted anew here, so that anything the read of Q wrote is not blamed on WriteActivation(),
  // which must write nothing after closing.
  const int writes = platform.registry_writes;
  form.WriteActivation();
  EXPECT_EQ(platform.registry_writes, writes);
  EXPECT_EQ(Stored("Profile(P)_App(ALPHA)"), "1");
}

// The profile list.

class ProfileListTest : public DialogTest {
 protected:
  ProfileListTest() {
    record = AddRecord("Alpha", "1");
    BuildList();
  }
  std::shared_ptr<catalogue::AppConfig> record;
};

TEST_F(ProfileListTest, ListsTheHostsProfilesAndSelectsTheActiveOne) {
  // A missing entry would tick the box, so "0" under B alone proves that B was the profile read.
  Store("Profile(B)_App(ALPHA)", "0");
  form.FillProfileList({"A", "B", "C"}, "B");
  EXPECT_EQ(form.COMB_AutoCADProfile().Entries(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(form.COMB_AutoCADProfile().ListIndex(), 1);
  // Selecting from code reads that profile's activation.
  EXPECT_EQ(form.CHK_AutoLoadVorlage(1).Value(), kUnchecked);
}

// The expected selection is a position counted from 0, or -1 when no name matches.
struct ProfileCase : Labelled {
  std::vector<std::string> names;
  std::string active;
  int selected;
};

class ProfileSelectionTest : public ProfileListTest,
                             public ::testing::WithParamInterface<ProfileCase> {};

// Matching ignores case but the entries keep the host's spelling and order: "Standard" selects
// "STANDARD" at 1. Without a match nothing is selected; the first entry is not used instead.
TEST_P(ProfileSelectionTest, TheActiveProfileIsFoundIgnoringLetterCase) {
  form.FillProfileList(GetParam().names, GetParam().active);
  EXPECT_EQ(form.COMB_AutoCADProfile().Entries(), GetParam().names);
  EXPECT_EQ(form.COMB_AutoCADProfile().ListIndex(), GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileSelectionTest,
    ::testing::Values(ProfileCase{{"OtherCase"}, {"Vorgabe", "STANDARD"}, "Standard", 1},
                      ProfileCase{{"Umlaut"}, {"müller"}, "MÜLLER", 0},
                      // Listed twice, both entries stay; the later one is selected.
                      ProfileCase{{"Twice"}, {"X", "X", "Y"}, "X", 1},
                      ProfileCase{{"NoMatch"}, {"A", "B"}, "Z", -1},
                      ProfileCase{{"NoProfiles"}, {}, "A", -1}),
    ByLabel());

TEST_F(ProfileListTest, FillingAgainGivesTheSameList) {
  form.FillProfileList({"A", "B"}, "A");
  // The second fill must replace the first. Appending would give A, B, A, B, and as the later of
  // two equal names wins, position 2 would be selected, not 0.
  form.FillProfileList({"A", "B"}, "A");
  EXPECT_EQ(form.COMB_AutoCADProfile().Entries(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(form.COMB_AutoCADProfile().ListIndex(), 0);
}

}  // namespace
}  // namespace zet::dialog::test
