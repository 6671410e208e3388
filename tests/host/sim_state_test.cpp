#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakes/scratch_folder.h"
#include "host/sim/sim_host.h"
#include "support/error.h"

namespace zet::host::sim {
namespace {

namespace fs = std::filesystem;

class StateFile : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = scratch_.path(); }
  zet::testing::ScratchFolder scratch_;

  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ / name, std::ios::binary) << text;
    return PathOf(name);
  }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  fs::path folder_;
};

void ExpectDefaultState(const State& state) {
  EXPECT_EQ(state.version, "16.2s (LMS Tech)");
  EXPECT_EQ(state.profiles, std::vector<std::string>{"<<Unnamed Profile>>"});
  EXPECT_EQ(state.active_profile, "<<Unnamed Profile>>");
  EXPECT_EQ(state.support_path, "");
  EXPECT_TRUE(state.menu_groups.empty());
  EXPECT_TRUE(state.vb_projects.empty());
  EXPECT_EQ(state.variables, nlohmann::json::object());
  EXPECT_TRUE(state.fail.empty());
}

TEST_F(StateFile, MissingFileOrEmptyObjectGivesTheDefaultHost) {
  ExpectDefaultState(LoadStateFile(PathOf("absent.json")));
  ExpectDefaultState(LoadStateFile(Write("empty.json", "{}")));
}

