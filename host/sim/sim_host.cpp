// The simulated host's objects: the document and the application over one shared state.

#include "host/sim/sim_host.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ports/platform.h"
#include "support/text.h"

namespace zet::host::sim {
namespace {

// The file name without folder and extension, as the host names a group or project after it.
std::string BaseName(const std::string& path) {
  auto start = path.size();
  while (start > 0 && path[start - 1] != '\\' && path[start - 1] != '/') --start;
  auto name = path.substr(start);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// The text of a LISP string literal whose opening quote is at `text[at - 1]`; `at` ends just
// past the closing quote. Undoes the escapes the host's LISP reader knows.
std::optional<std::string> ReadLispString(std::string_view text, std::size_t& at) {
  std::string out;
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (at == text.size()) return std::nullopt;
    const char escaped = text[at++];
    switch (escaped) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'e':
        out += '\x1b';
        break;
      default:
        if (escaped >= '0' && escaped <= '7') {
          int code = escaped - '0';
          for (int digits = 1; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7';
               ++digits) {
            code = code * 8 + (text[at++] - '0');
          }
          out += static_cast<char>(code);
        } else {
          out += escaped;  // \\ and \" and any other character stand for themselves
        }
    }
  }
  return std::nullopt;
}

// The group name of a command text `(command "_.MenuUnload" "NAME")` + CR, if it is one.
std::optional<std::string> MenuUnloadGroupName(std::string_view text) {
  constexpr std::string_view kOpen = "(command \"";
  constexpr std::string_view kCommand = "_.MenuUnload";
  constexpr std::string_view kBetween = "\" \"";
  constexpr std::string_view kClose = ")\r";
  if (!StartsWith(text, kOpen)) return std::nullopt;
  std::size_t at = kOpen.size();
  // Command names are not case-sensitive in the host.
  if (!EqualsIgnoringCase(text.substr(at, kCommand.size()), kCommand)) return std::nullopt;
  at += kCommand.size();
  if (text.substr(at, kBetween.size()) != kBetween) return std::nullopt;
  at += kBetween.size();
  auto name = ReadLispString(text, at);
  if (!name || text.substr(at) != kClose) return std::nullopt;
  return name;
}

// A walk hands out the collection as it stood then. Walks share one copy of it until the
// collection changes, so walking an unchanged host copies nothing.
template <typename Item>
using Snapshot = std::shared_ptr<const std::vector<Item>>;

// A collection's items by their upper-cased key (a group's name, a project's file name), in
// the collection's order, so that duplicate checks and searches cost no upper-casing. The counts
// look at the keys where they are kept (a deque keeps them in place as it grows).
class KeyIndex {
 public:
  KeyIndex() = default;
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  void Add(std::string key) {
    keys_.push_back(std::move(key));
    ++counts_[keys_.back()];
  }
  bool Holds(std::string_view key) const { return counts_.count(key) != 0; }
  // Position of the first item with the key; npos when there is none.
  std::size_t Find(std::string_view key) const {
    if (!Holds(key)) return std::string::npos;
    return static_cast<std::size_t>(std::find(keys_.begin(), keys_.end(), key) - keys_.begin());
  }
  void Erase(std::size_t at) {
    // Taking a key out of the middle moves the others: the counts are made again.
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(at));
    counts_.clear();
    for (const auto& key : keys_) ++counts_[key];
  }
  void Clear() {
    counts_.clear();
    keys_.clear();
  }

 private:
  std::deque<std::string> keys_;
  std::unordered_map<std::string_view, int> counts_;
};

// A member call as the host records it: the member path is a literal, the arguments are a
// text and a number after it, each when the member takes one.
struct Recorded {
  const char* object;
  const char* member;
  std::optional<std::string> text;
  std::optional<std::int16_t> number;
  bool acts;
};

// What the document, the application and the Host share.
struct Shared {
  Shared(State initial, platform::Platform& platform) : state(std::move(initial)), files(platform) {
    Index();
  }

  State state;
  platform::Platform& files;
  // Kept in step with state.menu_groups and state.vb_projects by every change the members make;
  // made afresh at the next call once the state has been handed out for changing.
  bool state_handed_out = false;
  KeyIndex group_names;
  KeyIndex project_files;
  Snapshot<MenuGroupState> groups_walked;  // null once the collection has changed
  Snapshot<VBProjectState> projects_walked;
  // The calls as recorded; made into Calls only when the transcript is asked for (most runs
  // never ask), so that a call costs no JSON. A deque grows without moving what it holds.
  std::deque<Recorded> recorded;
  mutable std::vector<Call> transcript;  // the first `transcript.size()` of `recorded`
  std::function<void(const Call&)> sink;
  std::weak_ptr<host::Application> application;
  std::weak_ptr<host::Document> document;

