/*
 * Checks how the update folders are derived from the loader's module folder, which parameter files
 * are named as profiles, and what command line a start produces. The tests run against a fake
 * platform: a test first sets the module folder, settings, files and failures on it, then calls
 * the code, then reads back the returned values or the starts and message boxes the fake recorded.
 * The path table covers the derivation alone. The profile tests build on it, since the programs
 * and texts they expect contain the derived folders.
 */
#include "update/updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_platform.h"

namespace zet::update {
namespace {

// One row of the derivation table: the first fields are the input, the last three the expected
// result. An ordinary module folder comes back unchanged in expected_module_folder, while a
// development folder is replaced there by a fixed installation.
struct PathsCase {
  // Becomes the last part of the gtest name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* module_folder;
  const char* development_server;  // the setting, "" when not set
  const char* applications_base;
  const char* expected_module_folder;
  const char* updater_folder;
};

class GetUpdatePathsTest : public ::testing::TestWithParam<PathsCase> {};

TEST_P(GetUpdatePathsTest, DerivesTheFolders) {
  const auto& c = GetParam();
  testing::FakePlatform platform;
  platform.module.folder = c.module_folder;
  // An empty setting writes no registry value at all, so these rows test a missing value, not one
  // stored as an empty string.
  if (*c.development_server) {
    platform.SetRegistryValue("Software\\VB and VBA Program Settings\\ZETLOADER\\Settings",
                              kDevelopmentServerValue, c.development_server);
  }
  const auto paths = GetUpdatePaths(platform);
  EXPECT_EQ(paths.applications_base, c.applications_base);
  EXPECT_EQ(paths.module_folder, c.expected_module_folder);
  EXPECT_EQ(paths.updater_folder, c.updater_folder);
}

// What a development folder maps to, on drive C or on drive W. Letter case matters in the
// comparisons: the module folder and base keep their mixed case, and only the updater folder has
// its base part in upper case. Unlike an ordinary base, these bases have no closing backslash.
constexpr const char* kLocalDev = "C:\\WORK\\ZETAcadAppsBase\\ZETLoader";
constexpr const char* kLocalDevBase = "C:\\WORK\\ZETAcadAppsBase";
constexpr const char* kLocalDevUpdater = "C:\\WORK\\ZETACADAPPSBASE\\ZET_Update";
constexpr const char* kServerDev = "W:\\ZETAcadAppsBase\\ZETLoader";
constexpr const char* kServerDevBase = "W:\\ZETAcadAppsBase";
constexpr const char* kServerDevUpdater = "W:\\ZETACADAPPSBASE\\ZET_Update";

// Ordinary folders: the base is in upper case, and a last folder ZETLoader, in any letter case, is
// cut off with the backslash before it kept, so "c:\Programme\Müller\zetloader" gives
// "C:\PROGRAMME\MÜLLER\". Without that last folder the whole path serves as base and as updater
// folder. A path part named exactly Development, in any letter case, selects a fixed installation:
// drive W for an upper-case "W:" or for the configured server spelled in the same letter case,
// otherwise drive C. "MyDevelopment" does not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetUpdatePathsTest,
    ::testing::Values(
        PathsCase{"Normal", "W:\\ZETAcadAppsBase\\ZETLoader", "", "W:\\ZETACADAPPSBASE\\",
                  "W:\\ZETAcadAppsBase\\ZETLoader", "W:\\ZETACADAPPSBASE\\ZET_Update"},
        PathsCase{"NormalAnyLetterCase", "c:\\Programme\\Müller\\zetloader", "",
                  "C:\\PROGRAMME\\MÜLLER\\", "c:\\Programme\\Müller\\zetloader",
                  "C:\\PROGRAMME\\MÜLLER\\ZET_Update"},
        PathsCase{"WithoutZetLoaderFolder", "D:\\Tools\\Loader", "", "D:\\TOOLS\\LOADER",
                  "D:\\Tools\\Loader", "D:\\TOOLS\\LOADER"},
        PathsCase{"DevelopmentOnlyAsAWholeFolderName", "C:\\MyDevelopment\\ZETLoader", "",
                  "C:\\MYDEVELOPMENT\\", "C:\\MyDevelopment\\ZETLoader",
                  "C:\\MYDEVELOPMENT\\ZET_Update"},
        PathsCase{"DevelopmentLocal", "C:\\Src\\Development\\ZETLoader", "", kLocalDevBase,
                  kLocalDev, kLocalDevUpdater},
        PathsCase{"DevelopmentAnyLetterCase", "C:\\Src\\development\\Tools", "", kLocalDevBase,
                  kLocalDev, kLocalDevUpdater},
        PathsCase{"DevelopmentOnDriveW", "W:\\Development\\ZETLoader", "", kServerDevBase,
                  kServerDev, kServerDevUpdater},
        PathsCase{"DevelopmentOnLowerCaseDriveW", "w:\\Development\\ZETLoader", "", kLocalDevBase,
                  kLocalDev, kLocalDevUpdater},
        PathsCase{"DevelopmentOnTheServer", "\\\\devfs\\share\\Development\\ZETLoader", "devfs",
                  kServerDevBase, kServerDev, kServerDevUpdater},
        PathsCase{"DevelopmentOnAnotherServer", "\\\\other\\share\\Development\\ZETLoader", "devfs",
                  kLocalDevBase, kLocalDev, kLocalDevUpdater},
        PathsCase{"DevelopmentOnTheServerInOtherLetterCase",
                  "\\\\DEVFS\\share\\Development\\ZETLoader", "devfs", kLocalDevBase, kLocalDev,
                  kLocalDevUpdater},
        PathsCase{"NoServerSetMatchesNoNetworkPath", "\\\\devfs\\share\\Development\\ZETLoader", "",
                  kLocalDevBase, kLocalDev, kLocalDevUpdater}),
    [](const auto& info) { return std::string(info.param.name); });

class UpdateProfilesTest : public ::testing::Test {
 protected:
  static constexpr const char* kModule = "W:\\ZETAcadAppsBase\\ZETLoader";
  // Upper case because the derived base is; the file name and the folder ZET_Update keep their
  // spelling.
  static constexpr const char* kUpdater = "W:\\ZETACADAPPSBASE\\ZET_Update\\ZET_Update.exe";

