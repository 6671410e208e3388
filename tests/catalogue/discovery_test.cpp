// Discovery of the application folders below the root and the dialog's set-up for them.

#include "catalogue/discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog/controls.h"
#include "dialog/dialog_test_support.h"
#include "dialog/f_main.h"
#include "loader/application.h"
#include "support/error.h"

namespace zet::dialog::test {
namespace {

// Puts application folders into the fake platform and runs discovery together with the dialog's
// set-up. The host offers two profiles with the second one current, so a test can tell the current
// profile from merely the first in the list.
class DiscoveryTest : public DialogTest {
 protected:
  DiscoveryTest() { host.HasProfiles({"Vorgabe", "Zweites"}, "Zweites"); }

  // The defaults describe an application that discovery accepts and lists with a check box; a test
  // changes just the argument it is about.
  void AddApplication(const std::string& folder, const std::string& app_name,
                      const std::string& auto_load = "1", bool hidden = false,
                      const std::string& config = "ZETLoad16.cfg") {
    const std::string path = std::string(kRoot) + "\\" + folder;
    platform.AddFolder(path, hidden);
    platform.AddFile(path + "\\" + config,
                     "APPNAME = " + app_name + "\r\nAUTOLOAD = " + auto_load + "\r\n");
  }

  // Keeps the order of the collection, so comparing the names checks the order of discovery too.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& record : Records()) names.push_back(record->AppName);
    return names;
  }
};

// Alpha is the one match. Each other entry misses by one condition: no configuration, one for
// version 15, a file instead of a folder, a configuration in the root itself, and a folder one
// level too deep.
TEST_F(DiscoveryTest, OnlySubFoldersWithAConfigurationForThisHostVersionAreApplications) {
  AddApplication("Alpha", "AlphaApp");
  platform.AddFolder("C:\\Install\\Beta");
  AddApplication("Gamma", "GammaApp", "1", false, "ZETLoad15.cfg");
  platform.AddFile("C:\\Install\\readme.txt", "APPNAME = Readme\r\n");
  platform.AddFile("C:\\Install\\ZETLoad16.cfg", "APPNAME = InTheRoot\r\n");
  AddApplication("Alpha\\Nested", "NestedApp");

  DiscoverAndPrepare(kRoot);
  ASSERT_EQ(Names(), (std::vector<std::string>{"AlphaApp"}));
  EXPECT_EQ(Records()[0]->AppDirName, "C:\\Install\\Alpha");
}

TEST_F(DiscoveryTest, FoldersAreTakenInNameOrderIgnoringLetterCase) {
  // Added out of order, so the expected order cannot come from the order of insertion. A plain
  // byte comparison would put "Beta" before "alpha"; "Ärger" comes last because Ä lies after Z in
  // Unicode and is not sorted as A.
  AddApplication("zeta", "Zeta");
  AddApplication("Ärger", "Aerger");
  AddApplication("Beta", "Beta");
  AddApplication(".tools", "DotTools");  // a dot-folder is a candidate like any other
  AddApplication("alpha", "Alpha");

  DiscoverAndPrepare(kRoot);
  EXPECT_EQ(Names(), (std::vector<std::string>{"DotTools", "Alpha", "Beta", "Zeta", "Aerger"}));
  // FormIndex counts from 1 and the record list from 0, so row n shows record n - 1.
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(Records()[n - 1]->FormIndex, n);
    EXPECT_EQ(form.CHK_AutoLoadVorlage(n).caption, Names()[n - 1]);
  }
}

TEST_F(DiscoveryTest, HiddenAndBlankNamedFoldersAreNotApplicationsAndEndNothing) {
  AddApplication("Hidden", "HiddenApp", "1", true);
  // The name is three blanks. Both unsuitable folders sort before "Visible", so a search that
  // stopped at either would lose the last one.
  AddApplication("   ", "BlankApp");
  AddApplication("Visible", "VisibleApp");
  DiscoverAndPrepare(kRoot);
  EXPECT_EQ(Names(), (std::vector<std::string>{"VisibleApp"}));
}

TEST_F(DiscoveryTest, RecordsAreAppendedToWhatTheCollectionHolds) {
  auto earlier = AddRecord("Earlier", "0");
  AddApplication("Alpha", "AlphaApp");
  DiscoverAndPrepare(kRoot);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Earlier", "AlphaApp"}));
}