TEST_F(StateFile, SavedStateLoadsBackUnchanged) {
  State state;
  state.version = "24.1s (LMS Tech)";
  state.profiles = {"<<Unnamed Profile>>", "Vorgabe", "Größe"};
  state.active_profile = "Größe";
  state.support_path = "C:\\Acad\\Support;C:\\Zet\\SHX";
  state.menu_groups = {{"ACAD", "C:\\Acad\\Support\\acad.cui"}, {"ZET\\X", "C:\\Zet\\zet.mns"}};
  state.vb_projects = {{"Tools", "C:\\Tools\\tools.dvb"}};
  state.variables = {{"ACADLSPASDOC", 1}, {"USERS1", "Text \"quoted\""}};
  state.fail = {"LoadDVB", "MenuGroups.Load"};

  const auto path = PathOf("state.json");
  SaveStateFile(path, state);
  const auto loaded = LoadStateFile(path);
  EXPECT_EQ(StateToJson(loaded), StateToJson(state));
  EXPECT_EQ(loaded.active_profile, "Größe");
  ASSERT_EQ(loaded.menu_groups.size(), 2u);
  EXPECT_EQ(loaded.menu_groups[1].name, "ZET\\X");
  EXPECT_EQ(loaded.menu_groups[1].menu_file_name, "C:\\Zet\\zet.mns");

  // Pretty-printed in the order of the schema, texts as UTF-8, and the same bytes every time.
  const auto text = Read(path);
  EXPECT_NE(text.find("\n  \"Version\": \"24.1s (LMS Tech)\",\n"), std::string::npos);
  EXPECT_NE(text.find("Größe"), std::string::npos);
  std::size_t last = 0;
  for (const char* key : {"\"Version\"", "\"Profiles\"", "\"ActiveProfile\"", "\"SupportPath\"",
                          "\"MenuGroups\"", "\"VBProjects\"", "\"Variables\"", "\"Fail\""}) {
    const auto at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  SaveStateFile(path, loaded);
  EXPECT_EQ(Read(path), text);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(StateFile, DefaultStateIsWrittenWithEveryKey) {
  const auto path = PathOf("defaults.json");
  SaveStateFile(path, State());
  const auto json = nlohmann::json::parse(Read(path));
  EXPECT_EQ(json, nlohmann::json::parse(R"json({
    "Version": "16.2s (LMS Tech)", "Profiles": ["<<Unnamed Profile>>"],
    "ActiveProfile": "<<Unnamed Profile>>", "SupportPath": "", "MenuGroups": [],
    "VBProjects": [], "Variables": {}, "Fail": []
})json"));
}

// The text is the library's own pretty print (two blanks, schema order) of the state, whatever
// the state holds: empty collections, texts that need escapes, several kinds of variables.
TEST(FormatStateText, IsTheLibrarysPrettyPrintOfTheState) {
  State full;
  full.profiles = {"<<Unnamed Profile>>", "Größe \"A\"", "Tab\there"};
  full.support_path = "C:\\S;\x01\x1f\x7f";
  full.menu_groups = {{"AC\"AD\\\\", "C:\\acad.cui"}, {"ZET\\X", "\n\r\b\f"}};
  full.vb_projects = {{"Tools", "C:\\tools.dvb"}};
  full.variables = {{"ACADLSPASDOC", 1}, {"USERS1", "Text"}, {"X", 2.5}};
  full.fail = {"LoadDVB", "MenuGroups.Load"};
  State empty;
  empty.profiles.clear();
  empty.active_profile.clear();
  State one_each;
  one_each.menu_groups = {{"G", "g.mns"}};
  one_each.vb_projects = {{"P", "p.dvb"}};
  one_each.fail = {"LoadDVB"};

  State defaults;
  for (const State* state : {&full, &empty, &one_each, &defaults}) {
    const auto text = FormatStateText(*state);
    EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(2) + "\n", text);
    EXPECT_EQ(nlohmann::json::parse(text), StateToJson(*state));
  }
}

// Files that keep to the schema are read without the document; every file must read as the
// document reads it, and a file it refuses must be refused with the document's complaint.
TEST(ParseStateText, ReadsEveryFileAsTheDocumentReadsIt) {
  const char* texts[] = {
      "{}",
      R"({"Version": "24.1s", "Profiles": ["A", "B"], "ActiveProfile": "B", "SupportPath": "S",
          "MenuGroups": [{"name": "G", "MenuFileName": "g.mns"}, {"MenuFileName": "h.cui",
          "name": "H"}], "VBProjects": [{"filename": "p.dvb", "name": "P"}],
          "Variables": {"B": -2, "A": 1, "C": 2.5, "D": "x"}, "Fail": ["LoadDVB", "LoadDVB"]})",
      R"({"Profiles": ["A", "B"]})",
      R"({"Profiles": []})",
      R"({"ActiveProfile": "Vorgabe"})",
      R"({"MenuGroups": [], "VBProjects": [], "Variables": {}, "Fail": []})",
      R"({"Version": "1", "Version": "2"})",
      R"({"Variables": {"A": 1, "A": "again"}})",
      R"({"MenuGroups": [{"name": "G", "name": "H", "MenuFileName": "g"}]})",
  };
  for (const auto* text : texts) {
    EXPECT_EQ(StateToJson(ParseStateText(text, "f.json")),
              StateToJson(StateFromJson(nlohmann::json::parse(text))))
        << text;
  }
  const char* refused[] = {
      "",
      "[]",
      "\"text\"",
      "{",
      R"({"Other": 1})",
      R"({"Version": 1})",
      R"({"Profiles": ["A", 2]})",
      R"({"MenuGroups": [{"name": "G"}]})",
      R"({"MenuGroups": [{"name": "G", "MenuFileName": "g", "x": 1}]})",
      R"({"VBProjects": [{"name": "P", "MenuFileName": "p"}]})",
      R"({"MenuGroups": ["G"]})",
      R"({"Variables": {"A": true}})",
      R"({"Variables": {"A": [1]}})",
      R"({"Fail": "x"})",
      R"({"Version": "1"} x)",
  };
  for (const auto* text : refused) {
    std::string expected;
    try {
      StateFromJson(nlohmann::json::parse(text));
      ADD_FAILURE() << "the document accepts " << text;
    } catch (const nlohmann::json::exception& e) {
      expected = "The simulated host file \"f.json\" is not valid JSON: " + std::string(e.what());
    } catch (const zet::Error& e) {
      expected = "The simulated host file \"f.json\" is invalid: " + std::string(e.what());
    }
    try {
      ParseStateText(text, "f.json");
      ADD_FAILURE() << "accepted " << text;
    } catch (const zet::Error& e) {
      EXPECT_EQ(e.what(), expected) << text;
    }
  }
}

TEST(FormatStateText, RefusesTextThatIsNotUtf8) {
  State state;
  state.support_path = "C:\\\xC4";
  EXPECT_THROW(FormatStateText(state), zet::Error);
}

TEST(StateFromJson, MissingKeysKeepTheirDefaults) {
  const auto state = StateFromJson(nlohmann::json::parse(R"({"SupportPath": "C:\\S"})"));
  EXPECT_EQ(state.support_path, "C:\\S");
  EXPECT_EQ(state.version, "16.2s (LMS Tech)");
  EXPECT_EQ(state.profiles, std::vector<std::string>{"<<Unnamed Profile>>"});
  EXPECT_EQ(state.active_profile, "<<Unnamed Profile>>");
  EXPECT_TRUE(state.menu_groups.empty());
}

