#pragma once

// A simulated CAD host in memory: the whole start-up runs against it on any machine, and it is
// the host of the tests. Its state loads from and saves to JSON; every member call is recorded.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "ports/host.h"

namespace zet::platform {
class Platform;
}

namespace zet::host::sim {

struct MenuGroupState {
  std::string name;
  std::string menu_file_name;
};

struct VBProjectState {
  std::string name;
  std::string filename;
};

struct State {
  std::string version = "16.2s (LMS Tech)";
  std::vector<std::string> profiles = {"<<Unnamed Profile>>"};
  std::string active_profile = "<<Unnamed Profile>>";
  std::string support_path;
  std::vector<MenuGroupState> menu_groups;
  std::vector<VBProjectState> vb_projects;
  nlohmann::json variables = nlohmann::json::object();
  // Member paths that throw "Simulated failure of <path>"; a walked group's or project's
  // properties are "MenuGroups.MenuFileName", "MenuGroups.name", "vbe.VBProjects.filename" and
  // "vbe.VBProjects.name".
  std::set<std::string> fail;
};

// JSON keys: Version, Profiles, ActiveProfile, SupportPath, MenuGroups [{name, MenuFileName}],
// VBProjects [{name, filename}], Variables {}, Fail []. All optional: a missing key keeps the
// default of State, except that a missing Profiles is the one ActiveProfile and a missing
// ActiveProfile the first of Profiles. Unknown keys and wrong types are refused.
State StateFromJson(const nlohmann::json& json);
nlohmann::json StateToJson(const State& state);
// The state from a file's bytes; `native_path` names the file in messages. Throws zet::Error
// for invalid JSON or an invalid state.
State ParseStateText(const std::string& bytes, const std::string& native_path);
// The file's text: the state pretty-printed (two blanks) in the order of the keys above, ended
// by a line feed. Throws zet::Error for text that is not UTF-8.
std::string FormatStateText(const State& state);
// The state file at `path` (a path of the platform's) read through `files`. A missing file
// gives the default state. Throws zet::Error for a file that cannot be read (larger than
// platform::kStateFileLimit included) or holds an invalid state.
State LoadStateFile(platform::Platform& files, const std::string& path);
// Replaces the state file through the platform's writer, which a reader never sees half done.
void SaveStateFile(platform::Platform& files, const std::string& path, const State& state);

struct Call {
  std::string object;  // "document" or "application"
  std::string member;  // member path, e.g. "MenuGroups.Load", "utility.prompt"
  nlohmann::json args = nlohmann::json::array();
  bool acts = false;  // false for reads (gets and walks)
};

class Host {
 public:
  // `files` answers whether the menu and project files named in Load / LoadDVB exist.
  Host(State state, platform::Platform& files);
  ~Host();

  std::shared_ptr<host::Document> Document();
  std::shared_ptr<host::Application> Application();

  // A caller may change the state through the reference; the host then reads it afresh at its
  // next call (see the indexes of the implementation).
  State& state();
  const State& state() const;
  // Every member call in call order; a call is recorded before it can fail.
  const std::vector<Call>& transcript() const;
  // Called for every call as it is made, after it is added to the transcript.
  void OnCall(std::function<void(const Call&)> sink);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace zet::host::sim
