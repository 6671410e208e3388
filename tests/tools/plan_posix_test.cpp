// `zetloader plan` and `zetloader run` on the same host and store: the run does what the plan
// said, call for call, on every layout an installation comes in, and the plan changes nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/generated_installation.h"
#include "fakes/zetloader_program.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

std::string FileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::string Arg(const json& arg) { return arg.is_string() ? arg.get<std::string>() : arg.dump(); }

// The POSIX path in the Windows form the loader sees it in.
std::string WindowsForm(const fs::path& path) {
  std::string text = path.string();
  for (auto& c : text) c = c == '/' ? '\\' : c;
  return text;
}

class PlanProgramTest : public zet::testing::ScratchInstallation {
 protected:
  void SetUp() override {
    ScratchInstallation::SetUp();
    module_dir = scratch / "install/ZETLoader";
    WriteHost(scratch / "install", "");
  }

  // The sample host with the installation at `root` (which its state names as %INSTALL%) and
  // `support_entry` added to its support path.
  void WriteHost(const fs::path& root, const std::string& support_entry) {
    json host = json::parse(FileText(fs::path(ZET_SOURCE_DIR) / "examples/host.json"));
    auto text = host.dump();
    const auto escaped = json(WindowsForm(root)).dump();
    const auto placeholder = std::string("%INSTALL%");
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
      text.replace(at, placeholder.size(), escaped.substr(1, escaped.size() - 2));
    }
    host = json::parse(text);
    if (!support_entry.empty()) {
      host["SupportPath"] = host["SupportPath"].get<std::string>() + ";" + support_entry;
    }
    std::ofstream(scratch / "host.json", std::ios::binary) << host.dump(2);
  }

  std::vector<std::string> Common() const {
    return {"--module-dir", module_dir.string(), "--host", (scratch / "host.json").string()};
  }

  fs::path module_dir;

  zet::testing::ProgramOutcome Zetloader(std::vector<std::string> args) const {
    const auto common = Common();
    args.insert(args.end(), common.begin(), common.end());
    return RunZetloader(args);
  }

  // The acting calls the plan names, as "member(arg, ...)".
  std::vector<std::string> PlannedCalls() const {
    const auto outcome = Zetloader({"plan", "--json"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const auto plan = json::parse(outcome.out);
    std::vector<std::string> calls;
    auto add = [&](const json& step) {
      if (!step.contains("call")) return;
      std::string line = step["call"]["member"].get<std::string>() + "(";
      for (const auto& arg : step["call"]["args"]) line += Arg(arg) + ",";
      calls.push_back(line + ")");
    };
    for (const auto& step : plan["start_up"]) add(step);
    for (const auto& app : plan["applications"]) {
      for (const auto& step : app["steps"]) add(step);
    }
    return calls;
  }

  // The acting calls the run made, in the same form.
  std::vector<std::string> RunCalls() const {
    const auto outcome = Zetloader({"run", "--json"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::vector<std::string> calls;
    std::istringstream lines(outcome.out);
    for (std::string text; std::getline(lines, text);) {
      const auto line = json::parse(text);
      if (!line.contains("call")) continue;
      std::string call = line["call"].get<std::string>() + "(";
      for (const auto& arg : line["args"]) call += Arg(arg) + ",";
      calls.push_back(call + ")");
    }
    return calls;
  }

  std::string State() const {
    return FileText(scratch / "host.json") + FileText(scratch / "state/registry.reg");
  }
};

TEST_F(PlanProgramTest, TheRunDoesWhatThePlanSaidAndThePlanChangesNothing) {
  // A choice stored for the active profile, so that the plan unloads an offered application.
  ASSERT_EQ(Zetloader({"activation", "set", "off", "--app", "Bemassung"}).status, 0);
  const auto before = State();
  const auto first_plan = PlannedCalls();
  EXPECT_EQ(State(), before);
  EXPECT_THAT(first_plan, ::testing::Contains(HasSubstr("UnloadDVB(")));
  EXPECT_EQ(RunCalls(), first_plan);

  // The host as the first run left it: its menus and projects stay, the LISP files go again.
  ASSERT_EQ(Zetloader({"activation", "set", "on", "--app", "Bemassung"}).status, 0);
  const auto second_plan = PlannedCalls();
  EXPECT_NE(second_plan, first_plan);
  EXPECT_EQ(RunCalls(), second_plan);
  const auto again = PlannedCalls();
  EXPECT_EQ(RunCalls(), again);
  EXPECT_THAT(again, ::testing::Not(::testing::Contains(HasSubstr("MenuGroups.Load("))));
}

TEST_F(PlanProgramTest, ThePlanSaysWhyInWords) {
  const auto outcome = Zetloader({"plan"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("1. Archiv: not activated (AUTOLOAD = 0: never loaded)\n"
                                     "    unload project "));
  EXPECT_THAT(outcome.out, HasSubstr("2. Bemassung: activated (nothing stored for profile "
                                     "\"Vorgabe\", so activated)\n"));
  EXPECT_THAT(outcome.out, HasSubstr("host 16.2 takes the customisation file"));
  EXPECT_THAT(outcome.out,
              HasSubstr("3. Flächen: activated (no check box, no AUTOLOAD: always loaded)\n"));
  EXPECT_EQ(Zetloader({"plan", "--profile", "Niemand"}).status, 2);
}

TEST_F(PlanProgramTest, TheEnvironmentVariableSwitchesTheTraceOnForTheProgram) {
  const auto trace = scratch / "trace.log";
  ::setenv("ZETLOADER_TRACE", trace.c_str(), 1);
  const auto outcome = Zetloader({"run", "--no-save"});
  ::unsetenv("ZETLOADER_TRACE");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto text = FileText(trace);
  EXPECT_THAT(text, HasSubstr(" Archiv: not activated (AUTOLOAD = 0: never loaded)\r\n"));
  EXPECT_THAT(text, HasSubstr(" InitLoader: result 0 \r\n"));
  EXPECT_EQ(Zetloader({"run", "--no-save"}).status, 0);
  EXPECT_EQ(FileText(trace), text);  // off again: nothing added
}

// The installation layouts the project's tests use: the sample installed below its root, the
// sample on a development tree (the root taken from the host's support path), and a generated
// installation of four applications.
enum class Layout { Sample, Development, Generated };

class LayoutTest : public PlanProgramTest, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override {
    PlanProgramTest::SetUp();
    switch (GetParam()) {
      case Layout::Sample:
        break;
      case Layout::Development:
        fs::rename(scratch / "install", scratch / "AcadAppsBase");
        module_dir = scratch / "Work/Development/AcadTools/ZETLoader";
        fs::create_directories(module_dir);
        WriteHost(scratch / "AcadAppsBase", WindowsForm(scratch / "AcadAppsBase"));
        expected_root = WindowsForm(scratch / "AcadAppsBase");
        return;
      case Layout::Generated:
        fs::remove_all(scratch / "install");
        zet::testing::WriteGeneratedInstallation(scratch / "install", 4);
        break;
    }
    expected_root = WindowsForm(scratch / "install");
  }

  std::string expected_root;
};

TEST_P(LayoutTest, PlanAndRunMakeTheSameCallsFromTheSameRoot) {
  const auto plan = Zetloader({"plan", "--json"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  EXPECT_EQ(json::parse(plan.out)["root"], expected_root);
  // A first start-up, then one on the host and store the first left.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("start-up " + std::to_string(run));
    const auto planned = PlannedCalls();
    EXPECT_THAT(planned, ::testing::Contains(HasSubstr("ActiveDocument.SendCommand(")));
    EXPECT_EQ(RunCalls(), planned);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         ::testing::Values(Layout::Sample, Layout::Development, Layout::Generated),
                         [](const auto& info) {
                           switch (info.param) {
                             case Layout::Sample:
                               return "Sample";
                             case Layout::Development:
                               return "Development";
                             case Layout::Generated:
                               return "Generated";
                           }
                           return "";
                         });

}  // namespace