  UpdateProfilesTest() {
    platform.module.folder = kModule;
    platform.AddFolder(kModule);
  }
  // Writes below kModule even when a test has moved platform.module.folder, so such tests add
  // their parameter file by its full path instead.
  void AddProfile(const std::string& name, const std::string& content) {
    platform.AddFile(std::string(kModule) + "\\" + name + "_ZETUpdateParam.txt", content);
  }
  // The size is asserted first so that the index below stays valid. A failed ASSERT leaves only
  // this helper; the calling test runs on.
  void ExpectOneMessage(const std::string& text) {
    ASSERT_EQ(platform.message_boxes.size(), 1u);
    EXPECT_EQ(platform.message_boxes[0].text, text);
    EXPECT_EQ(platform.message_boxes[0].title, "ZET_Loader");
  }

  testing::FakePlatform platform;
};

TEST_F(UpdateProfilesTest, NamesTheProfilesInListingOrder) {
  AddProfile("A", "x");
  AddProfile("B", "y");
  // Two near misses: a file with text after the suffix, and a folder whose name fits. Neither may
  // appear among the names.
  platform.AddFile(std::string(kModule) + "\\C_ZETUpdateParam.txt.bak");
  platform.AddFolder(std::string(kModule) + "\\D_ZETUpdateParam.txt");
  EXPECT_EQ(UpdateProfileNames(platform), (std::vector<std::string>{"A", "B"}));
}

TEST_F(UpdateProfilesTest, AFileWithoutProfileNameGivesAnEmptyEntry) {
  // The file is called just "_ZETUpdateParam.txt"; it is listed under an empty name, not skipped.
  AddProfile("", "x");
  EXPECT_EQ(UpdateProfileNames(platform), (std::vector<std::string>{""}));
}

TEST_F(UpdateProfilesTest, NoProfileOrAFailingListingNamesNone) {
  platform.AddFile(std::string(kModule) + "\\readme.txt");
  EXPECT_TRUE(UpdateProfileNames(platform).empty());

  // With a valid profile present, the empty result below can only come from the failing listing.
  AddProfile("A", "x");
  platform.fail_listing = true;
  EXPECT_TRUE(UpdateProfileNames(platform).empty());
}

TEST_F(UpdateProfilesTest, StartsTheQuotedUpdaterWithTheFirstItemOfTheProfile) {
  platform.AddFile(kUpdater);
  // A second profile with other content, so that the test fails if the first one were used
  // whatever name is passed.
  AddProfile("A", "-n");
  AddProfile("B",
             "-w- -s '%ZETAAB%' -r '%ZETAAB%\\ZET_Update\\ZET_UpdateSeq2_ZETLoader.exe' "
             "-p 'AutoCAD.Application'\r\nsecond line, ignored\r\n");

  EXPECT_TRUE(StartUpdate(platform, "B"));
  ASSERT_EQ(platform.started.size(), 1u);
  EXPECT_EQ(platform.started[0].program, "W:\\ZETACADAPPSBASE\\ZET_Update\\ZET_Update.exe");
  // The updater path holds no blank and so stands without double quotes. %ZETAAB% is replaced by a
  // base that ends in a backslash, so "%ZETAAB%\ZET_Update" comes out with two backslashes in a
  // row.
  EXPECT_EQ(platform.started[0].command_line,
            "W:\\ZETACADAPPSBASE\\ZET_Update\\ZET_Update.exe -w- -s 'W:\\ZETACADAPPSBASE\\' "
            "-r 'W:\\ZETACADAPPSBASE\\\\ZET_Update\\ZET_UpdateSeq2_ZETLoader.exe' "
            "-p 'AutoCAD.Application'");
  EXPECT_EQ(platform.started[0].window_style, 4);
  EXPECT_TRUE(platform.message_boxes.empty());
}

TEST_F(UpdateProfilesTest, QuotesAnUpdaterPathWithBlanks) {
  platform.module.folder = "C:\\Program Files\\ZET\\ZETLoader";
  platform.AddFile("C:\\Program Files\\ZET\\ZET_Update\\ZET_Update.exe");
  platform.AddFile("C:\\Program Files\\ZET\\ZETLoader\\A_ZETUpdateParam.txt", "-s '%ZETAAB%'");

  EXPECT_TRUE(StartUpdate(platform, "A"));
  ASSERT_EQ(platform.started.size(), 1u);
  // The blank in the path brings double quotes around it here, but the program field checked below
  // holds the bare path.
  EXPECT_EQ(platform.started[0].command_line,
            "\"C:\\PROGRAM FILES\\ZET\\ZET_Update\\ZET_Update.exe\" -s 'C:\\PROGRAM FILES\\ZET\\'");
  EXPECT_EQ(platform.started[0].program, "C:\\PROGRAM FILES\\ZET\\ZET_Update\\ZET_Update.exe");
}

// Splitting the text into words and quoting them again would read the base folder's closing
// "\" before a quote as an escaped quote and change blanks, tabs and quotes.
TEST_F(UpdateProfilesTest, TheParameterTextFollowsTheProgramAsTheFileHoldsIt) {
  platform.module.folder = "C:\\Program Files (x86)\\ZET\\ZETLoader";
  platform.AddFile("C:\\Program Files (x86)\\ZET\\ZET_Update\\ZET_Update.exe");
  platform.AddFile("C:\\Program Files (x86)\\ZET\\ZETLoader\\A_ZETUpdateParam.txt",
                   "-s\"%ZETAAB%\"  -z\"a b\"\tx 'q'\\\" \"\"\r\nnext line");

  EXPECT_TRUE(StartUpdate(platform, "A"));
  ASSERT_EQ(platform.started.size(), 1u);
  // Both blanks before -z, the tab and the quotes must survive unchanged; only the placeholder is
  // replaced and the second line dropped.
  EXPECT_EQ(platform.started[0].command_line,
            "\"C:\\PROGRAM FILES (X86)\\ZET\\ZET_Update\\ZET_Update.exe\" "
            "-s\"C:\\PROGRAM FILES (X86)\\ZET\\\"  -z\"a b\"\tx 'q'\\\" \"\"");
  EXPECT_EQ(platform.started[0].window_style, 4);
}

TEST_F(UpdateProfilesTest, ADevelopmentLoaderUpdatesTheFixedInstallation) {
  // Nothing is added below this folder: updater and parameter file must both be found in the fixed
  // installation. Its base has no closing backslash and keeps its mixed case, which shows in the
  // text after -s.
  platform.module.folder = "C:\\Src\\Development\\ZETLoader";
  platform.AddFile("C:\\WORK\\ZETAcadAppsBase\\ZET_Update\\ZET_Update.exe");
  platform.AddFile("C:\\WORK\\ZETAcadAppsBase\\ZETLoader\\Dev_ZETUpdateParam.txt", "-s '%ZETAAB%'");

  EXPECT_TRUE(StartUpdate(platform, "Dev"));
  ASSERT_EQ(platform.started.size(), 1u);
  EXPECT_EQ(platform.started[0].command_line,
            "C:\\WORK\\ZETACADAPPSBASE\\ZET_Update\\ZET_Update.exe -s 'C:\\WORK\\ZETAcadAppsBase'");
}

TEST_F(UpdateProfilesTest, AMissingUpdaterIsReportedFirst) {
  // Updater and parameter file are both absent, so the message shows which check comes first.
  EXPECT_FALSE(StartUpdate(platform, "Missing"));
  ExpectOneMessage("ZET_Update ist nicht installiert");
  EXPECT_TRUE(platform.started.empty());
}

TEST_F(UpdateProfilesTest, AMissingParameterFileFailsSilently) {
  // With the updater present, only the parameter file is absent: the result is false without a
  // message, unlike a file that exists but yields no text.
  platform.AddFile(kUpdater);
  EXPECT_FALSE(StartUpdate(platform, "Missing"));
  EXPECT_TRUE(platform.message_boxes.empty());
  EXPECT_TRUE(platform.started.empty());
}

TEST_F(UpdateProfilesTest, AnUnreadableParameterFileCountsAsEmpty) {
  platform.AddFile(kUpdater);
  AddProfile("A", "-n");
  // The file is still there and only reading it fails, so the outcome is the message for an empty
  // file, not the silent failure of an absent one.
  platform.fail_reads.insert("W:\\ZETACADAPPSBASE\\ZETLOADER\\A_ZETUPDATEPARAM.TXT");
  EXPECT_FALSE(StartUpdate(platform, "A"));
  ExpectOneMessage("Keine gueltige Parameterdatei fuer Update vorhanden/ausgewaehlt)");
  EXPECT_TRUE(platform.started.empty());
}

TEST_F(UpdateProfilesTest, AFailedStartShowsTheParameterText) {
  platform.AddFile(kUpdater);
  AddProfile("A", "-s '%ZETAAB%'");
  platform.process_script = [](const std::string&) {
    testing::ProcessScript script;
    script.start_fails = true;
    return script;
  };
  EXPECT_FALSE(StartUpdate(platform, "A"));
  // The message shows the parameter text after %ZETAAB% was replaced, without the updater's path.
  ExpectOneMessage("ZET_Update-Aufruf ist fehlgeschlagen:\r\n-s 'W:\\ZETACADAPPSBASE\\'");
}

// An installation folder named with a quote would make the command line name another program.
TEST_F(UpdateProfilesTest, AnUpdaterPathHoldingAQuoteIsAFailedStart) {
  // Put in quotes, this path would begin with "C:\Z" and the program name would end there. Nothing
  // may be started, yet the message is the one for a start that failed.
  platform.module.folder = "C:\\Z\" x \"\\ZETLoader";
  platform.AddFile("C:\\Z\" x \"\\ZET_Update\\ZET_Update.exe");
  platform.AddFile("C:\\Z\" x \"\\ZETLoader\\A_ZETUpdateParam.txt", "-n");
  EXPECT_FALSE(StartUpdate(platform, "A"));
  EXPECT_TRUE(platform.started.empty());
  ExpectOneMessage("ZET_Update-Aufruf ist fehlgeschlagen:\r\n-n");
}

struct FirstItemCase {
  const char* name;
  const char* content;
  const char* parameters;  // "" when the file holds no valid parameter text
};

// The fixture already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ParameterFileTest : public UpdateProfilesTest,
                          public ::testing::WithParamInterface<FirstItemCase> {};

TEST_P(ParameterFileTest, PassesOnlyTheFirstItem) {
  const auto& c = GetParam();
  platform.AddFile(kUpdater);
  AddProfile("P", c.content);

  const bool started = StartUpdate(platform, "P");
  // An empty expectation marks a rejected file: no start and exactly one message.
  if (*c.parameters) {
    EXPECT_TRUE(started);
    ASSERT_EQ(platform.started.size(), 1u);
    EXPECT_EQ(platform.started[0].command_line,
              std::string("W:\\ZETACADAPPSBASE\\ZET_Update\\ZET_Update.exe ") + c.parameters);
    EXPECT_TRUE(platform.message_boxes.empty());
  } else {
    EXPECT_FALSE(started);
    EXPECT_TRUE(platform.started.empty());
    ExpectOneMessage("Keine gueltige Parameterdatei fuer Update vorhanden/ausgewaehlt)");
  }
}

// The first item ends at a comma or line end. An opening quote after skipped blanks changes that:
// the item runs to the closing quote, keeps commas and blanks, and loses the quotes, so "-e -f,
// -h" in quotes passes whole. Tabs are not skipped. An item that comes out empty rejects the file
// even when more text follows, as in ", -e".
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterFileTest,
    ::testing::Values(FirstItemCase{"EndsAtTheComma", "-e -f, -h", "-e -f"},
                      FirstItemCase{"QuotedKeepsTheCommas", "\"-e -f, -h\", -n", "-e -f, -h"},
                      FirstItemCase{"EndsAtTheLineEnd", "-e\r\n-f", "-e"},
                      FirstItemCase{"EndsAtABareLineFeed", "-e\n-f", "-e"},
                      FirstItemCase{"LeadingBlanksSkipped", "   -e", "-e"},
                      FirstItemCase{"BlanksInsideQuotesKept", "  \" -e \"", " -e "},
                      FirstItemCase{"TabsAreNotBlanks", "\t-e", "\t-e"},
                      FirstItemCase{"PlaceholderOnlyInItsOwnLetterCase", "-s %zetaab%",
                                    "-s %zetaab%"},
                      FirstItemCase{"EmptyFile", "", ""}, FirstItemCase{"OnlyBlanks", "   ", ""},
                      FirstItemCase{"EmptyFirstItem", ", -e", ""},
                      FirstItemCase{"EmptyFirstLine", "\r\n-e", ""},
                      FirstItemCase{"EmptyQuotedItem", "\"\", -e", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zet::update