  void Index() {
    group_names.Clear();
    project_files.Clear();
    for (const auto& group : state.menu_groups) group_names.Add(UpperCase(group.name));
    for (const auto& project : state.vb_projects) project_files.Add(UpperCase(project.filename));
    groups_walked.reset();
    projects_walked.reset();
    state_handed_out = false;
  }

  void StateHandedOut() { state_handed_out = true; }

  // Every call is recorded before it can fail, so a transcript shows the failing call too.
  void Record(const char* object, const char* member, bool acts,
              std::optional<std::string> text = std::nullopt,
              std::optional<std::int16_t> number = std::nullopt) {
    if (state_handed_out) Index();
    recorded.push_back({object, member, std::move(text), number, acts});
    if (sink) sink(MakeCall(recorded.back()));
    if (!state.fail.empty() && state.fail.count(member) != 0) {
      throw host::Error(std::string("Simulated failure of ") + member);
    }
  }

  static Call MakeCall(const Recorded& call) {
    auto args = nlohmann::json::array();
    if (call.text) args.push_back(*call.text);
    if (call.number) args.push_back(*call.number);
    return {call.object, call.member, std::move(args), call.acts};
  }

  const std::vector<Call>& Transcript() const {
    transcript.reserve(recorded.size());
    for (auto at = transcript.size(); at < recorded.size(); ++at) {
      transcript.push_back(MakeCall(recorded[at]));
    }
    return transcript;
  }

  bool IsFile(const std::string& path) {
    return files.GetPathKind(path) == platform::PathKind::File;
  }

  std::shared_ptr<host::Application> Application(const std::shared_ptr<Shared>& self);
  std::shared_ptr<host::Document> Document(const std::shared_ptr<Shared>& self);
};

// Groups and projects answer from the state they were walked in (shared between walks, see
// Snapshot); reading a property is a call of its own (and may be made to fail by its member
// path).
class SimMenuGroup : public host::MenuGroup {
 public:
  SimMenuGroup(std::shared_ptr<Shared> impl, Snapshot<MenuGroupState> groups, std::size_t at)
      : impl_(std::move(impl)), groups_(std::move(groups)), at_(at) {}
  std::string MenuFileName() override {
    impl_->Record("application", "MenuGroups.MenuFileName", false);
    return (*groups_)[at_].menu_file_name;
  }
  std::string Name() override {
    impl_->Record("application", "MenuGroups.name", false);
    return (*groups_)[at_].name;
  }

 private:
  std::shared_ptr<Shared> impl_;
  Snapshot<MenuGroupState> groups_;
  std::size_t at_;
};

class SimVBProject : public host::VBProject {
 public:
  SimVBProject(std::shared_ptr<Shared> impl, Snapshot<VBProjectState> projects, std::size_t at)
      : impl_(std::move(impl)), projects_(std::move(projects)), at_(at) {}
  std::string FileName() override {
    impl_->Record("application", "vbe.VBProjects.filename", false);
    return (*projects_)[at_].filename;
  }
  std::string Name() override {
    impl_->Record("application", "vbe.VBProjects.name", false);
    return (*projects_)[at_].name;
  }

 private:
  std::shared_ptr<Shared> impl_;
  Snapshot<VBProjectState> projects_;
  std::size_t at_;
};

class SimApplication : public host::Application {
 public:
  explicit SimApplication(std::shared_ptr<Shared> impl) : impl_(std::move(impl)) {}

  std::string Version() override {
    Read("Version");
    return impl_->state.version;
  }

  std::string SupportPath() override {
    Read("Preferences.Files.SupportPath");
    return impl_->state.support_path;
  }

  void SetSupportPath(const std::string& path) override {
    Act("Preferences.Files.SupportPath", path);
    impl_->state.support_path = path;
  }

  std::string ActiveProfile() override {
    Read("Preferences.Profiles.ActiveProfile");
    return impl_->state.active_profile;
  }

  std::vector<std::string> GetAllProfileNames() override {
    Read("Preferences.Profiles.GetAllProfileNames");
    return impl_->state.profiles;
  }

  std::vector<std::unique_ptr<host::MenuGroup>> MenuGroups() override {
    Read("MenuGroups");
    auto& walked = impl_->groups_walked;
    if (!walked)
      walked = std::make_shared<const std::vector<MenuGroupState>>(impl_->state.menu_groups);
    std::vector<std::unique_ptr<host::MenuGroup>> groups;
    groups.reserve(walked->size());
    for (std::size_t i = 0; i < walked->size(); ++i) {
      groups.push_back(std::make_unique<SimMenuGroup>(impl_, walked, i));
    }
    return groups;
  }

