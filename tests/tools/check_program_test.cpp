// `zetloader check` run as an administrator runs it, on a copy of the sample installation.
#ifndef _WIN32

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fakes/zetloader_program.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// Runs the `zetloader` program against a scratch folder and judges it by exit status, standard
// output and standard error. A test may first change the copied files, then calls Check and reads
// either the parsed JSON report or the plain text. Status 1 stands for a report with warnings and
// 2 for a call that cannot be carried out; no test here expects 0, because the sample itself
// causes warnings. The expected names and counts depend on the sample's contents and have to
// follow when those change.
class CheckProgramTest : public zet::testing::ScratchInstallation {
 protected:
  // Extra arguments go after --module-dir, which is therefore part of each call made here; a test
  // that needs --root alone calls RunZetloader itself.
  zet::testing::ProgramOutcome Check(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"check", "--module-dir",
                                     (scratch / "install/ZETLoader").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunZetloader(args);
  }

  // Windows-1252 bytes, as an administrator's editor on Windows writes them.
  void WriteConfig(const std::string& folder, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the program starts. An existing file is replaced. If the folder does not exist, the open
    // fails silently and the test goes on without the new text.
    std::ofstream(scratch / "install" / folder / "ZETLoad16.cfg", std::ios::binary) << bytes;
  }
};

TEST_F(CheckProgramTest, TheSampleInstallationWarnsOnlyWhereAHostFindsNothing) {
  const auto outcome = Check({"--json"});
  // Asserted before parsing, because json::parse throws on output that is not JSON.
  ASSERT_EQ(outcome.status, 1) << outcome.out << outcome.err;
  const auto report = json::parse(outcome.out);
  // Every host version with a configuration file: the sample has files for 15 and 16.
  ASSERT_EQ(report["host_versions"].size(), 2u);
  EXPECT_EQ(report["host_versions"][0]["host_version"], "15");
  const auto& host16 = report["host_versions"][1];
  std::vector<std::string> names;
  for (const auto& application : host16["applications"]) {
    names.push_back(application["name"].get<std::string>());
    EXPECT_EQ(application["warnings"], json::array());
  }
  // Discovery order: by folder name, letter case ignored.
  EXPECT_EQ(names, (std::vector<std::string>{"Archiv", "Bemassung", "Flächen", "ZETLoader"}));
  EXPECT_EQ(host16["applications"][2]["activation"], "always loaded");
  EXPECT_EQ(host16["applications"][0]["activation"], "never loaded");
  EXPECT_EQ(report["update_profiles"].size(), 1u);
  EXPECT_EQ(report["update_profiles"][0]["name"], "Intern");
  EXPECT_EQ(host16["host_version"], "16");
  // Host 15 loads only Vorlagen, not the applications (and the loader) made for host 16, host 16
  // not Vorlagen, and the sample has no updater for its update profile.
  auto kinds = [](const json& warnings) {
    std::vector<std::string> out;
    for (const auto& warning : warnings) out.push_back(warning["kind"].get<std::string>());
    return out;
  };
  EXPECT_EQ(kinds(report["host_versions"][0]["warnings"]),
            (std::vector<std::string>{
                "application-without-configuration", "application-without-configuration",
                "application-without-configuration", "loader-without-configuration"}));
  EXPECT_EQ(kinds(host16["warnings"]),
            (std::vector<std::string>{"application-without-configuration"}));
  EXPECT_EQ(kinds(report["warnings"]), (std::vector<std::string>{"missing-updater"}));
  EXPECT_EQ(report["updater"]["present"], false);
  // 4 for host 15, 1 for host 16 and 1 for the updater: the count spans the whole report.
  EXPECT_EQ(report["warning_count"], 6);

  const auto text = Check();
  EXPECT_EQ(text.status, 1) << text.err;
  EXPECT_THAT(text.out, HasSubstr("\nFlächen\n  folder: "));
  EXPECT_THAT(text.out,
              HasSubstr("1 application for host 15, 4 applications for host 16, 6 warnings\n"));

  // The root is the parent of the module folder, so either option leads to the same report. Giving
  // both at once is refused with status 2.
  const auto by_root = RunZetloader({"check", "--root", (scratch / "install").string()});
  EXPECT_EQ(by_root.status, 1) << by_root.err;
  EXPECT_EQ(by_root.out, text.out);
  EXPECT_EQ(RunZetloader({"check", "--root", (scratch / "install").string(), "--module-dir",
                          (scratch / "install/ZETLoader").string()})
                .status,
            2);
}

TEST_F(CheckProgramTest, ProblemsAreWarningsAndTheStatusIsOne) {
  WriteConfig("Archiv",
              "APPNAME = Archiv\r\nAPPNAM = Archiv\r\nMENULOAD = Archiv.mns; Alt.mns\r\n");
  // The literal is split after \xE4 because the "c" that follows is a hexadecimal digit and would
  // become part of the escape. The bare line feeds cost this folder its application, so host 16
  // drops from 4 to 3. They bring two warnings, the file for Archiv two more: 6 + 4 = 10.
  WriteConfig("Flächen",
              "APPNAME = Fl\xE4"
              "chen\nLISPLOAD = flaechen.lsp\n");

  const auto outcome = Check();
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_THAT(outcome.out,
              HasSubstr("  warning: ZETLoad16.cfg line 2: \"APPNAM\" is none of the twelve keys"));
  EXPECT_THAT(outcome.out,
              HasSubstr("  warning: ZETLoad16.cfg line 3: MENULOAD entry \"Alt.mns\": no file "));
  EXPECT_THAT(outcome.out, HasSubstr("(no application) "));
  EXPECT_THAT(outcome.out, HasSubstr("  warning: ZETLoad16.cfg: lines end in a line feed alone"));
  EXPECT_THAT(outcome.out,
              HasSubstr("1 application for host 15, 3 applications for host 16, 10 warnings\n"));
}

TEST_F(CheckProgramTest, AnUnreadableRootOrABadVersionIsAUsageError) {
  fs::remove_all(scratch / "install");
  const auto missing = Check();
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_THAT(missing.err, HasSubstr("no readable folder"));

  EXPECT_EQ(Check({"--host-version", "R16"}).status, 2);
  EXPECT_EQ(Check({"--no-such-option"}).status, 2);
}

TEST_F(CheckProgramTest, TheHostVersionPicksTheConfigurationFiles) {
  const auto outcome = Check({"--host-version", "15", "--json"});
  ASSERT_EQ(outcome.status, 1) << outcome.err;
  const auto report = json::parse(outcome.out);
  ASSERT_EQ(report["host_versions"].size(), 1u);
  const auto& host15 = report["host_versions"][0];
  ASSERT_EQ(host15["applications"].size(), 1u);
  EXPECT_EQ(host15["applications"][0]["name"], "Vorlagen");
  EXPECT_EQ(host15["configuration_file"], "ZETLoad15.cfg");

  const auto both = Check({"--host-version", "16.2", "--host-version", "17", "--json"});
  const auto both_report = json::parse(both.out);
  ASSERT_EQ(both_report["host_versions"].size(), 2u);
  EXPECT_EQ(both_report["host_versions"][0]["host_version"], "16.2");
  // A version asked for by name gets its entry even though the sample has no file for it.
  EXPECT_EQ(both_report["host_versions"][1]["applications"].size(), 0u);
}

}  // namespace

#endif
