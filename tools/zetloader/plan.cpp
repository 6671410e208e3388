/*
 * Works out what a start-up would do by walking the real start-up's steps with an implementation
 * that takes notes instead of acting. RunPlan reads the facts, settles the profile and lets
 * WalkStartUp call PlannedStartUp, which fills a StartUpPlan. Applications must be presented
 * before they are loaded, because the first step finds the records the second one plans with. The
 * finished plan is then written as JSON or as text.
 */
#include "tools/zetloader/plan.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "catalogue/activation.h"
#include "catalogue/discovery.h"
#include "catalogue/start_up_facts.h"
#include "loader/start_up.h"
#include "loading/load_plan.h"
#include "ports/host.h"
#include "ports/platform.h"
#include "support/text.h"

namespace zet::tools {
namespace {

constexpr int kPlanDone = 0;
constexpr int kPlanUsage = 2;

// JSON quoting makes spaces, empty texts and control characters visible. Backslashes are doubled:
// C:\A is shown as "C:\\A".
std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

struct StartUpPlan {
  catalogue::StartUpFacts facts;
  std::string profiles_from;
  std::string profile;
  std::vector<loading::PlannedStep> steps;  // InitLoader's own, before the load sequence
  // Turns true only when the walk reaches LoadApplications, so false means that the load sequence
  // is left out and apps stays empty.
  bool sequence_runs = false;
  std::vector<loading::PlannedApp> apps;
};

// The start-up's steps as a plan notes them, looking at the host and the store only.
class PlannedStartUp : public loader::StartUpSteps {
 public:
  PlannedStartUp(platform::Platform& platform, host::Application& acad_app, StartUpPlan& plan)
      : platform_(platform), acad_app_(acad_app), plan_(plan) {}

  // Noted without asking the host for the present value, so the step is listed even if the
  // variable already has it.
  void SetVariable(const std::string& name, std::int16_t value) override {
    const auto text = std::to_string(value);
    plan_.steps.push_back(
        {"set", "variable", name + " = " + text, "", "SetVariable", {name, text}});
  }

  void AddSupportPath(const std::string& folder) override {
    // Each outcome is noted, also those that change nothing. A "leave" step has an empty call,
    // which keeps it out of the count of acting calls; only Add names one. With a support path
    // C:\A and the folder C:\B its argument is the whole new value, C:\A;C:\B.
    const auto check = loader::CheckSupportPath(platform_, acad_app_, folder);
    switch (check.need) {
      case loader::SupportPathCheck::Need::NoFolder:
        Note({"leave", "support path", folder, "no such folder", "", {}});
        return;
      case loader::SupportPathCheck::Need::Unreadable:
        Note({"leave",
              "support path",
              folder,
              "the host's support path cannot be read: " + check.error,
              "",
              {}});
        return;
      case loader::SupportPathCheck::Need::HoldsIt:
        Note({"leave", "support path", folder, "already in the support path", "", {}});
        return;
      case loader::SupportPathCheck::Need::Add:
        Note({"add",
              "support path",
              folder,
              "",
              "Preferences.Files.SupportPath",
              {check.support_path + ";" + folder}});
        return;
    }
  }

  void PresentApplications(bool) override {
    // The dialog flag is ignored, as nothing is shown. The records are kept for LoadApplications.
    records_ =
        catalogue::DiscoverApplications(platform_, plan_.facts.root, plan_.facts.config_file_name);
  }

  void Prompt(const std::string& text) override {
    // Shown without the line breaks around it.
    Note({"write",
          "command line",
          Quoted(Trim(ReplaceAll(text, "\r\n", " "))),
          "",
          "utility.prompt",
          {text}});
  }

  void LoadApplications() override {
    plan_.sequence_runs = true;
    // StoreDefaults::No, here as in RunPlan, because a plan must leave the settings as they are.
    catalogue::ActivationTable activation(platform_, catalogue::StoreDefaults::No);
    plan_.apps = loading::PlanLoadApps(acad_app_, platform_, records_, activation, plan_.profile,
                                       plan_.facts.host_version);
  }

