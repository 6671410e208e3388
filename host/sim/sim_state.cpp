// The simulated host's state file: reading and writing the JSON form.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>

#include "host/sim/sim_host.h"
#include "ports/platform.h"
#include "support/error.h"
#include "support/utf8.h"

namespace zet::host::sim {
namespace {

// A file system path from a UTF-8 path: Windows takes it as UTF-16, POSIX as the bytes it is.
std::filesystem::path PathFromUtf8(const std::string& utf8) {
#ifdef _WIN32
  std::wstring wide;
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t code_point = 0;
    const auto length = DecodeUtf8(utf8, at, code_point);
    if (length == 0) throw zet::Error("The path " + utf8 + " is not UTF-8");
    at += length;
    if (code_point >= 0x10000) {
      code_point -= 0x10000;
      wide += static_cast<wchar_t>(0xD800 + (code_point >> 10));
      wide += static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(code_point);
    }
  }
  return std::filesystem::path(wide);
#else
  return std::filesystem::path(utf8);
#endif
}

using nlohmann::json;

// A typo in a key would otherwise be silently ignored and the state would quietly differ from
// what its author meant.
void RejectUnknownKeys(const json& object, const std::string& where,
                       std::initializer_list<const char*> known) {
  for (const auto& item : object.items()) {
    bool found = false;
    for (const char* key : known) found = found || item.key() == key;
    if (!found) throw zet::Error("unknown key \"" + item.key() + "\" in " + where);
  }
}

std::string Text(const json& value, const std::string& where) {
  if (!value.is_string()) throw zet::Error(where + " must be a text");
  return value.get<std::string>();
}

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
    RejectUnknownKeys(item, at, {"name", file_key});
    if (!item.contains("name")) throw zet::Error(at + " lacks \"name\"");
    if (!item.contains(file_key)) throw zet::Error(at + " lacks \"" + std::string(file_key) + "\"");
    entries.push_back(
        {Text(item["name"], at + ".name"), Text(item[file_key], at + "." + file_key)});
  }
  return entries;
}

// The state in the file's key order (the order of the schema, not the alphabet).
nlohmann::ordered_json OrderedJson(const State& state) {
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
  out["Variables"] = state.variables;
  out["Fail"] = state.fail;
  return out;
}

// A host always has its active profile among its profiles, so each key defaults from the other
// when only one is given.
void DefaultProfiles(State& state, bool has_profiles, bool has_active) {
  if (has_active && !has_profiles) state.profiles = {state.active_profile};
  if (has_profiles && !has_active) {
    state.active_profile = state.profiles.empty() ? std::string() : state.profiles.front();
  }
}

// Reads a state file that keeps to the schema straight into a State, without building the
// document first (a host file holds an entry per loaded menu and project, and is read at every
// start-up). Anything else — an unknown or repeated key, a wrong type, a syntax error — stops it
// (returns false), and the caller reads the file through the document, which gives the state
// or the exact complaint.
class SchemaReader : public nlohmann::json_sax<json> {
 public:
  State state;
  bool has_profiles = false;
  bool has_active = false;

