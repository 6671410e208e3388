/*
 * Checks how the bytes of a configuration file become an AppConfig record, and when there is no
 * record at all. The grammar cases run through one parameterised test: each puts its bytes into a
 * fake platform, reads them back with ReadAppConfig and compares the result with an expected
 * record as text. The tests after them cover what lies outside the grammar: a missing file,
 * another host version, a failing read, a folder in the file's place and the spelling of the
 * folder path.
 */
#include "catalogue/app_config.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "fakes/fake_platform.h"

namespace zet::catalogue {
namespace {

const std::string kFolder = "C:\\Install\\Alpha";
// The same file name is passed to ReadAppConfig in Read below; the two must stay in step, or the
// cases would find no file.
const std::string kConfig = kFolder + "\\ZETLoad16.cfg";

// Every field, so that a failing comparison shows what differs.
std::string Describe(const AppConfig& record) {
  std::ostringstream out;
  out << "AppDirName=[" << record.AppDirName << "] AppID=" << record.AppID << " AppName=["
      << record.AppName << "] AppDescription=[" << record.AppDescription << "] AutoLoad=["
      << record.AutoLoad << "] BaseAcadApp=[" << record.BaseAcadApp << "] MenuLoad=["
      << record.MenuLoad << "] LispLoad=[" << record.LispLoad << "] VlxLoad=[" << record.VlxLoad
      << "] ArxLoad=[" << record.ArxLoad << "] DvbLoad=[" << record.DvbLoad << "] DvbUnLoad=["
      << record.DvbUnLoad << "] DLLRegister=[" << record.DLLRegister
      << "] FormIndex=" << record.FormIndex;
  return out.str();
}

using Fields = std::initializer_list<std::pair<std::string AppConfig::*, std::string>>;

// The record expected from kFolder: the given text fields, the rest empty.
AppConfig Record(Fields fields, std::int32_t app_id = 0) {
  AppConfig record;
  record.AppDirName = kFolder;
  record.AppID = app_id;
  // Each pair names a field by member pointer, so a case lists just the fields it fills; a field
  // left out is expected to be empty.
  for (const auto& [field, value] : fields) record.*field = value;
  return record;
}

// GoogleTest builds a new fixture for each test, so a file or a read failure set up in one test
// does not reach the next.
class ConfigFile : public ::testing::Test {
 protected:
  std::shared_ptr<AppConfig> Read(const std::string& bytes) {
    platform_.AddFile(kConfig, bytes);
    return ReadAppConfig(platform_, kFolder, "ZETLoad16.cfg");
  }

