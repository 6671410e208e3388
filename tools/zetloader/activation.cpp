#include "tools/zetloader/activation.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "catalogue/activation.h"
#include "catalogue/discovery.h"
#include "catalogue/start_up_facts.h"
#include "ports/host.h"
#include "ports/platform.h"
#include "support/registry.h"
#include "support/text.h"

namespace zet::tools {
namespace {

constexpr int kActivationDone = 0;
constexpr int kActivationNotSaved = 1;
constexpr int kActivationUsage = 2;

std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

const char* OnOff(bool activated) { return activated ? "on" : "off"; }

std::string StoredText(const std::optional<std::string>& stored) {
  return stored ? "stored " + Quoted(*stored) : std::string("nothing stored");
}

struct Installation {
  catalogue::StartUpFacts facts;
  catalogue::AppConfColl records;
};

Installation ReadInstallation(platform::Platform& platform, host::Application& acad_app) {
  Installation installation;
  installation.facts = catalogue::ReadStartUp(platform, acad_app, catalogue::StoreDefaults::No);
  installation.records = catalogue::DiscoverApplications(platform, installation.facts.root,
                                                         installation.facts.config_file_name);
  return installation;
}

}  // namespace

int RunActivation(platform::Platform& platform, host::Application& acad_app,
                  const ActivationRequest& request, std::ostream& out, std::ostream& notes) {
  Installation installation;
  try {
    installation = ReadInstallation(platform, acad_app);
  } catch (const std::exception& error) {
    notes << "zetloader activation: " << error.what() << "\n";
    return kActivationUsage;
  }

  // Profiles as the host spells them; the dialog lists them so and stores the choice so.
  std::vector<std::string> profiles;
  for (const auto& profile : installation.facts.profiles) {
    if (request.profile.empty() || EqualsIgnoringCase(profile, request.profile)) {
      profiles.push_back(profile);
    }
  }
  if (profiles.empty()) {
    std::string known;
    for (const auto& profile : installation.facts.profiles)
      known += (known.empty() ? "" : ", ") + Quoted(profile);
    notes << "zetloader activation: the host has no profile " << Quoted(request.profile)
          << " (its profiles: " << (known.empty() ? "none" : known) << ")\n";
    return kActivationUsage;
  }

  std::vector<std::shared_ptr<catalogue::AppConfig>> offered;
  std::vector<std::shared_ptr<catalogue::AppConfig>> without_box;
  for (const auto& record : installation.records) {
    if (!request.app.empty() && !EqualsIgnoringCase(record->AppName, request.app)) continue;
    (catalogue::IsOffered(*record) ? offered : without_box).push_back(record);
  }
  if (!request.app.empty() && offered.empty()) {
    if (without_box.empty()) {
      notes << "zetloader activation: no application " << Quoted(request.app)
            << " in this installation for host version " << installation.facts.host_version << "\n";
    } else {
      const auto& record = *without_box.front();
      notes << "zetloader activation: " << Quoted(record.AppName) << " has no check box: "
            << (record.AutoLoad == "0"
                    ? "AUTOLOAD = 0, it is never loaded"
                    : "it is always loaded (AUTOLOAD " + Quoted(record.AutoLoad) + ")")
            << "; no stored choice changes that\n";
    }
    return kActivationUsage;
  }

  // Read as the dialog reads it, without the defaults it stores.
  catalogue::ActivationTable activation(platform, catalogue::StoreDefaults::No);
  if (request.action == ActivationAction::Set) {
    if (request.app.empty() || !request.activated) {
      notes << "zetloader activation set: needs --app NAME and on or off\n";
      return kActivationUsage;
    }
    for (const auto& record : offered) {
      if (!*request.activated &&
          catalogue::IsLoaderFolder(record->AppDirName, installation.facts.module_file_name)) {
        notes << "zetloader activation: " << Quoted(record->AppName)
              << " is the loader itself: the dialog always ticks its check box, so it cannot be "
                 "switched off\n";
        return kActivationUsage;
      }
    }
  }

  // Every change is made first and saved once, as a dialog action's are; what is printed then
  // is what the store holds.
  struct Line {
    const catalogue::AppConfig& record;
    std::optional<std::string> before;
    std::optional<std::string> after;
  };
  std::vector<std::vector<Line>> lines(profiles.size());  // per profile
  for (std::size_t at = 0; at < profiles.size(); ++at) {
    const auto& profile = profiles[at];
    for (const auto& record : offered) {
      Line line{*record, activation.Read(profile, *record).stored, std::nullopt};
      line.after = line.before;
      if (request.action == ActivationAction::Set) {
        activation.Choose(profile, *record, *request.activated);
        line.after = *request.activated ? "1" : "0";
      } else if (request.action == ActivationAction::Reset) {
        activation.Forget(profile, *record);
        line.after = activation.Read(profile, *record).stored;
      }
      lines[at].push_back(std::move(line));
    }
  }
  // The platform tells the reason (see ProgramHooks::save_failure).
  const bool saved = SaveRegistry(platform);

  auto json_lines = nlohmann::json::array();
  for (std::size_t at = 0; at < profiles.size(); ++at) {
    const auto& profile = profiles[at];
    if (!request.json && request.action == ActivationAction::List) {
      out << "Profile " << Quoted(profile)
          << (EqualsIgnoringCase(profile, installation.facts.active_profile) ? " (active)" : "")
          << "\n";
    }
    for (const auto& line : lines[at]) {
      const auto& stored = saved ? line.after : line.before;
      const auto& name = line.record.AppName;
      if (request.json) {
        nlohmann::json entry = {{"profile", profile},
                                {"application", name},
                                {"activated", catalogue::ChoiceActivates(stored)},
                                {"stored", stored ? nlohmann::json(*stored) : nlohmann::json()}};
        if (request.action != ActivationAction::List) {
          entry["was_activated"] = catalogue::ChoiceActivates(line.before);
          entry["was_stored"] = line.before ? nlohmann::json(*line.before) : nlohmann::json();
          if (!saved) {
            entry["not_saved"] = line.after ? nlohmann::json(*line.after) : nlohmann::json();
          }
        }
        json_lines.push_back(std::move(entry));
      } else if (request.action == ActivationAction::List) {
        out << "  " << name << ": " << OnOff(catalogue::ChoiceActivates(stored)) << " ("
            << StoredText(stored) << ")\n";
      } else if (saved) {
        out << Quoted(profile) << " " << name << ": "
            << OnOff(catalogue::ChoiceActivates(line.after)) << " (" << StoredText(line.after)
            << "), was " << OnOff(catalogue::ChoiceActivates(line.before)) << " ("
            << StoredText(line.before) << ")\n";
      } else {
        out << Quoted(profile) << " " << name << ": stays "
            << OnOff(catalogue::ChoiceActivates(line.before)) << " (" << StoredText(line.before)
            << "), " << OnOff(catalogue::ChoiceActivates(line.after)) << " ("
            << StoredText(line.after) << ") could not be saved\n";
      }
    }
  }
  if (request.json) {
    out << json_lines.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else if (request.action == ActivationAction::List && !without_box.empty()) {
    out << "Without a check box:";
    for (const auto& record : without_box) {
      out << " " << record->AppName << " (" << (record->AutoLoad == "0" ? "never" : "always")
          << " loaded)" << (&record == &without_box.back() ? "" : ",");
    }
    out << "\n";
  }
  if (!saved) {
    notes << "zetloader activation: nothing was changed\n";
    return kActivationNotSaved;
  }
  return kActivationDone;
}

}  // namespace zet::tools
