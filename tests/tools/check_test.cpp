// The installation check on the in-memory platform: what it lists and what it warns about.

#include "tools/zetloader/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dialog/f_main.h"
#include "fakes/fake_platform.h"
#include "support/error.h"
#include "support/text.h"

namespace zet::tools::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Builds small installations in a FakePlatform and checks what CheckInstallation,
// CheckInstallationReport and RunCheck make of them. CheckTest owns the platform and the helpers
// that write configuration files and reduce a result to warning kinds or application names; the
// derived fixtures add a parameter table or a stock of files. A test sets up files first and runs
// the check afterwards, often several times on the same platform with a file replaced in between.
// This root is never passed in: the check takes it from the module folder, whose parent it must
// be.
constexpr const char* kRoot = "C:\\Install";

class CheckTest : public ::testing::Test {
 protected:
  // The module folder has to exist before a check, since the root is found through it and a
  // missing root is an error. It holds no configuration file at first and causes no warning by
  // that.
  CheckTest() { platform.AddFolder(platform.module.folder); }

  static std::string Folder(const std::string& name) { return std::string(kRoot) + "\\" + name; }

  // Calling this again for the same folder and file name replaces the text; tests that loop over
  // cases rely on it. Another file name in the same folder adds a second file beside the first.
  void Config(const std::string& folder, const std::string& text,
              const std::string& file = "ZETLoad16.cfg") {
    platform.AddFile(Folder(folder) + "\\" + file, text);
  }

  InstallationCheck Check(const std::string& host_version = "16") {
    return CheckInstallation(platform, host_version);
  }

  // The result refers into the argument, so the check must be kept in a variable: Only(Check())
  // would leave a dangling reference. EXPECT is used because ASSERT cannot return from a function
  // with a result; at(0) then throws for an empty list, which ends the test instead of reading
  // past the end.
  static const CheckedFolder& Only(const InstallationCheck& check) {
    EXPECT_EQ(check.folders.size(), 1u);
    return check.folders.at(0);
  }

  static std::vector<std::string> Kinds(const std::vector<CheckWarning>& warnings) {
    std::vector<std::string> kinds;
    for (const auto& warning : warnings) kinds.push_back(warning.kind);
    return kinds;
  }

  static std::vector<std::string> Names(const InstallationCheck& check) {
    std::vector<std::string> names;
    for (const auto& folder : check.folders) {
      // A folder without an application appears by its path, so it cannot slip through a
      // comparison of names unnoticed.
      names.push_back(folder.record ? folder.record->AppName : "(none) " + folder.folder);
    }
    return names;
  }

  testing::FakePlatform platform;
};

// The folders are added out of order, so the expected order comes from the check: letter case is
// ignored (alpha, Beta, zeta) and Ä sorts after Z. A folder without configuration files and a file
// directly in the root give neither an application nor a warning.
TEST_F(CheckTest, ListsTheApplicationsOfThisHostVersionInDiscoveryOrder) {
  Config("zeta", "APPNAME = Zeta\r\n");
  Config("Ärger", "APPNAME = Ärger\r\n");
  Config("Beta", "APPNAME = Beta\r\nAUTOLOAD = 1\r\n");
  Config("alpha", "APPNAME = Alpha\r\nAUTOLOAD = 0\r\n");
  Config("Old", "APPNAME = Old\r\n", "ZETLoad15.cfg");
  platform.AddFolder(Folder("Empty"));
  Config("Hidden", "APPNAME = Hidden\r\n");
  // Hidden has a valid file from the line before, but with this flag set it is neither listed nor
  // warned about.
  platform.AddFolder(Folder("Hidden"), true);
  platform.AddFile(Folder("ZETLoad16.cfg"), "APPNAME = InTheRoot\r\n");

  const auto check = Check();
  EXPECT_EQ(check.root, kRoot);
  EXPECT_EQ(check.config_file_name, "ZETLoad16.cfg");
  EXPECT_EQ(Names(check), (std::vector<std::string>{"Alpha", "Beta", "Zeta", "Ärger"}));
  EXPECT_EQ(check.folders[0].folder, Folder("alpha"));
  // Old is an application for host 15 only: host 16 does not load it.
  ASSERT_EQ(check.WarningCount(), 1u);
  EXPECT_EQ(check.warnings[0].kind, "application-without-configuration");
  // The warning points to the file that is absent, not to the ZETLoad15.cfg that is there.
  EXPECT_EQ(check.warnings[0].file, Folder("Old") + "\\ZETLoad16.cfg");

  EXPECT_EQ(Names(Check("15")), (std::vector<std::string>{"Old"}));
}

