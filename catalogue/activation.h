#pragma once

// Which applications load: the user's choice per host profile, kept in the control-state
// store, and the setting that loads them at every start.

#include <optional>
#include <string>

#include "catalogue/app_config.h"
#include "support/control_state.h"

namespace zet::platform {
class Platform;
}

namespace zet::catalogue {

// The store key of the "load at every start" setting (the dialog's check box of that name).
inline constexpr const char* kReloadKey = "CHK_ReloadMenues_Auto";

// An application's activation in a profile and what it rests on.
struct ActivationReading {
  bool activated = false;
  bool offered = false;               // it has a check box: the stored choice decides
  std::optional<std::string> stored;  // the stored choice; nullopt when none is stored
};

class Activation {
 public:
  explicit Activation(platform::Platform& platform) : platform_(platform) {}

  // The user's stored choice for an offered application in a profile. Nothing stored means
  // activated, and the default is stored then; only the stored text "1" activates.
  bool IsChosen(const std::string& profile, const AppConfig& record);
  // Stores the user's choice. A store that refuses it is not an error: the choice is lost.
  void Choose(const std::string& profile, const AppConfig& record, bool activated);

  // The stored text of the choice, without storing the default; nullopt when nothing is stored
  // (which means activated).
  std::optional<std::string> StoredChoice(const std::string& profile, const AppConfig& record);
  // IsActivated's answer with its grounds, without storing anything.
  ActivationReading Read(const std::string& profile, const AppConfig& record);
  // Forgets the stored choice, so that the default (activated) applies again.
  void Forget(const std::string& profile, const AppConfig& record);

  // Whether the application loads in the profile: an offered one by the user's choice, any
  // other by its AUTOLOAD text ("0" never loads, anything else always does).
  bool IsActivated(const std::string& profile, const AppConfig& record);

 private:
  platform::Platform& platform_;
};

}  // namespace zet::catalogue