TEST(StateFromJson, ProfilesAndActiveProfileDefaultFromEachOther) {
  const auto listed = StateFromJson(nlohmann::json::parse(R"({"Profiles": ["A", "B"]})"));
  EXPECT_EQ(listed.active_profile, "A");
  const auto active = StateFromJson(nlohmann::json::parse(R"({"ActiveProfile": "Vorgabe"})"));
  EXPECT_EQ(active.profiles, std::vector<std::string>{"Vorgabe"});
  const auto both =
      StateFromJson(nlohmann::json::parse(R"({"Profiles": ["A", "B"], "ActiveProfile": "B"})"));
  EXPECT_EQ(both.profiles, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(both.active_profile, "B");
}

TEST(StateFromJson, ReadsTheIssueExample) {
  const auto state = StateFromJson(nlohmann::json::parse(R"json({
    "Version": "16.2s (LMS Tech)",
    "Profiles": ["<<Unnamed Profile>>", "Vorgabe"],
    "ActiveProfile": "Vorgabe",
    "SupportPath": "C:\\Acad\\Support",
    "MenuGroups": [{"name": "ACAD", "MenuFileName": "C:\\Acad\\Support\\acad.cui"}],
    "VBProjects": [{"name": "Tools", "filename": "C:\\Tools\\tools.dvb"}],
    "Variables": {"ACADLSPASDOC": 0},
    "Fail": ["Preferences.Profiles.ActiveProfile"]})json"));
  EXPECT_EQ(state.active_profile, "Vorgabe");
  EXPECT_EQ(state.support_path, "C:\\Acad\\Support");
  ASSERT_EQ(state.menu_groups.size(), 1u);
  EXPECT_EQ(state.menu_groups[0].name, "ACAD");
  EXPECT_EQ(state.menu_groups[0].menu_file_name, "C:\\Acad\\Support\\acad.cui");
  ASSERT_EQ(state.vb_projects.size(), 1u);
  EXPECT_EQ(state.vb_projects[0].name, "Tools");
  EXPECT_EQ(state.vb_projects[0].filename, "C:\\Tools\\tools.dvb");
  EXPECT_EQ(state.variables["ACADLSPASDOC"], 0);
  EXPECT_EQ(state.fail, std::set<std::string>{"Preferences.Profiles.ActiveProfile"});
}

struct BadFile {
  const char* text;
  const char* says;  // part of the message after the file's name
};

class BadStateFile : public StateFile, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadStateFile, IsRefusedWithAMessageNamingTheFile) {
  const auto path = Write("bad.json", GetParam().text);
  try {
    LoadStateFile(path);
    FAIL() << "no error for " << GetParam().text;
  } catch (const zet::Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadStateFile,
    ::testing::Values(BadFile{"{\"Version\": ", "not valid JSON"}, BadFile{"", "not valid JSON"},
                      BadFile{"[]", "must be a JSON object"},
                      BadFile{R"({"Version": 16.2})", "\"Version\" must be a text"},
                      BadFile{R"({"Profiles": "A"})", "\"Profiles\" must be an array of texts"},
                      BadFile{R"({"Profiles": ["A", 2]})", "\"Profiles\"[1] must be a text"},
                      BadFile{R"({"MenuGroups": {}})", "\"MenuGroups\" must be an array"},
                      BadFile{R"({"MenuGroups": [{"name": "A"}]})", "lacks \"MenuFileName\""},
                      BadFile{R"({"VBProjects": [{"name": "A", "filename": 1}]})",
                              "\"VBProjects\"[0].filename must be a text"},
                      BadFile{R"({"Variables": []})", "\"Variables\" must be an object"},
                      BadFile{R"({"Variables": {"X": [1]}})", "must be a number or a text"},
                      BadFile{R"({"Fail": "LoadDVB"})", "\"Fail\" must be an array of texts"},
                      BadFile{R"({"Versoin": "16.2"})", "unknown key \"Versoin\""},
                      BadFile{R"({"MenuGroups": [{"name": "A", "MenuFile": "x"}]})",
                              "unknown key \"MenuFile\""}));

TEST_F(StateFile, AFolderIsNotAStateFile) {
  EXPECT_THROW(LoadStateFile(folder_.string()), zet::Error);
}

TEST_F(StateFile, TextThatIsNotUtf8IsRefusedAndTheOldFileKept) {
  const auto path = Write("state.json", "{}");
  State state;
  state.support_path =
      "C:\\Gr\xF6\xDF"
      "e";  // Windows-1252, not UTF-8
  try {
    SaveStateFile(path, state);
    FAIL() << "no error";
  } catch (const zet::Error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(Read(path), "{}");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(StateFile, SavingIntoAMissingFolderThrows) {
  EXPECT_THROW(SaveStateFile((folder_ / "missing" / "state.json").string(), State()), zet::Error);
}

}  // namespace
}  // namespace zet::host::sim