// AUTOLOAD 0 means never and no AUTOLOAD means always, while both 1 and 2 give a check box. The
// applications come back in folder order, so index 0 is Boxed and index 3 the loader.
TEST_F(CheckTest, TellsHowEachApplicationIsActivated) {
  Config("A", "APPNAME = Boxed\r\nAUTOLOAD = 2\r\n");
  Config("B", "APPNAME = Never\r\nAUTOLOAD = 0\r\n");
  Config("C", "APPNAME = Always\r\n");
  Config("ZETLoader", "APPNAME = ZETLoader\r\nAUTOLOAD = 1\r\n");

  const auto json = CheckJson(Check());
  std::vector<std::string> activations;
  for (const auto& application : json["applications"]) {
    activations.push_back(application["activation"].get<std::string>());
  }
  EXPECT_EQ(activations,
            (std::vector<std::string>{"check box", "never loaded", "always loaded", "check box"}));
  EXPECT_FALSE(json["applications"][0]["loader_itself"].get<bool>());
  EXPECT_TRUE(json["applications"][3]["loader_itself"].get<bool>());
}

// One line after "APPNAME = App" and what the check says about it.
struct LineCase {
  // Becomes the last part of the test's name, so it must be unique in the table and consist of
  // letters, digits or underscores.
  const char* name;
  const char* line;
  const char* kind;  // "" for none
};

class ConfigLineTest : public CheckTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ConfigLineTest, WarnsAboutLinesTheLoaderIgnoresOrMisreads) {
  Config("App", std::string("APPNAME = App\r\n") + GetParam().line + "\r\nDVBUNLOAD = x.dvb\r\n");
  const auto check = Check();
  const auto& folder = Only(check);
  ASSERT_TRUE(folder.record);
  if (std::string(GetParam().kind).empty()) {
    EXPECT_THAT(Kinds(folder.warnings), IsEmpty());
    return;
  }
  // Exactly one warning: a line that is wrong in one way must not be reported under a second kind
  // as well.
  ASSERT_THAT(Kinds(folder.warnings), ElementsAre(GetParam().kind));
  EXPECT_EQ(folder.warnings[0].line, 2);
  EXPECT_EQ(folder.warnings[0].file, Folder("App") + "\\ZETLoad16.cfg");
  EXPECT_THAT(folder.warnings[0].text, HasSubstr("ZETLoad16.cfg line 2: "));
}

