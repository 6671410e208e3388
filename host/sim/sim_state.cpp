// The simulated host's state file: reading and writing the JSON form.

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "host/sim/sim_host.h"
#include "ports/platform.h"
#include "support/error.h"

namespace zet::host::sim {
namespace {

using nlohmann::json;

// A typo in a key would otherwise be silently ignored and the state would quietly differ from
// what its author meant.
void RejectUnknownKeys(const json& object, const std::string& where,
                       std::initializer_list<const char*> known) {
  // Callers check that the value is an object first, because items() on an array would hand out
  // its positions as keys.
  for (const auto& item : object.items()) {
    bool found = false;
    // The comparison is exact, so "version" is refused where "Version" is known.
    for (const char* key : known) found = found || item.key() == key;
    if (!found) throw zet::Error("unknown key \"" + item.key() + "\" in " + where);
  }
}

// `where` names the value in the message, so each caller passes the full place, such as
// "MenuGroups"[0].name.
std::string Text(const json& value, const std::string& where) {
  if (!value.is_string()) throw zet::Error(where + " must be a text");
  return value.get<std::string>();
}

// The position goes into the place named: for "Profiles" holding ["a", 5] the error is
// `"Profiles"[1] must be a text`. An empty array gives an empty list.
std::vector<std::string> Texts(const json& value, const std::string& where) {
  if (!value.is_array()) throw zet::Error(where + " must be an array of texts");
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < value.size(); ++i) {
    texts.push_back(Text(value[i], where + "[" + std::to_string(i) + "]"));
  }
  return texts;
}

// Reads an array of {name, <file_key>} objects.
template <typename Entry>
std::vector<Entry> Entries(const json& value, const std::string& where, const char* file_key) {
  if (!value.is_array()) throw zet::Error(where + " must be an array of objects");
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto at = where + "[" + std::to_string(i) + "]";
    const auto& item = value[i];
    if (!item.is_object()) throw zet::Error(at + " must be an object");
    // Unknown keys are refused before missing ones are looked for, so an entry with "Name" instead
    // of "name" is reported for the key it has, not the one it lacks.
    RejectUnknownKeys(item, at, {"name", file_key});
    // Both keys must be known to exist before they are read below: operator[] on a const json
    // object has no defined result for a missing key.
    if (!item.contains("name")) throw zet::Error(at + " lacks \"name\"");
    if (!item.contains(file_key)) throw zet::Error(at + " lacks \"" + std::string(file_key) + "\"");
    // The braces fill Entry by position, so each entry type must declare its name first and its
    // file second. Both are strings, and a swapped order would still compile.
    entries.push_back(
        {Text(item["name"], at + ".name"), Text(item[file_key], at + "." + file_key)});
  }
  return entries;
}

// The state in the file's key order (the order of the schema, not the alphabet).
nlohmann::ordered_json OrderedJson(const State& state) {
  // ordered_json keeps keys in the order they are first assigned, so the order of these statements
  // is the order in the file.
  nlohmann::ordered_json out;
  out["Version"] = state.version;
  out["Profiles"] = state.profiles;
  out["ActiveProfile"] = state.active_profile;
  out["SupportPath"] = state.support_path;
  out["MenuGroups"] = nlohmann::ordered_json::array();
  for (const auto& group : state.menu_groups) {
    nlohmann::ordered_json item;
    item["name"] = group.name;
    item["MenuFileName"] = group.menu_file_name;
    out["MenuGroups"].push_back(std::move(item));
  }
  out["VBProjects"] = nlohmann::ordered_json::array();
  for (const auto& project : state.vb_projects) {
    nlohmann::ordered_json item;
    item["name"] = project.name;
    item["filename"] = project.filename;
    out["VBProjects"].push_back(std::move(item));
  }
  // The variables are held in a plain json object, which sorts its keys, so they are written
  // alphabetically whatever their order was when read.
  out["Variables"] = state.variables;
  out["Fail"] = state.fail;
  return out;
}

std::string InFile(const std::string& native_path) {
  return "simulated host file \"" + native_path + "\"";
}

}  // namespace

