#include "catalogue/activation.h"

#include <string_view>

#include "support/control_state.h"
#include "support/text.h"

namespace zet::catalogue {
namespace {

constexpr const char* kActivated = "1";
constexpr const char* kDeactivated = "0";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string ActivationKey(const std::string& profile, const std::string& app_name) {
  return "Profile(" + profile + ")_App(" + UpperCase(app_name) + ")";
}

std::optional<ActivationKeyParts> ParseActivationKey(const std::string& key) {
  // The store's names ignore letter case; the markers are ASCII, so only ASCII letters are
  // folded (the positions stay those of `key`). A profile name could hold ")_App(" itself: the
  // last one divides them.
  std::string upper = key;
  for (auto& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  constexpr std::string_view kBegin = "PROFILE(";
  constexpr std::string_view kMiddle = ")_APP(";
  if (upper.size() < kBegin.size() + kMiddle.size() + 1 ||
      upper.compare(0, kBegin.size(), kBegin) != 0 || upper.back() != ')') {
    return std::nullopt;
  }
  const auto middle = upper.rfind(kMiddle);
  if (middle == std::string::npos || middle < kBegin.size()) return std::nullopt;
  const auto app_begin = middle + kMiddle.size();
  return ActivationKeyParts{key.substr(kBegin.size(), middle - kBegin.size()),
                            key.substr(app_begin, key.size() - 1 - app_begin)};
}

bool ChoiceActivates(const std::optional<std::string>& stored) {
  return !stored || *stored == kActivated;
}

std::string ActivationGrounds(const ActivationReading& reading, const AppConfig& record,
                              const std::string& profile) {
  if (!reading.offered) {
    if (record.AutoLoad == "0") return "AUTOLOAD = 0: never loaded";
    return "no check box, " +
           (record.AutoLoad.empty() ? std::string("no AUTOLOAD")
                                    : "AUTOLOAD " + Quoted(record.AutoLoad)) +
           ": always loaded";
  }
  if (!reading.stored) return "nothing stored for profile " + Quoted(profile) + ", so activated";
  return "stored choice " + Quoted(*reading.stored) + " for profile " + Quoted(profile);
}

const std::optional<std::string>& ActivationTable::Learn(
    std::string key, ControlStateSections& store,
    std::vector<std::pair<std::string, std::string>>& defaults) {
  auto stored = store.Find(key);
  // As the store's own read with the default "1": a value equal to the default is written
  // back into the current section, so that the entry exists there from now on; where it stands
  // there already, writing it again would change nothing.
  if (store_defaults_ == StoreDefaults::Yes && ChoiceActivates(stored) &&
      !store.CurrentSectionHolds(key, kActivated)) {
    defaults.emplace_back(key, kActivated);
  }
  return choices_.emplace(std::move(key), std::move(stored)).first->second;
}

void ActivationTable::WriteDefaults(
    const std::vector<std::pair<std::string, std::string>>& defaults) {
  if (!defaults.empty()) SaveControlStateDefaults(platform_, defaults);
}

const std::optional<std::string>& ActivationTable::Stored(const std::string& profile,
                                                          const AppConfig& record) {
  auto key = ActivationKey(profile, record.AppName);
  if (const auto found = choices_.find(key); found != choices_.end()) return found->second;
  ControlStateSections store(platform_);
  std::vector<std::pair<std::string, std::string>> defaults;
  const auto& stored = Learn(std::move(key), store, defaults);
  WriteDefaults(defaults);
  return stored;
}

void ActivationTable::ReadChoices(const std::string& profile, const AppConfColl& records) {
  ControlStateSections store(platform_);
  std::vector<std::pair<std::string, std::string>> defaults;
  try {
    for (const auto& record : records) {
      if (!IsOffered(*record)) continue;
      auto key = ActivationKey(profile, record->AppName);
      if (choices_.count(key) == 0) Learn(std::move(key), store, defaults);
    }
  } catch (...) {
    // The choices read before the failure keep their defaults, as one by one they would have.
    WriteDefaults(defaults);
    throw;
  }
  WriteDefaults(defaults);
}

bool ActivationTable::IsActivated(const std::string& profile, const AppConfig& record) {
  if (!IsOffered(record)) return record.AutoLoad != "0";
  return ChoiceActivates(Stored(profile, record));
}

ActivationReading ActivationTable::Read(const std::string& profile, const AppConfig& record) {
  ActivationReading reading;
  reading.offered = IsOffered(record);
  if (!reading.offered) {
    reading.activated = record.AutoLoad != "0";
    return reading;
  }
  reading.stored = Stored(profile, record);
  reading.activated = ChoiceActivates(reading.stored);
  return reading;
}

void ActivationTable::Choose(const std::string& profile, const AppConfig& record, bool activated) {
  const std::string text = activated ? kActivated : kDeactivated;
  auto key = ActivationKey(profile, record.AppName);
  SaveControlState(platform_, key, text);
  choices_[std::move(key)] = text;
}

void ActivationTable::Forget(const std::string& profile, const AppConfig& record) {
  const auto key = ActivationKey(profile, record.AppName);
  ForgetControlState(platform_, key);
  // What the store holds now: nothing, unless it refused to forget.
  choices_[key] = FindControlState(platform_, key);
}

}  // namespace zet::catalogue
