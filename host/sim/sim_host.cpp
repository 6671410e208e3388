// The simulated host's objects: the document and the application over one shared state.

#include "host/sim/sim_host.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "support/text.h"

namespace zet::host::sim {
namespace {

// The file name without folder and extension, as the host names a group or project after it.
std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  auto name = slash == std::string::npos ? path : path.substr(slash + 1);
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

// What the document, the application and the Host share.
struct Shared {
  Shared(State initial, platform::Platform& platform)
      : state(std::move(initial)), files(platform) {}

  State state;
  platform::Platform& files;
  std::vector<Call> transcript;
  std::function<void(const Call&)> sink;
  std::weak_ptr<host::Application> application;
  std::weak_ptr<host::Document> document;

  // Every call is recorded before it can fail, so a transcript shows the failing call too.
  void Record(const char* object, const std::string& member, nlohmann::json args, bool acts) {
    transcript.push_back({object, member, std::move(args), acts});
    // A copy, since a sink that calls the host again grows the transcript under its feet.
    if (sink) sink(Call(transcript.back()));
    if (state.fail.count(member) != 0) throw host::Error("Simulated failure of " + member);
  }

  bool IsFile(const std::string& path) {
    return files.GetPathKind(path) == platform::PathKind::File;
  }

  std::shared_ptr<host::Application> Application(const std::shared_ptr<Shared>& self);
  std::shared_ptr<host::Document> Document(const std::shared_ptr<Shared>& self);
};

// Groups and projects answer from the state they were walked in; reading a property is a call
// of its own (and may be made to fail by its member path).
class SimMenuGroup : public host::MenuGroup {
 public:
  SimMenuGroup(std::shared_ptr<Shared> impl, MenuGroupState state)
      : impl_(std::move(impl)), state_(std::move(state)) {}
  std::string MenuFileName() override {
    impl_->Record("application", "MenuGroups.MenuFileName", nlohmann::json::array(), false);
    return state_.menu_file_name;
  }
  std::string Name() override {
    impl_->Record("application", "MenuGroups.name", nlohmann::json::array(), false);
    return state_.name;
  }

 private:
  std::shared_ptr<Shared> impl_;
  MenuGroupState state_;
};

class SimVBProject : public host::VBProject {
 public:
  SimVBProject(std::shared_ptr<Shared> impl, VBProjectState state)
      : impl_(std::move(impl)), state_(std::move(state)) {}
  std::string FileName() override {
    impl_->Record("application", "vbe.VBProjects.filename", nlohmann::json::array(), false);
    return state_.filename;
  }
  std::string Name() override {
    impl_->Record("application", "vbe.VBProjects.name", nlohmann::json::array(), false);
    return state_.name;
  }

 private:
  std::shared_ptr<Shared> impl_;
  VBProjectState state_;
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
    Act("Preferences.Files.SupportPath", nlohmann::json::array({path}));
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
    std::vector<std::unique_ptr<host::MenuGroup>> groups;
    for (const auto& group : impl_->state.menu_groups) {
      groups.push_back(std::make_unique<SimMenuGroup>(impl_, group));
    }
    return groups;
  }

  void LoadMenuGroup(const std::string& path) override {
    Act("MenuGroups.Load", nlohmann::json::array({path}));
    if (!impl_->IsFile(path)) throw host::Error("The menu file cannot be found: " + path);
    auto& groups = impl_->state.menu_groups;
    const auto name = BaseName(path);
    // The host holds one group per name; loading a second one is refused.
    const bool loaded = std::any_of(groups.begin(), groups.end(), [&](const MenuGroupState& group) {
      return EqualsIgnoringCase(group.name, name);
    });
    if (loaded) throw host::Error("The menu group " + name + " is already loaded.");
    groups.push_back({name, path});
  }

  void SendCommand(const std::string& text) override {
    Act("ActiveDocument.SendCommand", nlohmann::json::array({text}));
    const auto name = MenuUnloadGroupName(text);
    if (!name) return;
    // As on the host's command line, unloading a group that is not there changes nothing and
    // reports nothing to the caller.
    auto& groups = impl_->state.menu_groups;
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const MenuGroupState& group) {
      return EqualsIgnoringCase(group.name, *name);
    });
    if (found != groups.end()) groups.erase(found);
  }

  std::vector<std::unique_ptr<host::VBProject>> VBProjects() override {
    Read("vbe.VBProjects");
    std::vector<std::unique_ptr<host::VBProject>> projects;
    for (const auto& project : impl_->state.vb_projects) {
      projects.push_back(std::make_unique<SimVBProject>(impl_, project));
    }
    return projects;
  }

  void LoadDVB(const std::string& path) override {
    Act("LoadDVB", nlohmann::json::array({path}));
    if (!impl_->IsFile(path)) throw host::Error("The project file cannot be found: " + path);
    auto& projects = impl_->state.vb_projects;
    if (FindProject(path) != projects.end()) {
      throw host::Error("The project " + path + " is already loaded.");
    }
    projects.push_back({BaseName(path), path});
  }

  void UnloadDVB(const std::string& path) override {
    Act("UnloadDVB", nlohmann::json::array({path}));
    const auto found = FindProject(path);
    if (found == impl_->state.vb_projects.end()) {
      throw host::Error("No project is loaded from " + path);
    }
    impl_->state.vb_projects.erase(found);
  }

 private:
  void Read(const std::string& member) {
    impl_->Record("application", member, nlohmann::json::array(), false);
  }
  void Act(const std::string& member, nlohmann::json args) {
    impl_->Record("application", member, std::move(args), true);
  }

  std::vector<VBProjectState>::iterator FindProject(const std::string& path) {
    auto& projects = impl_->state.vb_projects;
    return std::find_if(projects.begin(), projects.end(), [&](const VBProjectState& project) {
      return EqualsIgnoringCase(project.filename, path);
    });
  }

  std::shared_ptr<Shared> impl_;
};

class SimDocument : public host::Document {
 public:
  explicit SimDocument(std::shared_ptr<Shared> impl) : impl_(std::move(impl)) {}

  std::shared_ptr<host::Application> GetApplication() override {
    impl_->Record("document", "Application", nlohmann::json::array(), false);
    return impl_->Application(impl_);
  }

  void SetVariable(const std::string& name, std::int16_t value) override {
    impl_->Record("document", "SetVariable", nlohmann::json::array({name, value}), true);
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
    impl_->Record("document", "utility.prompt", nlohmann::json::array({text}), true);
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

State& Host::state() { return impl_->state; }
const std::vector<Call>& Host::transcript() const { return impl_->transcript; }
void Host::OnCall(std::function<void(const Call&)> sink) { impl_->sink = std::move(sink); }

}  // namespace zet::host::sim