  bool null() override { return false; }
  bool boolean(bool /*value*/) override { return false; }
  bool number_integer(number_integer_t value) override { return Variable(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Variable(json(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) override {
    return Variable(json(value));
  }
  bool binary(binary_t& /*value*/) override { return false; }

  bool string(string_t& value) override {
    switch (place_) {
      case Place::Top:
        return TopText(std::move(value));
      case Place::TextList:
        text_list_->push_back(std::move(value));
        return true;
      case Place::Entry:
        return EntryText(std::move(value));
      case Place::Variables:
        return Variable(json(std::move(value)));
      default:
        return false;
    }
  }

  bool start_object(std::size_t /*elements*/) override {
    switch (place_) {
      case Place::Start:
        place_ = Place::Top;
        return true;
      case Place::Top:
        if (key_ == Key::Variables) {
          place_ = Place::Variables;
          return true;
        }
        return false;
      case Place::EntryList:
        place_ = Place::Entry;
        entry_name_.reset();
        entry_file_.reset();
        return true;
      default:
        return false;
    }
  }

  bool end_object() override {
    switch (place_) {
      case Place::Top:
        place_ = Place::End;
        return true;
      case Place::Variables:
        place_ = Place::Top;
        return true;
      case Place::Entry:
        if (!entry_name_ || !entry_file_) return false;
        if (key_ == Key::MenuGroups) {
          state.menu_groups.push_back({std::move(*entry_name_), std::move(*entry_file_)});
        } else {
          state.vb_projects.push_back({std::move(*entry_name_), std::move(*entry_file_)});
        }
        place_ = Place::EntryList;
        return true;
      default:
        return false;
    }
  }

  bool start_array(std::size_t /*elements*/) override {
    if (place_ != Place::Top) return false;
    switch (key_) {
      case Key::Profiles:
        has_profiles = true;
        text_list_ = &state.profiles;
        text_list_->clear();
        place_ = Place::TextList;
        return true;
      case Key::Fail:
        text_list_ = &fail_;
        place_ = Place::TextList;
        return true;
      case Key::MenuGroups:
      case Key::VBProjects:
        place_ = Place::EntryList;
        return true;
      default:
        return false;
    }
  }

  bool end_array() override {
    if (place_ != Place::TextList && place_ != Place::EntryList) return false;
    if (key_ == Key::Fail) state.fail = std::set<std::string>(fail_.begin(), fail_.end());
    place_ = Place::Top;
    return true;
  }

  bool key(string_t& name) override {
    if (place_ == Place::Variables) {
      if (state.variables.contains(name)) return false;
      variable_ = std::move(name);
      return true;
    }
    if (place_ == Place::Entry) {
      entry_key_ = name == "name"      ? EntryKey::Name
                   : name == FileKey() ? EntryKey::File
                                       : EntryKey::Other;
      if (entry_key_ == EntryKey::Other) return false;
      return !(entry_key_ == EntryKey::Name ? entry_name_ : entry_file_);
    }
    if (place_ != Place::Top) return false;
    static constexpr const char* kNames[] = {"Version",     "Profiles",   "ActiveProfile",
                                             "SupportPath", "MenuGroups", "VBProjects",
                                             "Variables",   "Fail"};
    for (unsigned i = 0; i < std::size(kNames); ++i) {
      if (name != kNames[i]) continue;
      if (seen_ & (1u << i)) return false;
      seen_ |= 1u << i;
      key_ = static_cast<Key>(i);
      return true;
    }
    return false;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }

 private:
  enum class Place { Start, Top, TextList, EntryList, Entry, Variables, End };
  enum class Key {
    Version,
    Profiles,
    ActiveProfile,
    SupportPath,
    MenuGroups,
    VBProjects,
    Variables,
    Fail
  };
  enum class EntryKey { Name, File, Other };

  const char* FileKey() const { return key_ == Key::MenuGroups ? "MenuFileName" : "filename"; }

  bool TopText(std::string value) {
    switch (key_) {
      case Key::Version:
        state.version = std::move(value);
        return true;
      case Key::ActiveProfile:
        has_active = true;
        state.active_profile = std::move(value);
        return true;
      case Key::SupportPath:
        state.support_path = std::move(value);
        return true;
      default:
        return false;
    }
  }

  bool EntryText(std::string value) {
    (entry_key_ == EntryKey::Name ? entry_name_ : entry_file_) = std::move(value);
    return true;
  }

  bool Variable(json value) {
    if (place_ != Place::Variables) return false;
    state.variables[variable_] = std::move(value);
    return true;
  }

  Place place_ = Place::Start;
  Key key_ = Key::Version;
  unsigned seen_ = 0;
  std::vector<std::string>* text_list_ = nullptr;
  std::vector<std::string> fail_;
  std::optional<std::string> entry_name_;
  std::optional<std::string> entry_file_;
  EntryKey entry_key_ = EntryKey::Other;
  std::string variable_;
};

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
  DefaultProfiles(state, has_profiles, has_active);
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
      if (!item.value().is_number() && !item.value().is_string()) {
        throw zet::Error("\"Variables\"." + item.key() + " must be a number or a text");
      }
    }
    state.variables = variables;
  }
  if (in.contains("Fail")) {
    const auto fail = Texts(in["Fail"], "\"Fail\"");
    state.fail = std::set<std::string>(fail.begin(), fail.end());
  }
  return state;
}

json StateToJson(const State& state) { return json(OrderedJson(state)); }

State ParseStateText(const std::string& bytes, const std::string& native_path) {
  try {
    SchemaReader reader;
    if (json::sax_parse(bytes, &reader)) {
      DefaultProfiles(reader.state, reader.has_profiles, reader.has_active);
      return std::move(reader.state);
    }
    return StateFromJson(json::parse(bytes));
  } catch (const json::exception& e) {
    throw zet::Error("The " + InFile(native_path) + " is not valid JSON: " + e.what());
  } catch (const zet::Error& e) {
    throw zet::Error("The " + InFile(native_path) + " is invalid: " + e.what());
  }
}

