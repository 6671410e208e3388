#include "support/control_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "support/error.h"
#include "support/text.h"

namespace zet {
namespace {

// Passed as the default of every read: an entry holding exactly this text counts as not stored.
constexpr std::string_view kNotStored = "KAVRIKHATHEUTENICHTSZUTUN";

// The branch in which Windows programs keep their per-user settings; earlier versions of the
// loader stored their choices here too.
constexpr std::string_view kSettingsBranch = "Software\\VB and VBA Program Settings\\";

std::string SectionKey(const platform::ModuleFacts& module, int major_version) {
  return SettingsKey(UpperCase(module.product_name), GetIntegerPart(std::to_string(major_version)));
}

// True when the whole text (blanks around it allowed) is one decimal number: an optional sign,
// digits with an optional "." part, an optional exponent.
bool IsNumberText(std::string_view text) {
  const auto trimmed = Trim(text);
  std::string_view rest = trimmed;
  auto digits = [&rest] {
    std::size_t count = 0;
    while (count < rest.size() && rest[count] >= '0' && rest[count] <= '9') ++count;
    rest.remove_prefix(count);
    return count;
  };
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
  std::size_t mantissa = digits();
  if (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
    rest.remove_prefix(1);
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
    if (digits() == 0) return false;
  }
  return rest.empty();
}

// A number reads 0 as false and anything else as true; otherwise only the words True and False
// (any letter case) have a truth value.
bool TruthValue(const std::string& text) {
  if (IsNumberText(text)) return NumericReading(text) != 0;
  const auto word = Trim(text);
  if (EqualsIgnoringCase(word, "True")) return true;
  if (EqualsIgnoringCase(word, "False")) return false;
  throw Error("Type mismatch");
}

// `number` in the kind `Number`; a number outside its range (or not a number) cannot be held.
template <typename Number>
Number NarrowTo(double number) {
  if (std::isinf(number) && std::numeric_limits<Number>::has_infinity) {
    return static_cast<Number>(number);
  }
  const double lowest = static_cast<double>(std::numeric_limits<Number>::lowest());
  const double highest = static_cast<double>(std::numeric_limits<Number>::max());
  if (!(number >= lowest && number <= highest)) throw Error("Overflow");
  return static_cast<Number>(number);
}

template <typename Float>
std::string FloatText(Float value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::string SettingsKey(const std::string& program, const std::string& section) {
  return std::string(kSettingsBranch) + program + "\\" + section;
}

std::string ControlValueText(const ControlValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using Kind = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<Kind, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<Kind, bool>) {
          return v ? "True" : "False";
        } else if constexpr (std::is_floating_point_v<Kind>) {
          return FloatText(v);
        } else {
          return std::to_string(v);
        }
      },
      value);
}

double ControlValueNumber(const ControlValue& value) {
  return std::visit(
      [](const auto& v) -> double {
        using Kind = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<Kind, std::string>) {
          return NumericReading(v);
        } else if constexpr (std::is_same_v<Kind, bool>) {
          return v ? 1.0 : 0.0;
        } else {
          return static_cast<double>(v);
        }
      },
      value);
}

