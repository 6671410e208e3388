// The command-line program run as a user runs it, on a copy of the sample installation.
#ifndef _WIN32

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fakes/zetloader_program.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the program on a scratch copy of the sample installation and judges it by its exit status,
// its output and the files it leaves. Run keeps the output lines that are JSON, RunStartUp
// supplies the arguments of a start-up, and Calls picks the host calls of one name out of those
// lines. The host and registry files in the scratch folder carry state from run to run within a
// test, so the order of the runs matters. RecordedOutputTest builds on the same helpers but
// compares whole outputs with stored fixtures, once the changing root path is replaced by tokens.
struct Outcome : zet::testing::ProgramOutcome {
  std::vector<json> lines;  // --json output
};

class ZetloaderTest : public zet::testing::ScratchInstallation {
 protected:
  void SetUp() override {
    ScratchInstallation::SetUp();
    // The sample host names files of the installation by "%INSTALL%": the root as the loader
    // sees it, Windows-style.
    std::ifstream sample(fs::path(ZET_SOURCE_DIR) / "examples/host.json");
    std::string host_json(std::istreambuf_iterator<char>(sample), {});
    std::string root = (scratch / "install").string();
    std::replace(root.begin(), root.end(), '/', '\\');
    // dump() doubles the backslashes and adds quotes. The quotes are cut off again below because
    // the placeholder stands inside a JSON string: \tmp\x\install goes in as \\tmp\\x\\install.
    const auto escaped_root = json(root).dump();
    // Each search starts from the beginning again, so the loop ends only because the root does not
    // itself contain the placeholder. The 9 below is the length of "%INSTALL%".
    for (auto at = host_json.find("%INSTALL%"); at != std::string::npos;
         at = host_json.find("%INSTALL%")) {
      host_json.replace(at, 9, escaped_root.substr(1, escaped_root.size() - 2));
    }
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // any program run reads it.
    std::ofstream(scratch / "host.json") << host_json;
  }
  Outcome Run(const std::vector<std::string>& args) const {
    Outcome outcome;
    // Assigns only the base part of the outcome; `lines` is filled from its output afterwards.
    static_cast<zet::testing::ProgramOutcome&>(outcome) = RunZetloader(args);
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
      // accept() reports bad JSON without throwing, so plain text output is passed over and Run
      // also serves commands given without --json.
      if (json::accept(line)) outcome.lines.push_back(json::parse(line));
    }
    return outcome;
  }

  // The extra arguments come after the fixed ones. --json is always among them, since Calls sees
  // nothing but JSON lines.
  Outcome RunStartUp(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"run",
                                     "--module-dir",
                                     (scratch / "install/ZETLoader").string(),
                                     "--host",
                                     (scratch / "host.json").string(),
                                     "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  // Gives the first argument of each matching call in output order, as JSON text: strings keep
  // their quotes and escapes, so an expected value has to go through dump() as well.
  static std::vector<std::string> Calls(const Outcome& outcome, const std::string& name) {
    std::vector<std::string> args;
    for (const auto& line : outcome.lines) {
      // A line without "call", such as the closing result, reads as "" and is skipped. A matching
      // call must have at least one argument, as element 0 is read unchecked.
      if (line.value("call", "") == name) args.push_back(line["args"][0].dump());
    }
    return args;
  }
};