// Equals signs are counted before a trailing comment is cut off, so "Tools ' see = here" makes
// two, while a line that starts with # or an apostrophe is skipped whole. 2147483648 is one more
// than the largest signed 32-bit number. A line without an equals sign is reported only if it
// starts with a known key, in any letter case: "LispLoad x.lsp" is, the plain German sentence is
// not.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigLineTest,
    ::testing::Values(LineCase{"EqualsInTrailingComment", "APPDESCRIPTION = Tools ' see = here",
                               "several-equals"},
                      LineCase{"TwoEquals", "APPDESCRIPTION = A = B", "several-equals"},
                      LineCase{"MisspeltKey", "APPNAM = Tools", "unknown-key"},
                      LineCase{"NoKey", "= Tools", "unknown-key"},
                      LineCase{"TabBeforeKey", "\tAPPDESCRIPTION = Tools", "tab-in-key"},
                      LineCase{"TabAfterKey", "AUTOLOAD\t= 1", "tab-in-key"},
                      LineCase{"AppIdInWords", "APPID = twelve", "app-id-not-a-number"},
                      LineCase{"AppIdBeyond32Bits", "APPID = 2147483648", "app-id-not-a-number"},
                      LineCase{"KeyWithoutEquals", "LispLoad x.lsp", "no-equals"},
                      LineCase{"OnlyEqualsInComment", "AUTOLOAD ' = 1", "equals-in-comment"},
                      LineCase{"KeySetTwice", "APPNAME = Again", "repeated-key"},
                      LineCase{"CommentWithEquals", "# AUTOLOAD = 1 = 2", ""},
                      LineCase{"ApostropheComment", "' APPNAM = x", ""},
                      LineCase{"TrailingCommentWithoutEquals", "appdescription=Tools ' old", ""},
                      LineCase{"NegativeAppId", "APPID = -12", ""},
                      LineCase{"BlankLine", "   ", ""},
                      LineCase{"PlainText", "Hinweis ohne Gleichheitszeichen", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckTest, AFileWithLineFeedsOnlyIsOneLineForTheLoader) {
  Config("App", "APPNAME = App\nAUTOLOAD = 1\n");
  const auto check = Check();
  const auto& folder = Only(check);
  // Without carriage returns the whole text is a single line with two equals signs, so not even
  // APPNAME is read.
  EXPECT_FALSE(folder.record);
  EXPECT_THAT(Kinds(folder.warnings), ElementsAre("line-feeds-only", "no-application"));
}

TEST_F(CheckTest, LoneLineFeedsAmongCarriageReturnsAreNamedByTheLinesAnEditorShows) {
  Config("App", "APPNAME = App\r\nAUTOLOAD = 1\nAPPID = 3\r\nAPPNAM = x\r\n");
  const auto check = Check();
  const auto& folder = Only(check);
  ASSERT_TRUE(folder.record);
  EXPECT_EQ(folder.record->AutoLoad, "");  // the joined line holds two "=" and counts for nothing
  ASSERT_THAT(Kinds(folder.warnings), ElementsAre("mixed-line-ends", "unknown-key"));
  EXPECT_EQ(folder.warnings[0].line, 2);
  EXPECT_THAT(folder.warnings[0].text, HasSubstr("line 2 end"));
  EXPECT_EQ(folder.warnings[1].line, 4);
}

TEST_F(CheckTest, AFolderWhoseFileNamesNoApplicationIsReported) {
  Config("NoName", "APPDESCRIPTION = Tools\r\n");
  Config("BlankName", "APPNAME =    \r\n");
  Config("Locked", "APPNAME = Locked\r\n");
  // The set takes paths in upper case, as in the test of the update profiles.
  platform.fail_reads.insert(UpperCase(Folder("Locked") + "\\ZETLoad16.cfg"));

  const auto check = Check();
  // Folders without an application stay in the list, in order BlankName, Locked, NoName, so that
  // their warnings have a place. An unreadable file gives its own kind only, not "no-application"
  // on top.
  ASSERT_EQ(check.folders.size(), 3u);
  for (const auto& folder : check.folders) EXPECT_FALSE(folder.record) << folder.folder;
  EXPECT_THAT(Kinds(check.folders[0].warnings), ElementsAre("no-application"));  // BlankName
  EXPECT_THAT(Kinds(check.folders[1].warnings), ElementsAre("unreadable-file"));
  EXPECT_THAT(Kinds(check.folders[2].warnings), ElementsAre("no-application"));
}

// Puts one key line into the application App and returns the folder's warnings as "kind: text". Of
// the menus only here.mns exists under its own name; twin has just its .cui file.
class EntryTest : public CheckTest {
 protected:
  EntryTest() {
    for (const auto* file : {"here.mns", "twin.cui", "a.lsp", "k.vlx", "p.dvb", "r.dll"}) {
      platform.AddFile(Folder("App") + "\\" + file);
    }
  }

  std::vector<std::string> Warnings(const std::string& key_line, const std::string& host = "16") {
    Config("App", "APPNAME = App\r\n" + key_line + "\r\n",
           "ZETLoad" + GetField(host, 0, ".") + ".cfg");
    std::vector<std::string> texts;
    const auto check = Check(host);
    for (const auto& warning : Only(check).warnings) {
      texts.push_back(warning.kind + ": " + warning.text);
    }
    return texts;
  }
};

TEST_F(EntryTest, EntriesThatNameExistingFilesPass) {
  // Blanks around an entry and empty entries between semicolons are dropped. twin.mns passes
  // through twin.cui: a plain "16" does not say which release it is, and the check then accepts
  // either twin, .cui or .mnc.
  EXPECT_THAT(Warnings("MENULOAD = here.mns ; twin.mns;;"), IsEmpty());
  // The part after "|" is a symbol and not part of the file name; it may be empty. The file is
  // found in any letter case.
  EXPECT_THAT(Warnings("LISPLOAD = a.lsp|APP:LOADED; a.lsp|; A.LSP"), IsEmpty());
  EXPECT_THAT(Warnings("VLXLOAD = k.vlx|K"), IsEmpty());
  EXPECT_THAT(Warnings("DVBLOAD = p.dvb"), IsEmpty());
  EXPECT_THAT(Warnings("DLLREGISTER = r.dll"), IsEmpty());
  EXPECT_THAT(Warnings("DVBUNLOAD = retired.dvb"), IsEmpty());  // need not be installed
}

TEST_F(EntryTest, MissingFilesAreNamedWithTheirPathAndLine) {
  const auto path = Folder("App") + "\\";
  // The path of the entry keeps its spelling, while the twin that was tried is named in upper
  // case.
  EXPECT_THAT(Warnings("MENULOAD = gone.mns", "16.2"),
              ElementsAre("missing-file: ZETLoad16.cfg line 2: MENULOAD entry \"gone.mns\": no "
                          "file " +
                          path + "gone.mns nor C:\\INSTALL\\APP\\GONE.CUI"));
  // The existing a.lsp is passed over in silence. The quoted entry keeps its symbol, but the path
  // ends before the "|".
  EXPECT_THAT(Warnings("LISPLOAD = a.lsp; gone.lsp|SYM"),
              ElementsAre("missing-file: ZETLoad16.cfg line 2: LISPLOAD entry \"gone.lsp|SYM\": "
                          "no file " +
                          path + "gone.lsp"));
  EXPECT_THAT(Warnings("VLXLOAD = gone.vlx"), ElementsAre(HasSubstr("VLXLOAD entry \"gone.vlx\"")));
  EXPECT_THAT(Warnings("DVBLOAD = gone.dvb"), ElementsAre(HasSubstr("DVBLOAD entry \"gone.dvb\"")));
  EXPECT_THAT(Warnings("DLLREGISTER = gone.dll"),
              ElementsAre(HasSubstr("loads no later application")));
}

TEST_F(EntryTest, TheCustomisationTwinOfAMenuCountsOnlyForHost16) {
  EXPECT_THAT(Warnings("MENULOAD = twin.mns", "16.2"), IsEmpty());
  EXPECT_THAT(Warnings("MENULOAD = twin.mns", "16.1"),
              ElementsAre("missing-file: ZETLoad16.cfg line 2: MENULOAD entry \"twin.mns\": no "
                          "file " +
                          Folder("App") + "\\twin.mns nor C:\\INSTALL\\APP\\TWIN.MNC"));
  // For host 17 no twin is tried at all. EndsWith proves it: the text must stop after the .mns
  // path, without a "nor".
  EXPECT_THAT(Warnings("MENULOAD = twin.mns", "17"),
              ElementsAre(::testing::EndsWith("no file " + Folder("App") + "\\twin.mns")));
}

TEST_F(EntryTest, TheCompiledMenuCountsForHostsBefore16Point2) {
  platform.AddFile(Folder("App") + "\\built.mnc");
  // The plain "16" is in this list too, although it also accepts a .cui file.
  for (const auto* host : {"15", "16", "16.1"}) {
    EXPECT_THAT(Warnings("MENULOAD = built.mns", host), IsEmpty()) << host;
  }
  for (const auto* host : {"16.2", "17"}) {
    EXPECT_THAT(Warnings("MENULOAD = built.mns", host), ElementsAre(HasSubstr("missing-file")))
        << host;
  }
}

TEST_F(EntryTest, EntriesWithAPathOfTheirOwnAreJoinedToTheFolderAnyway) {
  // The joined path in the text shows what the loader really looks for. The missing file is part
  // of this one warning and does not lead to a separate "missing-file".
  EXPECT_THAT(Warnings("LISPLOAD = C:\\Tools\\a.lsp"),
              ElementsAre("absolute-path: ZETLoad16.cfg line 2: LISPLOAD entry "
                          "\"C:\\Tools\\a.lsp\" is a path of its own, but the loader joins "
                          "every entry to the application folder and takes " +
                          Folder("App") + "\\C:\\Tools\\a.lsp, which does not exist"));
  // Even DVBUNLOAD, whose files are otherwise not looked for, is checked for a path of its own. A
  // network path and a leading slash count as one just like a drive letter.
  EXPECT_THAT(Warnings("DVBUNLOAD = \\\\server\\p.dvb"), ElementsAre(HasSubstr("absolute-path")));
  EXPECT_THAT(Warnings("MENULOAD = /srv/m.mns"), ElementsAre(HasSubstr("absolute-path")));
  // ".." works where the file system resolves it, but leads out of the application folder.
  EXPECT_THAT(Warnings("LISPLOAD = ..\\Common\\c.lsp"),
              ::testing::Contains(HasSubstr("parent-folder: ZETLoad16.cfg line 2: LISPLOAD entry "
                                            "\"..\\Common\\c.lsp\" leads out")));
  // Unlike a path of its own, a parent folder does not stop the search, so the missing file is
  // reported as a second warning.
  EXPECT_THAT(Warnings("DVBLOAD = ..\\gone.dvb"),
              ElementsAre(HasSubstr("parent-folder"), HasSubstr("missing-file")));
  // Two dots inside a file name are no parent folder; only a whole path part ".." counts.
  platform.AddFile(Folder("App") + "\\a..b.lsp");
  EXPECT_THAT(Warnings("LISPLOAD = a..b.lsp"), IsEmpty());
}

TEST_F(EntryTest, LispEntriesTheLoaderSkipsAreReportedNotLookedFor) {
  EXPECT_THAT(Warnings("LISPLOAD = |ONLY:SYMBOL"),
              ElementsAre(HasSubstr("skipped-entry: ZETLoad16.cfg line 2: LISPLOAD entry "
                                    "\"|ONLY:SYMBOL\": no file name before \"|\"")));
  // ";" and "'" cannot reach a symbol: they end the entry and the value first.
  for (const auto* symbol : {"(princ)", "A B", "X\"Y", "A\tB",
                             "A\x01"
                             "B"}) {
    // gone.vlx does not exist, yet "missing-file" must not appear: an entry with an unusable
    // symbol is skipped before its file is looked for. The last symbol is written as two literals
    // because B is a hexadecimal digit and would otherwise be read into the escape \x01.
    const auto texts = Warnings(std::string("VLXLOAD = gone.vlx|") + symbol);
    EXPECT_THAT(texts, ElementsAre(HasSubstr("skipped-entry: ZETLoad16.cfg line 2: VLXLOAD entry")))
        << "symbol " << symbol;
  }
}

struct AutoloadCase {
  const char* value;
  const char* kind;  // "" for none
};

class AutoloadTest : public CheckTest, public ::testing::WithParamInterface<AutoloadCase> {};

TEST_P(AutoloadTest, AnAutoloadThatReadsOtherwiseThanItLooksIsReported) {
  Config("A", std::string("APPNAME = A\r\nAPPID = 4\r\nAUTOLOAD = ") + GetParam().value + "\r\n");
  const auto check = Check();
  const auto& folder = Only(check);
  if (std::string(GetParam().kind).empty()) {
    EXPECT_THAT(Kinds(folder.warnings), IsEmpty());
    return;
  }
  ASSERT_THAT(Kinds(folder.warnings), ElementsAre(GetParam().kind));
  EXPECT_EQ(folder.warnings[0].line, 3);
  EXPECT_THAT(folder.warnings[0].text, HasSubstr("ZETLoad16.cfg line 3: AUTOLOAD"));
}

// Only the exact text 0 means never loaded. Spellings that merely look like it, such as 00, -0 or
// a quoted 0, load the application always, and so does a 0 after a tab, because the tab is not
// trimmed as a blank is. 01, 1.0 and "0 1" are reported under the other kind; 0, 1 and 12 pass.
INSTANTIATE_TEST_SUITE_P(
    Values, AutoloadTest,
    ::testing::Values(AutoloadCase{"no", "always-loaded"}, AutoloadCase{"00", "always-loaded"},
                      AutoloadCase{"0.0", "always-loaded"}, AutoloadCase{"\t0", "always-loaded"},
                      AutoloadCase{"\"0\"", "always-loaded"}, AutoloadCase{"-0", "always-loaded"},
                      AutoloadCase{"0 1", "autoload-reads-otherwise"},
                      AutoloadCase{"1.0", "autoload-reads-otherwise"},
                      AutoloadCase{"01", "autoload-reads-otherwise"}, AutoloadCase{"0", ""},
                      AutoloadCase{"1", ""}, AutoloadCase{"12", ""}));

TEST_F(CheckTest, AnUnknownKeyNearAKnownOneNamesIt) {
  // Covers swapped, missing and added letters, a blank inside the key, and another letter case.
  // The message quotes the key as written and suggests the known one in capitals.
  const std::pair<const char*, const char*> cases[] = {
      {"LISPLAOD", "LISPLOAD"}, {"APPNAM", "APPNAME"},     {"MenuLoads", "MENULOAD"},
      {"DVBLOD", "DVBLOAD"},    {"LISP LOAD", "LISPLOAD"}, {"AUTOLAD", "AUTOLOAD"},
  };
  for (const auto& [written, meant] : cases) {
    Config("App", std::string("APPNAME = App\r\n") + written + " = x\r\n");
    const auto check = Check();
    ASSERT_EQ(Only(check).warnings.size(), 1u) << written;
    EXPECT_THAT(Only(check).warnings[0].text, HasSubstr(std::string("\"") + written +
                                                        "\" is none of the twelve keys (did you "
                                                        "mean " +
                                                        meant + "?)"));
  }
  // LOAD is the end of several known keys but three letters short even of DVBLOAD, which is too
  // far for a suggestion. The unknown key itself is still reported.
  for (const auto* far : {"HINWEIS", "PROJEKT", "LOAD"}) {
    Config("App", std::string("APPNAME = App\r\n") + far + " = x\r\n");
    const auto check = Check();
    ASSERT_EQ(Only(check).warnings.size(), 1u) << far;
    EXPECT_THAT(Only(check).warnings[0].text, Not(HasSubstr("did you mean"))) << far;
  }
}

// Versions are sorted as numbers, so 9 comes before 15, and a version found in two folders is
// listed once. ZETLoadX.cfg and ZETLoad015.cfg do not count: one has no number, the other a
// leading zero.
TEST_F(CheckTest, TheDefaultHostVersionsAreThoseWithConfigurationFiles) {
  Config("A", "APPNAME = A\r\n", "ZETLoad17.cfg");
  Config("B", "APPNAME = B\r\n", "ZETLoad15.cfg");
  Config("B", "APPNAME = B\r\n", "ZETLoad9.cfg");
  Config("C", "APPNAME = C\r\n", "ZETLoad15.cfg");
  Config("C", "", "ZETLoadX.cfg");
  Config("C", "", "ZETLoad015.cfg");
  EXPECT_EQ(ConfiguredHostVersions(platform, kRoot), (std::vector<std::string>{"9", "15", "17"}));
  // An empty list of versions asks for the configured ones; a list with entries is taken as it is.
  const auto report = CheckInstallationReport(platform, {});
  ASSERT_EQ(report.versions.size(), 3u);
  EXPECT_EQ(Names(report.versions[1]), (std::vector<std::string>{"B", "C"}));
  std::ostringstream out;
  PrintCheck(report, out);
  EXPECT_THAT(out.str(),
              HasSubstr("\nHost version: 15 (configuration files ZETLoad15.cfg)\n\nB\n"));
  // Each version warns for the folders it finds nothing in: A and C for 9, A for 15, B and C
  // for 17.
  EXPECT_THAT(out.str(), HasSubstr("\n1 application for host 9, 2 applications for host 15, 1 "
                                   "application for host 17, 5 warnings\n"));
  EXPECT_THAT(out.str(), HasSubstr("warning: folder C:\\Install\\A has ZETLoad17.cfg but no "
                                   "ZETLoad9.cfg: a host of version 9 does not load this "
                                   "application\n"));

  // No folder has a file for 11, so A, B and C each cause a warning, and the version is still
  // reported although it has no applications.
  const auto empty = CheckInstallationReport(platform, {"11"});
  EXPECT_EQ(empty.versions.size(), 1u);
  EXPECT_EQ(empty.WarningCount(), 3u);
}

// The version 24.1 leads to ZETLoad24.cfg, as only the number before the dot goes into the file
// name. The loader's own folder gets a kind of its own instead of
// "application-without-configuration".
TEST_F(CheckTest, AHostVersionWithoutTheLoadersOwnConfigurationIsReported) {
  // The package ships ZETLoad16.cfg alone; a host of version 24 would load nothing.
  Config("ZETLoader", "APPNAME = ZETLoader\r\nAUTOLOAD = 1\r\n");
  const auto report = CheckInstallationReport(platform, {"24.1"});
  ASSERT_EQ(report.versions.size(), 1u);
  EXPECT_TRUE(report.versions[0].folders.empty());
  ASSERT_THAT(Kinds(report.versions[0].warnings), ElementsAre("loader-without-configuration"));
  EXPECT_EQ(report.versions[0].warnings[0].text,
            "the loader's own folder C:\\Install\\ZETLoader has ZETLoad16.cfg but no "
            "ZETLoad24.cfg: a host of version 24 loads nothing of the loader itself (its LISP "
            "file, its check box)");
  EXPECT_EQ(CheckInstallationReport(platform, {"16"}).WarningCount(), 0u);
}

TEST_F(CheckTest, AnInstallationWithoutConfigurationFilesIsReported) {
  platform.AddFolder(Folder("Empty"));
  const auto report = CheckInstallationReport(platform, {});
  // The warning belongs to the report itself: with no configured version there is no version entry
  // that could carry it.
  EXPECT_THAT(Kinds(report.warnings), ElementsAre("no-configuration-files"));
}

// The comparison folds umlauts too, so Ärger and ÄRGER clash. The first holder of a name stays
// without a warning, and each later one points back to it: C is compared with A across the
// unrelated B, and D, spelt exactly alike, is reported as well.
TEST_F(CheckTest, NamesThatDifferOnlyInLetterCaseShareAnActivationKey) {
  Config("A", "APPNAME = Ärger\r\n");
  Config("B", "APPNAME = Other\r\n");
  Config("C", "APPNAME = ÄRGER\r\n");
  Config("D", "APPNAME = Ärger\r\n");
  const auto check = Check();
  EXPECT_THAT(Kinds(check.folders[0].warnings), IsEmpty());
  EXPECT_THAT(Kinds(check.folders[1].warnings), IsEmpty());
  ASSERT_THAT(Kinds(check.folders[2].warnings), ElementsAre("same-name"));
  EXPECT_THAT(check.folders[2].warnings[0].text, HasSubstr("\"Ärger\" in " + Folder("A")));
  EXPECT_THAT(check.folders[2].warnings[0].text, HasSubstr("ZETLoad16.cfg line 1: "));
  EXPECT_THAT(check.folders[2].warnings[0].text, HasSubstr("another letter case"));
  EXPECT_THAT(Kinds(check.folders[3].warnings), ElementsAre("same-name"));
}

// One installation of equal applications: how many there are, the AUTOLOAD value they share, and
// whether the check must warn.
struct CountCase {
  int applications;
  const char* autoload;
  bool warned;
};

class ApplicationCountTest : public CheckTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ApplicationCountTest, MoreOfferedApplicationsThanTheDialogListsAreReported) {
  for (int i = 0; i < GetParam().applications; ++i) {
    // Counting from 1000 gives each name the same length, App1000, App1001 and so on.
    const auto name = "App" + std::to_string(1000 + i);
    Config(name, "APPNAME = " + name + "\r\nAUTOLOAD = " + GetParam().autoload + "\r\n");
  }
  const auto check = Check();
  EXPECT_EQ(check.folders.size(), static_cast<std::size_t>(GetParam().applications));
  if (GetParam().warned) {
    EXPECT_THAT(Kinds(check.warnings), ElementsAre("too-many-applications"));
    // The number is written out and equals dialog::kMaxListedApplications + 1, so the limit is 108
    // and this text has to change along with it.
    EXPECT_THAT(check.warnings[0].text, HasSubstr("109 applications get a check box"));
  } else {
    EXPECT_THAT(Kinds(check.warnings), IsEmpty());
  }
}

