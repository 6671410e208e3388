// `zetloader activation` on the in-memory platform: it reads and writes what the dialog reads and
// writes, with the same keys and letter-case rules.

#include "tools/zetloader/activation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "catalogue/activation.h"
#include "catalogue/discovery.h"
#include "catalogue/start_up_facts.h"
#include "dialog/controls.h"
#include "dialog/f_main.h"
#include "fakes/fake_platform.h"
#include "fakes/test_host.h"
#include "support/control_state.h"

namespace zet::tools::test {
namespace {

using ::testing::HasSubstr;

// Two sections of the same settings. Choices found in either one apply, so a reset has to clear
// both; the tests seed them separately to see that.
constexpr const char* kSection = "Software\\VB and VBA Program Settings\\ZETLOADER\\1";
constexpr const char* kOldSection = "Software\\VB and VBA Program Settings\\ZETLOADER\\0";

// Runs the command and the dialog on the same platform and host, so that what one stores can be
// checked through the other.
class ActivationCommandTest : public ::testing::Test {
 protected:
  // One application for each kind of AUTOLOAD: with 1 it has a check box and is on by default,
  // without the key it is always loaded, with 0 never. Only Bemaßung and ZETLoader thus have a
  // box, and ZETLoader is the loader itself, which may not be switched off.
  ActivationCommandTest() {
    platform.AddFile("C:\\Install\\Bemaßung\\ZETLoad16.cfg",
                     "APPNAME = Bemaßung\r\nAUTOLOAD = 1\r\n");
    platform.AddFile("C:\\Install\\Flaechen\\ZETLoad16.cfg", "APPNAME = Flaechen\r\n");
    platform.AddFile("C:\\Install\\Archiv\\ZETLoad16.cfg", "APPNAME = Archiv\r\nAUTOLOAD = 0\r\n");
    platform.AddFile("C:\\Install\\ZETLoader\\ZETLoad16.cfg",
                     "APPNAME = ZETLoader\r\nAUTOLOAD = 1\r\n");
    host.state().version = "16.2s (LMS Tech)";
    // The second argument names the active profile, the one the dialog shows first.
    host.HasProfiles({"<<Unnamed Profile>>", "Vorgabe"}, "Vorgabe");
  }

  // What the command leaves behind: its exit status, its regular output and, kept apart from it,
  // the text that explains a refusal.
  struct Outcome {
    int status;
    std::string out;
    std::string notes;
  };

  // A profile or application left out means all of them, where the action permits that. No value
  // for activated differs from false, which asks for switching off.
  Outcome Run(ActivationAction action, std::string profile = "", std::string app = "",
              std::optional<bool> activated = std::nullopt, bool json = false) {
    std::ostringstream out, notes;
    // Hands over the member profiles as it is at the moment of the call, so a test can replace it
    // beforehand.
    const int status = RunActivation(platform, host,
                                     {action, profile, app, activated, json, profiles}, out, notes);
    return {status, out.str(), notes.str()};
  }

  // Goes through the JSON output, so it also proves that output well formed: parse throws on
  // anything else.
  nlohmann::json List() {
    return nlohmann::json::parse(Run(ActivationAction::List, "", "", {}, true).out);
  }

  // The box the dialog shows for the application in the profile, after its set-up.
  int DialogBox(const std::string& profile, const std::string& app) {
    catalogue::AppConfColl records =
        catalogue::DiscoverApplications(platform, "C:\\Install", "ZETLoad16.cfg");
    // With StoreDefaults::Yes, showing a profile can write its defaults to the registry. A test
    // that counts writes or expects nothing stored has to check that before it calls DialogBox.
    catalogue::ActivationTable activation(platform, catalogue::StoreDefaults::Yes);
    dialog::F_Main form(platform);
    auto facts = catalogue::ReadStartUp(platform, host, catalogue::StoreDefaults::No);
    // Discovery above was given this folder as a literal, so the facts are set to the same one for
    // the dialog.
    facts.root = "C:\\Install";
    form.Prepare(records, activation, facts);
    EXPECT_TRUE(form.UserSelect("COMB_AutoCADProfile", profile));
    for (const auto& record : records) {
      // FormIndex ties the record to its box in the form; the position in the collection need not
      // match it, because some applications have no box.
      if (record->AppName == app) return form.CHK_AutoLoadVorlage(record->FormIndex).Value();
    }
    // A function that returns a value cannot use a fatal assertion, so the failure is recorded and
    // -1 returned.
    ADD_FAILURE() << "no box for " << app;
    return -1;
  }