TEST_F(ZetloaderTest, TheStartUpLoadsTheSampleAndTheSecondRunFindsItLoaded) {
  const auto first = RunStartUp();
  ASSERT_EQ(first.status, 0) << first.err;
  // Must be an ASSERT: front() and back() below are undefined on an empty vector.
  ASSERT_FALSE(first.lines.empty());
  EXPECT_EQ(first.lines.front(), json({{"call", "SetVariable"}, {"args", {"ACADLSPASDOC", 1}}}));
  EXPECT_EQ(first.lines.back(), json({{"result", 0}, {"message", ""}}));
  EXPECT_EQ(Calls(first, "LoadDVB").size(), 2u);
  EXPECT_EQ(Calls(first, "MenuGroups.Load").size(), 2u);
  EXPECT_EQ(Calls(first, "Preferences.Files.SupportPath").size(), 1u);
  // The deactivated application loaded in the host is taken out: its project, then its menu.
  EXPECT_EQ(Calls(first, "UnloadDVB").size(), 1u);
  // The command ends in a carriage return, which dump() turns into the two characters \r, just as
  // in the text Calls returns.
  EXPECT_THAT(Calls(first, "ActiveDocument.SendCommand"),
              Contains(json("(command \"_.MenuUnload\" \"ARCHIV\")\r").dump()));

  // Runs on the same scratch folder, so it starts from the host state and settings the first run
  // saved.
  const auto second = RunStartUp();
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(Calls(second, "LoadDVB").empty());
  EXPECT_TRUE(Calls(second, "MenuGroups.Load").empty());
  EXPECT_TRUE(Calls(second, "Preferences.Files.SupportPath").empty());
  EXPECT_TRUE(Calls(second, "UnloadDVB").empty());
  // LISP files are sent at every start; the menu was unloaded by the first.
  auto first_commands = Calls(first, "ActiveDocument.SendCommand");
  // Only the first run had a menu to unload. With that command taken out, the rest must agree in
  // content, number and order.
  first_commands.erase(std::remove_if(first_commands.begin(), first_commands.end(),
                                      [](const std::string& command) {
                                        return command.find("MenuUnload") != std::string::npos;
                                      }),
                       first_commands.end());
  EXPECT_EQ(Calls(second, "ActiveDocument.SendCommand"), first_commands);
}