namespace {

// A choice replaces whatever is stored; a default only stands in for a value nobody has stored
// (see Platform::RegistryWriteDefault). Never raises.
bool StoreControlState(platform::Platform& platform, const std::string& key,
                       const ControlValue& value, bool default_only) {
  try {
    const auto module = platform.Module();
    const auto section = SectionKey(module, module.major);
    const auto text = ControlValueText(value);
    if (default_only) {
      platform.RegistryWriteDefault(platform::RegistryRoot::CurrentUser, section, key, text);
    } else {
      platform.RegistryWrite(platform::RegistryRoot::CurrentUser, section, key, text);
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool SaveControlState(platform::Platform& platform, const std::string& key,
                      const ControlValue& value) {
  return StoreControlState(platform, key, value, false);
}

bool SaveControlStateDefault(platform::Platform& platform, const std::string& key,
                             const ControlValue& value) {
  return StoreControlState(platform, key, value, true);
}

std::optional<std::string> FindControlState(platform::Platform& platform, const std::string& key) {
  const auto module = platform.Module();
  // The newest section that holds the key wins; older versions' sections serve as fall-back.
  for (int version = module.major; version >= 0; --version) {
    auto text = platform.RegistryRead(platform::RegistryRoot::CurrentUser,
                                      SectionKey(module, version), key);
    if (text && *text != kNotStored) return text;
  }
  return std::nullopt;
}

ControlStateSections::ControlStateSections(platform::Platform& platform)
    : platform_(platform), module_(platform.Module()) {
  sections_.resize(static_cast<std::size_t>(std::max(module_.major, 0)) + 1);
}

const ControlStateSections::Values& ControlStateSections::Section(int version) {
  auto& section = sections_[static_cast<std::size_t>(version)];
  if (!section) {
    Values values;
    if (const auto stored = platform_.RegistryReadValues(platform::RegistryRoot::CurrentUser,
                                                         SectionKey(module_, version))) {
      for (const auto& value : *stored) values.emplace(UpperCase(value.name), value.value);
    }
    section = std::move(values);
  }
  return *section;
}

std::optional<std::string> ControlStateSections::Find(const std::string& key) {
  const auto name = UpperCase(key);
  for (int version = module_.major; version >= 0; --version) {
    const auto& values = Section(version);
    if (const auto found = values.find(name);
        found != values.end() && found->second != kNotStored) {
      return found->second;
    }
  }
  return std::nullopt;
}

bool ControlStateSections::CurrentSectionHolds(const std::string& key, const std::string& text) {
  if (module_.major < 0) return false;
  const auto& values = Section(module_.major);
  const auto found = values.find(UpperCase(key));
  return found != values.end() && found->second == text;
}

bool SaveControlStateDefaults(platform::Platform& platform,
                              const std::vector<std::pair<std::string, std::string>>& defaults) {
  try {
    const auto module = platform.Module();
    std::vector<platform::RegistryNamedValue> values;
    values.reserve(defaults.size());
    for (const auto& [key, text] : defaults) values.push_back({key, text});
    platform.RegistryWriteDefaults(platform::RegistryRoot::CurrentUser,
                                   SectionKey(module, module.major), values);
    return true;
  } catch (...) {
    return false;
  }
}

bool ForgetControlState(platform::Platform& platform, const std::string& key) {
  // The store's own "not stored" text, in every section that holds the key: the registry port
  // deletes nothing, and a read passes over that text to the next older section.
  try {
    const auto module = platform.Module();
    for (int version = module.major; version >= 0; --version) {
      const auto section = SectionKey(module, version);
      const auto text = platform.RegistryRead(platform::RegistryRoot::CurrentUser, section, key);
      if (text && *text != kNotStored) {
        platform.RegistryWrite(platform::RegistryRoot::CurrentUser, section, key,
                               std::string(kNotStored));
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

std::vector<std::string> StoredControlStateKeys(platform::Platform& platform) {
  const auto module = platform.Module();
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;  // by UpperCase: the store's names ignore letter case
  for (int version = module.major; version >= 0; --version) {
    const auto values = platform.RegistryReadValues(platform::RegistryRoot::CurrentUser,
                                                    SectionKey(module, version));
    if (!values) continue;
    for (const auto& value : *values) {
      // A forgotten value in a newer section lets an older one through, as Find reads them.
      if (value.value == kNotStored || !seen.insert(UpperCase(value.name)).second) continue;
      keys.push_back(value.name);
    }
  }
  return keys;
}

ControlValue RestoreControlState(platform::Platform& platform, const std::string& key,
                                 const ControlValue& default_value) {
  const auto found = FindControlState(platform, key);

  ControlValue result = found ? ControlValue(*found) : default_value;
  const std::string result_text = found ? *found : ControlValueText(default_value);

  // A value equal to the default is (re)written into the current section, so that the entry
  // exists there from now on; the value found is then returned as it was found. It is written
  // as a default: a choice stored meanwhile by another process is not overwritten by it.
  auto keep_result_and_store_default = [&] {
    SaveControlStateDefault(platform, key, default_value);
    return result;
  };

  return std::visit(
      [&](const auto& fallback) -> ControlValue {
        using Kind = std::decay_t<decltype(fallback)>;
        if constexpr (std::is_same_v<Kind, std::string>) {
          if (result_text == fallback) return keep_result_and_store_default();
          return result;
        } else if constexpr (std::is_same_v<Kind, bool>) {
          const bool truth = TruthValue(result_text);
          if (truth == fallback) return keep_result_and_store_default();
          return truth;
        } else if constexpr (std::is_integral_v<Kind>) {
          const double whole = std::floor(NumericReading(result_text));
          if (whole == static_cast<double>(fallback)) return keep_result_and_store_default();
          return NarrowTo<Kind>(whole);
        } else {
          const Kind number = NarrowTo<Kind>(NumericReading(result_text));
          if (number == fallback) return keep_result_and_store_default();
          return number;
        }
      },
      default_value);
}

}  // namespace zet