  zet::testing::FakePlatform platform;
  zet::testing::TestHost host{platform};
  // Where the host's profiles come from. The first text is printed with the output; the second is
  // the reason given when a profile cannot be checked.
  ProfileSource profiles{"the test host", ""};
};

TEST_F(ActivationCommandTest, ListsEveryProfileAndOfferedApplicationWithoutStoringAnything) {
  // The name is stored in capitals, but ß stays, as UpperCase has no single capital for it. A key
  // spelled with SS would not be found.
  platform.SetRegistryValue(kSection, "Profile(Vorgabe)_App(BEMAßUNG)", "0");
  const int writes = platform.registry_writes;
  const auto list = List();
  // Listing must leave the registry as it was, although the default is shown for choices nobody
  // has made.
  EXPECT_EQ(platform.registry_writes, writes);
  ASSERT_EQ(list.size(), 4u);  // two profiles, two applications with a check box
  // The order is profile by profile, with the applications inside: 0 and 1 belong to the first
  // profile, 2 and 3 to Vorgabe. Here nothing is stored, so activated comes from AUTOLOAD = 1.
  EXPECT_EQ(list[0], (nlohmann::json{{"profile", "<<Unnamed Profile>>"},
                                     {"application", "Bemaßung"},
                                     {"activated", true},
                                     {"stored", nullptr},
                                     {"profiles_from", "the test host"}}));
  EXPECT_EQ(list[2]["profile"], "Vorgabe");
  EXPECT_EQ(list[2]["stored"], "0");
  EXPECT_EQ(list[2]["activated"], false);
  EXPECT_EQ(list[3]["application"], "ZETLoader");

  const auto text = Run(ActivationAction::List);
  EXPECT_EQ(text.status, 0);
  EXPECT_THAT(text.out, HasSubstr("Profile \"Vorgabe\" (active)\n  Bemaßung: off (stored \"0\")\n"
                                  "  ZETLoader: on (nothing stored)\n"));
  EXPECT_THAT(text.out, HasSubstr("Without a check box: Archiv (never loaded), Flaechen (always "
                                  "loaded)\n"));
}

TEST_F(ActivationCommandTest, WhatTheDialogStoresIsListedAndWhatSetStoresTheDialogShows) {
  // A user unticks the box in the dialog for the second profile.
  {
    catalogue::AppConfColl records =
        catalogue::DiscoverApplications(platform, "C:\\Install", "ZETLoad16.cfg");
    catalogue::ActivationTable activation(platform, catalogue::StoreDefaults::Yes);
    dialog::F_Main form(platform);
    auto facts = catalogue::ReadStartUp(platform, host, catalogue::StoreDefaults::No);
    facts.root = "C:\\Install";
    form.Prepare(records, activation, facts);
    // The dialog starts on the active profile Vorgabe, so the other one has to be chosen before
    // the click, or the choice would be stored for the wrong profile.
    ASSERT_TRUE(form.UserSelect("COMB_AutoCADProfile", "<<Unnamed Profile>>"));
    ASSERT_TRUE(form.UserClick("CHK_AutoLoadVorlage", 1));  // Bemaßung, the first offered one
  }
  auto list = List();
  EXPECT_EQ(list[0]["stored"], "0");
  EXPECT_EQ(list[0]["activated"], false);

  // Letter case as the dialog's: the profile as the host spells it, the name upper-cased.
  const auto set = Run(ActivationAction::Set, "vorgabe", "BEMAßUNG", false);
  ASSERT_EQ(set.status, 0) << set.notes;
  // The dialog stored the default when it showed the active profile.
  EXPECT_EQ(set.out,
            "Profiles from the test host\n"
            "\"Vorgabe\" Bemaßung: off (stored \"0\"), was on (stored \"1\")\n");
  // The profile was given as "vorgabe", yet the key carries the host's spelling; otherwise the
  // dialog would not share the value.
  EXPECT_EQ(platform.RegistryValue(kSection, "Profile(Vorgabe)_App(BEMAßUNG)"), "0");
  EXPECT_EQ(DialogBox("Vorgabe", "Bemaßung"), dialog::kUnchecked);
  // Setting a value is not all: the command also has the registry saved.
  EXPECT_GT(platform.registry_saves, 0);

  ASSERT_EQ(Run(ActivationAction::Set, "", "bemaßung", true).status, 0);  // every profile
  EXPECT_EQ(DialogBox("Vorgabe", "Bemaßung"), dialog::kChecked);
  EXPECT_EQ(DialogBox("<<Unnamed Profile>>", "Bemaßung"), dialog::kChecked);
}

TEST_F(ActivationCommandTest, ResetForgetsTheChoicesOfEverySectionSoTheDefaultApplies) {
  // Fills both sections with the same choice. If only the first were cleared, the value in the
  // other would take its place and Bemaßung would stay off.
  platform.SetRegistryValue(kSection, "Profile(Vorgabe)_App(BEMAßUNG)", "0");
  platform.SetRegistryValue(kOldSection, "Profile(Vorgabe)_App(BEMAßUNG)", "0");
  platform.SetRegistryValue(kOldSection, "Profile(Vorgabe)_App(ZETLOADER)", "0");
  platform.SetRegistryValue(kOldSection, "Profile(Other)_App(BEMAßUNG)", "0");

  // No application is given, so ZETLoader's stored choice, which exists in the other section only,
  // must go as well.
  const auto reset = Run(ActivationAction::Reset, "Vorgabe");
  ASSERT_EQ(reset.status, 0) << reset.notes;
  EXPECT_THAT(reset.out, HasSubstr("\"Vorgabe\" Bemaßung: on (nothing stored), was off (stored "
                                   "\"0\")\n"));
  for (const auto& line : List()) EXPECT_EQ(line["stored"], nullptr) << line.dump();
  // Asks the table the start-up uses with a record made by hand: AutoLoad "1" means on unless a
  // stored choice says otherwise.
  catalogue::AppConfig record;
  record.AppName = "Bemaßung";
  record.AutoLoad = "1";
  EXPECT_TRUE(catalogue::ActivationTable(platform, catalogue::StoreDefaults::Yes)
                  .IsActivated("Vorgabe", record));
  EXPECT_EQ(DialogBox("Vorgabe", "Bemaßung"), dialog::kChecked);
  // A profile the host does not know keeps what it holds.
  EXPECT_EQ(platform.RegistryValue(kOldSection, "Profile(Other)_App(BEMAßUNG)"), "0");
}

// The workstation's fault: the host read has no profile "Vorgabe" any more, the installation no
// application "Alt", yet their stored choices keep applying should either come back.
TEST_F(ActivationCommandTest, ResetForgetsChoicesOfProfilesAndApplicationsNoLongerThere) {
  host.HasProfiles({"<<Unnamed Profile>>"}, "<<Unnamed Profile>>");
  platform.SetRegistryValue(kSection, "Profile(Vorgabe)_App(BEMAßUNG)", "0");
  platform.SetRegistryValue(kOldSection, "Profile(Vorgabe)_App(ALT)", "0");
  platform.SetRegistryValue(kSection, "Profile(<<Unnamed Profile>>)_App(ALT)", "0");
  platform.SetRegistryValue(kSection, "Profile(<<Unnamed Profile>>)_App(BEMAßUNG)", "0");
  // Lies in the same section but is no choice of an application, so every reset has to leave it
  // alone.
  platform.SetRegistryValue(kSection, "CHK_ReloadMenues_Auto", "1");

  struct Case {
    const char* profile;
    const char* app;
    std::vector<std::string> forgotten;  // the keys gone afterwards
    std::vector<std::string> kept;
  };
  // Naming a profile clears it for removed applications too. Naming only "alt" clears it in both
  // profiles, whatever its letter case. Naming neither clears all four choices.
  const Case cases[] = {
      {"Vorgabe",
       "",
       {"Profile(Vorgabe)_App(BEMAßUNG)", "Profile(Vorgabe)_App(ALT)"},
       {"Profile(<<Unnamed Profile>>)_App(ALT)", "Profile(<<Unnamed Profile>>)_App(BEMAßUNG)"}},
      {"",
       "alt",
       {"Profile(Vorgabe)_App(ALT)", "Profile(<<Unnamed Profile>>)_App(ALT)"},
       {"Profile(Vorgabe)_App(BEMAßUNG)", "Profile(<<Unnamed Profile>>)_App(BEMAßUNG)"}},
      {"",
       "",
       {"Profile(Vorgabe)_App(BEMAßUNG)", "Profile(Vorgabe)_App(ALT)",
        "Profile(<<Unnamed Profile>>)_App(ALT)", "Profile(<<Unnamed Profile>>)_App(BEMAßUNG)"},
       {}},
  };
  for (const auto& c : cases) {
    // Each reset removes values the next case needs. The copy is assigned back into the same
    // object, since the host was built with that one.
    zet::testing::FakePlatform saved = platform;
    const auto reset = Run(ActivationAction::Reset, c.profile, c.app);
    EXPECT_EQ(reset.status, 0) << reset.notes;
    for (const auto& key : c.forgotten) {
      EXPECT_EQ(FindControlState(platform, key), std::nullopt) << c.profile << c.app << key;
    }
    for (const auto& key : c.kept) {
      EXPECT_EQ(FindControlState(platform, key), "0") << c.profile << c.app << key;
    }
    EXPECT_EQ(FindControlState(platform, "CHK_ReloadMenues_Auto"), "1");
    platform = saved;
  }

  // All four choices are back after the loop. The output gives each cleared choice and adds in
  // brackets why its profile or application is not an offered one.
  const auto all = Run(ActivationAction::Reset);
  EXPECT_THAT(all.out, HasSubstr("\"Vorgabe\" ALT: on (nothing stored), was off (stored \"0\") "
                                 "(the host has no profile \"Vorgabe\")\n"));
  EXPECT_THAT(all.out, HasSubstr("\"<<Unnamed Profile>>\" ALT: on (nothing stored), was off "
                                 "(stored \"0\") (no application of that name with a check box "
                                 "in this installation)\n"));
  EXPECT_THAT(all.out, HasSubstr("\"<<Unnamed Profile>>\" Bemaßung: on (nothing stored), was off "
                                 "(stored \"0\")\n"));
  // Nothing is left to forget, so the profile is unknown again.
  const auto again = Run(ActivationAction::Reset, "Vorgabe");
  // Vorgabe was accepted above only because stored choices still named it. Those are gone, so the
  // same call is now refused with status 2.
  EXPECT_EQ(again.status, 2);
  EXPECT_THAT(again.notes, HasSubstr("the host has no profile \"Vorgabe\""));
}

// Profiles that are not the workstation's host's cannot tell whether a profile exists there.
TEST_F(ActivationCommandTest, AProfileThatCannotBeCheckedIsRefusedWithWhatToPass) {
  profiles = {"the built-in test host (no host release in HKCU\\Software\\Autodesk\\AutoCAD)",
              "no host release in HKCU\\Software\\Autodesk\\AutoCAD"};
  const int writes = platform.registry_writes;
  // Both actions depend on the profile being a real one: a list would show defaults for a misspelt
  // name, and Set would store a choice under it.
  for (const auto action : {ActivationAction::List, ActivationAction::Set}) {
    const auto outcome =
        Run(action, "Vorgabe", "Bemaßung",
            action == ActivationAction::Set ? std::optional<bool>(false) : std::nullopt);
    EXPECT_EQ(outcome.status, 2);
    // The refusal comes before any output, so a script reading it never gets half a result.
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.notes,
                HasSubstr("the profile \"Vorgabe\" cannot be checked: no host release in "
                          "HKCU\\Software\\Autodesk\\AutoCAD; pass --host-version N"));
  }
  EXPECT_EQ(platform.registry_writes, writes);
  // Without --profile the profiles are listed, saying where they come from.
  const auto list = Run(ActivationAction::List);
  EXPECT_EQ(list.status, 0);
  EXPECT_THAT(list.out, ::testing::StartsWith("Profiles from the built-in test host (no host "
                                              "release in HKCU\\Software\\Autodesk\\AutoCAD)\n"));
  // What is stored for the profile can still be forgotten.
  platform.SetRegistryValue(kSection, "Profile(Vorgabe)_App(BEMAßUNG)", "0");
  // Forgetting needs no check against the host, because the stored key itself shows that the
  // profile was in use.
  EXPECT_EQ(Run(ActivationAction::Reset, "Vorgabe").status, 0);
  EXPECT_EQ(FindControlState(platform, "Profile(Vorgabe)_App(BEMAßUNG)"), std::nullopt);
}

TEST_F(ActivationCommandTest, RefusesWhatTheDialogCannotChoose) {
  struct Case {
    ActivationAction action;
    const char* profile;
    const char* app;
    std::optional<bool> activated;
    const char* says;
  };
  // Each row fails for a reason of its own, and the message has to name it: no check box because
  // of either kind of AUTOLOAD, an unknown application or profile, switching off the loader, or no
  // application given.
  const Case cases[] = {
      {ActivationAction::Set, "", "Archiv", false, "\"Archiv\" has no check box: AUTOLOAD = 0"},
      {ActivationAction::Set, "", "Flaechen", false, "\"Flaechen\" has no check box: it is always"},
      {ActivationAction::Set, "", "Nirgends", true, "no application \"Nirgends\""},
      {ActivationAction::Set, "Fremd", "Bemaßung", true, "the host has no profile \"Fremd\""},
      {ActivationAction::Set, "", "ZETLoader", false, "is the loader itself"},
      {ActivationAction::Set, "", "", true, "needs --app"},
      {ActivationAction::Reset, "", "Archiv", {}, "has no check box"},
  };
  const int writes = platform.registry_writes;
  for (const auto& c : cases) {
    const auto outcome = Run(c.action, c.profile, c.app, c.activated);
    EXPECT_EQ(outcome.status, 2) << c.says;
    EXPECT_THAT(outcome.notes, HasSubstr(c.says));
    EXPECT_EQ(outcome.out, "");
  }
  // Has to stand before the next call, which is allowed and may write.
  EXPECT_EQ(platform.registry_writes, writes);
  // Only switching the loader off is refused; switching it on is accepted like for any application
  // with a box.
  EXPECT_EQ(Run(ActivationAction::Set, "", "ZETLoader", true).status, 0);
}

}  // namespace
}  // namespace zet::tools::test