 private:
  void Note(loading::PlannedStep step) { plan_.steps.push_back(std::move(step)); }

  platform::Platform& platform_;
  host::Application& acad_app_;
  StartUpPlan& plan_;
  catalogue::AppConfColl records_;
};

nlohmann::json StepJson(const loading::PlannedStep& step) {
  nlohmann::json json = {{"action", step.action}, {"kind", step.kind}, {"path", step.path}};
  // Empty parts are left out, so a reader can tell a step that acts by the presence of "call".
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
  const auto& facts = plan.facts;
  // "reload_setting" is null when nothing is stored, which keeps that case apart from a stored
  // empty text.
  return {
      {"root", facts.root},
      {"host_version", facts.host_version},
      {"configuration_file", facts.config_file_name},
      {"profile", plan.profile},
      {"active_profile", facts.active_profile},
      {"profiles_from", plan.profiles_from},
      {"start_up", std::move(start_up)},
      {"reload_setting",
       facts.reload_stored ? nlohmann::json(*facts.reload_stored) : nlohmann::json()},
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
  const auto& facts = plan.facts;
  out << "Host " << Quoted(facts.host_version) << ", profile " << Quoted(plan.profile);
  // Planning for another profile is allowed, but a real start-up would not take it, so the text
  // says so.
  if (plan.profile != facts.active_profile) {
    out << " (the start-up takes the active profile " << Quoted(facts.active_profile) << ")";
  }
  out << "\nProfiles from " << plan.profiles_from;
  out << "\nInstallation root: " << facts.root << " (configuration files " << facts.config_file_name
      << ")\n\nStart-up\n";
  for (const auto& step : plan.steps) PrintStep(step, out);
  out << "    load sequence: "
      << (plan.sequence_runs ? "runs" : "does not run, nothing is loaded or unloaded") << " ("
      << (facts.reload_stored ? "CHK_ReloadMenues_Auto stored " + Quoted(*facts.reload_stored)
                              : std::string("CHK_ReloadMenues_Auto not stored: 1"))
      << ")\n";
  // Counts the steps that name a call, first the start-up's own and then each application's. Two
  // such steps in the start-up and three in the applications give "5 calls".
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
    plan.facts = catalogue::ReadStartUp(platform, acad_app, catalogue::StoreDefaults::No);
    plan.profile = plan.facts.active_profile;
    // A named profile needs a list to be checked against, so this refusal comes before the search.
    // Without a name the active profile is used and the list does not matter.
    if (!request.profile.empty() && !request.profiles.unchecked_because.empty()) {
      notes << "zetloader plan: " << UncheckedProfileText(request.profile, request.profiles)
            << "\n";
      return kPlanUsage;
    }
    if (!request.profile.empty()) {
      plan.profile.clear();
      for (const auto& known : plan.facts.profiles) {
        // Takes over the host's own spelling, so "standard" becomes "Standard" if the host has it
        // so. The cleared profile stays empty when nothing matches.
        if (EqualsIgnoringCase(known, request.profile)) plan.profile = known;
      }
      if (plan.profile.empty()) {
        notes << "zetloader plan: the host has no profile " << Quoted(request.profile) << "\n";
        return kPlanUsage;
      }
    }
    PlannedStartUp steps(platform, acad_app, plan);
    // The plan is of a start-up without the dialog, as the host's start-up code makes it.
    loader::WalkStartUp(plan.facts, false, steps);
  } catch (const std::exception& error) {
    notes << "zetloader plan: " << error.what() << "\n";
    return kPlanUsage;
  }
  // Nothing has gone to out before this point, so a plan that fails leaves only a line in notes.
  plan.profiles_from = request.profiles.from;
  if (request.json) {
    // This is outside the try block, so text that is not valid UTF-8 gets a replacement character
    // and does not make dump throw.
    out << PlanJson(plan).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    PrintPlan(plan, out);
  }
  return kPlanDone;
}

}  // namespace zet::tools