// Tests both sides of the limit. The third case has one application too many as well, but with
// AUTOLOAD 0 none of them gets a check box, so the dialog has nothing to list.
INSTANTIATE_TEST_SUITE_P(Counts, ApplicationCountTest,
                         ::testing::Values(CountCase{dialog::kMaxListedApplications, "1", false},
                                           CountCase{dialog::kMaxListedApplications + 1, "1", true},
                                           CountCase{dialog::kMaxListedApplications + 1, "0",
                                                     false}));

// A profile is named by what stands before _ZETUpdateParam.txt; readme.txt does not fit the
// pattern and is ignored. In "  ,-e" the first item, up to the comma, is only blanks. Gesperrt has
// usable text, but reading it fails, and that is reported like an empty file.
TEST_F(CheckTest, ListsTheUpdateProfilesAndWarnsAboutAnEmptyFirstItem) {
  const auto module = platform.module.folder + "\\";
  platform.AddFile(module + "Intern_ZETUpdateParam.txt", "\"-s'%ZETAAB%', -e\"\r\n");
  platform.AddFile(module + "Leer_ZETUpdateParam.txt", "  ,-e\r\n");
  platform.AddFile(module + "Gesperrt_ZETUpdateParam.txt", "-e\r\n");
  platform.fail_reads.insert(UpperCase(module + "Gesperrt_ZETUpdateParam.txt"));
  platform.AddFile(module + "readme.txt", "");

  // In the platform's listing order, by name.
  const auto check = CheckInstallationReport(platform, {"16"});
  EXPECT_EQ(check.update_folder, platform.module.folder);
  ASSERT_EQ(check.update_profiles.size(), 3u);
  EXPECT_EQ(check.update_profiles[0].name, "Gesperrt");
  EXPECT_THAT(Kinds(check.update_profiles[0].warnings), ElementsAre("empty-update-parameters"));
  EXPECT_EQ(check.update_profiles[1].name, "Intern");
  EXPECT_EQ(check.update_profiles[1].parameter_file, module + "Intern_ZETUpdateParam.txt");
  EXPECT_THAT(Kinds(check.update_profiles[1].warnings), IsEmpty());
  EXPECT_EQ(check.update_profiles[2].name, "Leer");
  EXPECT_THAT(Kinds(check.update_profiles[2].warnings), ElementsAre("empty-update-parameters"));
}

