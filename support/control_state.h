#pragma once

// The per-user control-state store (ZET_FORMS): values addressed by application "ZETLOADER",
// a section per major version of the loader and a key, kept in the registry branch
// HKEY_CURRENT_USER\Software\VB and VBA Program Settings\ZETLOADER\<section>.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "ports/platform.h"

namespace zet {

// The registry key (below HKEY_CURRENT_USER) of a program's settings section:
// "Software\VB and VBA Program Settings\" + program + "\" + section.
std::string SettingsKey(const std::string& program, const std::string& section);

// A value of one of the kinds the reader converts to: INTEGER, LONG, SINGLE, DOUBLE, BOOLEAN,
// or text (no conversion).
using ControlValue = std::variant<std::int16_t, std::int32_t, float, double, bool, std::string>;

// The text form in which a value is stored ("1", "-3", "True", "2.5", text unchanged).
std::string ControlValueText(const ControlValue& value);

// The value as a number: a text by its numeric reading, a truth value as 1 or 0. This is how a
// read value compares with a number.
double ControlValueNumber(const ControlValue& value);

// Stores the value's text form in the current major version's section. False when the store
// refused it; never raises.
bool SaveControlState(platform::Platform& platform, const std::string& key,
                      const ControlValue& value);

// Stores the value as the default a read puts back (as RestoreControlState does): a choice
// another process stored meanwhile is not replaced by it. False when the store refused it;
// never raises.
bool SaveControlStateDefault(platform::Platform& platform, const std::string& key,
                             const ControlValue& value);

// Reads the key from the current section, falling back to older sections down to "0"; converts
// what it finds to the kind of `default_value`; writes the default back into the current section
// when the value found equals it. Failures of the store and impossible conversions throw.
ControlValue RestoreControlState(platform::Platform& platform, const std::string& key,
                                 const ControlValue& default_value);

// The text RestoreControlState would find for the key (the newest section that holds it),
// without writing anything; nullopt when no section holds it. Failures of the store throw.
std::optional<std::string> FindControlState(platform::Platform& platform, const std::string& key);

// The store's sections, each read whole with one registry request at its first question and
// answered from memory after that: a start-up that asks for many keys (every application's
// choice) pays a request per section instead of one per key and section.
class ControlStateSections {
 public:
  explicit ControlStateSections(platform::Platform& platform);

  // What FindControlState finds, from the sections as read. Failures of the store throw.
  std::optional<std::string> Find(const std::string& key);
  // Whether the current section holds exactly `text` for the key (a default written there again
  // would change nothing).
  bool CurrentSectionHolds(const std::string& key, const std::string& text);

 private:
  // By UpperCase(name).
  using Values = std::unordered_map<std::string, std::string>;
  const Values& Section(int version);

  platform::Platform& platform_;
  platform::ModuleFacts module_;
  std::vector<std::optional<Values>> sections_;  // by version, read at the first question
};

// Stores the (key, text) pairs as defaults in the current section with one request, each as
// SaveControlStateDefault stores it. False when the store refused them; never raises.
bool SaveControlStateDefaults(platform::Platform& platform,
                              const std::vector<std::pair<std::string, std::string>>& defaults);

// Makes every section forget the key, so that the next read takes its default. False when the
// store refused; never raises.
bool ForgetControlState(platform::Platform& platform, const std::string& key);

// Every key some section holds a value for (forgotten ones left out), each once, as the newest
// section that holds it spells it; newest section first. Failures of the store throw.
std::vector<std::string> StoredControlStateKeys(platform::Platform& platform);

}  // namespace zet
