#include "catalogue/activation.h"

#include <cstdint>

#include "support/text.h"

namespace zet::catalogue {
namespace {

std::string ActivationKey(const std::string& profile, const std::string& app_name) {
  return "Profile(" + profile + ")_App(" + UpperCase(app_name) + ")";
}

}  // namespace

bool Activation::IsChosen(const std::string& profile, const AppConfig& record) {
  const auto stored =
      RestoreControlState(platform_, ActivationKey(profile, record.AppName), std::string("1"));
  return ControlValueText(stored) == "1";
}

void Activation::Choose(const std::string& profile, const AppConfig& record, bool activated) {
  SaveControlState(platform_, ActivationKey(profile, record.AppName),
                   std::string(activated ? "1" : "0"));
}

std::optional<std::string> Activation::StoredChoice(const std::string& profile,
                                                    const AppConfig& record) {
  return FindControlState(platform_, ActivationKey(profile, record.AppName));
}

ActivationReading Activation::Read(const std::string& profile, const AppConfig& record) {
  ActivationReading reading;
  reading.offered = IsOffered(record);
  if (!reading.offered) {
    reading.activated = record.AutoLoad != "0";
    return reading;
  }
  reading.stored = StoredChoice(profile, record);
  // As IsChosen: nothing stored reads as the default "1"; only "1" activates.
  reading.activated = !reading.stored || *reading.stored == "1";
  return reading;
}

void Activation::Forget(const std::string& profile, const AppConfig& record) {
  ForgetControlState(platform_, ActivationKey(profile, record.AppName));
}

bool Activation::IsActivated(const std::string& profile, const AppConfig& record) {
  if (IsOffered(record)) return IsChosen(profile, record);
  return record.AutoLoad != "0";
}

}  // namespace zet::catalogue