TEST_F(CheckTest, AMissingRootIsAnErrorNotAnEmptyInstallation) {
  // Only the module's path changes; no such folder is added to the platform, so the root
  // C:\Elsewhere is missing. The second path has no backslash and therefore no parent to serve as
  // root.
  platform.module.folder = "C:\\Elsewhere\\ZETLoader";
  EXPECT_THROW(Check(), Error);
  platform.module.folder = "NoBackslash";
  EXPECT_THROW(Check(), Error);

  std::ostringstream out, notes;
  // RunCheck turns the exception into a status and a message on the notes stream. The output
  // stream stays empty, so no half-written report is left there.
  EXPECT_EQ(RunCheck(platform, {"16"}, false, out, notes), kCheckUsage);
  EXPECT_EQ(out.str(), "");
  EXPECT_THAT(notes.str(), HasSubstr("zetloader check: "));
}

TEST_F(CheckTest, TheExitStatusSaysWhetherThereAreWarnings) {
  Config("App", "APPNAME = App\r\n");
  std::ostringstream out, notes;
  EXPECT_EQ(RunCheck(platform, {"16"}, false, out, notes), kCheckClean);
  // With a single version the summary leaves out "for host 16", which it adds when several are
  // reported.
  EXPECT_THAT(out.str(), HasSubstr("1 application, no warnings"));
  EXPECT_THAT(out.str(), Not(HasSubstr("warning:")));

  Config("App", "APPNAME = App\r\nAPPNAM = App\r\n");
  // Empties the stream, as the texts expected next must come from the second run alone.
  out.str("");
  EXPECT_EQ(RunCheck(platform, {"16"}, false, out, notes), kCheckWarnings);
  EXPECT_THAT(out.str(), HasSubstr("App\n  folder: C:\\Install\\App\n  activation: always loaded, "
                                   "no check box (no AUTOLOAD)\n  warning: ZETLoad16.cfg line 2: "
                                   "\"APPNAM\" is none of the twelve keys"));
  EXPECT_THAT(out.str(), HasSubstr("1 application, 1 warning\n"));

  out.str("");
  EXPECT_EQ(RunCheck(platform, {"16"}, true, out, notes), kCheckWarnings);
  // Parsing the whole stream also proves that the JSON report is the only thing written to it;
  // json::parse throws on text before or after it.
  const auto json = nlohmann::json::parse(out.str());
  EXPECT_EQ(json["warning_count"], 1);
  EXPECT_EQ(json["root"], kRoot);
  ASSERT_EQ(json["host_versions"].size(), 1u);
  const auto& version = json["host_versions"][0];
  EXPECT_EQ(version["host_version"], "16");
  EXPECT_EQ(version["applications"][0]["warnings"][0]["kind"], "unknown-key");
  EXPECT_EQ(version["applications"][0]["warnings"][0]["line"], 2);
}

// The installation is in order, so the usage status can only come from the version. Digits must
// come first and may not run straight into a letter: "16a" is refused, whereas "16.2s" with
// further text after it is accepted, because a dot ends the number.
TEST_F(CheckTest, AHostVersionMustStartWithANumber) {
  Config("App", "APPNAME = App\r\n");
  for (const auto* version : {"", "x", ".2", "sixteen", "16a"}) {
    std::ostringstream out, notes;
    EXPECT_EQ(RunCheck(platform, {version}, false, out, notes), kCheckUsage) << version;
  }
  EXPECT_TRUE(IsHostVersion("17"));
  EXPECT_TRUE(IsHostVersion("16.2s (LMS Tech)"));
}

}  // namespace
}  // namespace zet::tools::test
