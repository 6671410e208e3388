#include "tools/zetloader/plan.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "catalogue/activation.h"
#include "catalogue/discovery.h"
#include "loader/application.h"
#include "loading/load_plan.h"
#include "ports/host.h"
#include "ports/platform.h"
#include "support/control_state.h"
#include "support/filesystem.h"
#include "support/text.h"

namespace zet::tools {
namespace {

constexpr int kPlanDone = 0;
constexpr int kPlanUsage = 2;

std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

struct StartUpPlan {
  std::string root;
  std::string config_file_name;
  std::string version;
  std::string profile;
  std::string active_profile;
  std::vector<loading::PlannedStep> steps;  // InitLoader's own, before the load sequence
  std::optional<std::string> reload_stored;
  bool sequence_runs = false;
  std::vector<loading::PlannedApp> apps;
};

// The support-path step of InitLoader: the root's SHX folder, added once.
loading::PlannedStep SupportPathStep(platform::Platform& platform, host::Application& acad_app,
                                     const std::string& folder) {
  if (!FolderExists(platform, folder)) {
    return {"leave", "support path", folder, "no such folder", "", {}};
  }
  std::string support_path;
  try {
    support_path = acad_app.SupportPath();
  } catch (const std::exception& error) {
    return {"leave", "support path",
            folder,  std::string("the host's support path cannot be read: ") + error.what(),
            "",      {}};
  }
  if (FolderListHolds(support_path, folder)) {
    return {"leave", "support path", folder, "already in the support path", "", {}};
  }
  return {"add",
          "support path",
          folder,
          "",
          "Preferences.Files.SupportPath",
          {support_path + ";" + folder}};
}

StartUpPlan PlanStartUp(platform::Platform& platform, host::Application& acad_app,
                        const std::string& profile) {
  StartUpPlan plan;
  const auto module = platform.Module();
  plan.root = loader::RootOfModuleFolder(module.folder);
  plan.version = acad_app.Version();
  plan.config_file_name = catalogue::GetConfigFileName(GetField(plan.version, 0, "."));
  plan.profile = profile;
  plan.active_profile = acad_app.ActiveProfile();

  plan.steps.push_back(
      {"set", "variable", "ACADLSPASDOC = 1", "", "SetVariable", {"ACADLSPASDOC", "1"}});
  plan.steps.push_back(SupportPathStep(platform, acad_app, plan.root + "\\SHX"));

  const auto records = catalogue::DiscoverApplications(platform, plan.root, plan.config_file_name);
  // The start-up's "load at every start": nothing stored reads as 1; the number decides.
  plan.reload_stored = FindControlState(platform, catalogue::kReloadKey);
  plan.sequence_runs =
      !plan.reload_stored || std::floor(NumericReading(*plan.reload_stored)) == 1.0;
  if (!plan.sequence_runs) return plan;

  const auto prompt = module.file_name + " loading ZET-Applications";
  plan.steps.push_back(
      {"write", "command line", Quoted(prompt), "", "utility.prompt", {"\r\n" + prompt + "\r\n"}});
  catalogue::Activation activation(platform);
  plan.apps = loading::PlanLoadApps(acad_app, platform, records, activation, profile);
  return plan;
}

nlohmann::json StepJson(const loading::PlannedStep& step) {
  nlohmann::json json = {{"action", step.action}, {"kind", step.kind}, {"path", step.path}};
  if (!step.reason.empty()) json["reason"] = step.reason;
  if (!step.call.empty()) json["call"] = {{"member", step.call}, {"args", step.args}};
  return json;
}

nlohmann::json PlanJson(const StartUpPlan& plan) {
  auto start_up = nlohmann::json::array();
  for (const auto& step : plan.steps) start_up.push_back(StepJson(step));
  auto apps = nlohmann::json::array();
  for (const auto& app : plan.apps) {
    auto steps = nlohmann::json::array();
    for (const auto& step : app.steps) steps.push_back(StepJson(step));
    apps.push_back({{"name", app.name},
                    {"folder", app.folder},
                    {"activated", app.activated},
                    {"why", app.why},
                    {"steps", std::move(steps)}});
  }
  return {
      {"root", plan.root},
      {"host_version", plan.version},
      {"configuration_file", plan.config_file_name},
      {"profile", plan.profile},
      {"active_profile", plan.active_profile},
      {"start_up", std::move(start_up)},
      {"reload_setting",
       plan.reload_stored ? nlohmann::json(*plan.reload_stored) : nlohmann::json()},
      {"load_sequence_runs", plan.sequence_runs},
      {"applications", std::move(apps)},
  };
}

void PrintStep(const loading::PlannedStep& step, std::ostream& out) {
  out << "    " << step.action << " " << step.kind << " " << step.path;
  if (!step.reason.empty()) out << ": " << step.reason;
  out << "\n";
}

void PrintPlan(const StartUpPlan& plan, std::ostream& out) {
  out << "Host " << Quoted(plan.version) << ", profile " << Quoted(plan.profile);
  if (plan.profile != plan.active_profile) {
    out << " (the start-up takes the active profile " << Quoted(plan.active_profile) << ")";
  }
  out << "\nInstallation root: " << plan.root << " (configuration files " << plan.config_file_name
      << ")\n\nStart-up\n";
  for (const auto& step : plan.steps) PrintStep(step, out);
  out << "    load sequence: "
      << (plan.sequence_runs ? "runs" : "does not run, nothing is loaded or unloaded") << " ("
      << (plan.reload_stored ? "CHK_ReloadMenues_Auto stored " + Quoted(*plan.reload_stored)
                             : std::string("CHK_ReloadMenues_Auto not stored: 1"))
      << ")\n";
  int calls = 0;
  for (const auto& step : plan.steps) calls += step.call.empty() ? 0 : 1;
  for (std::size_t i = 0; i < plan.apps.size(); ++i) {
    const auto& app = plan.apps[i];
    out << "\n"
        << i + 1 << ". " << app.name << ": " << (app.activated ? "activated" : "not activated")
        << " (" << app.why << ")\n";
    if (app.steps.empty()) out << "    nothing listed\n";
    for (const auto& step : app.steps) {
      PrintStep(step, out);
      calls += step.call.empty() ? 0 : 1;
    }
  }
  out << "\n"
      << calls << (calls == 1 ? " call" : " calls") << " that act on the host or start a program\n";
}

}  // namespace

int RunPlan(platform::Platform& platform, host::Application& acad_app, const PlanRequest& request,
            std::ostream& out, std::ostream& notes) {
  StartUpPlan plan;
  try {
    std::string profile = acad_app.ActiveProfile();
    if (!request.profile.empty()) {
      profile.clear();
      for (const auto& known : acad_app.GetAllProfileNames()) {
        if (EqualsIgnoringCase(known, request.profile)) profile = known;
      }
      if (profile.empty()) {
        notes << "zetloader plan: the host has no profile " << Quoted(request.profile) << "\n";
        return kPlanUsage;
      }
    }
    plan = PlanStartUp(platform, acad_app, profile);
  } catch (const std::exception& error) {
    notes << "zetloader plan: " << error.what() << "\n";
    return kPlanUsage;
  }
  if (request.json) {
    out << PlanJson(plan).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    PrintPlan(plan, out);
  }
  return kPlanDone;
}

}  // namespace zet::tools