std::string FormatStateText(const State& state) {
  // What OrderedJson(state).dump(2) writes, without building that document first: the host's
  // collections hold an entry per loaded menu and project and are written at every start-up.
  // Every text goes through the library's own escaping (which refuses text that is not UTF-8).
  try {
    std::string out;
    // Room for the collections at once: a text that grows by doubling frees ever larger blocks.
    std::size_t size = 1024 + state.version.size() + state.support_path.size();
    for (const auto& group : state.menu_groups) {
      size += group.name.size() + group.menu_file_name.size() + 64;
    }
    for (const auto& project : state.vb_projects) {
      size += project.name.size() + project.filename.size() + 64;
    }
    out.reserve(size);
    out += "{\n";
    const auto text = [&](const std::string& value) {
      // Printable ASCII is written as the library writes it, with quotes and backslashes
      // escaped, in one pass into room for the longest outcome; at the first other character
      // the library escapes (and checks) the whole text instead.
      const auto start = out.size();
      out.resize(start + 2 * value.size() + 2);
      char* at = out.data() + start;
      *at++ = '"';
      for (const char c : value) {
        if (c < 0x20 || c >= 0x7F) {
          out.resize(start);
          out += json(value).dump();
          return;
        }
        if (c == '"' || c == '\\') *at++ = '\\';
        *at++ = c;
      }
      *at++ = '"';
      out.resize(static_cast<std::size_t>(at - out.data()));
    };
    // A value of the top level, written by the library as if it stood alone, then indented.
    const auto nested = [&](const json& value) {
      const auto dumped = value.dump(2);
      for (const char c : dumped) {
        out += c;
        if (c == '\n') out += "  ";
      }
    };
    // A member's name, after the comma that ends the member before it.
    bool first_member = true;
    const auto key = [&](const char* name) {
      out += first_member ? "  \"" : ",\n  \"";
      first_member = false;
      out += name;
      out += "\": ";
    };
    const auto entries = [&](const auto& list, const char* file_key, auto file_of) {
      if (list.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (std::size_t i = 0; i < list.size(); ++i) {
        out += "    {\n      \"name\": ";
        text(list[i].name);
        out += ",\n      \"";
        out += file_key;
        out += "\": ";
        text(file_of(list[i]));
        out += i + 1 < list.size() ? "\n    },\n" : "\n    }\n";
      }
      out += "  ]";
    };
    key("Version");
    text(state.version);
    key("Profiles");
    nested(json(state.profiles));
    key("ActiveProfile");
    text(state.active_profile);
    key("SupportPath");
    text(state.support_path);
    key("MenuGroups");
    entries(state.menu_groups, "MenuFileName",
            [](const MenuGroupState& group) -> const std::string& { return group.menu_file_name; });
    key("VBProjects");
    entries(state.vb_projects, "filename",
            [](const VBProjectState& project) -> const std::string& { return project.filename; });
    key("Variables");
    nested(state.variables);
    key("Fail");
    nested(json(state.fail));
    out += "\n}\n";
    return out;
  } catch (const json::exception& e) {
    throw zet::Error("Cannot write the host state: " + std::string(e.what()));
  }
}

State LoadStateFile(const std::string& native_path) {
  const auto path = PathFromUtf8(native_path);
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return State();
  if (error) throw zet::Error("Cannot read the " + InFile(native_path) + ": " + error.message());
  if (std::filesystem::is_directory(status)) {
    throw zet::Error("Cannot read the " + InFile(native_path) + ": it is a folder");
  }
  // Opening a FIFO would wait for a writer, a device would never end.
  if (!std::filesystem::is_regular_file(status)) {
    throw zet::Error("Cannot read the " + InFile(native_path) + ": it is no regular file");
  }
  if (std::filesystem::file_size(path, error) > platform::kStateFileLimit || error) {
    throw zet::Error("Cannot read the " + InFile(native_path) + ": larger than " +
                     std::to_string(platform::kStateFileLimit) + " bytes");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) throw zet::Error("Cannot read the " + InFile(native_path));
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (file.bad()) throw zet::Error("Cannot read the " + InFile(native_path));
  return ParseStateText(bytes.str(), native_path);
}

void SaveStateFile(const std::string& native_path, const State& state) {
  std::string text;
  try {
    text = FormatStateText(state);
  } catch (const zet::Error& e) {
    throw zet::Error("Cannot write the " + InFile(native_path) + ": " + e.what());
  }
  // Written beside the target under a name of its own and renamed over it, so that a reader
  // never sees half a file and concurrent writers do not share a temporary file.
  const auto path = PathFromUtf8(native_path);
  static std::atomic<unsigned> counter{0};
  auto temporary = path;
  temporary +=
      "." + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++) + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw zet::Error("Cannot write the " + InFile(native_path));
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw zet::Error("Cannot write the " + InFile(native_path) + ": " + error.message());
  }
}

}  // namespace zet::host::sim
