#pragma once

// What the host has loaded, for one load sequence: its menu groups keyed by the normalised
// menu file name, its VBA projects by the upper-cased project file name; both are looked up by a
// FileKey. The host is read once,
// at the first question about each kind, and the loader's own loads and unloads keep the index
// current, so each list entry costs one look-up. A host that cannot be read counts as having
// nothing loaded.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zet::host {
class Application;
class MenuGroup;
}  // namespace zet::host

namespace zet::loading {

// The form a loaded group's menu file name is compared in: upper-cased, and the compiled
// (".MNC") and customisation (".CUI") names standing for the menu source (".MNS"), whichever of
// the three files the host took.
std::string NormalisedMenuFileName(const std::string& file_name);

// A file as the host's contents look it up: its path upper-cased, once, when the key is made
// (names compare without regard to letter case, as the host's do).
class FileKey {
 public:
  explicit FileKey(const std::string& path);
  const std::string& upper() const { return upper_; }

 private:
  std::string upper_;
};

class HostContents {
 public:
  // `version`: the host's version text, as the start-up read it.
  HostContents(host::Application& acad_app, std::string version);
  ~HostContents();
  HostContents(const HostContents&) = delete;
  HostContents& operator=(const HostContents&) = delete;

  host::Application& acad_app() { return acad_app_; }
  const std::string& Version() const { return version_; }

  // The name of the first group in the host's order whose menu file stands for the menu entry
  // `menu`; "" when there is none or its name cannot be read.
  std::string MenuGroupName(const FileKey& menu);
  // Whether such a group is there with a name.
  bool HasMenuGroup(const FileKey& menu);
  // The loader has had the host load this file (a menu source, compiled menu or customisation
  // file): later entries find the group. Its name is read from the host when someone asks.
  void MenuGroupLoaded(const FileKey& file_loaded);
  // The loader has unloaded the first group found for the menu entry.
  void MenuGroupUnloaded(const FileKey& menu);

  bool HasProject(const FileKey& project);
  void ProjectLoaded(const FileKey& project);
  void ProjectUnloaded(const FileKey& project);

 private:
  struct Group {
    std::unique_ptr<host::MenuGroup> object;  // null for a group the loader loaded
    std::optional<std::string> name;          // read once, "" when it cannot be read
  };
  using Groups = std::unordered_map<std::string, std::vector<Group>>;

  void ReadMenuGroups();
  void ReadProjects();
  // The first group of the file, with its name read; null when there is none.
  Group* FirstGroup(const FileKey& menu);

  host::Application& acad_app_;
  std::string version_;
  std::optional<Groups> groups_;
  std::optional<std::unordered_map<std::string, int>> projects_;  // file -> number loaded
};

}  // namespace zet::loading