State StateFromJson(const json& in) {
  if (!in.is_object()) throw zet::Error("the simulated host state must be a JSON object");
  RejectUnknownKeys(in, "the simulated host state",
                    {"Version", "Profiles", "ActiveProfile", "SupportPath", "MenuGroups",
                     "VBProjects", "Variables", "Fail"});
  State state;
  if (in.contains("Version")) state.version = Text(in["Version"], "\"Version\"");
  const bool has_profiles = in.contains("Profiles");
  const bool has_active = in.contains("ActiveProfile");
  if (has_profiles) state.profiles = Texts(in["Profiles"], "\"Profiles\"");
  if (has_active) state.active_profile = Text(in["ActiveProfile"], "\"ActiveProfile\"");
  // A host always has its active profile among its profiles, so each key defaults from the
  // other when only one is given.
  if (has_active && !has_profiles) state.profiles = {state.active_profile};
  // Profiles ["A", "B"] alone makes "A" active. An empty list makes the active profile empty,
  // since front() needs at least one element.
  if (has_profiles && !has_active) {
    state.active_profile = state.profiles.empty() ? std::string() : state.profiles.front();
  }
  if (in.contains("SupportPath")) state.support_path = Text(in["SupportPath"], "\"SupportPath\"");
  if (in.contains("MenuGroups")) {
    state.menu_groups = Entries<MenuGroupState>(in["MenuGroups"], "\"MenuGroups\"", "MenuFileName");
  }
  if (in.contains("VBProjects")) {
    state.vb_projects = Entries<VBProjectState>(in["VBProjects"], "\"VBProjects\"", "filename");
  }
  if (in.contains("Variables")) {
    const auto& variables = in["Variables"];
    if (!variables.is_object()) throw zet::Error("\"Variables\" must be an object");
    for (const auto& item : variables.items()) {
      // Whole and fractional numbers both pass; true, null, arrays and nested objects are refused.
      if (!item.value().is_number() && !item.value().is_string()) {
        throw zet::Error("\"Variables\"." + item.key() + " must be a number or a text");
      }
    }
    state.variables = variables;
  }
  if (in.contains("Fail")) {
    const auto fail = Texts(in["Fail"], "\"Fail\"");
    // The set drops duplicates and sorts: ["b", "a", "b"] is saved again as ["a", "b"].
    state.fail = std::set<std::string>(fail.begin(), fail.end());
  }
  return state;
}

// Converting to plain json sorts the keys, which is why FormatStateText dumps the ordered form
// directly.
json StateToJson(const State& state) { return json(OrderedJson(state)); }

State ParseStateText(const std::string& bytes, const std::string& native_path) {
  try {
    // Broken syntax leaves parse as json::exception and a wrong shape leaves StateFromJson as
    // zet::Error, so the two get different messages. Empty bytes count as broken syntax, not as a
    // default state.
    return StateFromJson(json::parse(bytes));
  } catch (const json::exception& e) {
    throw zet::Error("The " + InFile(native_path) + " is not valid JSON: " + e.what());
  } catch (const zet::Error& e) {
    throw zet::Error("The " + InFile(native_path) + " is invalid: " + e.what());
  }
}

std::string FormatStateText(const State& state) {
  try {
    // dump throws on invalid UTF-8 unless told to replace or ignore it.
    return OrderedJson(state).dump(2) + "\n";
  } catch (const json::exception& e) {
    throw zet::Error("Cannot write the host state: " + std::string(e.what()));
  }
}

State LoadStateFile(platform::Platform& files, const std::string& path) {
  std::string bytes;
  try {
    // The read is tried first and the path looked at only after a failure, so a file that reads
    // well costs no second question.
    bytes = files.ReadFile(path, platform::kStateFileLimit);
  } catch (const std::exception& error) {
    // Only a file that is not there at all is a host that has never run.
    if (files.GetPathKind(path) == platform::PathKind::Missing) return State();
    throw zet::Error("Cannot read the " + InFile(path) + ": " + error.what());
  }
  // Parsing stays outside the try, so an invalid state is not reported as an unreadable file.
  return ParseStateText(bytes, path);
}

void SaveStateFile(platform::Platform& files, const std::string& path, const State& state) {
  try {
    // The text is complete before WriteFile is entered, so a state that cannot be formatted leaves
    // the existing file as it was.
    files.WriteFile(path, FormatStateText(state));
  } catch (const std::exception& error) {
    throw zet::Error("Cannot write the " + InFile(path) + ": " + error.what());
  }
}

}  // namespace zet::host::sim
