/*
 * Lists, sets or forgets the stored on/off choices for pairs of host profile and application, and
 * reports each one as text or JSON. RunActivation first reads the start-up facts and the
 * applications, narrows both by the request, and for a reset also gathers stored keys that no
 * remaining pair covers. Every refusal comes before the first change, so a request that ends with
 * the usage code has altered no choice. The changes then go to the store, one save covers them
 * all, and only after it are the lines printed, because their wording depends on whether the save
 * worked.
 */
#include "tools/zetloader/activation.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <unordered_set>
#include <vector>

#include "catalogue/activation.h"
#include "catalogue/discovery.h"
#include "catalogue/start_up_facts.h"
#include "ports/host.h"
#include "ports/platform.h"
#include "support/control_state.h"
#include "support/registry.h"
#include "support/text.h"

namespace zet::tools {
namespace {

constexpr int kActivationDone = 0;
constexpr int kActivationNotSaved = 1;
constexpr int kActivationUsage = 2;

// Serialised as a JSON string, so quotes and backslashes inside the text come out escaped: a"b is
// shown as "a\"b".
std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

const char* OnOff(bool activated) { return activated ? "on" : "off"; }

// Keeps a stored empty text apart from no entry at all: the first prints as stored "", the second
// as nothing stored.
std::string StoredText(const std::optional<std::string>& stored) {
  return stored ? "stored " + Quoted(*stored) : std::string("nothing stored");
}

struct Installation {
  catalogue::StartUpFacts facts;
  catalogue::AppConfColl records;
};

Installation ReadInstallation(platform::Platform& platform, host::Application& acad_app) {
  Installation installation;
  // The facts must be read first, since the discovery below takes its root and configuration file
  // name from them. An exception from either call passes through to RunActivation, which reports
  // it.
  installation.facts = catalogue::ReadStartUp(platform, acad_app, catalogue::StoreDefaults::No);
  installation.records = catalogue::DiscoverApplications(platform, installation.facts.root,
                                                         installation.facts.config_file_name);
  return installation;
}

// A stored choice of a profile the host does not have or of an application the installation
// does not offer with a check box, which only reset touches.
struct StrayChoice {
  // The key exactly as the store lists it; RunActivation finds and forgets the entry by this text,
  // not by one rebuilt from the parts.
  std::string key;
  catalogue::ActivationKeyParts parts;
  // Tells which half of the pair is the unknown one: when the profile is known, the application
  // must be what no longer fits.
  bool profile_known = false;
};

// The stored choices that `request` names and that no (profile, offered application) pair of
// the host and the installation stands for.
std::vector<StrayChoice> StrayChoices(
    platform::Platform& platform, const ActivationRequest& request,
    const std::vector<std::string>& host_profiles, const std::vector<std::string>& profiles,
    const std::vector<std::shared_ptr<catalogue::AppConfig>>& offered) {
  // Both sides are upper-cased before they are compared, so a key stored in another letter case
  // still counts as covered and is not reported a second time as a stray.
  std::unordered_set<std::string> covered;  // the store's names ignore letter case
  for (const auto& profile : profiles) {
    for (const auto& record : offered) {
      covered.insert(UpperCase(catalogue::ActivationKey(profile, record->AppName)));
    }
  }
  std::vector<StrayChoice> stray;
  for (const auto& key : StoredControlStateKeys(platform)) {
    auto parts = catalogue::ParseActivationKey(key);
    // Control state that does not parse as an activation key is passed over here, so a reset does
    // not touch it.
    if (!parts || covered.count(UpperCase(key)) != 0) continue;
    if (!request.profile.empty() && !EqualsIgnoringCase(parts->profile, request.profile)) continue;
    if (!request.app.empty() && !EqualsIgnoringCase(parts->app_name, request.app)) continue;
    bool known = false;
    // Looks through all of the host's profiles, not only those the request left over. This has to
    // happen before the push below, which moves the parts away.
    for (const auto& profile : host_profiles)
      known = known || EqualsIgnoringCase(profile, parts->profile);
    stray.push_back({key, std::move(*parts), known});
  }
  return stray;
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
  const bool reset = request.action == ActivationAction::Reset;

  // Profiles as the host spells them; the dialog lists them so and stores the choice so.
  std::vector<std::string> profiles;
  for (const auto& profile : installation.facts.profiles) {
    if (request.profile.empty() || EqualsIgnoringCase(profile, request.profile)) {
      profiles.push_back(profile);
    }
  }
  // A profile of a host that is not the workstation's says nothing about the workstation.
  const bool profile_unchecked =
      !request.profile.empty() && !request.profiles.unchecked_because.empty();
  // With no profiles left, List and Set end in the refusal below. A reset can still go on: no key
  // is covered any more, so each stored choice that matches the request is treated as a stray.
  if (profile_unchecked) profiles.clear();

  std::vector<std::shared_ptr<catalogue::AppConfig>> offered;
  std::vector<std::shared_ptr<catalogue::AppConfig>> without_box;
  for (const auto& record : installation.records) {
    if (!request.app.empty() && !EqualsIgnoringCase(record->AppName, request.app)) continue;
    (catalogue::IsOffered(*record) ? offered : without_box).push_back(record);
  }

  // Reset forgets what is stored, whatever the host and the installation say of it now.
  std::vector<StrayChoice> stray;
  // Stays empty for List and Set, so for them the two refusals below depend on the profiles and
  // the offered applications alone.
  if (reset) {
    try {
      stray = StrayChoices(platform, request, installation.facts.profiles, profiles, offered);
    } catch (const std::exception& error) {
      notes << "zetloader activation: " << error.what() << "\n";
      return kActivationUsage;
    }
  }

  // For a reset, one matching stored choice is enough to go on, even if the host has lost the
  // profile.
  if (profiles.empty() && stray.empty()) {
    if (profile_unchecked) {
      notes << "zetloader activation: " << UncheckedProfileText(request.profile, request.profiles)
            << "\n";
      return kActivationUsage;
    }
    std::string known;
    for (const auto& profile : installation.facts.profiles)
      known += (known.empty() ? "" : ", ") + Quoted(profile);
    notes << "zetloader activation: the host has no profile " << Quoted(request.profile)
          << " (its profiles: " << (known.empty() ? "none" : known) << ")\n";
    return kActivationUsage;
  }
  // An application without a check box is refused here, unless a reset found a stored choice for
  // it. Such a choice is a stray, because only offered applications cover keys.
  if (!request.app.empty() && offered.empty() && stray.empty()) {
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
    // Only switching off is refused for the loader, and the loop runs before any Choose, so no
    // other application is changed by a request that fails here.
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
    std::string profile;
    std::string name;
    // No value in before or after means that the store has no entry, which differs from a stored
    // "0".
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::string unknown;  // a stray choice: "profile" or "application"
  };
  // Entry n belongs to profiles[n], which lets the printing below put a heading above each
  // profile's lines.
  std::vector<std::vector<Line>> lines(profiles.size());  // per profile
  for (std::size_t at = 0; at < profiles.size(); ++at) {
    const auto& profile = profiles[at];
    for (const auto& record : offered) {
      // The old value has to be read before Choose or Forget replaces it. For List nothing
      // follows, so after simply repeats before.
      Line line{profile, record->AppName, activation.Read(profile, *record).stored, std::nullopt,
                ""};
      line.after = line.before;
      if (request.action == ActivationAction::Set) {
        activation.Choose(profile, *record, *request.activated);
        line.after = *request.activated ? "1" : "0";
      } else if (reset) {
        activation.Forget(profile, *record);
        line.after = activation.Read(profile, *record).stored;
      }
      lines[at].push_back(std::move(line));
    }
  }
  std::vector<Line> stray_lines;
  for (const auto& choice : stray) {
    // Strays go through the raw key, because the activation table wants an application record and
    // a stray has none among the offered ones.
    Line line{choice.parts.profile, choice.parts.app_name, FindControlState(platform, choice.key),
              std::nullopt, choice.profile_known ? "application" : "profile"};
    ForgetControlState(platform, choice.key);
    line.after = FindControlState(platform, choice.key);
    stray_lines.push_back(std::move(line));
  }
  // The platform tells the reason (see ProgramHooks::save_failure).
  const bool saved = SaveRegistry(platform);

  auto json_lines = nlohmann::json::array();
  if (!request.json) out << "Profiles from " << request.profiles.from << "\n";
  const auto print = [&](const Line& line) {
    // After a failed save the old value is the one that still holds. If "0" was stored and on was
    // asked for, the JSON line has stored "0" and not_saved "1".
    const auto& stored = saved ? line.after : line.before;
    if (request.json) {
      nlohmann::json entry = {{"profile", line.profile},
                              {"application", line.name},
                              {"activated", catalogue::ChoiceActivates(stored)},
                              {"stored", stored ? nlohmann::json(*stored) : nlohmann::json()},
                              {"profiles_from", request.profiles.from}};
      // The earlier values appear only for Set and Reset. An absent entry becomes null, so it
      // cannot be confused with a stored text.
      if (request.action != ActivationAction::List) {
        entry["was_activated"] = catalogue::ChoiceActivates(line.before);
        entry["was_stored"] = line.before ? nlohmann::json(*line.before) : nlohmann::json();
        if (!saved) {
          entry["not_saved"] = line.after ? nlohmann::json(*line.after) : nlohmann::json();
        }
      }
      if (!line.unknown.empty()) entry["unknown"] = line.unknown;
      json_lines.push_back(std::move(entry));
      return;
    }
    const std::string unknown =
        line.unknown.empty() ? ""
        : line.unknown == "profile"
            ? " (the host has no profile " + Quoted(line.profile) + ")"
            : " (no application of that name with a check box in this installation)";
    if (request.action == ActivationAction::List) {
      out << "  " << line.name << ": " << OnOff(catalogue::ChoiceActivates(stored)) << " ("
          << StoredText(stored) << ")\n";
    } else if (saved) {
      out << Quoted(line.profile) << " " << line.name << ": "
          << OnOff(catalogue::ChoiceActivates(line.after)) << " (" << StoredText(line.after)
          << "), was " << OnOff(catalogue::ChoiceActivates(line.before)) << " ("
          << StoredText(line.before) << ")" << unknown << "\n";
    } else {
      out << Quoted(line.profile) << " " << line.name << ": stays "
          << OnOff(catalogue::ChoiceActivates(line.before)) << " (" << StoredText(line.before)
          << "), " << OnOff(catalogue::ChoiceActivates(line.after)) << " ("
          << StoredText(line.after) << ") could not be saved" << unknown << "\n";
    }
  };
  for (std::size_t at = 0; at < profiles.size(); ++at) {
    const auto& profile = profiles[at];
    if (!request.json && request.action == ActivationAction::List) {
      out << "Profile " << Quoted(profile)
          << (EqualsIgnoringCase(profile, installation.facts.active_profile) ? " (active)" : "")
          << "\n";
    }
    for (const auto& line : lines[at]) print(line);
  }
  for (const auto& line : stray_lines) print(line);
  if (request.json) {
    // Bytes that are not valid UTF-8 are replaced in the output; the default handler would throw
    // instead.
    out << json_lines.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else if (request.action == ActivationAction::List && !without_box.empty()) {
    out << "Without a check box:";
    for (const auto& record : without_box) {
      // Comparing addresses finds the last element and leaves out its comma. This works only
      // because record is a reference into the vector, not a copy.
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