  testing::FakePlatform platform_;
};

// The bytes are the complete content of the file, so line ends, and their absence at the end, are
// part of a case.
struct GrammarCase {
  const char* name;
  std::string bytes;
  std::optional<AppConfig> expected;  // nullopt: no record
};

// Joins the fixture's fake platform with the case parameter; Read comes from the one, GetParam
// from the other.
class Grammar : public ConfigFile, public ::testing::WithParamInterface<GrammarCase> {};

TEST_P(Grammar, ReadsTheRecordTheFileDescribes) {
  const auto& c = GetParam();
  const auto record = Read(c.bytes);

  if (!c.expected) {
    // The message dereferences a record that should be null. That is sound because GoogleTest
    // evaluates the streamed part only when the check fails, and then there is a record.
    EXPECT_EQ(record, nullptr) << Describe(*record);
    return;
  }
  // ASSERT rather than EXPECT: it leaves the test before the next line would dereference null.
  ASSERT_NE(record, nullptr);
  // Compared as text, so a new AppConfig field goes unchecked until Describe prints it as well.
  EXPECT_EQ(Describe(*record), Describe(*c.expected));
}

// A line counts only with exactly one equal sign. That explains "APPNAME=X\nLISPLOAD=a.lsp\n": a
// line feed alone ends no line, so this is one line with two signs, it is ignored, and without a
// name there is no record. A later valid line replaces an earlier one, even with an empty value,
// but an invalid APPID does not: 2147483648 is one above the 32-bit maximum and leaves the earlier
// 5. The smallest APPID is written as -2147483647 - 1 because 2147483648 does not fit an int
// literal. Case names become test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    ReadAppConfig, Grammar,
    ::testing::Values(
        GrammarCase{"OnlyTheName", "APPNAME = SampleApp",
                    Record({{&AppConfig::AppName, "SampleApp"}})},
        GrammarCase{"NoName", "LISPLOAD = a.lsp\r\nAUTOLOAD = 1\r\n", {}},
        GrammarCase{"BlankName", "APPNAME =    \r\nLISPLOAD = a.lsp\r\n", {}},
        GrammarCase{"EmptyFile", "", {}}, GrammarCase{"OtherKeysOnly", "FOO = bar\r\n", {}},
        GrammarCase{"KeyInLowerCase", "appname=X", Record({{&AppConfig::AppName, "X"}})},
        GrammarCase{"ValueKeepsItsCaseAndInnerBlanks", "AppName =  Meine  App  \r\n",
                    Record({{&AppConfig::AppName, "Meine  App"}})},
        GrammarCase{"TwoEqualSignsIgnoreTheLine", "APPNAME = A = B\r\nAPPNAME = C\r\n",
                    Record({{&AppConfig::AppName, "C"}})},
        GrammarCase{"TwoEqualSignsAfterAGoodLine", "APPNAME = C\r\nAPPNAME = A = B\r\n",
                    Record({{&AppConfig::AppName, "C"}})},
        GrammarCase{"EqualSignInTheTrailingCommentCounts", "APPNAME = Tools 'see = here\r\n", {}},
        GrammarCase{"TrailingComment", "APPNAME = Tools 'the tools\r\n",
                    Record({{&AppConfig::AppName, "Tools"}})},
        GrammarCase{"EqualSignOnlyInTheComment",
                    "APPNAME=X\r\nLISPLOAD=a.lsp\r\nLISPLOAD 'was=b.lsp\r\n",
                    Record({{&AppConfig::AppName, "X"}, {&AppConfig::LispLoad, ""}})},
        GrammarCase{"LastOccurrenceWins", "APPNAME=X\r\nLISPLOAD = a.lsp;b.lsp\r\nLISPLOAD = c.lsp",
                    Record({{&AppConfig::AppName, "X"}, {&AppConfig::LispLoad, "c.lsp"}})},
        GrammarCase{"LeadingTabIsNoBlank", "\tAPPNAME=X\r\n", {}},
        GrammarCase{"TabsInTheValueStay", "APPNAME=X\r\nAPPDESCRIPTION = \tTab\t \r\n",
                    Record({{&AppConfig::AppName, "X"}, {&AppConfig::AppDescription, "\tTab\t"}})},
        GrammarCase{"HashAfterTheFirstCharacterIsText", "APPNAME=X\r\nDVBLOAD = x.dvb # old\r\n",
                    Record({{&AppConfig::AppName, "X"}, {&AppConfig::DvbLoad, "x.dvb # old"}})},
        GrammarCase{
            "Comments", "# APPNAME=A\r\n' APPNAME=B\r\n   # APPNAME=C\r\n  'APPNAME=D\r\n", {}},
        GrammarCase{"CommentLinesBetweenKeys", "# Beispiel\r\nAPPNAME=X\r\n' Ende\r\n",
                    Record({{&AppConfig::AppName, "X"}})},
        GrammarCase{"EmptyKeyIsIgnored", "=X\r\nAPPNAME=Y\r\n",
                    Record({{&AppConfig::AppName, "Y"}})},
        GrammarCase{"BlankAndEmptyLines", "\r\n   \r\n\r\nAPPNAME=X\r\n\r\n",
                    Record({{&AppConfig::AppName, "X"}})},
        GrammarCase{"CarriageReturnAloneEndsALine", "APPNAME=X\rLISPLOAD=a.lsp\r",
                    Record({{&AppConfig::AppName, "X"}, {&AppConfig::LispLoad, "a.lsp"}})},
        GrammarCase{"LineFeedAloneDoesNotEndALine", "APPNAME=X\nLISPLOAD=a.lsp\n", {}},
        GrammarCase{"LineFeedAfterCarriageReturnLineFeedStartsTheNextLine",
                    "APPNAME=X\r\n\nLISPLOAD=a.lsp\r\n", Record({{&AppConfig::AppName, "X"}})},
        GrammarCase{"AppId", "APPNAME=X\r\nAPPID = 12\r\n",
                    Record({{&AppConfig::AppName, "X"}}, 12)},
        GrammarCase{"AppIdSigned", "APPNAME=X\r\nAPPID=-2147483648\r\n",
                    Record({{&AppConfig::AppName, "X"}}, -2147483647 - 1)},
        GrammarCase{"AppIdPlusSign", "APPNAME=X\r\nAPPID=+7\r\n",
                    Record({{&AppConfig::AppName, "X"}}, 7)},
        GrammarCase{"AppIdNotANumber", "APPID = twelve\r\nAPPNAME=X\r\n",
                    Record({{&AppConfig::AppName, "X"}})},
        GrammarCase{"AppIdOutOfRangeKeepsTheEarlierValue",
                    "APPID=5\r\nAPPID=2147483648\r\nAPPNAME=X",
                    Record({{&AppConfig::AppName, "X"}}, 5)},
        GrammarCase{"AppIdWithFractionIsNoNumber", "APPID=5\r\nAPPID=1.5\r\nAPPNAME=X",
                    Record({{&AppConfig::AppName, "X"}}, 5)},
        GrammarCase{"EveryKey",
                    "AppID=42\r\nAPPNAME=Bemassung\r\nappdescription=Bemaßung und Ketten\r\n"
                    "AutoLoad=1\r\nBASEACADAPP=ACAD\r\nMENULOAD=bem.mns\r\nLISPLOAD=bem.lsp|BEM\r\n"
                    "VLXLOAD=bem.vlx\r\nARXLOAD=bem.arx\r\nDVBLOAD=bem.dvb\r\n"
                    "DVBUNLOAD=alt.dvb\r\nDLLREGISTER=bem.dll\r\n",
                    Record({{&AppConfig::AppName, "Bemassung"},
                            {&AppConfig::AppDescription, "Bemaßung und Ketten"},
                            {&AppConfig::AutoLoad, "1"},
                            {&AppConfig::BaseAcadApp, "ACAD"},
                            {&AppConfig::MenuLoad, "bem.mns"},
                            {&AppConfig::LispLoad, "bem.lsp|BEM"},
                            {&AppConfig::VlxLoad, "bem.vlx"},
                            {&AppConfig::ArxLoad, "bem.arx"},
                            {&AppConfig::DvbLoad, "bem.dvb"},
                            {&AppConfig::DvbUnLoad, "alt.dvb"},
                            {&AppConfig::DLLRegister, "bem.dll"}},
                           42)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigFile, NoFileGivesNoRecord) {
  // The folder exists, so the missing file alone is the reason for the null result.
  platform_.AddFolder(kFolder);

  EXPECT_EQ(ReadAppConfig(platform_, kFolder, "ZETLoad16.cfg"), nullptr);
}

TEST_F(ConfigFile, OnlyTheFileOfTheHostVersionIsRead) {
  // Both files lie in one folder with different names in them, so the record shows which file was
  // read.
  platform_.AddFile(kFolder + "\\ZETLoad16.cfg", "APPNAME=Sixteen\r\n");
  platform_.AddFile(kFolder + "\\ZETLoad15.cfg", "APPNAME=Fifteen\r\n");

  const auto fifteen = ReadAppConfig(platform_, kFolder, GetConfigFileName("15"));
  const auto seventeen = ReadAppConfig(platform_, kFolder, GetConfigFileName("17"));

  ASSERT_NE(fifteen, nullptr);
  EXPECT_EQ(fifteen->AppName, "Fifteen");
  // There is no file for 17, and neither of the two others stands in for it.
  EXPECT_EQ(seventeen, nullptr);
}

TEST_F(ConfigFile, AnUnreadableFileGivesNoRecordAndNoError) {
  // The content is valid and would give a record, so null can come only from the failing read.
  platform_.AddFile(kConfig, "APPNAME=X\r\n");
  // Entered in upper case, unlike kConfig, although both mean the same file.
  platform_.fail_reads.insert("C:\\INSTALL\\ALPHA\\ZETLOAD16.CFG");

  EXPECT_EQ(ReadAppConfig(platform_, kFolder, "ZETLoad16.cfg"), nullptr);
}

TEST_F(ConfigFile, AFolderNamedLikeTheFileGivesNoRecord) {
  // The path exists but is a folder, so a check for mere existence would not be enough before
  // reading.
  platform_.AddFolder(kConfig);

  EXPECT_EQ(ReadAppConfig(platform_, kFolder, "ZETLoad16.cfg"), nullptr);
}

TEST_F(ConfigFile, TheFolderIsStoredExactlyAsPassed) {
  platform_.AddFile(kConfig, "APPNAME=X\r\n");

  // Spelled differently from kFolder in letter case: the file must still be found, while the
  // record must carry this spelling and not the one the file was added under.
  const auto record = ReadAppConfig(platform_, "c:\\install\\ALPHA", "ZETLoad16.cfg");

  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->AppDirName, "c:\\install\\ALPHA");
}

}  // namespace
}  // namespace zet::catalogue