  void LoadMenuGroup(const std::string& path) override {
    Act("MenuGroups.Load", path);
    if (!impl_->IsFile(path)) throw host::Error("The menu file cannot be found: " + path);
    const auto name = BaseName(path);
    auto key = UpperCase(name);
    // The host holds one group per name; loading a second one is refused.
    if (impl_->group_names.Holds(key)) {
      throw host::Error("The menu group " + name + " is already loaded.");
    }
    impl_->state.menu_groups.push_back({name, path});
    impl_->group_names.Add(std::move(key));
    impl_->groups_walked.reset();
  }

  void SendCommand(const std::string& text) override {
    Act("ActiveDocument.SendCommand", text);
    const auto name = MenuUnloadGroupName(text);
    if (!name) return;
    // As on the host's command line, unloading a group that is not there changes nothing and
    // reports nothing to the caller.
    const auto found = impl_->group_names.Find(UpperCase(*name));
    if (found == std::string::npos) return;
    auto& groups = impl_->state.menu_groups;
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(found));
    impl_->group_names.Erase(found);
    impl_->groups_walked.reset();
  }

  std::vector<std::unique_ptr<host::VBProject>> VBProjects() override {
    Read("vbe.VBProjects");
    auto& walked = impl_->projects_walked;
    if (!walked)
      walked = std::make_shared<const std::vector<VBProjectState>>(impl_->state.vb_projects);
    std::vector<std::unique_ptr<host::VBProject>> projects;
    projects.reserve(walked->size());
    for (std::size_t i = 0; i < walked->size(); ++i) {
      projects.push_back(std::make_unique<SimVBProject>(impl_, walked, i));
    }
    return projects;
  }

  void LoadDVB(const std::string& path) override {
    Act("LoadDVB", path);
    if (!impl_->IsFile(path)) throw host::Error("The project file cannot be found: " + path);
    auto key = UpperCase(path);
    if (impl_->project_files.Holds(key)) {
      throw host::Error("The project " + path + " is already loaded.");
    }
    impl_->state.vb_projects.push_back({BaseName(path), path});
    impl_->project_files.Add(std::move(key));
    impl_->projects_walked.reset();
  }

  void UnloadDVB(const std::string& path) override {
    Act("UnloadDVB", path);
    const auto found = impl_->project_files.Find(UpperCase(path));
    if (found == std::string::npos) throw host::Error("No project is loaded from " + path);
    auto& projects = impl_->state.vb_projects;
    projects.erase(projects.begin() + static_cast<std::ptrdiff_t>(found));
    impl_->project_files.Erase(found);
    impl_->projects_walked.reset();
  }

 private:
  void Read(const char* member) { impl_->Record("application", member, false); }
  void Act(const char* member, const std::string& argument) {
    impl_->Record("application", member, true, argument);
  }

  std::shared_ptr<Shared> impl_;
};

class SimDocument : public host::Document {
 public:
  explicit SimDocument(std::shared_ptr<Shared> impl) : impl_(std::move(impl)) {}

  std::shared_ptr<host::Application> GetApplication() override {
    impl_->Record("document", "Application", false);
    return impl_->Application(impl_);
  }

  void SetVariable(const std::string& name, std::int16_t value) override {
    impl_->Record("document", "SetVariable", true, name, value);
    // Variable names are not case-sensitive in the host: an existing entry keeps its spelling.
    auto& variables = impl_->state.variables;
    for (auto& item : variables.items()) {
      if (EqualsIgnoringCase(item.key(), name)) {
        item.value() = value;
        return;
      }
    }
    variables[name] = value;
  }

  void Prompt(const std::string& text) override {
    impl_->Record("document", "utility.prompt", true, text);
  }

 private:
  std::shared_ptr<Shared> impl_;
};

std::shared_ptr<host::Application> Shared::Application(const std::shared_ptr<Shared>& self) {
  auto existing = application.lock();
  if (existing) return existing;
  auto created = std::make_shared<SimApplication>(self);
  application = created;
  return created;
}

std::shared_ptr<host::Document> Shared::Document(const std::shared_ptr<Shared>& self) {
  auto existing = document.lock();
  if (existing) return existing;
  auto created = std::make_shared<SimDocument>(self);
  document = created;
  return created;
}

}  // namespace

struct Host::Impl : Shared {
  using Shared::Shared;
};

Host::Host(State state, platform::Platform& files)
    : impl_(std::make_shared<Impl>(std::move(state), files)) {}

Host::~Host() = default;

std::shared_ptr<host::Document> Host::Document() { return impl_->Document(impl_); }
std::shared_ptr<host::Application> Host::Application() { return impl_->Application(impl_); }

State& Host::state() {
  impl_->StateHandedOut();
  return impl_->state;
}
const State& Host::state() const { return impl_->state; }
const std::vector<Call>& Host::transcript() const { return impl_->Transcript(); }
void Host::OnCall(std::function<void(const Call&)> sink) { impl_->sink = std::move(sink); }

}  // namespace zet::host::sim
