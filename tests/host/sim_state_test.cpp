/*
 * Checks the JSON form of the host state: reading it, filling in what is left out, refusing what
 * does not fit, and writing it back. Tests that use files place raw text in a fake file system or
 * read back what a save left there. An absent file stands for a default host, whereas one that
 * exists but cannot be read or understood raises zet::Error.
 */
#include <gtest/gtest.h>

#include "fakes/fake_platform.h"
#include "host/sim/sim_host.h"
#include "support/error.h"
#include "support/text.h"

namespace zet::host::sim {
namespace {

constexpr const char* kFolder = "C:\\Host";

class StateFile : public ::testing::Test {
 protected:
  // Saving into a folder that does not exist fails, so the folder has to be there first.
  void SetUp() override { files_.AddFolder(kFolder); }

  static std::string PathOf(const std::string& name) { return std::string(kFolder) + "\\" + name; }
  // Puts the text in place without SaveStateFile(), which is how malformed JSON gets into a file.
  std::string Write(const std::string& name, const std::string& text) {
    files_.AddFile(PathOf(name), text);
    return PathOf(name);
  }
  std::string Read(const std::string& path) const { return files_.FileContent(path); }

  zet::testing::FakePlatform files_;
};

void ExpectDefaultState(const State& state) {
  EXPECT_EQ(state.version, "16.2s (LMS Tech)");
  EXPECT_EQ(state.profiles, std::vector<std::string>{"<<Unnamed Profile>>"});
  EXPECT_EQ(state.active_profile, "<<Unnamed Profile>>");
  EXPECT_EQ(state.support_path, "");
  EXPECT_TRUE(state.menu_groups.empty());
  EXPECT_TRUE(state.vb_projects.empty());
  // Must be an empty JSON object; a default-constructed nlohmann::json is null and would fail
  // here.
  EXPECT_EQ(state.variables, nlohmann::json::object());
  EXPECT_TRUE(state.fail.empty());
}

TEST_F(StateFile, MissingFileOrEmptyObjectGivesTheDefaultHost) {
  ExpectDefaultState(LoadStateFile(files_, PathOf("absent.json")));
  ExpectDefaultState(LoadStateFile(files_, Write("empty.json", "{}")));
}

TEST_F(StateFile, SavedStateLoadsBackUnchanged) {
  State state;
  state.version = "24.1s (LMS Tech)";
  state.profiles = {"<<Unnamed Profile>>", "Vorgabe", "Größe", "Tab\there \"A\""};
  state.active_profile = "Größe";
  // The control characters \x01 and \x1f may not stand raw in a JSON string, so they come back
  // only if writing and reading agree on escapes.
  state.support_path = "C:\\Acad\\Support;C:\\Zet\\SHX;\x01\x1f\x7f";
  state.menu_groups = {{"ACAD", "C:\\Acad\\Support\\acad.cui"}, {"ZET\\X", "C:\\Zet\\zet.mns"}};
  state.vb_projects = {{"Tools", "C:\\Tools\\tools.dvb"}};
  state.variables = {{"ACADLSPASDOC", 1}, {"USERS1", "Text \"quoted\""}};
  state.fail = {"LoadDVB", "MenuGroups.Load"};

  const auto path = PathOf("state.json");
  SaveStateFile(files_, path, state);
  const auto loaded = LoadStateFile(files_, path);
  // Compares in one step all that StateToJson() writes. The checks after it look at the fields
  // themselves, since a value that StateToJson() left out would not show here.
  EXPECT_EQ(StateToJson(loaded), StateToJson(state));
  EXPECT_EQ(loaded.active_profile, "Größe");
  ASSERT_EQ(loaded.menu_groups.size(), 2u);
  EXPECT_EQ(loaded.menu_groups[1].name, "ZET\\X");
  EXPECT_EQ(loaded.menu_groups[1].menu_file_name, "C:\\Zet\\zet.mns");

  // Pretty-printed in the order of the schema, texts as UTF-8, and the same bytes every time.
  const auto text = Read(path);
  EXPECT_NE(text.find("\n  \"Version\": \"24.1s (LMS Tech)\",\n"), std::string::npos);
  EXPECT_NE(text.find("Größe"), std::string::npos);
  // Each key must start further on than the one before; the opening brace at 0 puts the first key
  // above this initial value. A plain nlohmann::json object iterates alphabetically, which would
  // place ActiveProfile first and fail.
  std::size_t last = 0;
  for (const char* key : {"\"Version\"", "\"Profiles\"", "\"ActiveProfile\"", "\"SupportPath\"",
                          "\"MenuGroups\"", "\"VBProjects\"", "\"Variables\"", "\"Fail\""}) {
    const auto at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  SaveStateFile(files_, path, loaded);
  EXPECT_EQ(Read(path), text);
}

TEST_F(StateFile, DefaultStateIsWrittenWithEveryKey) {
  const auto path = PathOf("defaults.json");
  SaveStateFile(files_, path, State());
  const auto json = nlohmann::json::parse(Read(path));
  // Compared after parsing, so key order and layout do not matter here.
  EXPECT_EQ(json, nlohmann::json::parse(R"json({
    "Version": "16.2s (LMS Tech)", "Profiles": ["<<Unnamed Profile>>"],
    "ActiveProfile": "<<Unnamed Profile>>", "SupportPath": "", "MenuGroups": [],
    "VBProjects": [], "Variables": {}, "Fail": []
})json"));
}

TEST(FormatStateText, RefusesTextThatIsNotUtf8) {
  State state;
  // 0xC4 starts a two-byte UTF-8 sequence, but the text ends there.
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

// Each of the two fills in the other: a list without an active profile makes its first entry, "A",
// active; an active profile without a list becomes the only entry. With both given, neither is
// changed.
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
  // On a const object, operator[] may be used only with a key that exists; it does not insert one.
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
    LoadStateFile(files_, path);
    FAIL() << "no error for " << GetParam().text;
  } catch (const zet::Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
  }
}

// An empty file is invalid JSON, unlike a missing one, which gives the defaults. Positions in
// messages count from zero, so the 2 in ["A", 2] is reported at "Profiles"[1]. Unknown keys are
// refused at the top level and inside entries, so a misspelling such as Versoin cannot quietly
// leave a default in place.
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

TEST_F(StateFile, AFolderOrAFileThatCannotBeReadIsNoStateFile) {
  EXPECT_THROW(LoadStateFile(files_, kFolder), zet::Error);
  const auto path = Write("locked.json", "{}");
  // The path goes into the set in upper case, so its spelling here need not match the one used for
  // the file.
  files_.fail_reads.insert(UpperCase(path));
  try {
    LoadStateFile(files_, path);
    FAIL() << "no error";
  } catch (const zet::Error& e) {
    EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
  }
}

// The state must be refused before the file is touched, or the old content "{}" would be lost.
TEST_F(StateFile, TextThatIsNotUtf8IsRefusedAndTheOldFileKept) {
  const auto path = Write("state.json", "{}");
  State state;
  // The literal is split because a hex escape takes in every hex digit that follows: "\xDFe" would
  // be one escape, too large for a char.
  state.support_path =
      "C:\\Gr\xF6\xDF"
      "e";  // Windows-1252, not UTF-8
  try {
    SaveStateFile(files_, path, state);
    FAIL() << "no error";
  } catch (const zet::Error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(Read(path), "{}");
}

TEST_F(StateFile, AWriteThePlatformRefusesThrowsNamingTheFile) {
  // SetUp() adds C:\Host but no folder "missing" below it, so the write is refused.
  const auto path = PathOf("missing\\state.json");
  try {
    SaveStateFile(files_, path, State());
    FAIL() << "no error";
  } catch (const zet::Error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zet::host::sim