TEST_F(DiscoveryTest, SetUpFillsTheProfileListAndTheStoredActivationWithoutStoringChoices) {
  AddApplication("Alpha", "AlphaApp");
  AddApplication("Beta", "BetaApp");
  AddApplication("Fixed", "FixedApp", "0");
  AddApplication("ZETLoader", "ZETLoader");
  Store("Profile(Zweites)_App(ALPHAAPP)", "0");
  Store("Profile(Zweites)_App(ZETLOADER)", "0");
  // Stored for the profile that is not current, so it must not clear the Beta box.
  Store("Profile(Vorgabe)_App(BETAAPP)", "0");
  // A box event while the set-up runs is not the user's choice either.
  bool clicked = false;
  // Clicks box 2 while the profile list is changing, in the middle of the set-up. The flag limits
  // this to one click, however often the list reports a change.
  form.SetChangeListener([&](const Control& control) {
    if (control.name == "COMB_AutoCADProfile" && !clicked) {
      clicked = true;
      EXPECT_TRUE(form.UserClick("CHK_AutoLoadVorlage", 2));
    }
  });

  DiscoverAndPrepare(kRoot);
  EXPECT_EQ(form.COMB_AutoCADProfile().Text(), "Zweites");
  const auto& records = Records();
  ASSERT_EQ(records.size(), 4u);
  // The configuration stays as read: the activation lives in the store.
  EXPECT_EQ(records[0]->AutoLoad, "1");
  EXPECT_EQ(form.CHK_AutoLoadVorlage(records[0]->FormIndex).Value(), kUnchecked);
  // Nothing is stored for BetaApp under "Zweites", so the default applies and the box is checked.
  EXPECT_EQ(form.CHK_AutoLoadVorlage(records[1]->FormIndex).Value(), kChecked);
  // AUTOLOAD "0" leaves the application without a check box: its FormIndex stays 0 and it takes up
  // no row.
  EXPECT_EQ(records[2]->FormIndex, 0);
  EXPECT_EQ(records[2]->AutoLoad, "0");
  // The loader's own box follows the store as well, and stays locked.
  const CheckBox& own = form.CHK_AutoLoadVorlage(records[3]->FormIndex);
  EXPECT_EQ(own.Value(), kUnchecked);
  EXPECT_FALSE(own.enabled);

  // Nothing of the set-up was taken for the user's choice.
  EXPECT_EQ(Stored("Profile(Zweites)_App(ALPHAAPP)"), "0");
  EXPECT_EQ(Stored("Profile(Zweites)_App(ZETLOADER)"), "0");
  EXPECT_EQ(Stored("Profile(Vorgabe)_App(BETAAPP)"), "0");
  EXPECT_FALSE(Stored("Profile(Vorgabe)_App(ALPHAAPP)").has_value());
  // A choice stored before a profile was selected would end up under the empty profile name.
  EXPECT_FALSE(Stored("Profile()_App(ZETLOADER)").has_value());
}

TEST_F(DiscoveryTest, AnEmptyOrMissingRootStillSetsUpTheDialog) {
  DiscoverAndPrepare("C:\\Nowhere");
  // A missing root is no error: it gives no records, and the later steps still run, as the filled
  // profile list shows.
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(form.FR_Applications().height, 300);
  EXPECT_EQ(form.COMB_AutoCADProfile().ListCount(), 2);
}

TEST_F(DiscoveryTest, AFailingListingEndsSetUp) {
  AddApplication("Alpha", "AlphaApp");
  platform.fail_listing = true;
  // Unlike a missing root, a listing that fails is passed on to the caller, and no record is left
  // behind.
  EXPECT_THROW(DiscoverAndPrepare(kRoot), Error);
  EXPECT_TRUE(Records().empty());
}

TEST_F(DiscoveryTest, MoreApplicationsThanTheListHoldsEndSetUpWithAnOverflow) {
  // The <= makes one application more than the list holds. Starting the folder names at 1000 keeps
  // them equally long up to i = 8999, so name order follows i.
  for (int i = 0; i <= kMaxListedApplications; ++i) {
    AddApplication("App" + std::to_string(1000 + i), "App" + std::to_string(i));
  }
  try {
    DiscoverAndPrepare(kRoot);
    FAIL() << "no overflow";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Overflow");
  }
  EXPECT_EQ(form.COMB_AutoCADProfile().ListCount(), 0);  // the later steps did not run
}

// Runs the same overflow through the loader's entry point, without the dialog fixture. There the
// error must arrive as a result code and a message, not as an exception.
TEST(DiscoveryStartUpTest, TheStartUpReportsTheOverflow) {
  zet::testing::FakePlatform platform;
  for (int i = 0; i <= kMaxListedApplications; ++i) {
    const std::string folder = "C:\\Install\\App" + std::to_string(1000 + i);
    // All the applications share one name, so the overflow depends on the number of records and
    // not on distinct names.
    platform.AddFile(folder + "\\ZETLoad16.cfg", "APPNAME = App\r\nAUTOLOAD = 1\r\n");
  }
  host::sim::Host host(host::sim::State{}, platform);

  loader::Application loader(platform);
  std::string message;
  EXPECT_EQ(loader.InitLoader(host.Document(), message), loader::kResultFailed);
  EXPECT_EQ(message, "Overflow");
}

}  // namespace
}  // namespace zet::dialog::test