TEST_F(ZetloaderTest, TheTranscriptIsStableFromRunToRun) {
  // --no-save lets both runs start from the same state; otherwise the second would find the
  // applications loaded and print fewer calls.
  const auto first = RunStartUp({"--no-save"});
  const auto again = RunStartUp({"--no-save"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, again.out);
}

TEST_F(ZetloaderTest, AUserUntickingAnApplicationInTheDialogKeepsItFromLoading) {
  const auto report = scratch / "dialog.json";
  // The box is clicked before CMD_Exit, the step after which the report is expected to show the
  // dialog closed.
  const auto outcome = RunStartUp({"--show-form", "--ui", "click:CHK_AutoLoadVorlage(1)", "--ui",
                                   "click:CMD_Exit", "--dialog-json", report.string()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The application's name must be missing from the commands sent as well as from the DVB projects
  // loaded below.
  for (const auto& command : Calls(outcome, "ActiveDocument.SendCommand")) {
    EXPECT_THAT(command, Not(HasSubstr("Bemassung")));
  }
  EXPECT_THAT(Calls(outcome, "LoadDVB"), Not(Contains(HasSubstr("Bemassung"))));

  std::ifstream file(report);
  const auto dialog = json::parse(file);
  EXPECT_EQ(dialog["window"]["caption"], "ZETLoader");
  EXPECT_TRUE(dialog["closed"].get<bool>());
  // The checks on the box sit inside an `if`; without this flag a report that lacks the box would
  // pass.
  bool seen = false;
  for (const auto& control : dialog["controls"]) {
    if (control["name"] == "CHK_AutoLoadVorlage(1)") {
      seen = true;
      EXPECT_EQ(control["caption"], "Bemassung");
      // 0 is the state of the box once the click has taken its tick away.
      EXPECT_EQ(control["state"], 0);
    }
    if (control["name"] == "FR_Applications") {
      EXPECT_EQ(control["height"], 900);
    }
  }
  EXPECT_TRUE(seen);

  // The choice is the user's: the next start without the dialog keeps it.
  const auto next = RunStartUp();
  ASSERT_EQ(next.status, 0) << next.err;
  for (const auto& command : Calls(next, "ActiveDocument.SendCommand")) {
    EXPECT_THAT(command, Not(HasSubstr("Bemassung")));
  }
}

TEST_F(ZetloaderTest, AClickOnTheHiddenBoxHasNoEffectAndIsNoted) {
  // The click on the hidden box is no error: the run still ends with 0, and the step is named on
  // stderr.
  const auto outcome = RunStartUp({"--show-form", "--ui", "click:CHK_ReloadMenues_Auto"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr("click:CHK_ReloadMenues_Auto"));
}

TEST_F(ZetloaderTest, AHostFailureGivesResult1025AndExitStatus1) {
  // Replaces the host file made in SetUp. SetVariable is the first call of a start-up, so the
  // failure comes at once.
  std::ofstream(scratch / "host.json") << R"({"Fail": ["SetVariable"]})";
  const auto outcome = RunStartUp();
  EXPECT_EQ(outcome.status, 1);
  ASSERT_FALSE(outcome.lines.empty());
  // 1025 does not fit into the eight bits of a POSIX exit status, so the full number is read from
  // the last output line.
  EXPECT_EQ(outcome.lines.back(),
            json({{"result", 1025}, {"message", "Simulated failure of SetVariable"}}));
}

TEST_F(ZetloaderTest, UsageErrorsExitWith2) {
  // Three kinds of misuse: a --ui step with the unknown verb "press", an unknown option, and no
  // command at all.
  EXPECT_EQ(Run({"run", "--ui", "press:CMD_Exit"}).status, 2);
  EXPECT_EQ(Run({"run", "--no-such-option"}).status, 2);
  EXPECT_EQ(Run({}).status, 2);
}

TEST_F(ZetloaderTest, WithoutAHostFileTheDefaultHostIsUsed) {
  // Without --json the result comes as plain text, so it is sought in `out` and not in `lines`.
  const auto outcome = Run({"run", "--module-dir", (scratch / "install/ZETLoader").string()});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("result 0"));
}

// On a workstation without a host file, `activation` and `plan` take the host's profiles from
// the host's own registry keys (here the POSIX registry file's), and say so.
TEST_F(ZetloaderTest, WithoutAHostFileTheToolsTakeTheProfilesFromTheHostsRegistryKeys) {
  const auto module_dir = (scratch / "install/ZETLoader").string();
  const auto registry = scratch / "state/registry.reg";
  // Reads the file anew at each call, so the same check can be made before and after a command
  // changes it.
  const auto registry_text = [&] {
    std::ifstream file(registry, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  // An output stream creates no folders, so the file below could not be opened without this.
  fs::create_directories(scratch / "state");
  // A host with the profiles Vorgabe and Zweit, the latter active through the key's default value
  // "@". The last section stores "off" for a profile Alt that has no key, which is the stale
  // choice the reset has to find. Backslashes are doubled in .reg values but not in section names,
  // and C++ doubles them once more: C:\\\\Support here is C:\Support as a value.
  std::ofstream(registry, std::ios::binary)
      << "REGEDIT4\n\n"
         "[HKEY_CURRENT_USER\\Software\\Autodesk\\AutoCAD\\R16.2\\ACAD-4001:407\\Profiles]\n"
         "@=\"Zweit\"\n\n"
         "[HKEY_CURRENT_USER\\Software\\Autodesk\\AutoCAD\\R16.2\\ACAD-4001:407\\Profiles\\"
         "Vorgabe\\General]\n\"ACAD\"=\"C:\\\\Support\"\n\n"
         "[HKEY_CURRENT_USER\\Software\\Autodesk\\AutoCAD\\R16.2\\ACAD-4001:407\\Profiles\\"
         "Zweit\\General]\n\"ACAD\"=\"C:\\\\Support\"\n\n"
         "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\ZETLOADER\\1]\n"
         "\"Profile(Alt)_App(BEMASSUNG)\"=\"0\"\n";
  const std::string from =
      "Profiles from HKCU\\Software\\Autodesk\\AutoCAD\\R16.2\\ACAD-4001:407\\Profiles\n";

  // The profile is given in lower case on purpose: it must be accepted and reported in the key's
  // spelling, "Vorgabe". With nothing stored, an application counts as on.
  const auto set = Run({"activation", "set", "off", "--app", "Bemassung", "--profile", "vorgabe",
                        "--module-dir", module_dir});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, from + "\"Vorgabe\" Bemassung: off (stored \"0\"), was on (nothing stored)\n");
  const auto list = Run({"activation", "list", "--module-dir", module_dir});
  EXPECT_THAT(list.out, ::testing::StartsWith(from + "Profile \"Vorgabe\"\n"));
  EXPECT_THAT(list.out, HasSubstr("Profile \"Zweit\" (active)\n"));

  const auto plan = Run({"plan", "--module-dir", module_dir, "--json"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  const auto document = json::parse(plan.out);
  // Cuts the bare key path out of the sentence: "Profiles from " has 14 characters, and the 15
  // takes off the final newline as well.
  EXPECT_EQ(document["profiles_from"], from.substr(14, from.size() - 15));
  EXPECT_EQ(document["host_version"], "16.2");
  EXPECT_EQ(document["profile"], "Zweit");

  // Reset takes the stale choice of a profile the host no longer has as well.
  ASSERT_THAT(registry_text(), HasSubstr("\"Profile(Alt)_App(BEMASSUNG)\"=\"0\""));
  // Names neither application nor profile, so both the choice made above and the one for Alt must
  // go. The ASSERT before it shows that the latter was still there.
  const auto reset = Run({"activation", "reset", "--module-dir", module_dir});
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_THAT(reset.out, HasSubstr("\"Alt\" BEMASSUNG: on (nothing stored), was off (stored "
                                   "\"0\") (the host has no profile \"Alt\")\n"));
  EXPECT_THAT(registry_text(), Not(HasSubstr("\"Profile(Alt)_App(BEMASSUNG)\"=\"0\"")));
  EXPECT_THAT(registry_text(), Not(HasSubstr("\"Profile(Vorgabe)_App(BEMASSUNG)\"=\"0\"")));

  // Without the host's keys a profile cannot be checked; the refusal says what to pass.
  fs::remove(registry);
  const auto refused = Run({"activation", "set", "off", "--app", "Bemassung", "--profile",
                            "Vorgabe", "--module-dir", module_dir});
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.err,
              HasSubstr("the profile \"Vorgabe\" cannot be checked: no host release "
                        "in HKCU\\Software\\Autodesk\\AutoCAD; pass --host-version N"));
  // With the keys just as absent, plan does not refuse: it goes on with the built-in host and says
  // why. 24.1 is looked for as R24.1, then as R24.0.
  const auto planned = Run({"plan", "--module-dir", module_dir, "--host-version", "24.1"});
  EXPECT_EQ(planned.status, 0) << planned.err;
  EXPECT_THAT(planned.out,
              HasSubstr("\nProfiles from the built-in test host (no profiles of host 24.1 in the "
                        "registry: HKCU\\Software\\Autodesk\\AutoCAD\\R24.1 and "
                        "HKCU\\Software\\Autodesk\\AutoCAD\\R24.0 are missing)\n"));
  // Giving both a host version and a host file ends as a usage error.
  EXPECT_EQ(Run({"plan", "--host-version", "24.1", "--host", "h.json"}).status, 2);
}

// The program's output on the sample installation, recorded once and compared byte for byte:
// two start-ups, a start-up through the dialog, and the installation check. The scratch root in
// the output reads as {ROOT} ({ROOT-UPPER} where the host upper-cased it). Set
// ZET_RECORD_FIXTURES=1 to record the fixtures again (the test then fails, to say so).
class RecordedOutputTest : public ZetloaderTest {
 protected:
  // Makes output comparable between machines and runs, whose scratch folders differ.
  std::string Normalised(std::string text) const {
    std::string posix = (scratch / "install").string();
    std::string windows = posix;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    const auto json_form = [](const std::string& path) {
      const auto quoted = json(path).dump();
      return quoted.substr(1, quoted.size() - 2);
    };
    const auto upper = [](std::string path) {
      // The lambda takes unsigned char because toupper is undefined for negative values, which the
      // bytes of a non-ASCII path can be as plain char.
      std::transform(path.begin(), path.end(), path.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      return path;
    };
    // For /tmp/x/install the list holds \\TMP\\X\\INSTALL, \\tmp\\x\\install, then both with
    // single backslashes, then both with slashes. The path ends in "install", so its upper-cased
    // form always differs from it and each gets its own token.
    const std::pair<std::string, std::string> forms[] = {
        {json_form(upper(windows)), "{ROOT-UPPER}"},
        {json_form(windows), "{ROOT}"},
        {upper(windows), "{ROOT-UPPER}"},
        {windows, "{ROOT}"},
        {upper(posix), "{ROOT-UPPER}"},
        {posix, "{ROOT}"},
    };
    for (const auto& [form, token] : forms) {
      for (auto at = text.find(form); at != std::string::npos; at = text.find(form, at)) {
        text.replace(at, form.size(), token);
        // Goes on behind the inserted token, so replaced text is not searched again.
        at += token.size();
      }
    }
    return text;
  }
  // Binary mode keeps line ends as they are for the byte comparison. A file that cannot be opened
  // gives an empty string.
  static std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // Compares the normalised text with the fixture, or writes it there when recording. It must
  // return void, as the ASSERT below requires.
  void Expect(const std::string& fixture, const std::string& actual) {
    const auto path = fs::path(ZET_SOURCE_DIR) / "tests/tools/fixtures" / fixture;
    const auto text = Normalised(actual);
    // Only the variable's presence counts: even ZET_RECORD_FIXTURES=0 records.
    if (std::getenv("ZET_RECORD_FIXTURES") != nullptr) {
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << text;
      // Marks the test as failed without stopping it, so the later calls of the same test record
      // their fixtures too.
      ADD_FAILURE() << "recorded " << path;
      return;
    }
    // Leaves only this function, so the test goes on to its next fixture.
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(FileText(path), text) << "differs from " << fixture;
  }
  // Puts the status and both streams into one text, so a change in any of them shows in the
  // fixture and the tests need no status check of their own.
  std::string Transcript(const Outcome& outcome) const {
    return "status " + std::to_string(outcome.status) + "\n" + outcome.out + "-- stderr\n" +
           outcome.err;
  }
};

TEST_F(RecordedOutputTest, TwoStartUpsOnTheSample) {
  // The second pass starts from what the first saved, so its fixtures show the applications
  // already loaded. Both state files are compared before the next run can change them.
  for (const auto* run : {"1", "2"}) {
    Expect(std::string("run") + run + ".jsonl", Transcript(RunStartUp()));
    Expect(std::string("host") + run + ".json", FileText(scratch / "host.json"));
    Expect(std::string("registry") + run + ".reg", FileText(scratch / "state/registry.reg"));
  }
}

TEST_F(RecordedOutputTest, AStartUpThroughTheDialog) {
  // Two host profiles in the store, one of which names the installation already.
  std::string root = (scratch / "install").string();
  std::replace(root.begin(), root.end(), '/', '\\');
  std::string escaped_root;
  // Doubles each backslash as .reg values need it: \tmp becomes \\tmp.
  for (const char c : root) escaped_root += c == '\\' ? std::string("\\\\") : std::string(1, c);
  fs::create_directories(scratch / "state");
  // Once unescaped, the list of Zweit is the root with a backslash, then C:\Support; that of
  // Vorgabe is C:\Support alone.
  std::ofstream(scratch / "state/registry.reg", std::ios::binary)
      << "REGEDIT4\n\n"
         "[HKEY_CURRENT_USER\\Software\\Autodesk\\AutoCAD\\R16.0\\ACAD-4001:407\\Profiles\\"
         "Vorgabe\\General]\n\"ACAD\"=\"C:\\\\Support;\"\n\n"
         "[HKEY_CURRENT_USER\\Software\\Autodesk\\AutoCAD\\R16.0\\ACAD-4001:407\\Profiles\\"
         "Zweit\\General]\n\"ACAD\"=\""
      << escaped_root << "\\\\;C:\\\\Support\"\n";
  const auto report = scratch / "dialog.json";
  // The order of the steps is part of the fixtures: box 1 is clicked with <<Unnamed Profile>>
  // selected, the reload box and box 2 with Vorgabe, and only then come the buttons for all
  // profiles, installing and leaving.
  const auto outcome = Run({"run",
                            "--module-dir",
                            (scratch / "install/ZETLoader").string(),
                            "--host",
                            (scratch / "host.json").string(),
                            "--show-form",
                            "--dialog-json",
                            report.string(),
                            "--ui",
                            "select:COMB_AutoCADProfile=<<Unnamed Profile>>",
                            "--ui",
                            "click:CHK_AutoLoadVorlage(1)",
                            "--ui",
                            "select:COMB_AutoCADProfile=Vorgabe",
                            "--ui",
                            "click:CHK_ReloadMenues_Auto",
                            "--ui",
                            "click:CHK_AutoLoadVorlage(2)",
                            "--ui",
                            "click:CMD_SetToAllProfiles",
                            "--ui",
                            "click:CMD_Install",
                            "--ui",
                            "click:CMD_Exit"});
  Expect("dialog-run.txt", Transcript(outcome));
  Expect("dialog.json", FileText(report));
  Expect("dialog-host.json", FileText(scratch / "host.json"));
  Expect("dialog-registry.reg", FileText(scratch / "state/registry.reg"));
}

// Records the same check as text, as JSON and for host version 15; its exit status is the first
// line of each fixture.
TEST_F(RecordedOutputTest, TheCheckOfTheSample) {
  const auto module_dir = (scratch / "install/ZETLoader").string();
  Expect("check.txt", Transcript(Run({"check", "--module-dir", module_dir})));
  Expect("check.json", Transcript(Run({"check", "--module-dir", module_dir, "--json"})));
  Expect("check-15.txt",
         Transcript(Run({"check", "--module-dir", module_dir, "--host-version", "15"})));
}

}  // namespace

#endif
