#pragma once

// Which applications load: the user's choice per host profile, kept in the control-state
// store, and the setting that loads them at every start.

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/app_config.h"
#include "support/control_state.h"

namespace zet::platform {
class Platform;
}

namespace zet::catalogue {

// The store key of the "load at every start" setting (the dialog's check box of that name).
inline constexpr const char* kReloadKey = "CHK_ReloadMenues_Auto";

// Whether a read stores the defaults the rules store on a first read (the start-up does; the
// tools that only look do not).
enum class StoreDefaults { Yes, No };

// The store key of an application's choice in a profile: "Profile(" + profile + ")_App(" +
// upper-cased name + ")".
std::string ActivationKey(const std::string& profile, const std::string& app_name);

// The profile and the (upper-cased) application name a store key holds a choice for; nullopt
// for a key that is no choice.
struct ActivationKeyParts {
  std::string profile;
  std::string app_name;
};
std::optional<ActivationKeyParts> ParseActivationKey(const std::string& key);

// What a stored choice means: nothing stored, or exactly the text "1", activates.
bool ChoiceActivates(const std::optional<std::string>& stored);

// An application's activation in a profile and what it rests on.
struct ActivationReading {
  bool activated = false;
  bool offered = false;               // it has a check box: the stored choice decides
  std::optional<std::string> stored;  // the stored choice; nullopt when none is stored
};

// Why an application is activated in a profile or not, for people.
std::string ActivationGrounds(const ActivationReading& reading, const AppConfig& record,
                              const std::string& profile);

// The activation of the applications per profile, read from the store once per activation key
// (at the first question about it) and answered from the table after that. Choices made
// through the table are written through to the store at once. Applications share a key (and
// so a choice) when their names differ only in letter case.
class ActivationTable {
 public:
  // With StoreDefaults::Yes the first read of a key stores the default "1" where the rules
  // store it: when nothing is stored, or "1" is (in an older version's section, say).
  ActivationTable(platform::Platform& platform, StoreDefaults store_defaults)
      : platform_(platform), store_defaults_(store_defaults) {}

  // Whether the application loads in the profile: an offered one by the user's choice, any
  // other by its AUTOLOAD text ("0" never loads, anything else always does). The store's
  // failure to read passes to the caller.
  bool IsActivated(const std::string& profile, const AppConfig& record);
  // The same with its grounds: the choice as stored before this table's defaults, or as chosen
  // through it since.
  ActivationReading Read(const std::string& profile, const AppConfig& record);

  // Reads the choice of every offered record in the profile that the table does not know yet,
  // as IsActivated would one by one, the store's sections read whole once; the defaults of all
  // of them are stored with one request, leaving out those the store holds already. The
  // store's failure to read passes to the caller.
  void ReadChoices(const std::string& profile, const AppConfColl& records);

  // Stores the user's choice. A store that refuses it is not an error: the choice is lost for
  // later start-ups, the table keeps it for this one.
  void Choose(const std::string& profile, const AppConfig& record, bool activated);
  // Forgets the stored choice in every section, so that the default (activated) applies again.
  void Forget(const std::string& profile, const AppConfig& record);

 private:
  // The stored choice of the key, read at the first question.
  const std::optional<std::string>& Stored(const std::string& profile, const AppConfig& record);
  // Learns the key's stored choice from `store`, noting the default it needs in `defaults`.
  const std::optional<std::string>& Learn(
      std::string key, ControlStateSections& store,
      std::vector<std::pair<std::string, std::string>>& defaults);
  // Stores the noted defaults with one request.
  void WriteDefaults(const std::vector<std::pair<std::string, std::string>>& defaults);

  platform::Platform& platform_;
  StoreDefaults store_defaults_;
  // By activation key: the choice as found, or as chosen since; nullopt for none stored.
  std::unordered_map<std::string, std::optional<std::string>> choices_;
};

}  // namespace zet::catalogue
